#include "platform/loop/loop_wait.h"

#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>

#include "platform/loop/wake_event.h"

namespace platform {

namespace {

// The wake-up counter: every WakeLoop adds to it, and the loop empties it
// when it wakes. Made before main, so any thread may write to it at any time.
const int g_wake_counter = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

DisplayConnection g_display;                // loop thread only
std::atomic<bool> g_display_gone{false};    // ForgetDisplay
std::atomic<bool> g_sleeping_in_sdl{false};  // WakeLoop must push an SDL event too

// Empties the counter; true when something had woken the loop.
bool TakeWakeUps() {
  uint64_t count = 0;
  return g_wake_counter >= 0 && ::read(g_wake_counter, &count, sizeof count) == sizeof count;
}

// Milliseconds from now to `deadline`, for poll and SDL: -1 without one.
int TimeoutUntil(std::optional<Millis> deadline) {
  if (!deadline) return -1;
  return static_cast<int>(std::clamp<Millis>(*deadline - Now(), 0, INT_MAX));
}

bool SdlHasEvents() { return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE; }

// Sleeps on the display's connection and the counter. The display is asked
// for its events only when it sent something or a timer is due (SDL keeps
// the screen saver off then too); a wake-up alone asks nothing of it.
void WaitOnConnection(std::optional<Millis> deadline) {
  if (g_display.flush_and_check_read_ahead()) SDL_PumpEvents();
  if (SdlHasEvents()) return;
  pollfd watched[] = {{g_display.descriptor, POLLIN, 0}, {g_wake_counter, POLLIN, 0}};
  const int ready = ::poll(watched, 2, TimeoutUntil(deadline));
  if (ready > 0 && (watched[1].revents & POLLIN) != 0) TakeWakeUps();
  if (g_display_gone) return;
  if (ready == 0 || (ready > 0 && watched[0].revents != 0)) SDL_PumpEvents();
}

// Without a connection to the display (another kind of display, or none
// yet), SDL sleeps: whatever ends its sleep stays in its queue.
void WaitInSdl(std::optional<Millis> deadline) {
  g_sleeping_in_sdl = true;
  // A wake-up made before the flag went up pushed nothing: take it here.
  if (!TakeWakeUps()) SDL_WaitEventTimeout(nullptr, TimeoutUntil(deadline));
  g_sleeping_in_sdl = false;
  TakeWakeUps();
}

// After the display went away, nothing may ask it for events: the counter
// and the timers are all there is.
void WaitOnCounter(std::optional<Millis> deadline) {
  pollfd watched{g_wake_counter, POLLIN, 0};
  if (::poll(&watched, 1, TimeoutUntil(deadline)) > 0) TakeWakeUps();
}

}  // namespace

void WakeLoop() {
  const uint64_t one = 1;
  // Non-blocking: a counter that cannot take more is awake already.
  if (g_wake_counter >= 0) {
    [[maybe_unused]] const ssize_t written = ::write(g_wake_counter, &one, sizeof one);
  }
  if (g_sleeping_in_sdl) PushWakeEvent();
}

void WaitForWork(std::optional<Millis> deadline) {
  if (g_display_gone) {
    WaitOnCounter(deadline);
  } else if (g_display.descriptor >= 0 && g_wake_counter >= 0) {
    WaitOnConnection(deadline);
  } else {
    WaitInSdl(deadline);
  }
}

void WaitOnDisplay(DisplayConnection connection) { g_display = connection; }

void ForgetDisplay() {
  g_display_gone = true;
  WakeLoop();
}

}  // namespace platform
