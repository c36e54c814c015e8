#include "effects/form2.h"

TForm2::TForm2() {
  SetCaption("Form2");
  SetOuterSize(696, 480);
}

// Placeholder until the animator lands.
void TForm2::AnimateEffects(WorldHost&) {}
