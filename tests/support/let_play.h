#pragma once
// Lets the virtual sound device play, the way the loop would hear it: a
// little at a time, handling the posted messages (blocks done, plays ended)
// after each step, since their handlers refill the device and post more.
#include <algorithm>
#include <cstdint>
#include <functional>

#include "platform/audio/audio_output.h"
#include "platform/loop/messages.h"

namespace support {

// Handles posted messages until none is left.
inline void HandlePostedMessages() {
  while (platform::DispatchPostedMessages() > 0) {
  }
}

struct PlayPace {
  uint32_t step = 512;        // bytes the device plays between two turns of the loop
  bool until_silent = true;   // stop at the first step that plays nothing
  // Runs after each step, before its messages are handled (a clock keeping pace).
  std::function<void(uint32_t played)> on_played = {};
  // Runs after each step's messages are handled (a test taking what arrived).
  std::function<void()> on_handled = {};
};

// Lets `device` play `bytes`, or less when it falls silent first and the pace
// says to stop there.
inline void LetPlay(platform::VirtualAudioOutput& device, uint64_t bytes, const PlayPace& pace = {}) {
  while (bytes > 0) {
    const uint32_t step = static_cast<uint32_t>(std::min<uint64_t>(bytes, pace.step));
    const uint32_t played = device.Advance(step);
    if (pace.on_played) pace.on_played(played);
    HandlePostedMessages();
    if (pace.on_handled) pace.on_handled();
    if (!pace.until_silent) {
      bytes -= step;
    } else if (played == 0) {
      break;
    } else {
      bytes -= played;
    }
  }
}

}  // namespace support
