#pragma once
// The one steady clock of the program. The message loop's timers, the idle
// timer, the game's frame clock and the mixer's millisecond clock all read it;
// tests install a VirtualClock in its place.
#include <cstdint>

namespace platform {

using Millis = int64_t;

// Milliseconds on a monotonic clock; always well above 0, so a time point of
// 0 lies in the far past.
Millis Now();

// While alive, Now() reads this clock instead of the system's.
// Only one may be alive at a time. Not thread-safe: tests drive it from the
// loop's thread.
class VirtualClock {
 public:
  explicit VirtualClock(Millis start = 1'000'000);
  ~VirtualClock();
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  Millis now() const { return now_; }
  void Set(Millis t) { now_ = t; }
  void Advance(Millis delta) { now_ += delta; }

 private:
  Millis now_;
};

}  // namespace platform
