#include "effects/form2.h"

#include "effects/bursts.h"
#include "effects/effect_table.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "world/game_state.h"
#include "world/scoring.h"
#include "world/world_host.h"

namespace {

constexpr int kBombPicture = 5;  // bitmap-table slot of the dark-bomb picture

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

void DrawText(platform::Canvas& field, const TextLook& look, int32_t age, int32_t x, int32_t y,
              const std::string& text) {
  field.brush.style = platform::BrushStyle::Clear;
  field.font.size = look.size;
  field.font.bold = true;
  field.font.italic = look.italic;
  field.font.color = RampColor(look, age);
  field.TextOut(x, y - age, text);
  field.brush.style = platform::BrushStyle::Solid;
}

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

// Downs every hittable enemy; each pays at the combo of its turn.
void Blast(WorldHost& host) {
  host.PlayCue(4, "crap3.wav");
  for (GameObject& o : game.objects) {
    if (o.age >= 1 && o.hittable >= 1) {
      o.hittable = 0;
      host.AddEffect(o.x, o.y, 9, std::string());
      ScoreKill(host, o.x, o.y, o.points);
    }
  }
}

void DrawBomb(WorldHost& host, int slot, int32_t age, int32_t x) {
  if (age <= 30) effects.effect_y[slot] += BombOffset(age);
  const int32_t y = effects.effect_y[slot];
  const platform::Bitmap& picture = host.Picture(kBombPicture);
  // The table's bitmaps are read-only to the world; BitBlt only reads the source.
  platform::Canvas& source = const_cast<platform::Bitmap&>(picture).canvas();
  platform::BitBlt(host.PlayField(), x - 150, y - 190, picture.Width(), picture.Height(), source, 0, 0,
                   platform::RasterOp::SrcPaint);
  if (age == 13) Blast(host);
}

int32_t EndAge(int32_t kind) {
  switch (kind) {
    case 4:
    case 8: return 50;
    case 7: return 30;
    default: return 15;
  }
}

}  // namespace

TForm2::TForm2() {
  SetCaption("Form2");
  SetOuterSize(696, 480);
}

void TForm2::AnimateEffects(WorldHost& host) {
  platform::Canvas& field = host.PlayField();
  platform::Canvas& overlay = host.Overlay();
  // The blast may queue effects into any slot, so each slot is read only
  // when the walk reaches it.
  for (int slot = 0; slot < kEffectSlots; ++slot) {
    if (effects.effect_age[slot] < 1) continue;
    const int32_t age = ++effects.effect_age[slot];
    const int32_t x = effects.effect_x[slot];
    const int32_t y = effects.effect_y[slot];
    const int32_t kind = effects.effect_kind[slot];
    switch (kind) {
      case 4: DrawText(field, kScoreText, age, x, y, effects.effect_text[slot]); break;
      case 8: DrawText(field, kChainText, age, x, y, effects.effect_text[slot]); break;
      case 3:
      case 10:
      case 11: DrawDotBurst(overlay, kind, age, x, y, effects.effect_text[slot], game.tick); break;
      case 6:
      case 9: DrawSquareBurst(overlay, kind, age, x, y); break;
      case 7: DrawBomb(host, slot, age, x); break;
      default: break;  // no other kind is ever queued
    }
    // The test uses this frame's age: a blast that queued a fresh effect
    // into this very slot leaves it at age 1, to be drawn next frame.
    if (age > EndAge(kind)) effects.effect_age[slot] = 0;
    field.brush.style = platform::BrushStyle::Solid;
  }
}
