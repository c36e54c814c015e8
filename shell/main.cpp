// Program entry: the application and the game window, then the message loop.
#include <cstdio>
#include <exception>
#include <memory>

#include "platform/application.h"
#include "shell/launch_game.h"

int main() {
  try {
    platform::Application::Initialize();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "piyorakku: cannot start SDL: %s\n", e.what());
    return 1;
  }

  int status = 0;
  {
    // Building the window takes the sound device; without one the program
    // ends with the mixer's message before the window shows.
    std::unique_ptr<shell::GameWindow> window;
    try {
      window = shell::LaunchGame();
    } catch (const std::exception& e) {
      platform::Application::ShowException(e);
      status = 1;
    }
    // The error box has told the player why start-up stopped; a half-built
    // game (no pictures, no record) must not run.
    if (window && window->StartedUp()) {
      platform::Application::Run(*window);
    } else {
      status = 1;
    }
  }
  platform::Application::Shutdown();
  return status;
}
