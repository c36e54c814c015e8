#include "platform/loop/timers.h"

#include <algorithm>
#include <vector>

namespace platform {

// Every live timer, in creation order. A timer destroyed while the timers
// run leaves a hole that is swept up afterwards, so a handler may create or
// destroy timers safely.
struct TimerScheduler {
  std::vector<Timer*> timers;
  std::vector<IdleTimer*> idle_timers;
  int running = 0;  // nesting depth of RunDueTimers
  uint64_t ticks = 0;
  bool active = true;  // a window that was shown has the focus until told otherwise

  static TimerScheduler& Get() {
    static TimerScheduler scheduler;
    return scheduler;
  }

  template <typename T>
  void Remove(std::vector<T*>& list, T* timer) {
    auto it = std::find(list.begin(), list.end(), timer);
    if (it == list.end()) return;
    if (running > 0) {
      *it = nullptr;
    } else {
      list.erase(it);
    }
  }

  void Sweep() {
    std::erase(timers, nullptr);
    std::erase(idle_timers, nullptr);
  }

  static Millis IdleDue(const IdleTimer& t) {
    // A timer that never ticked is due at once; 0 lies in the far past.
    return t.last_tick_ + std::max<Millis>(t.interval_, 1);
  }

  std::optional<Millis> NextDeadline() const {
    std::optional<Millis> next;
    auto consider = [&](Millis due) { next = next ? std::min(*next, due) : due; };
    for (const Timer* t : timers) {
      if (t && t->enabled_ && t->interval_ > 0) consider(t->next_due_);
    }
    // An inactive application's idle timers wait for the focus, which wakes the loop.
    if (active) {
      for (const IdleTimer* t : idle_timers) {
        if (t && t->enabled_) consider(IdleDue(*t));
      }
    }
    return next;
  }

  void Run(bool idle) {
    const Millis now = Now();
    ++running;
    struct Unwind {
      TimerScheduler& s;
      ~Unwind() {
        if (--s.running == 0) s.Sweep();
      }
    } unwind{*this};
    // Indexes, not iterators: handlers may add timers to the lists.
    for (size_t i = 0; i < timers.size(); ++i) {
      Timer* t = timers[i];
      if (!t || !t->enabled_ || t->interval_ == 0 || now < t->next_due_) continue;
      // The next deadline counts from now, so a late tick is not made up.
      t->next_due_ = Now() + t->interval_;
      ++ticks;
      if (t->on_timer) t->on_timer();
    }
    if (!idle || !active) return;
    for (size_t i = 0; i < idle_timers.size(); ++i) {
      IdleTimer* t = idle_timers[i];
      if (!t || !t->enabled_ || now < IdleDue(*t)) continue;
      t->last_tick_ = now;
      ++ticks;
      if (t->on_timer) t->on_timer();
    }
  }
};

Timer::Timer() {
  next_due_ = Now() + interval_;
  TimerScheduler::Get().timers.push_back(this);
}

Timer::~Timer() { TimerScheduler::Get().Remove(TimerScheduler::Get().timers, this); }

void Timer::SetInterval(uint32_t ms) {
  if (ms == interval_) return;
  interval_ = ms;
  if (enabled_) next_due_ = Now() + interval_;  // a new interval starts from now
}

void Timer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (enabled_) next_due_ = Now() + interval_;
}

IdleTimer::IdleTimer() { TimerScheduler::Get().idle_timers.push_back(this); }

IdleTimer::~IdleTimer() { TimerScheduler::Get().Remove(TimerScheduler::Get().idle_timers, this); }

std::optional<Millis> RunDueTimers(bool idle) {
  TimerScheduler::Get().Run(idle);
  return NextTimerDeadline();
}

std::optional<Millis> NextTimerDeadline() { return TimerScheduler::Get().NextDeadline(); }

bool ApplicationActive() { return TimerScheduler::Get().active; }

void SetApplicationActive(bool active) { TimerScheduler::Get().active = active; }

uint64_t TimerTickCount() { return TimerScheduler::Get().ticks; }

}  // namespace platform
