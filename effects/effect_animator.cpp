#include "effects/effect_animator.h"

#include "effects/bursts.h"
#include "effects/effect_table.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "world/game_state.h"
#include "world/scoring.h"
#include "world/world_host.h"

namespace effects {

namespace {

using world::game;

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

// The age on which the dark bomb blasts: its twelfth frame.
constexpr int32_t kBlastAge = 13;

// How far the bomb moves at age a: up fast, a hover around the blast, then down.
int32_t BombOffset(int32_t age) {
  if (age <= 1) return 0;
  if (age <= 3) return -45;
  if (age <= 5) return -30;
  if (age <= 7) return -13;
  if (age <= 13) return -5;
  if (age <= 16) return 5;
  if (age <= 18) return 10;
  if (age <= 21) return 24;
  if (age <= 30) return 40;
  return 0;
}

void DrawBomb(world::WorldHost& host, std::size_t slot, int32_t age, int32_t x) {
  if (age <= 30) table.y[slot] += BombOffset(age);
  const int32_t y = table.y[slot];
  const platform::Bitmap& picture = host.Picture(world::kDarkBombPicture);
  // The table's bitmaps are read-only to the world; Blit only reads the source.
  platform::Canvas& source = const_cast<platform::Bitmap&>(picture).canvas();
  // The offsets centre the 300 x 380 picture on (x, y).
  platform::Blit(host.PlayField(), x - 150, y - 190, picture.Width(), picture.Height(), source, 0, 0,
                 platform::RasterOp::Or);
  if (age == kBlastAge) world::BlastEnemies(host);
}

int32_t EndAge(EffectKind kind) {
  switch (kind) {
    case EffectKind::ScoreText:
    case EffectKind::ChainText: return 50;
    case EffectKind::DarkBomb: return 30;
    default: return 15;
  }
}

}  // namespace

void EffectAnimator::AnimateEffects(world::WorldHost& host) {
  platform::Canvas& field = host.PlayField();
  platform::Canvas& overlay = host.Overlay();
  // The blast may queue effects into any slot, so each slot is read only
  // when the walk reaches it.
  for (std::size_t slot = 0; slot < kEffectSlots; ++slot) {
    if (table.age[slot] < 1) continue;
    const int32_t age = ++table.age[slot];
    const int32_t x = table.x[slot];
    const int32_t y = table.y[slot];
    const EffectKind kind = table.kind[slot];
    switch (kind) {
      case EffectKind::ScoreText: DrawRisingText(field, kScoreText, age, x, y, table.text[slot]); break;
      case EffectKind::ChainText: DrawRisingText(field, kChainText, age, x, y, table.text[slot]); break;
      case EffectKind::SmallDotBurst:
      case EffectKind::MediumDotBurst:
      case EffectKind::LargeDotBurst: DrawDotBurst(overlay, kind, age, x, y, table.text[slot], game.tick); break;
      case EffectKind::StompSquares:
      case EffectKind::BlastSquares: DrawSquareBurst(overlay, kind, age, x, y); break;
      case EffectKind::DarkBomb: DrawBomb(host, slot, age, x); break;
      default: break;  // no other kind is ever queued
    }
    // The test uses this frame's age: a blast that queued a fresh effect
    // into this very slot leaves it at age 1, to be drawn next frame.
    if (age > EndAge(kind)) table.age[slot] = 0;
    field.brush.style = platform::BrushStyle::Solid;
  }
}

}  // namespace effects
