// Program entry: the command line, the game's folders, the application and
// the game window, then the message loop.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/application.h"
#include "records/game_folders.h"
#include "shell/command_line.h"
#include "shell/launch_game.h"

namespace {

// Exit statuses.
constexpr int kExitPlayed = 0;
constexpr int kExitFailed = 1;
constexpr int kExitBadCommandLine = 2;

}  // namespace

int main(int argc, char** argv) {
  shell::CommandLine command_line;
  try {
    command_line = shell::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const shell::UsageError& e) {
    std::fprintf(stderr, "%s\n", shell::UsageLine(e).c_str());
    return kExitBadCommandLine;
  }
  if (command_line.help) {
    std::printf("%s\n%s", shell::UsageText().c_str(), records::GameFoldersText().c_str());
    return kExitPlayed;
  }

  // Named first, so that the error box of a folder start-up cannot use is
  // captioned with the title as every other box is.
  shell::SetGameTitle();
  try {
    platform::Application::Initialize();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "piyorakku: cannot start SDL: %s\n", e.what());
    return kExitFailed;
  }
  try {
    platform::Application::RequireDisplay();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "piyorakku: %s\n", e.what());
    platform::Application::Shutdown();
    return kExitFailed;
  }

  int status = kExitPlayed;
  {
    // Building the window takes the sound device; without one the program
    // ends with the mixer's message before the window shows.
    std::unique_ptr<shell::GameWindow> window;
    try {
      if (command_line.replay.empty()) {
        records::SettleGameFolders();
        window = shell::LaunchGame();
      } else {
        // Watching needs the program folder alone, not the record's place.
        records::SettleProgramFolder();
        window = shell::LaunchGame(shell::ReadReplayToWatch(command_line.replay, command_line.speed));
      }
    } catch (const std::exception& e) {
      platform::Application::ShowException(e);
      status = kExitFailed;
    }
    // The error box has told the player why start-up stopped; a half-built
    // game (no pictures, no record) must not run.
    if (window && window->StartedUp()) {
      window->SetScale(command_line.window_scale);
      if (!platform::Application::Run(*window) || window->SaveFailed()) status = kExitFailed;
    } else {
      status = kExitFailed;
    }
  }
  platform::Application::Shutdown();
  return status;
}
