#include "platform/window/controls.h"

#include "platform/window/form.h"

namespace platform {

void Button::Click() {
  if (parent) parent->SetFocusedControl(this);
  if (on_click) on_click();
}

}  // namespace platform
