#pragma once
// The second window: never shown, it carries the effect animator.
#include "platform/form.h"

class WorldHost;

class TForm2 : public platform::Form {
 public:
  TForm2();  // an empty 696 x 480 window captioned "Form2"
  // Ages and draws every live effect once per frame; the dark bomb blasts on its twelfth frame.
  void AnimateEffects(WorldHost& host);
};
