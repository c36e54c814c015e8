#pragma once
// What a round shows and plays as it runs. The rules call a view at each
// point of a frame where the frame shows something, in drawing order, and
// hand it what it shows; they never read anything back, so a round plays
// the same with any view. The base class shows and plays nothing: the
// verifier plays rounds with it. The game window draws on its canvases and
// plays the cues. Loop thread only.
#include <cstdint>
#include <string>

#include "world/cue.h"
#include "world/effect_kind.h"
#include "world/game_state.h"

namespace world {

// An effect as a frame shows it.
struct ShownEffect {
  EffectKind kind;
  int32_t age;  // 2 on its first frame
  int32_t x;
  int32_t y;
  const std::string& text;
  // The world's random sequence as this effect found it: a square burst
  // draws its squares at the 30 numbers that follow.
  uint32_t random_state;
};

class RoundView {
 public:
  virtual ~RoundView() = default;

  virtual void PlayCue(Cue) {}

  // A frame, in drawing order.
  virtual void BeginFrame() {}                            // clear the field and the overlay
  virtual void ShowGroundLine(int /*line*/, int32_t /*left*/) {}  // line 0 (top) to 4 from x = left
  virtual void ShowRoundOver() {}                         // the end-of-round texts, over what is there
  virtual void ShowEnemy(const Enemy&) {}                 // moved this frame, or just left the field
  virtual void ShowHeroine() {}                           // her afterimages and herself, from the trail
  virtual void ShowEffect(const ShownEffect&) {}
  virtual void ShowStatus() {}                            // the combo bar, the stomp marks, the status lines
  virtual void EndFrame() {}                              // light the overlay up over the field

  // The round has ended (time up or the last life); called after
  // ShowRoundOver, possibly in the middle of a frame.
  virtual void RoundEnded() {}
};

}  // namespace world
