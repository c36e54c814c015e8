#include "world/scoring.h"

#include <string>

#include "platform/random.h"
#include "world/game_state.h"
#include "world/world_host.h"

void ScoreKill(WorldHost& host, int32_t x, int32_t y, int32_t base) {
  tmy& my = game.my;
  const int32_t pts = base * my.combo;  // the combo before this enemy raises it
  const int32_t r = platform::Random(60);
  host.AddEffect(x + r - 30, y - 10, 4, std::to_string(pts) + "Pt.");
  my.score = my.score + pts;
  my.combo = my.combo + 1;
  if (my.combo > my.max_combo) my.max_combo = my.combo;
  game.combo_timer = 50;
}

void CheckTriple(WorldHost& host, int32_t mark) {
  auto& marks = game.last_three;
  marks[0] = marks[1];
  marks[1] = marks[2];
  marks[2] = mark;
  if (marks[0] != marks[1] || marks[1] != marks[2]) return;

  // The burst grows with the combo; its text names the colour scheme.
  const int32_t m = game.my.combo * 3;
  const int32_t kind = m <= 49 ? 3 : (m <= 99 ? 10 : 11);
  host.AddEffect(60, 20, kind, std::to_string(marks[0]));
  ScoreChain(host, 20, 40, 3);
}

void ScoreChain(WorldHost& host, int32_t x, int32_t y, int32_t base) {
  tmy& my = game.my;
  const int32_t pts = base * my.combo;
  if (pts <= 30) {
    host.PlayCue(4, "kantu.wav");
  } else if (pts <= 59) {
    host.PlayCue(4, "kantu2.wav");
  } else {
    host.PlayCue(4, "kantu3.wav");
  }
  const int32_t r = platform::Random(60);
  host.AddEffect(x + r, y, 8, "ｶﾁｶ→ｺﾝﾎﾞ" + std::to_string(pts) + "Pt.");
  my.score = my.score + pts;
  my.chain_count = my.chain_count + 1;
  if (my.chain_count > my.max_chain) my.max_chain = my.chain_count;
}
