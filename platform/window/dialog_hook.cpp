// Built for the desktop and the browser alike: dialogs.cpp and
// dialogs_web.cpp show the boxes, this file keeps what both need.
#include "platform/window/dialog_hook.h"

#include <utility>

namespace platform {

DialogState& Dialogs() {
  static DialogState state;
  return state;
}

void ResetDialogState() { Dialogs() = DialogState{}; }

void SetDialogHook(DialogHook hook) { Dialogs().hook = std::move(hook); }

void SetDialogOwner(Form* form) { Dialogs().owner = form; }

Form* DialogOwner() { return Dialogs().owner; }

std::optional<DialogAnswer> HookedAnswer(DialogKind kind, const std::string& text) {
  if (!Dialogs().hook) return std::nullopt;
  return Dialogs().hook(kind, text);
}

}  // namespace platform
