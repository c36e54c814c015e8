#include "platform/window/dialogs.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/window/application.h"
#include "platform/window/dialog_hook.h"
#include "platform/window/form.h"
#include "platform/window/question_box.h"

namespace platform {

namespace {

void WriteToStderr(const char* kind, const std::string& text) {
  std::fprintf(stderr, "%s: %s: %s\n", Application::Title().c_str(), kind, text.c_str());
  std::fflush(stderr);
}

}  // namespace

bool HasDisplay() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  // Nobody sees a window under these drivers, and a test must never wait
  // for a person.
  return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

// The question is drawn in the game's own window and answered on the loop's
// thread, which keeps sleeping between events meanwhile: a close ends it with
// the game, leaving no box and no process behind.
DialogAnswer AskYesNo(const std::string& question) {
  if (const auto hooked = HookedAnswer(DialogKind::Question, question)) return *hooked;
  Form* owner = DialogOwner();
  if (!HasDisplay() || owner == nullptr || owner->WindowId() == 0) {
    WriteToStderr("question answered No (no window to ask in)", question);
    return DialogAnswer::No;
  }
  QuestionBox box(Application::Title(), question, owner->ClientWidth(), owner->ClientHeight());
  if (!Application::RunModal(*owner, box)) return DialogAnswer::No;
  return box.Answer().value_or(DialogAnswer::No);
}

void ShowErrorBox(const std::string& message) {
  if (HookedAnswer(DialogKind::Error, message)) return;
  const Form* owner = DialogOwner();
  SDL_Window* parent = owner ? SDL_GetWindowFromID(owner->WindowId()) : nullptr;
  if (!HasDisplay() ||
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, Application::Title().c_str(), message.c_str(), parent) != 0) {
    WriteToStderr("error", message);
  }
}

}  // namespace platform
