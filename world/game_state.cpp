#include "world/game_state.h"

#include <limits>

namespace world {

GameWorld game;

void ResetState() { game = GameWorld{}; }

void ResetForRound() {
  for (Enemy& enemy : game.enemies) {
    enemy.hittable = 0;
    enemy.x = 0;
    enemy.y = 0;
    enemy.vx = 0;
    enemy.vy = 0;
    enemy.half_size = 0;
    enemy.age = 0;
    enemy.kind = EnemyKind::None;
  }

  PlayerRecord& record = game.record;
  record.combo = 0;
  game.combo_timer = 0;
  game.round_seconds = 0;
  record.bombs = 1;
  record.score = 0;
  RaiseHiScore(record);  // a negative high score read from the record rises to 0

  game.jump_request = 0;
  game.last_three = {0, 0, 0};
  record.jump_phase = 0;

  record.hero_x = 100;
  record.hero_y = kGroundY;
  record.hero_vy = 0;
  record.hero_state = 1;
  record.lives = 3;
  record.hero_half = 25;

  game.time_text_x = 590;
  game.score_text_x = 650;
  game.combo_text_x = 690;
  game.ground_slide_x = 600;
}

void RaiseHiScore(PlayerRecord& record) {
  if (record.score > record.hi_score) record.hi_score = record.score;
  if (record.score > record.own_hi_score) record.own_hi_score = record.score;
}

void ResetBests(PlayerRecord& record) {
  record.hi_score = 0;
  record.rounds_played = 0;
  record.best_combo = 0;
  record.best_chain = 0;
  ClearOwnBests(record);
}

void ClearOwnBests(PlayerRecord& record) {
  record.own_hi_score = 0;
  record.own_best_combo = 0;
  record.own_best_chain = 0;
}

void CountFinishedRound(PlayerRecord& record) {
  if (record.rounds_played < std::numeric_limits<int32_t>::max()) record.rounds_played += 1;
}

void AdvanceTick() {
  game.tick += 1;
  if (game.tick >= kTickWrap) game.tick = 0;
}

}  // namespace world
