#include "platform/window/display_connection.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>

#include "platform/loop/close_request.h"
#include "platform/loop/loop_wait.h"

namespace platform {

namespace {

std::atomic<bool> g_display_lost{false};
Display* g_display = nullptr;  // the connection the loop waits on

// Xlib calls this when the connection breaks, in place of ending the
// program, on whichever thread met the break. Once it returns, the
// connection's calls fail at once, so the loop can close the game and save.
// - Xlib keeps the connection locked for the thread that met the break, as
//   for a program about to end; it is given back, or the loop's thread would
//   wait for it forever.
// - The loop no longer waits on the connection nor asks it for events.
// Later calls on the dead connection may call this again: one request is enough.
void OnConnectionLost(Display* display, void* /*unused*/) {
  XUnlockDisplay(display);
  if (g_display_lost.exchange(true)) return;
  ForgetDisplay();
  RequestClose();
}

// Xlib's own handler reports the loss and ends the program at once; this one
// leaves the decision to the exit handler above.
int OnIoError(Display* /*display*/) { return 0; }

// Requests SDL made wait in Xlib's buffer until something sends them, and
// events read while waiting for a reply wait in Xlib's queue: either way the
// connection's descriptor stays quiet, so the loop must not sleep on it yet.
bool FlushAndCheckReadAhead() {
  XFlush(g_display);
  return XEventsQueued(g_display, QueuedAlready) > 0;
}

}  // namespace

void WatchDisplay(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  XSetIOErrorHandler(OnIoError);
  XSetIOErrorExitHandler(info.info.x11.display, OnConnectionLost, nullptr);
  g_display = info.info.x11.display;
  WaitOnDisplay({ConnectionNumber(g_display), FlushAndCheckReadAhead});
}

void StopWatchingDisplay() {
  WaitOnDisplay({});
  g_display = nullptr;
}

bool DisplayLost() { return g_display_lost; }

}  // namespace platform
