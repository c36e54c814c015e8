#pragma once
// The frame clock: while a round is in play, the idle timer's ticks become
// game frames (at most one per 100 ms) and round seconds; once a second the
// window's caption shows the frames counted. Its time points start in the
// far past and are never reset. Loop thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/clock.h"

namespace shell {

class FrameClock {
 public:
  // One step of the clock: runs `frame` when the next frame is due, then
  // `second` when a round second is due. New deadlines count from now, so
  // late frames and seconds are not made up.
  void Step(const std::function<void()>& frame, const std::function<void()>& second);

  // Counts a frame. Once a second returns the caption "FLM:<frames>
  // 1F@<interval>ms." and nudges the interval it shows toward the frames
  // counted; otherwise nothing.
  std::optional<std::string> CountFrame();

  int32_t frame_count = 0;          // frames since the caption was last updated
  int32_t frame_interval_ms = 100;  // shown in the caption
  platform::Millis next_frame_at = 0;
  platform::Millis next_caption_at = 0;
  platform::Millis next_second_at = 0;
};

}  // namespace shell
