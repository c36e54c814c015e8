// Built for the desktop and the browser alike: dialogs.cpp and
// dialogs_web.cpp show the boxes, this file keeps what both need.
#include "platform/window/dialog_hook.h"

#include <utility>

namespace platform {

namespace {

struct DialogHookState {
  DialogHook hook;
  Form* owner = nullptr;  // the form whose window shows the boxes
};

DialogHookState& State() {
  static DialogHookState state;
  return state;
}

}  // namespace

void SetDialogHook(DialogHook hook) { State().hook = std::move(hook); }

void SetDialogOwner(Form* form) { State().owner = form; }

Form* DialogOwner() { return State().owner; }

std::optional<DialogAnswer> HookedAnswer(DialogKind kind, const std::string& text) {
  if (!State().hook) return std::nullopt;
  return State().hook(kind, text);
}

}  // namespace platform
