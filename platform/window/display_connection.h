#pragma once
// The connection to the display a window is shown on. The loop waits on it
// itself (loop_wait.h), so that waking the loop asks nothing of the display.
// And the display may end under the game: the player logs out with the game
// open, or the display server stops. That is a close request, served the
// normal way (the record saved), not the end of the program. Loop thread only.
#include <SDL.h>

namespace platform {

// From now on the loop waits on `window`'s display connection, and that
// connection's loss requests a close (close_request.h). Displays that offer
// neither are left to SDL. Calling it again for another window on the same
// display is harmless.
void WatchDisplay(SDL_Window* window);

// Before SDL closes its connection: the loop sleeps in SDL again.
void StopWatchingDisplay();

// Whether a display went away. SDL's other connections to it would end the
// program when SDL closes them, so the program then ends without closing SDL.
bool DisplayLost();

}  // namespace platform
