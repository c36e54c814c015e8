/*
 * Builds the text of one frame line from the global game state and the window's probe. FrameJson
 * writes the single values itself, while the helpers return finished JSON arrays that go in
 * through Raw, since Field would quote them as strings. Everything is read at the time of the
 * call, so the line shows the state as the caller's frame left it.
 */
#include "headless/sim_frame_json.h"

#include "headless/json_line.h"

#include <exception>
#include <fstream>
#include <vector>

#include "shell/game_probe.h"
#include "world/game_state.h"

namespace headless {

namespace {

using world::game;

std::string EnemiesJson() {
  std::string out = "[";
  bool first = true;
  for (std::size_t slot = 0; slot < world::kEnemySlots; ++slot) {
    const world::Enemy& enemy = game.enemies[slot];
    // Slots with an age below 1 are skipped. The slot field keeps the table index, so an enemy's
    // place in the array need not match its slot.
    if (enemy.age < 1) continue;
    JsonLine j;
    j.Field("slot", static_cast<int64_t>(slot));
    j.Field("kind", static_cast<int64_t>(enemy.kind));
    j.Field("x", int64_t{enemy.x});
    j.Field("y", int64_t{enemy.y});
    j.Field("vx", int64_t{enemy.vx});
    j.Field("vy", int64_t{enemy.vy});
    // Written as 1 or 0, unlike round_over, which takes the bool overload and comes out as true or
    // false.
    j.Field("hittable", int64_t{enemy.hittable ? 1 : 0});
    j.Field("age", int64_t{enemy.age});
    // The comma depends on what was written, not on the slot number: with slot 0 skipped, slot 1
    // must still come without one.
    if (!first) out += ',';
    first = false;
    out += j.Finish();
  }
  return out + "]";
}

std::string EffectsJson() {
  std::string out = "[";
  bool first = true;
  const world::EffectTable& table = game.effects;
  for (std::size_t slot = 0; slot < world::kEffectSlots; ++slot) {
    // The table keeps one array per field, so the same index picks one effect's values out of
    // each.
    if (table.age[slot] < 1) continue;
    JsonLine j;
    j.Field("slot", static_cast<int64_t>(slot));
    j.Field("kind", static_cast<int64_t>(table.kind[slot]));
    j.Field("age", int64_t{table.age[slot]});
    j.Field("x", int64_t{table.x[slot]});
    j.Field("y", int64_t{table.y[slot]});
    j.Field("text", table.text[slot]);
    if (!first) out += ',';
    first = false;
    out += j.Finish();
  }
  return out + "]";
}

std::string CuesJson(const std::vector<std::string>& cues) {
  std::string out = "[";
  for (size_t i = 0; i < cues.size(); ++i) {
    if (i > 0) out += ',';
    AppendJsonString(out, cues[i]);
  }
  return out + "]";
}

// The resident memory of this process in KiB (VmRSS), or -1 when unknown.
int64_t ResidentKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) {
      try {
        // Cutting 6 characters drops the label; stoll then skips the blanks and stops before the
        // unit, so "VmRSS:   5120 kB" gives 5120.
        return std::stoll(line.substr(6));
      } catch (const std::exception&) {
        return -1;
      }
    }
  }
  return -1;
}

}  // namespace

std::string FrameJson(shell::GameProbe& probe, int64_t frame, int64_t ms, int64_t round) {
  const world::Heroine& hero = game.hero;
  JsonLine j;
  j.Field("frame", frame);
  j.Field("ms", ms);
  j.Field("tick", int64_t{game.tick});
  j.Field("round_seconds", int64_t{game.round_seconds});
  j.Field("round_over", probe.RoundOver());
  j.Field("score", int64_t{game.score});
  j.Field("hi_score", int64_t{game.record.hi_score});
  j.Field("combo", int64_t{game.combo});
  j.Field("combo_timer", int64_t{game.combo_timer});
  j.Field("lives", int64_t{game.lives});
  j.Field("bombs", int64_t{game.bombs});
  j.Field("hero_y", int64_t{hero.y});
  j.Field("hero_vy", int64_t{hero.vy});
  // The heroine's state as numbered: 1 unhurt, 10 down to 2 blinking after a hurt.
  j.Field("hero_state", int64_t{hero.on_field ? hero.hurt_frames + 1 : 0});
  j.Field("jump_phase", int64_t{hero.jump_phase});
  j.Field("jump_request", static_cast<int64_t>(game.jump_request));
  // Built by hand as numbers: stomped, not stomped, stomped gives [1,0,1].
  std::string last_three = "[";
  for (size_t i = 0; i < game.last_three_stomped.size(); ++i) {
    if (i > 0) last_three += ',';
    last_three += game.last_three_stomped[i] ? '1' : '0';
  }
  j.Raw("last_three", last_three + "]");
  j.Field("ground_slide_x", int64_t{game.ground_slide_x});
  j.Field("time_text_x", int64_t{game.time_text_x});
  j.Field("score_text_x", int64_t{game.score_text_x});
  j.Field("combo_text_x", int64_t{game.combo_text_x});
  j.Field("caption", probe.Caption());
  j.Raw("objects", EnemiesJson());
  j.Raw("cues", CuesJson(probe.Cues().TakeCues()));
  j.Field("live_waves", int64_t{probe.Cues().LiveWaves()});
  // Outside the rounds mode round stays 0, so the process status is not read on each frame.
  if (round > 0) {
    j.Field("round", round);
    j.Field("rss_kb", ResidentKib());
  }
  j.Raw("effects", EffectsJson());
  return j.Finish();
}

}  // namespace headless
