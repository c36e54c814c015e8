#pragma once
// Window timers and the idle-loop timer. Both are driven by the message loop
// (or by a test's scheduler) from the steady clock; the loop sleeps until the
// earliest deadline. Loop thread only.
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/core/clock.h"

namespace platform {

// A window timer: calls on_timer every `interval` ms while enabled.
class Timer {
 public:
  Timer();
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void SetInterval(uint32_t ms);
  uint32_t Interval() const { return interval_; }
  void SetEnabled(bool enabled);  // enabling starts a new interval from now
  bool Enabled() const { return enabled_; }
  std::function<void()> on_timer;

 private:
  friend struct TimerScheduler;
  uint32_t interval_ = 1000;
  bool enabled_ = true;
  Millis next_due_ = 0;
};

// The idle-loop timer: ticks from the loop's idle time, no sooner than its
// interval after its previous tick, and only while the application is active.
class IdleTimer {
 public:
  IdleTimer();
  ~IdleTimer();
  IdleTimer(const IdleTimer&) = delete;
  IdleTimer& operator=(const IdleTimer&) = delete;

  void SetInterval(uint32_t ms) { interval_ = ms; }
  uint32_t Interval() const { return interval_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool Enabled() const { return enabled_; }
  std::function<void()> on_timer;

 private:
  friend struct TimerScheduler;
  uint32_t interval_ = 30;
  bool enabled_ = true;
  Millis last_tick_ = 0;
};

// Runs every window timer that is due at Now() and, when `idle` and the
// application is active, every idle timer that is due. Returns the earliest
// next deadline, if any timer is enabled.
std::optional<Millis> RunDueTimers(bool idle);
std::optional<Millis> NextTimerDeadline();

// Whether the application has the input focus; idle timers tick only then.
// Application::Active and SetActive read and set it.
bool ApplicationActive();
void SetApplicationActive(bool active);

// How many timer ticks have run so far, window and idle timers together; the
// loop presents the main form only after something ran.
uint64_t TimerTickCount();

}  // namespace platform
