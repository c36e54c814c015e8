// A page's display never goes away under it: the tab closes with it. The
// loop sleeps in the browser, not on a connection.
#include "platform/window/display_connection.h"

namespace platform {

void WatchDisplay(SDL_Window* /*window*/) {}

void StopWatchingDisplay() {}

bool DisplayLost() { return false; }

}  // namespace platform
