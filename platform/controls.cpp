#include "platform/controls.h"

#include "platform/error.h"
#include "platform/form.h"

namespace platform {

void Button::Click() {
  if (parent) parent->SetFocusedControl(this);
  if (on_click) on_click();
}

void MediaPlayer::Play() {
  // No device is ever opened: no medium is configured for the player.
  throw Exception("The media player has no medium open");
}

}  // namespace platform
