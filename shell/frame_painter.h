#pragma once
// Draws what a round's frame shows on the play field and the overlay: the
// ground lines, the enemies, the heroine with her afterimages, the effects,
// the status, the end-of-round texts. It reads the world's state and what
// the round hands it, and changes nothing of the round. Loop thread only.
#include <array>
#include <cstdint>
#include <memory>

#include "platform/gfx/bitmap.h"
#include "shell/picture_files.h"
#include "world/round_view.h"

namespace shell {

using PictureTable = std::array<std::unique_ptr<platform::Bitmap>, kPictureSlots>;

class FramePainter {
 public:
  // Draws on `field` and `overlay` with the pictures of `pictures`; all
  // three must outlive the painter.
  FramePainter(platform::Canvas& field, platform::Canvas& overlay, const PictureTable& pictures)
      : field_(field), overlay_(overlay), pictures_(pictures) {}

  void BeginFrame();
  void ShowGroundLine(int line, int32_t left);
  void ShowEnemy(const world::Enemy& enemy);
  void ShowHeroine();
  void ShowEffect(const world::ShownEffect& effect);
  void ShowStatus();
  void EndFrame();
  // "おちまいｏ", the score and the high score, centred over what the field shows.
  void ShowRoundOver();

  platform::Canvas& Field() { return field_; }
  // The picture in `slot`; throws naming the slot when it holds none.
  const platform::Bitmap& Picture(int slot) const;

 private:
  platform::Canvas& field_;
  platform::Canvas& overlay_;
  const PictureTable& pictures_;
};

// Draws `picture` centred at (cx, cy) with half size `half`: OR-combined onto
// the field, or with its transparent colour left out when it touches the left
// or top border.
void DrawSprite(platform::Canvas& field, const platform::Bitmap& picture, int32_t cx, int32_t cy, int32_t half);

}  // namespace shell
