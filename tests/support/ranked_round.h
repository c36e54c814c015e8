#pragma once
// What the scores server's tests send: a round played on a ticket's seed as
// a page plays it, and base64, the form a replay travels in.
#include <cstdint>
#include <string>

#include "world/replay.h"
#include "world/round.h"

namespace support {

// A round played on `seed` from its start: a jump asked every `jump_every`
// frames (0: none, so the mice take her lives), nine frames a second.
inline world::Replay PlayRoundOnSeed(uint32_t seed, int jump_every) {
  world::ResetState();
  world::RoundView nothing_shown;
  world::StartRoundFrom(nothing_shown, world::RoundStartFromSeed(seed));
  for (int frame = 0; !world::RoundOver();) {
    world::CountRoundSecond(nothing_shown);
    for (int f = 0; f < 9 && !world::RoundOver(); ++f, ++frame) {
      if (jump_every > 0 && frame % jump_every == 0) world::PressJump();
      world::PlayFrame(nothing_shown);
    }
  }
  return *world::TakeFinishedRound();
}

inline std::string Base64(const std::string& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
  }
  return out;
}

}  // namespace support
