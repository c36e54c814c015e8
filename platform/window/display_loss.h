#pragma once
// The display a window is shown on may end under the game: the player logs
// out with the game open, or the display server stops. That is a close
// request, served the normal way (the record saved), not the end of the
// program. Loop thread only.
#include <SDL.h>

namespace platform {

// From now on the loss of `window`'s display connection requests a close
// (close_request.h). Displays that cannot report their loss are left as they
// are. Calling it again for another window on the same display is harmless.
void CloseOnDisplayLoss(SDL_Window* window);

// Whether a display went away. SDL's other connections to it would end the
// program when SDL closes them, so the program then ends without closing SDL.
bool DisplayLost();

}  // namespace platform
