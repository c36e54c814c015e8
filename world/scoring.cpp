/*
 * Pays points for kills, stomp chains and blasts straight into the shared `game` state. A blast
 * runs each enemy it downs through ScoreKill, and a third stomp in a row goes from CheckTriple to
 * ScoreChain. Kills raise the combo after being paid while chain bonuses only read it, so the
 * order of calls changes the score.
 */
#include "world/scoring.h"

#include <string>

#include "world/effect_table.h"
#include "world/game_state.h"
#include "world/round_view.h"

namespace world {

namespace {

constexpr int32_t kComboFrames = 50;  // a kill keeps the combo up this long
// Where CheckTriple's chain bonus shows, and what it pays times the combo.
constexpr int32_t kChainTextX = 20;
constexpr int32_t kChainTextY = 40;
constexpr int32_t kChainBase = 3;
constexpr int32_t kChainBurstX = 60;
constexpr int32_t kChainBurstY = 20;

void RaiseBestCombo() {
  PlayerRecord& record = game.record;
  if (game.combo > record.best_combo) record.best_combo = game.combo;
  if (game.combo > record.own_best_combo) record.own_best_combo = game.combo;
  if (game.combo > game.round_best_combo) game.round_best_combo = game.combo;
}

}  // namespace

void ScoreKill(int32_t x, int32_t y, int32_t base) {
  // With base 3 and combo 4 this pays 12 and leaves the combo at 5.
  const int32_t pts = base * game.combo;  // the combo before this enemy raises it
  // The draw only places the text, but it advances the world's random sequence, so removing or
  // moving it changes later draws.
  const int32_t r = Random(60);
  AddEffect(x + r - 30, y - 10, EffectKind::ScoreText, std::to_string(pts) + "Pt.");
  game.score = game.score + pts;
  RaiseHiScore(game.record, game.score);
  game.combo = game.combo + 1;
  RaiseBestCombo();
  game.combo_timer = kComboFrames;
}

void CheckTriple(RoundView& view) {
  auto& marks = game.last_three_stomped;
  // The marks stay set after a payout, so a fourth stomp pays again unless a mark is cleared in
  // between.
  marks[0] = marks[1];
  marks[1] = marks[2];
  marks[2] = true;
  if (!marks[0] || !marks[1]) return;

  // The burst grows with the combo; its text names the colour scheme, 1.
  const int32_t m = game.combo * 3;
  // Combo 16 gives 48, a small burst; 17 gives 51, medium; 34 gives 102, large.
  const EffectKind burst =
      m <= 49 ? EffectKind::SmallDotBurst : (m <= 99 ? EffectKind::MediumDotBurst : EffectKind::LargeDotBurst);
  AddEffect(kChainBurstX, kChainBurstY, burst, "1");
  ScoreChain(view, kChainTextX, kChainTextY, kChainBase);
}

void ScoreChain(RoundView& view, int32_t x, int32_t y, int32_t base) {
  PlayerRecord& record = game.record;
  const int32_t pts = base * game.combo;
  if (pts <= 30) {
    view.PlayCue(Cue::SmallChainBonus);
  } else if (pts <= 59) {
    view.PlayCue(Cue::ChainBonus);
  } else {
    view.PlayCue(Cue::BigChainBonus);
  }
  const int32_t r = Random(60);
  AddEffect(x + r, y, EffectKind::ChainText, "ｶﾁｶ→ｺﾝﾎﾞ" + std::to_string(pts) + "Pt.");
  game.score = game.score + pts;
  RaiseHiScore(record, game.score);
  // START does not set this count, so it carries over between rounds; round_chains is kept apart.
  game.chain_count = game.chain_count + 1;
  game.round_chains += 1;
  if (game.chain_count > record.best_chain) record.best_chain = game.chain_count;
  if (game.chain_count > record.own_best_chain) record.own_best_chain = game.chain_count;
}

void BlastEnemies(RoundView& view) {
  view.PlayCue(Cue::Blast);
  for (Enemy& enemy : game.enemies) {
    if (enemy.age >= 1 && enemy.hittable) {
      // Cleared so that a second blast cannot pay for this enemy again.
      enemy.hittable = false;
      AddEffect(enemy.x, enemy.y, EffectKind::BlastSquares, std::string());
      ScoreKill(enemy.x, enemy.y, enemy.points);
    }
  }
}

}  // namespace world
