#include "platform/window/dialogs.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/window/application.h"
#include "platform/window/dialog_box.h"
#include "platform/window/dialog_hook.h"
#include "platform/window/display_connection.h"
#include "platform/window/form.h"

namespace platform {

namespace {

void WriteToStderr(const char* kind, const std::string& text) {
  std::fprintf(stderr, "%s: %s: %s\n", Application::Title().c_str(), kind, text.c_str());
  std::fflush(stderr);
}

// The form whose window can show a box now, if any.
Form* ShownOwner() {
  Form* owner = DialogOwner();
  if (!HasDisplay() || DisplayLost() || owner == nullptr || owner->WindowId() == 0) return nullptr;
  return owner;
}

}  // namespace

bool HasDisplay() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  // Nobody sees a window under these drivers, and a test must never wait
  // for a person.
  return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

// Boxes are drawn in the game's own window and answered on the loop's
// thread, which keeps sleeping between events meanwhile: a close ends them
// with the game, leaving no box and no process behind.
DialogAnswer AskYesNo(const std::string& question) {
  if (const auto hooked = HookedAnswer(DialogKind::Question, question)) return *hooked;
  Form* owner = ShownOwner();
  if (owner == nullptr) {
    WriteToStderr("question answered No (no window to ask in)", question);
    return DialogAnswer::No;
  }
  DialogBox box(DialogKind::Question, Application::Title(), question, owner->ClientWidth(), owner->ClientHeight());
  if (!Application::RunModal(*owner, box)) return DialogAnswer::No;
  return box.Answer().value_or(DialogAnswer::No);
}

void ShowErrorBox(const std::string& message) {
  if (HookedAnswer(DialogKind::Error, message)) return;
  DialogState& dialogs = Dialogs();
  if (dialogs.error_box_up) {
    WriteToStderr("error", message);
    return;
  }
  if (Form* owner = ShownOwner()) {
    try {
      DialogBox box(DialogKind::Error, Application::Title(), message, owner->ClientWidth(), owner->ClientHeight());
      dialogs.error_box_up = true;
      const bool closed_by_player = Application::RunModal(*owner, box);
      dialogs.error_box_up = false;
      if (!closed_by_player) WriteToStderr("error", message);  // closed unseen, perhaps
      return;
    } catch (const std::exception&) {
      dialogs.error_box_up = false;
      // No font to draw the box with: SDL's own box shows the message. This
      // runs in the loop's handlers of errors, which nothing must escape.
    }
  }
  // Before the window shows (at start-up), only SDL's own box can show it.
  if (!HasDisplay() || DisplayLost() ||
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, Application::Title().c_str(), message.c_str(), nullptr) != 0) {
    WriteToStderr("error", message);
  }
}

}  // namespace platform
