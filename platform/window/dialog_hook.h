#pragma once
// The boxes' state, which the desktop's boxes and the browser's share, in
// one place so that one reset (ResetDialogState) clears it. Private to
// platform/window/. Loop thread only.
#include <optional>
#include <string>

#include "platform/window/dialogs.h"

namespace platform {

struct DialogState {
  DialogHook hook;        // answers the boxes instead of a person
  Form* owner = nullptr;  // the form whose window shows the boxes
  // The desktop's: whether an error box is up now. An error raised meanwhile
  // (by a posted message's handler under it) goes to stderr instead of a box
  // over it, so that a failure that repeats cannot stack boxes without end.
  bool error_box_up = false;
};

DialogState& Dialogs();

// The hook's answer when a hook is set (the box is then not shown), else none.
std::optional<DialogAnswer> HookedAnswer(DialogKind kind, const std::string& text);

}  // namespace platform
