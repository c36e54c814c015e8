#pragma once
// Starting the game, the same way for the program, the headless driver and
// the tests.
#include <memory>
#include <optional>

#include "shell/game_window.h"

namespace shell {

// Gives the application the game's title, which captions the window and
// every box; the program does so first, before anything at start-up can fail.
void SetGameTitle();

// Sets the application's title, builds the game window (which takes the
// sound device) and runs its start-up; an error in start-up is shown in the
// error box and leaves StartedUp() false. Raises what building the window
// raises: without a sound device, the mixer's error.
// With `watch`, the window shows that replay instead of a game.
std::unique_ptr<GameWindow> LaunchGame(std::optional<ReplayToWatch> watch = std::nullopt);

// The game's state and the loop's as at program start, for what starts the
// game more than once in one process (the tests, the headless driver). A
// close request stays: whoever installed the stop signals decides about it.
void ResetProgramState();

}  // namespace shell
