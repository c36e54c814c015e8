#pragma once
// A round kept as a replay: what it read at its START, the inputs it saw in
// order, and the results it claims. The file's layout is written down in
// docs/replay-format.md; this is its one writer and reader.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "world/game_state.h"
#include "world/round_record.h"

namespace world {

constexpr uint16_t kReplayFormatVersion = 1;
constexpr std::size_t kMaxReplayBytes = 64 * 1024;

// A replay's bytes that cannot be read; the message says what is wrong
// (the caller names the file).
class ReplayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string EncodeReplay(const Replay& replay);
// Reads a replay of any rules version. Throws ReplayError.
Replay DecodeReplay(std::string_view bytes);

// The hash of the round's state that a replay's end hash and the golden
// replays' frame hashes are made of (docs/replay-format.md).
uint64_t StateHash(const GameWorld& world);

// "time up", "last life".
const char* RoundEndName(RoundEnd end);

}  // namespace world
