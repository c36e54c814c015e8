#pragma once
// What the game world asks of the window that holds it: its two canvases,
// its bitmap table, its sound cues, the effect table, the effect animator
// and the end of a round. The game window implements it; tests pass a
// recording fake.
#include <cstdint>
#include <string>

#include "world/effect_kind.h"
#include "world/game_state.h"

namespace platform {
class Bitmap;
class Canvas;
}  // namespace platform

namespace world {

// Slots of the bitmap table. Start-up loads slots 0 to 17 from the picture
// folder; the rest stay empty.
constexpr int kPictureSlots = 40;
constexpr int kLoadedPictures = 18;
constexpr int kHeroinePicture = 0;
constexpr int kMousePicture = 1;
constexpr int kFirstAfterimagePicture = 2;  // 2..4, the heroine's afterimages, nearest first
constexpr int kDarkBombPicture = 5;
constexpr int kTitlePicture = 6;            // the finished title
constexpr int kFirstTitleFramePicture = 7;  // 7..16, the title's frames 1 to 10
constexpr int kTitleFrames = 10;
constexpr int kGoldenMousePicture = 17;

// The picture of an enemy of `kind`: its kind's value is its slot.
constexpr int PictureOf(EnemyKind kind) { return static_cast<int>(kind); }
static_assert(PictureOf(EnemyKind::Mouse) == kMousePicture);
static_assert(PictureOf(EnemyKind::GoldenMouse) == kGoldenMousePicture);

// The six cue channels, one per open mixer channel. A cue queued on a busy
// channel waits for the one before it, so each channel carries the sounds
// that may follow each other.
constexpr int kCueChannels = 6;
constexpr int kStompChannel = 0;        // a stomp's hit, START, the Enter key
constexpr int kHurtChannel = 1;         // the heroine touched while standing
constexpr int kGoldenMouseChannel = 2;  // a golden mouse stomped
constexpr int kHeroineChannel = 3;      // her jump, her cheer at a stomp, the round's end
constexpr int kBonusChannel = 4;        // the chain bonus, the dark bomb's blast
constexpr int kDarkBombChannel = 5;     // the dark bomb fired

class WorldHost {
 public:
  virtual ~WorldHost() = default;
  virtual platform::Canvas& PlayField() = 0;  // the visible play field, 400 x 300
  virtual platform::Canvas& Overlay() = 0;    // the hidden overlay, 400 x 300
  virtual const platform::Bitmap& Picture(int slot) = 0;  // the bitmap table, 0..39
  // Plays the wave file `file`, a bare name such as "pan.wav", on one of the
  // cue channels. Never throws.
  virtual void PlayCue(int channel, const std::string& file) = 0;
  virtual void AddEffect(int32_t x, int32_t y, EffectKind kind, const std::string& text) = 0;
  virtual void AnimateEffects() = 0;
  virtual void EndRound() = 0;
};

}  // namespace world
