#pragma once
// What may enter SDL's event queue, decided as each event is made. The queue
// holds a fixed number of events and drops what comes when it is full, so a
// flood of input must not fill it:
// - the window's close button and SDL's quit become a close request
//   (close_request.h), which no full queue can drop;
// - a click that repeats the click queued just before it (the same button,
//   pressed and released at the same place, nothing else in between) is
//   dropped until the timers tick again: nothing moves between two ticks, so
//   the game could not tell the repeat from the first;
// - mouse motion, which nothing uses, is not queued at all.
namespace platform {

// Application::Initialize installs the filter, once SDL's events are up.
void InstallEventFilter();
// The loop's timers ticked: the next click may count again. Loop thread only.
void ForgetLastClick();
// Loop thread, as a fresh game starts (tests, the headless driver): no click
// remembered, no press waiting for its release.
void ResetEventFilterState();

}  // namespace platform
