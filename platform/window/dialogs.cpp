#include "platform/window/dialogs.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/window/application.h"

namespace platform {

namespace {

struct DialogState {
  DialogHook hook;
  SDL_Window* parent = nullptr;
};

DialogState& State() {
  static DialogState state;
  return state;
}

void WriteToStderr(const char* kind, const std::string& text) {
  std::fprintf(stderr, "%s: %s: %s\n", Application::Title().c_str(), kind, text.c_str());
  std::fflush(stderr);
}

}  // namespace

void SetDialogHook(DialogHook hook) { State().hook = std::move(hook); }

void SetDialogParent(void* sdl_window) { State().parent = static_cast<SDL_Window*>(sdl_window); }

void* DialogParent() { return State().parent; }

bool HasDisplay() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  // SDL would still try an X11 box under these drivers when DISPLAY is set,
  // and a test must never wait for a person.
  return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

DialogAnswer AskYesNo(const std::string& question) {
  if (State().hook) return State().hook(DialogKind::Question, question);
  if (!HasDisplay()) {
    WriteToStderr("question answered No (no display)", question);
    return DialogAnswer::No;
  }
  // Enter answers No, as Escape does: the question guards something that
  // cannot be undone, and a Yes must be chosen, not fallen into by a player
  // pressing Enter twice.
  const SDL_MessageBoxButtonData buttons[] = {
      {0, 0, "Yes"},
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "No"},
  };
  const std::string& title = Application::Title();
  const SDL_MessageBoxData box{SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
                               State().parent,
                               title.c_str(),
                               question.c_str(),
                               2,
                               buttons,
                               nullptr};
  int chosen = -1;
  if (SDL_ShowMessageBox(&box, &chosen) != 0) {
    WriteToStderr(("question answered No (" + std::string(SDL_GetError()) + ")").c_str(), question);
    return DialogAnswer::No;
  }
  if (chosen == 0) return DialogAnswer::Yes;
  if (chosen == 1) return DialogAnswer::No;
  return DialogAnswer::Closed;
}

void ShowErrorBox(const std::string& message) {
  if (State().hook) {
    State().hook(DialogKind::Error, message);
    return;
  }
  if (!HasDisplay() || SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, Application::Title().c_str(),
                                                message.c_str(), State().parent) != 0) {
    WriteToStderr("error", message);
  }
}

}  // namespace platform
