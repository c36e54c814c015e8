// The frame clock: idle ticks become game frames (at most one per 100 ms) and
// round seconds; a round ends once its 61st second is counted.
#include <algorithm>
#include <string>

#include "platform/clock.h"
#include "platform/random.h"
#include "shell/form1.h"
#include "world/frame_step.h"
#include "world/game_state.h"
#include "world/spawn.h"

namespace {

constexpr platform::Millis kFramePace = 100;
constexpr platform::Millis kSecond = 1000;

}  // namespace

void TForm1::DXTimer1Timer(int /*lag_count*/) { Timer3Timer(); }

void TForm1::Timer3Timer() {
  if (round_over) return;
  // New deadlines count from now, so late frames and seconds are not made up.
  if (platform::Now() > next_frame_at) {
    next_frame_at = platform::Now() + kFramePace;
    FrameTick();
  }
  if (platform::Now() > next_second_at) {
    next_second_at = platform::Now() + kSecond;
    game.round_seconds += 1;
  }
  // The frame may already have ended the round with the last life.
  if (!round_over && game.round_seconds > 60) EndRound();
}

void TForm1::FrameTick() {
  frame_count += 1;
  if (platform::Now() > next_caption_at) {
    next_caption_at = platform::Now() + kSecond;
    SetCaption("FLM:" + std::to_string(frame_count) + " 1F@" + std::to_string(frame_interval_ms) +
               "ms.");
    if (frame_count >= 10) frame_interval_ms += frame_count - 10;
    if (frame_count <= 8) frame_interval_ms -= 9 - frame_count;
    if (frame_interval_ms < 10) frame_interval_ms = 10;
    frame_count = 0;
  }

  game.tick += 1;
  if (game.tick > 999) game.tick = 0;

  SpawnSchedule();
  StepFrame(*this);

  game.combo_timer -= 1;
  if (game.combo_timer <= 0) {
    game.my.combo = 1;
    game.combo_timer = 0;
  }
  if (on_frame) on_frame();
}

void TForm1::SpawnSchedule() {
  // The schedule tightens every six seconds of the round.
  const int32_t level = game.round_seconds / 6;
  const int32_t period = std::max(20 - level, 10);
  const int32_t odds = std::max(3 - level, 1);
  // The random number is drawn only on a matching tick, so the sequence a
  // seed gives depends on nothing else.
  if (game.tick % period == 1 && platform::Random(odds) == 0) SpawnObject(400, kGroundY, 1);
  if (game.tick % 300 == 0) SpawnObject(400, kGroundY, 17);
}
