// Close requests in the browser build: a page has no stop signals, and the
// tab closes without asking the program, so a request can only come from
// the program itself.
#include "platform/loop/close_request.h"
#include "platform/loop/loop_wait.h"

namespace platform {

namespace {

bool g_close_requested = false;
unsigned g_close_requests = 0;

}  // namespace

void RequestClose() {
  g_close_requested = true;
  ++g_close_requests;
  WakeLoop();
}

bool TakeCloseRequest() {
  const bool requested = g_close_requested;
  g_close_requested = false;
  return requested;
}

unsigned CloseRequestCount() { return g_close_requests; }

void ResetCloseRequestState() {
  g_close_requested = false;
  g_close_requests = 0;
}

void WatchStopSignals() {}
void StopWatchingStopSignals() {}

}  // namespace platform
