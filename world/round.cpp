/*
 * Runs a round on the global world and records it at the same time. StartRound stores the start
 * values and resets the field; then each press, frame and second is noted before it takes effect,
 * so feeding the notes back in order repeats the round. EndRound only marks the end, and
 * FinishIfEnded takes the results when the step is complete. TakeFinishedRound then hands the
 * recording over.
 */
#include "world/round.h"

#include "world/effect_table.h"
#include "world/frame_step.h"
#include "world/replay.h"
#include "world/spawn.h"

namespace world {

namespace {

// The round's first mouse starts beyond the right edge, so it walks in a
// moment after START.
constexpr int32_t kFirstEnemyX = 500;
// The dark bomb starts below the field's middle and rises into view.
constexpr int32_t kBombStartX = 200;
constexpr int32_t kBombStartY = 375;
// Where the heroine is sent by the dark bomb: out of sight above the field.
constexpr int32_t kBombLeapY = -10;
// PlayFrame takes one off after each step, so unless something else sets the timer the combo falls
// back at the end of the 60th frame.
constexpr int32_t kBombComboFrames = 60;

// Leaves alone what carries over from round to round, such as the tick, the trail and the cursors.
// Those are the values that CurrentRoundStart has to record.
void ResetForRound() {
  for (Enemy& enemy : game.enemies) {
    const int32_t points = enemy.points;
    enemy = Enemy{};
    enemy.points = points;
  }
  ClearEffectAges();

  game.combo = 0;
  game.combo_timer = 0;
  game.round_seconds = 0;
  game.bombs = 1;
  game.score = 0;
  RaiseHiScore(game.record, game.score);  // a negative high score read from the record rises to 0
  game.round_over = false;

  game.jump_request = JumpRequest::None;
  game.last_three_stomped = {};

  Heroine& hero = game.hero;
  hero.jump_phase = 0;
  hero.x = 100;
  hero.y = kGroundY;
  hero.vy = 0;
  hero.hurt_frames = 0;
  hero.on_field = true;
  hero.half = 25;
  game.lives = 3;

  game.time_text_x = 590;
  game.score_text_x = 650;
  game.combo_text_x = 690;
  game.ground_slide_x = 600;

  game.round_best_combo = 0;
  game.round_chains = 0;
  game.round_frames = 0;
}

void Note(RoundInput input) {
  RoundRecording& recording = game.recording;
  if (recording.recording) recording.replay.inputs.push_back(input);
}

// The round ended in the step just done: its results are what the step left.
void FinishIfEnded() {
  // The last life can go in the middle of a frame whose remaining work still changes the world, so
  // the score and the hash are read only here, after the step. Does nothing unless EndRound has
  // marked an end.
  RoundRecording& recording = game.recording;
  if (!recording.ending) return;
  recording.ending = false;
  recording.recording = false;
  RoundResults& results = recording.replay.claimed;
  results.score = game.score;
  results.best_combo = game.round_best_combo;
  results.chains = game.round_chains;
  results.frames = static_cast<uint32_t>(game.round_frames);
  results.seconds = static_cast<uint32_t>(game.round_seconds);
  results.end = recording.end;
  results.end_hash = StateHash(game);
  recording.finished = true;
}

// A 60-second round sees about 500 frames, 61 seconds and a few hundred presses.
constexpr std::size_t kUsualInputs = 2048;

}  // namespace

RoundStart CurrentRoundStart() {
  RoundStart start;
  start.random_state = game.random.state;
  start.tick = game.tick;
  start.spawn_cursor = game.spawn_cursor;
  start.effect_cursor = game.effects.cursor;
  start.chain_count = game.chain_count;
  start.hi_score = game.record.hi_score;
  start.trail_x = game.trail_x;
  start.trail_y = game.trail_y;
  return start;
}

RoundStart RoundStartFromSeed(uint32_t seed) {
  RoundStart start = CurrentRoundStart();
  start.random_state = seed;
  // Keeps the tick within 0 to 999: seed 12345 gives tick 345.
  start.tick = static_cast<int32_t>(seed % kTickWrap);
  start.spawn_cursor = 0;
  start.effect_cursor = 0;
  start.chain_count = 0;
  return start;
}

bool StartsFromSeed(const RoundStart& start, uint32_t seed) {
  // The high score and the trail are not compared, since RoundStartFromSeed takes them from the
  // world and not from the seed.
  const RoundStart expected = RoundStartFromSeed(seed);
  return start.random_state == expected.random_state && start.tick == expected.tick &&
         start.spawn_cursor == expected.spawn_cursor && start.effect_cursor == expected.effect_cursor &&
         start.chain_count == expected.chain_count;
}

void StartRound(RoundView& view) {
  RoundRecording& recording = game.recording;
  recording.replay = Replay{};
  // Read before ResetForRound, which can raise the high score, and before the first enemy is
  // spawned, which uses the spawn cursor.
  recording.replay.start = CurrentRoundStart();
  recording.replay.inputs.reserve(kUsualInputs);
  recording.recording = true;
  recording.ending = false;
  recording.finished = false;

  ResetForRound();
  view.PlayCue(Cue::Start);
  SpawnEnemy(kFirstEnemyX, kGroundY, EnemyKind::Mouse);
}

// StartRound reads these values back from the world, so the new recording gets the same start. The
// record's high score is overwritten as well.
void StartRoundFrom(RoundView& view, const RoundStart& start) {
  game.random.state = start.random_state;
  game.tick = start.tick;
  game.spawn_cursor = start.spawn_cursor;
  game.effects.cursor = start.effect_cursor;
  game.chain_count = start.chain_count;
  game.record.hi_score = start.hi_score;
  game.trail_x = start.trail_x;
  game.trail_y = start.trail_y;
  StartRound(view);
}

std::optional<Replay> TakeFinishedRound() {
  RoundRecording& recording = game.recording;
  if (!recording.finished) return std::nullopt;
  // Cleared before the replay is moved out, so a second call returns nothing instead of an emptied
  // recording.
  recording.finished = false;
  return std::move(recording.replay);
}

void PressJump() {
  // Noted even when the request below is ignored; a replayed press meets the same test and is
  // ignored there too.
  if (!game.round_over) Note(RoundInput::JumpPress);
  if (game.jump_request == JumpRequest::None) game.jump_request = JumpRequest::Asked;
}

void PressDarkBomb(RoundView& view) {
  if (!game.round_over) Note(RoundInput::BombPress);
  if (game.bombs < 1) return;
  AddEffect(kBombStartX, kBombStartY, EffectKind::DarkBomb, "");
  // She leaps out of sight above the field and falls back on the jump's arc.
  game.hero.y = kBombLeapY;
  game.jump_request = JumpRequest::None;
  game.hero.jump_phase = 1;
  game.combo_timer = kBombComboFrames;
  game.bombs -= 1;
  view.PlayCue(Cue::DarkBomb);
}

void PlayFrame(RoundView& view) {
  Note(RoundInput::Frame);
  game.round_frames += 1;
  AdvanceTick();
  SpawnOnSchedule();
  StepFrame(view);
  // Counted down after the step, so a timer of 1 runs out in this same frame. After START both
  // values are 0, and unless the step sets the timer the first frame ends with combo 1.
  game.combo_timer -= 1;
  if (game.combo_timer <= 0) {
    game.combo = 1;
    game.combo_timer = 0;
  }
  FinishIfEnded();
}

void CountRoundSecond(RoundView& view) {
  if (game.round_over) return;
  Note(RoundInput::Second);
  game.round_seconds += 1;
  // The 60th second still leaves the round in play; the 61st ends it, so a round that runs out of
  // time reports 61 seconds.
  if (game.round_seconds > kRoundSeconds) EndRound(view, RoundEnd::TimeUp);
  FinishIfEnded();
}

// Must run once per round, since each call counts a finished round. The view hears of the end
// before the results are taken, so TakeFinishedRound has nothing to give until the current step is
// over.
void EndRound(RoundView& view, RoundEnd why) {
  if (game.recording.recording) {
    game.recording.ending = true;
    game.recording.end = why;
  }
  CountFinishedRound(game.record);
  game.round_over = true;
  view.PlayCue(Cue::RoundOver);
  view.ShowRoundOver();
  view.RoundEnded();
}

}  // namespace world
