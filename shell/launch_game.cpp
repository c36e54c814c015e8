#include "shell/launch_game.h"

#include "platform/application.h"

namespace shell {

std::unique_ptr<GameWindow> LaunchGame() {
  platform::Application::SetTitle("ぴよらっく☆");
  auto window = std::make_unique<GameWindow>();
  platform::Application::CreateForm(*window);
  return window;
}

}  // namespace shell
