#include "effects/effect_painter.h"

#include "effects/bursts.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"

namespace effects {

namespace {

struct TextLook {
  int size;
  bool italic;
  platform::Color ramp[6];  // c0..c5, by the distance of age mod 10 from 0
};

constexpr TextLook kScoreText = {10, false, {0xF0ECE6, 0xD0C5B3, 0xBBAB91, 0xA6926F, 0x8F7B58, 0x716146}};
constexpr TextLook kChainText = {13, true, {0x550055, 0x770077, 0x990099, 0xBB00BB, 0xDD00DD, 0xFF00FF}};

// The ramp pulses with a period of ten frames: 0, 1..5, then back down.
platform::Color RampColor(const TextLook& look, int32_t age) {
  const int32_t phase = age % 10;
  return look.ramp[phase <= 5 ? phase : 10 - phase];
}

void DrawRisingText(platform::Canvas& field, const TextLook& look, int32_t age, int32_t x, int32_t y,
                    const std::string& text) {
  field.brush.style = platform::BrushStyle::Clear;
  field.font.size = look.size;
  field.font.bold = true;
  field.font.italic = look.italic;
  field.font.color = RampColor(look, age);
  field.DrawText(x, y - age, text);
  field.brush.style = platform::BrushStyle::Solid;
}

void DrawBomb(platform::Canvas& field, const platform::Bitmap& picture, int32_t x, int32_t y) {
  // The table's bitmaps are read-only here; Blit only reads the source.
  platform::Canvas& source = const_cast<platform::Bitmap&>(picture).canvas();
  // The offsets centre the 300 x 380 picture on (x, y).
  platform::Blit(field, x - 150, y - 190, picture.Width(), picture.Height(), source, 0, 0, platform::RasterOp::Or);
}

}  // namespace

void PaintEffect(platform::Canvas& field, platform::Canvas& overlay, const platform::Bitmap& dark_bomb,
                 const world::ShownEffect& effect, int32_t tick) {
  const auto [kind, age, x, y, text, random_state] = effect;
  switch (kind) {
    case EffectKind::ScoreText: DrawRisingText(field, kScoreText, age, x, y, text); break;
    case EffectKind::ChainText: DrawRisingText(field, kChainText, age, x, y, text); break;
    case EffectKind::SmallDotBurst:
    case EffectKind::MediumDotBurst:
    case EffectKind::LargeDotBurst: DrawDotBurst(overlay, kind, age, x, y, text, tick); break;
    case EffectKind::StompSquares:
    case EffectKind::BlastSquares: DrawSquareBurst(overlay, kind, age, x, y, world::RandomSequence{random_state}); break;
    case EffectKind::DarkBomb: DrawBomb(field, dark_bomb, x, y); break;
    default: break;  // no other kind is ever queued
  }
  field.brush.style = platform::BrushStyle::Solid;
}

}  // namespace effects
