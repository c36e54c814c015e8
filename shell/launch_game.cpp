#include "shell/launch_game.h"

#include "platform/window/application.h"

namespace shell {

void SetGameTitle() { platform::Application::SetTitle("ぴよらっく☆"); }

std::unique_ptr<GameWindow> LaunchGame() {
  SetGameTitle();
  auto window = std::make_unique<GameWindow>();
  platform::Application::CreateForm(*window);
  return window;
}

}  // namespace shell
