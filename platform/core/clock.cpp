#include "platform/core/clock.h"

#include <chrono>

namespace platform {

namespace {

// The installed virtual clock, if any.
VirtualClock* g_virtual_clock = nullptr;

// The system's steady clock starts near zero at boot; lifting it keeps every
// reading well above 0, which the timers and the frame clock take as the far past.
constexpr Millis kSteadyOffset = 10'000'000;

}  // namespace

Millis Now() {
  if (g_virtual_clock) return g_virtual_clock->now();
  const auto since_boot = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since_boot).count() + kSteadyOffset;
}

VirtualClock::VirtualClock(Millis start) : now_(start) { g_virtual_clock = this; }

VirtualClock::~VirtualClock() {
  if (g_virtual_clock == this) g_virtual_clock = nullptr;
}

}  // namespace platform
