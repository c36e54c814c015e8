#pragma once
// Starting the game, the same way for the program and the headless driver.
#include <memory>

#include "shell/game_window.h"

namespace shell {

// Gives the application the game's title, which captions the window and
// every box; the program does so first, before anything at start-up can fail.
void SetGameTitle();

// Sets the application's title, builds the game window (which takes the
// sound device) and runs its start-up; an error in start-up is shown in the
// error box and leaves StartedUp() false. Raises what building the window
// raises: without a sound device, the mixer's error.
std::unique_ptr<GameWindow> LaunchGame();

}  // namespace shell
