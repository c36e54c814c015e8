#include "world/scoring.h"

#include <string>

#include "world/game_state.h"
#include "world/random.h"
#include "world/world_host.h"

namespace world {

void ScoreKill(WorldHost& host, int32_t x, int32_t y, int32_t base) {
  PlayerRecord& record = game.record;
  const int32_t pts = base * record.combo;  // the combo before this enemy raises it
  const int32_t r = world::Random(60);
  host.AddEffect(x + r - 30, y - 10, EffectKind::ScoreText, std::to_string(pts) + "Pt.");
  record.score = record.score + pts;
  RaiseHiScore(record);
  record.combo = record.combo + 1;
  if (record.combo > record.best_combo) record.best_combo = record.combo;
  if (record.combo > record.own_best_combo) record.own_best_combo = record.combo;
  game.combo_timer = 50;
}

void CheckTriple(WorldHost& host, int32_t mark) {
  auto& marks = game.last_three;
  marks[0] = marks[1];
  marks[1] = marks[2];
  marks[2] = mark;
  if (marks[0] != marks[1] || marks[1] != marks[2]) return;

  // The burst grows with the combo; its text names the colour scheme.
  const int32_t m = game.record.combo * 3;
  const EffectKind burst =
      m <= 49 ? EffectKind::SmallDotBurst : (m <= 99 ? EffectKind::MediumDotBurst : EffectKind::LargeDotBurst);
  host.AddEffect(60, 20, burst, std::to_string(marks[0]));
  ScoreChain(host, 20, 40, 3);
}

void ScoreChain(WorldHost& host, int32_t x, int32_t y, int32_t base) {
  PlayerRecord& record = game.record;
  const int32_t pts = base * record.combo;
  if (pts <= 30) {
    host.PlayCue(kBonusChannel, "kantu.wav");
  } else if (pts <= 59) {
    host.PlayCue(kBonusChannel, "kantu2.wav");
  } else {
    host.PlayCue(kBonusChannel, "kantu3.wav");
  }
  const int32_t r = world::Random(60);
  host.AddEffect(x + r, y, EffectKind::ChainText, "ｶﾁｶ→ｺﾝﾎﾞ" + std::to_string(pts) + "Pt.");
  record.score = record.score + pts;
  RaiseHiScore(record);
  record.chain_count = record.chain_count + 1;
  if (record.chain_count > record.best_chain) record.best_chain = record.chain_count;
  if (record.chain_count > record.own_best_chain) record.own_best_chain = record.chain_count;
}

void BlastEnemies(WorldHost& host) {
  host.PlayCue(kBonusChannel, "crap3.wav");
  for (Enemy& enemy : game.enemies) {
    if (enemy.age >= 1 && enemy.hittable >= 1) {
      enemy.hittable = 0;
      host.AddEffect(enemy.x, enemy.y, EffectKind::BlastSquares, std::string());
      ScoreKill(host, enemy.x, enemy.y, enemy.points);
    }
  }
}

}  // namespace world
