#pragma once
// What the game world asks of the main window that holds it: its two
// canvases, its bitmap table, its sound cues, the effect table, the effect
// animator and the end of a round. The main window implements it; tests
// pass a recording fake.
#include <cstdint>
#include <string>

namespace platform {
class Bitmap;
class Canvas;
}  // namespace platform

class WorldHost {
 public:
  virtual ~WorldHost() = default;
  virtual platform::Canvas& PlayField() = 0;  // the visible image `cg`, 400 x 300
  virtual platform::Canvas& Overlay() = 0;    // the hidden image `bak`, 400 x 300
  virtual const platform::Bitmap& Picture(int slot) = 0;  // the bitmap table, 0..39
  // PlayCue0..PlayCue5: `file` is a bare name such as "pan.wav". Never throws.
  virtual void PlayCue(int channel, const std::string& file) = 0;
  virtual void AddEffect(int32_t x, int32_t y, int32_t kind, const std::string& text) = 0;
  virtual void AnimateEffects() = 0;
  virtual void EndRound() = 0;
};
