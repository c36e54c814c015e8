#pragma once
// Requests to close the program: SIGINT, SIGTERM, SIGHUP, SIGQUIT and the
// window's close button. They are kept as a flag, not as events in SDL's queue: the queue
// holds a fixed number of events and drops what comes when it is full, and a
// close request must never be dropped, however much input floods in.
namespace platform {

// Any thread, but no signal handler: notes a request and wakes the loop.
void RequestClose();
// Any thread: whether a close was requested since the last call; clears it.
// The message loop closes the main form on it; the headless driver ends.
bool TakeCloseRequest();
// Any thread: how many close requests were made, taken or not, since the
// program started (or the last reset below). What waits on something
// outside (output nobody reads) gives up once it grows.
unsigned CloseRequestCount();
// Loop thread, as a test starts a fresh game in the same program: no request
// pending and none counted. The watch for the stop signals stays as it is.
// A program's own start needs none, and must not drop a signal that came as
// it started.
void ResetCloseRequestState();

// From now on SIGINT, SIGTERM, SIGHUP and SIGQUIT request a close, except a
// signal the program was started with ignored (a background job's SIGINT,
// SIGHUP under nohup), which stays ignored; SIGPIPE is ignored, so a write
// to a reader that went away fails instead of ending the program. Application::Initialize calls it, and Shutdown the second, which
// gives the signals back their previous handling.
void WatchStopSignals();
void StopWatchingStopSignals();

}  // namespace platform
