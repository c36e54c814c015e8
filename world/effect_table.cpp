#include "world/effect_table.h"

#include "world/game_state.h"
#include "world/round_view.h"
#include "world/scoring.h"

namespace world {

namespace {

// The age on which the dark bomb blasts: its twelfth frame.
constexpr int32_t kBlastAge = 13;
// The random numbers a square burst takes each frame: five squares on each
// of six rings.
constexpr int kSquareBurstDraws = 30;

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

}  // namespace

void AddEffect(int32_t x, int32_t y, EffectKind kind, const std::string& text) {
  EffectTable& table = game.effects;
  // The ring deliberately skips the state test: with 50 slots taken, the
  // oldest queued effect gives way to the new one at once.
  table.cursor = table.cursor + 1;
  if (table.cursor > kEffectRing - 1) table.cursor = 0;
  const std::size_t slot = table.cursor;
  table.age[slot] = 1;
  table.x[slot] = x;
  table.y[slot] = y;
  table.kind[slot] = kind;
  table.text[slot] = text;
}

void ClearEffectAges() { game.effects.age.fill(0); }

int32_t LastShownAge(EffectKind kind) {
  switch (kind) {
    case EffectKind::ScoreText:
    case EffectKind::ChainText: return 50;
    case EffectKind::DarkBomb: return 30;
    default: return 15;
  }
}

void StepEffects(RoundView& view) {
  EffectTable& table = game.effects;
  // The blast may queue effects into any slot, so each slot is read only
  // when the walk reaches it: those it queues after the bomb's slot show on
  // this very frame, those before it from the next.
  for (std::size_t slot = 0; slot < kEffectSlots; ++slot) {
    if (table.age[slot] < 1) continue;
    const int32_t age = ++table.age[slot];
    const EffectKind kind = table.kind[slot];
    ShownEffect shown{kind, age, table.x[slot], table.y[slot], table.text[slot], game.random.state};
    if (kind == EffectKind::StompSquares || kind == EffectKind::BlastSquares) {
      game.random.Skip(kSquareBurstDraws);
    } else if (kind == EffectKind::DarkBomb && age <= 30) {
      table.y[slot] += BombOffset(age);
      shown.y = table.y[slot];
    }
    view.ShowEffect(shown);
    if (kind == EffectKind::DarkBomb && age == kBlastAge) BlastEnemies(view);
    // The test uses this frame's age: a blast that queued a fresh effect
    // into this very slot leaves it at age 1, to be shown next frame.
    if (age > LastShownAge(kind)) table.age[slot] = 0;
  }
}

}  // namespace world
