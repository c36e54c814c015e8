/*
 * Owns the one GameWorld that play runs on, with the small updates that keep its record and tick
 * in range.
 */
#include "world/game_state.h"

#include <limits>

namespace world {

GameWorld game;

void ResetState() { game = GameWorld{}; }

void RaiseHiScore(PlayerRecord& record, int32_t score) {
  if (score > record.hi_score) record.hi_score = score;
  // Tested apart from hi_score: after ClearOwnBests this one restarts at 0, so a score of 300 can
  // raise it while a record of 900 stands.
  if (score > record.own_hi_score) record.own_hi_score = score;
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
