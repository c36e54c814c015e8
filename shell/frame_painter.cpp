/*
 * Builds a frame in layers: BeginFrame blacks out both canvases, the Show methods draw on them,
 * and EndFrame ORs the overlay onto the field. Black adds nothing under OR, so untouched overlay
 * pixels leave the field as it was, provided the clearing came first. Sprites are mostly
 * OR-combined too, so where they overlap their colour bits mix instead of one covering the other.
 */
#include "shell/frame_painter.h"

#include <string>

#include "effects/effect_painter.h"
#include "platform/core/error.h"
#include "platform/gfx/canvas.h"
#include "shell/status_lines.h"
#include "world/game_state.h"

namespace shell {

namespace {

using world::game;

constexpr platform::Color kGroundColors[world::kGroundLines] = {0xFF00FF, 0xDD00DD, 0xBB00BB, 0x990099, 0x770077};
constexpr int32_t kGroundLineGap = 3;

void Clear(platform::Canvas& canvas) {
  // Set on every clear, because ShowRoundOver leaves the field's brush on Clear.
  canvas.brush.style = platform::BrushStyle::Solid;
  canvas.brush.color = platform::kBlack;
  canvas.FillRect(0, 0, world::kFieldWidth, world::kFieldHeight);
}

}  // namespace

const platform::Bitmap& FramePainter::Picture(int slot) const {
  // A negative slot wraps to a huge index here, but the range test stops before it is used.
  const auto index = static_cast<std::size_t>(slot);
  if (slot < 0 || slot >= kPictureSlots || !pictures_[index]) {
    throw platform::Exception("no picture in bitmap slot " + std::to_string(slot));
  }
  return *pictures_[index];
}

void FramePainter::BeginFrame() {
  Clear(field_);
  Clear(overlay_);
}

void FramePainter::ShowGroundLine(int line, int32_t left) {
  const int y = world::kGroundY + kGroundLineGap * line;
  field_.pen.color = kGroundColors[line];
  field_.MoveTo(left, y);
  field_.LineTo(world::kFieldWidth, y);
}

void FramePainter::ShowEnemy(const world::Enemy& enemy) {
  DrawSprite(field_, Picture(PictureOf(enemy.kind)), enemy.x, enemy.y, enemy.half_size);
}

void FramePainter::ShowHeroine() {
  const world::Heroine& hero = game.hero;
  // The afterimages, farthest first, at the places of the frames before.
  for (int k = kAfterimages; k >= 1; --k) {
    // The nearest afterimage, k = 1, takes trail entry 2 and the first afterimage picture.
    const auto place = static_cast<std::size_t>(k) + 1;
    DrawSprite(field_, Picture(kFirstAfterimagePicture + k - 1), game.trail_x[place], game.trail_y[place], hero.half);
  }
  DrawSprite(field_, Picture(kHeroinePicture), hero.x, hero.y, hero.half);
}

void FramePainter::ShowEffect(const world::ShownEffect& effect) {
  effects::PaintEffect(field_, overlay_, Picture(kDarkBombPicture), effect, game.tick);
}

void FramePainter::ShowStatus() { DrawStatusLines(field_, overlay_); }

void FramePainter::EndFrame() {
  platform::Blit(field_, 0, 0, world::kFieldWidth, world::kFieldHeight, overlay_, 0, 0, platform::RasterOp::Or);
}

void FramePainter::ShowRoundOver() {
  platform::Canvas& canvas = field_;
  canvas.brush.style = platform::BrushStyle::Clear;
  canvas.font.size = 50;
  canvas.font.color = platform::kWhite;

  const std::string over = "おちまいｏ";
  canvas.DrawText((world::kFieldWidth - canvas.TextWidth(over)) / 2, 60, over);
  // Measured while the font is still the one just drawn with; after the size change the next line
  // would start at the wrong height.
  int y = 60 + canvas.TextHeight(over);

  canvas.font.size = 25;
  const std::string score = "SCORE:" + std::to_string(game.score) + "ﾈｽﾞﾐ";
  canvas.DrawText((world::kFieldWidth - canvas.TextWidth(score)) / 2, y, score);
  y += canvas.TextHeight(score);

  canvas.font.size = 20;
  const std::string best = "HI-SCORE:" + std::to_string(game.record.hi_score) + "ﾈｽﾞﾐ";
  canvas.DrawText((world::kFieldWidth - canvas.TextWidth(best)) / 2, y, best);
}

void DrawSprite(platform::Canvas& field, const platform::Bitmap& picture, int32_t cx, int32_t cy, int32_t half) {
  const int32_t left = cx - half;
  const int32_t top = cy - half;
  // With half 16, a centre at x = 17 gives left 1 and takes this branch; x = 18 gives left 2 and
  // is OR-combined if top is also at least 2.
  if (left < 2 || top < 2) {
    field.Draw(left, top, picture);
    return;
  }
  // The source is only read; the bitmap hands out its canvas non-const.
  platform::Canvas& source = const_cast<platform::Bitmap&>(picture).canvas();
  platform::Blit(field, left, top, picture.Width(), picture.Height(), source, 0, 0, platform::RasterOp::Or);
}

}  // namespace shell
