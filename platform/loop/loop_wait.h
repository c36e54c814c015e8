#pragma once
// How the loop's thread sleeps until it has work, and how any thread wakes
// it: input from the display, a posted message or a raised signal
// (messages.h), a close request, or the next timer's deadline.
//
// Where the display connection is known (a window shown on an X display),
// the loop sleeps on that connection and on a wake-up counter of its own, so
// a wake-up is one write into the counter: it never goes through the
// display, and nothing is asked of the display when only a message came.
// Elsewhere it sleeps in SDL, which only an SDL event wakes: a wake-up then
// also writes to a relay's counter, and the relay's thread pushes the event,
// so the waking thread never takes SDL's queue lock nor allocates.
//
// The browser build has one thread, and its rule differs: see
// loop_wait_web.cpp.
#include <optional>

#include "platform/core/clock.h"

namespace platform {

// Any thread, the audio callback included: ends the loop's current or next
// wait. Takes no lock and allocates nothing: one write to a counter, two while
// the loop sleeps in SDL. Wake-ups made before the loop next waits come to one.
void WakeLoop();

// Loop thread: fetches what the display sent into SDL's event queue and,
// unless that queue holds an event then, sleeps until the display sends
// more, WakeLoop is called, or `deadline` passes (none: no limit; a deadline
// already past does not sleep). Whatever ended the wait, the events are in
// SDL's queue when it returns.
void WaitForWork(std::optional<Millis> deadline);

// The display connection the loop waits on: a descriptor readable when the
// display sent something, and what sends the requests the connection holds
// back and says whether it has read events ahead (which then wait in its own
// queue, the descriptor quiet).
struct DisplayConnection {
  int descriptor = -1;
  bool (*flush_and_check_read_ahead)() = nullptr;
};

// Loop thread: from now on the loop waits on `connection`.
void WaitOnDisplay(DisplayConnection connection);

// Any thread: the display went away. The loop no longer waits on it nor
// asks it for events, and wakes on WakeLoop and its timers alone.
void ForgetDisplay();

// Loop thread, as a fresh game starts (tests, the headless driver): no
// display connection and none lost, and no wake-up left from before. The
// counters and the relay's thread last the program's life and stay.
void ResetLoopWaitState();

}  // namespace platform
