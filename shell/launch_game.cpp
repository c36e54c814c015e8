/*
 * Builds the game window and hands it to the application for start-up, and resets the process-wide
 * state that outlives a window.
 */
#include "shell/launch_game.h"

#include "platform/loop/event_filter.h"
#include "platform/loop/loop_wait.h"
#include "platform/window/application.h"
#include "platform/window/dialogs.h"
#include "records/game_folders.h"
#include "world/game_state.h"

namespace shell {

void SetGameTitle() { platform::Application::SetTitle("ぴよらっく☆"); }

std::unique_ptr<GameWindow> LaunchGame(std::optional<ReplayToWatch> watch) {
  SetGameTitle();
  auto window = std::make_unique<GameWindow>(std::move(watch));
  platform::Application::CreateForm(*window);
  // Returned even when start-up failed, so the caller checks StartedUp() before running it.
  return window;
}

void ResetProgramState() {
  // These are globals only; a window's own flow and timers go with the window.
  world::ResetState();
  records::ResetRecordState();
  platform::ResetLoopWaitState();
  platform::ResetEventFilterState();
  platform::ResetDialogState();
}

}  // namespace shell
