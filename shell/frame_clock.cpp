/*
 * Gates frames, round seconds and caption updates by separate deadlines against platform::Now(),
 * each moved on only once it has passed.
 */
#include "shell/frame_clock.h"

namespace shell {

namespace {

constexpr platform::Millis kFramePace = 100;
constexpr platform::Millis kSecond = 1000;

}  // namespace

void FrameClock::Step(const std::function<void()>& frame, const std::function<void()>& second) {
  if (platform::Now() > next_frame_at) {
    next_frame_at = platform::Now() + kFramePace;
    frame();
  }
  if (platform::Now() > next_second_at) {
    next_second_at = platform::Now() + kSecond;
    second();
  }
}

std::optional<std::string> FrameClock::CountFrame() {
  frame_count += 1;
  if (platform::Now() <= next_caption_at) return std::nullopt;
  next_caption_at = platform::Now() + kSecond;
  std::string caption =
      "FLM:" + std::to_string(frame_count) + " 1F@" + std::to_string(frame_interval_ms) + "ms.";
  // The caption above already holds the old interval. Counts of 9 and 10 leave it alone; from 100,
  // 12 frames give 102 and 6 give 97.
  if (frame_count >= 10) frame_interval_ms += frame_count - 10;
  if (frame_count <= 8) frame_interval_ms -= 9 - frame_count;
  if (frame_interval_ms < 10) frame_interval_ms = 10;
  frame_count = 0;
  return caption;
}

}  // namespace shell
