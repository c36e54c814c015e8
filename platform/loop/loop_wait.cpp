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
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/loop/wake_event.h"

namespace platform {

namespace {

// While the loop sleeps in SDL only an SDL event wakes it, and pushing one
// takes SDL's queue lock and may allocate, which a thread that must not wait
// (the audio callback) may not do. So a wake-up then also writes to the
// relay's counter, and the relay's own thread pushes the event. It pushes
// only while the loop is still asleep in SDL, under a lock that the loop takes
// once it wakes, so no event is pushed into an SDL that is shutting down.
struct WakeRelay {
  std::atomic<int> counter{-1};  // written by WakeLoop; the relay's thread sleeps on it
  std::once_flag started;
  std::mutex asleep_lock;  // the relay's thread and the loop's; never a waking thread's
};

// The module's state. Other threads reach it, the audio callback and the
// display's error handler included, so what they touch is a lock-free atomic
// and the whole is made before main.
struct LoopWaitState {
  // What ResetLoopWaitState gives back as a fresh program has it.
  DisplayConnection display;              // loop thread only
  std::atomic<bool> display_gone{false};  // ForgetDisplay, from any thread
  // A wake-up must reach SDL's queue too. Up only during a wait, so a reset,
  // on the loop's thread, always finds it down.
  std::atomic<bool> sleeping_in_sdl{false};

  // What lasts the program's life, which no reset touches: any thread may
  // write to the counters at any time, and the relay's thread never ends.
  // The wake-up counter: every WakeLoop adds to it, and the loop empties it
  // when it wakes.
  const int wake_counter = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  WakeRelay relay;
};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "read by the audio callback");

LoopWaitState g_wait;

void RelayWakeUps(int counter) {
  for (;;) {
    pollfd watched{counter, POLLIN, 0};
    if (::poll(&watched, 1, -1) < 0 && errno != EINTR) return;
    uint64_t count = 0;
    if (::read(counter, &count, sizeof count) != sizeof count) continue;  // nothing yet, or interrupted
    std::lock_guard lock(g_wait.relay.asleep_lock);
    if (g_wait.sleeping_in_sdl) PushWakeEvent();
  }
}

// Loop thread, before it first sleeps in SDL. Without a relay (the system
// would give no counter or thread) a wake-up pushes the event itself.
void StartRelay() {
  std::call_once(g_wait.relay.started, [] {
    // Non-blocking, as the loop's own: a counter that cannot take more has
    // woken the relay already.
    const int counter = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (counter < 0) return;
    try {
      std::thread(RelayWakeUps, counter).detach();
    } catch (const std::system_error&) {
      ::close(counter);
      return;
    }
    g_wait.relay.counter = counter;
  });
}

// Empties the counter; true when something had woken the loop.
bool TakeWakeUps() {
  uint64_t count = 0;
  return g_wait.wake_counter >= 0 && ::read(g_wait.wake_counter, &count, sizeof count) == sizeof count;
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
  if (g_wait.display.flush_and_check_read_ahead()) SDL_PumpEvents();
  if (SdlHasEvents()) return;
  pollfd watched[] = {{g_wait.display.descriptor, POLLIN, 0}, {g_wait.wake_counter, POLLIN, 0}};
  const int ready = ::poll(watched, 2, TimeoutUntil(deadline));
  if (ready > 0 && (watched[1].revents & POLLIN) != 0) TakeWakeUps();
  if (g_wait.display_gone) return;
  if (ready == 0 || (ready > 0 && watched[0].revents != 0)) SDL_PumpEvents();
}

// Without a connection to the display (another kind of display, or none
// yet), SDL sleeps: whatever ends its sleep stays in its queue.
void WaitInSdl(std::optional<Millis> deadline) {
  StartRelay();
  g_wait.sleeping_in_sdl = true;
  // A wake-up made before the flag went up pushed nothing: take it here.
  if (!TakeWakeUps()) {
    // SDL counts the timeout on a millisecond clock of its own, which may
    // tick over a moment before ours: one more keeps it from ending early.
    const int timeout = TimeoutUntil(deadline);
    SDL_WaitEventTimeout(nullptr, timeout > 0 && timeout < INT_MAX ? timeout + 1 : timeout);
  }
  {
    std::lock_guard lock(g_wait.relay.asleep_lock);
    g_wait.sleeping_in_sdl = false;
  }
  TakeWakeUps();
}

// After the display went away, nothing may ask it for events: the counter
// and the timers are all there is.
void WaitOnCounter(std::optional<Millis> deadline) {
  pollfd watched{g_wait.wake_counter, POLLIN, 0};
  if (::poll(&watched, 1, TimeoutUntil(deadline)) > 0) TakeWakeUps();
}

}  // namespace

void WakeLoop() {
  const uint64_t one = 1;
  // Non-blocking: a counter that cannot take more is awake already.
  if (g_wait.wake_counter >= 0) {
    [[maybe_unused]] const ssize_t written = ::write(g_wait.wake_counter, &one, sizeof one);
  }
  if (!g_wait.sleeping_in_sdl) return;
  if (const int relay = g_wait.relay.counter; relay >= 0) {
    [[maybe_unused]] const ssize_t written = ::write(relay, &one, sizeof one);
  } else {
    PushWakeEvent();
  }
}

void WaitForWork(std::optional<Millis> deadline) {
  if (g_wait.display_gone) {
    WaitOnCounter(deadline);
  } else if (g_wait.display.descriptor >= 0 && g_wait.wake_counter >= 0) {
    WaitOnConnection(deadline);
  } else {
    WaitInSdl(deadline);
  }
}

void WaitOnDisplay(DisplayConnection connection) { g_wait.display = connection; }

void ForgetDisplay() {
  g_wait.display_gone = true;
  WakeLoop();
}

void ResetLoopWaitState() {
  g_wait.display = {};
  g_wait.display_gone = false;
  TakeWakeUps();
}

}  // namespace platform
