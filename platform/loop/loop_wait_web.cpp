// The loop's sleep and wake-up in the browser build: the loop sleeps in SDL,
// which gives the browser its turn, and a wake-up pushes an SDL event. The
// page has no display connection of its own to wait on.
//
// The browser's single-thread rule: there is one thread, so no wake-up can
// find SDL's queue or the allocator held by another; the desktop's relay has
// nothing to spare it. The rule that nothing of the mixer runs in the sound
// device's callback gives way to this one: handlers run only while the loop
// waits for the browser, one at a time, never inside another handler.
//
// The browser calls the sound device back on the loop's own thread while the
// loop waits, and often several times in a row before the loop runs again. So
// what is raised or posted then (the device's finished blocks) is delivered at
// once, as the loop would next: the mixer refills the device between two of
// those calls, as it does from the device's own thread on the desktop. Only
// while the program waits for the browser: in the loop, or for the browser's
// storage during a save; never while it runs (a post from its own code), nor
// while a dialog waits for its answer (the handler that asked is not done),
// nor while it gives the page a turn as it starts (its step is not done).
#include <emscripten.h>

#include <algorithm>
#include <climits>
#include <exception>

#include "platform/loop/loop_wait.h"
#include "platform/loop/messages.h"
#include "platform/loop/wake_event.h"

namespace platform {

namespace {

// Whether the program is suspended, and neither by a dialog nor while it
// gives the page a turn (page_turn_web.cpp): the toolchain's asynchronous
// unwinding holds a suspended program's data.
EM_JS(int, LoopIsWaiting, (), {
  return typeof Asyncify !== 'undefined' && Asyncify.currData && !Module.piyoAsking && !Module.piyoGivingTurn ? 1
                                                                                                            : 0;
});

constexpr int kDeliveryRounds = 4;

// A handler failed during a delivery from here; the loop rethrows it.
struct HandlerFailed {};

bool g_delivering = false;
std::exception_ptr g_failure;
Address<HandlerFailed> g_failure_relay;

}  // namespace

void WakeLoop() {
  PushWakeEvent();
  if (g_delivering || !LoopIsWaiting()) return;
  g_delivering = true;
  try {
    // The device's news of finished blocks posts the mixer's own message,
    // which refills: a few rounds, and never for ever.
    for (int round = 0; round < kDeliveryRounds && DispatchPostedMessages() > 0; ++round) {
    }
  } catch (...) {
    // The loop shows a handler's failure in the error box, which cannot open
    // from here: the failure travels to the loop as a message of its own.
    g_failure = std::current_exception();
    if (!g_failure_relay) {
      g_failure_relay = CreateReceiver<HandlerFailed>([](const HandlerFailed&) {
        std::exception_ptr failure = g_failure;
        g_failure = nullptr;
        if (failure) std::rethrow_exception(failure);
      });
    }
    Post(g_failure_relay, HandlerFailed{});
  }
  g_delivering = false;
}

void WaitForWork(std::optional<Millis> deadline) {
  const int timeout = deadline ? static_cast<int>(std::clamp<Millis>(*deadline - Now(), 0, INT_MAX)) : -1;
  SDL_WaitEventTimeout(nullptr, timeout);  // what ended it stays in SDL's queue
}

void WaitOnDisplay(DisplayConnection /*connection*/) {}

void ForgetDisplay() {}

// A failure on its way to the loop was an earlier game's; the relay's
// receiver lasts.
void ResetLoopWaitState() { g_failure = nullptr; }

}  // namespace platform
