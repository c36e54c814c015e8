// A page's display never goes away under it: the tab closes with it.
#include "platform/window/display_loss.h"

namespace platform {

void CloseOnDisplayLoss(SDL_Window* /*window*/) {}

bool DisplayLost() { return false; }

}  // namespace platform
