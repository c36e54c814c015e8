/*
 * Focuses a clicked button through its parent, then runs its handler.
 */
#include "platform/controls.h"

#include "platform/form.h"

namespace platform {

void Button::Click() {
  if (parent) parent->SetFocusedControl(this);
  if (on_click) on_click();
}

}  // namespace platform
