#pragma once
// What the desktop's boxes and the browser's share: the test's hook and the
// form the boxes belong to. Private to platform/window/. Loop thread only.
#include <optional>
#include <string>

#include "platform/window/dialogs.h"

namespace platform {

// The hook's answer when a hook is set (the box is then not shown), else none.
std::optional<DialogAnswer> HookedAnswer(DialogKind kind, const std::string& text);

}  // namespace platform
