#pragma once
// The effect animator: once per frame it ages and draws every live effect of
// the effect table. It keeps no state of its own; everything lives in the
// table. Loop thread only.
namespace world {
class WorldHost;
}

namespace effects {

class EffectAnimator {
 public:
  // Ages and draws every live effect once per frame; the dark bomb blasts on
  // its twelfth frame, downing and scoring every hittable enemy.
  void AnimateEffects(world::WorldHost& host);
};

}  // namespace effects
