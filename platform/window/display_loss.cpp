#include "platform/window/display_loss.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>

#include "platform/loop/close_request.h"
#include "platform/loop/messages.h"

namespace platform {

namespace {

std::atomic<bool> g_display_lost{false};

// Xlib calls this when the connection breaks, in place of ending the
// program, on whichever thread met the break (the loop's, or a question box's
// restoring the window). Once it returns, the connection's calls fail at once,
// so the loop can close the game and save.
// - Xlib keeps the connection locked for the thread that met the break, as
//   for a program about to end; it is given back, or the loop's thread would
//   wait for it forever.
// - The loop is no longer woken through SDL, which would use SDL's own
//   connection to the same display, and that one would end the program: the
//   loop sees the request when its wait for the next timer ends.
// Later calls on the dead connection may call this again: one request is enough.
void OnConnectionLost(Display* display, void* /*unused*/) {
  XUnlockDisplay(display);
  if (g_display_lost.exchange(true)) return;
  StopWakingLoop();
  RequestClose();
}

// Xlib's own handler reports the loss and ends the program at once; this one
// leaves the decision to the exit handler above.
int OnIoError(Display* /*display*/) { return 0; }

}  // namespace

void CloseOnDisplayLoss(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  XSetIOErrorHandler(OnIoError);
  XSetIOErrorExitHandler(info.info.x11.display, OnConnectionLost, nullptr);
}

bool DisplayLost() { return g_display_lost; }

}  // namespace platform
