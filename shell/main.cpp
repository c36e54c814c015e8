// Program entry: the application, the main window and the never-shown second
// window, then the message loop.
#include <cstdio>
#include <exception>
#include <memory>

#include "effects/form2.h"
#include "platform/application.h"
#include "shell/form1.h"

int main() {
  try {
    platform::Application::Initialize();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "piyorakku: cannot start SDL: %s\n", e.what());
    return 1;
  }

  int status = 0;
  {
    platform::Application::SetTitle("ぴよらっく☆");
    // Building the window takes the sound device; without one the program
    // ends with the component's message before the window shows.
    std::unique_ptr<TForm1> Form1;
    try {
      Form1 = std::make_unique<TForm1>();
    } catch (const std::exception& e) {
      platform::Application::ShowException(e);
      status = 1;
    }
    if (Form1) {
      platform::Application::CreateForm(*Form1);
      TForm2 Form2;
      platform::Application::CreateForm(Form2);
      Form1->form2 = &Form2;
      // The error box has told the player why start-up stopped; a half-built
      // game (no pictures, no record) must not run.
      if (Form1->StartedUp()) {
        platform::Application::Run(*Form1);
      } else {
        status = 1;
      }
      Form1.reset();  // while Form2, which it points at, still exists
    }
  }
  platform::Application::Shutdown();
  return status;
}
