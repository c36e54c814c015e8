#pragma once
// In the browser the program's first steps (reading its data and pictures,
// opening the window, drawing the first picture) each take a moment, and the
// page can neither draw nor answer a touch while one runs: after each such
// step the program gives the page its turn. The desktop has no page to give a
// turn to.

namespace platform {

// Loop thread: lets the browser run what is due (draw the page, put input
// into SDL's queue), then returns. Nothing of the program is delivered
// meanwhile: its messages wait for the loop. Returns at once on the desktop.
void GiveThePageATurn();

}  // namespace platform
