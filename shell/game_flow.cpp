// Game flow and input: the title animation, START, the mouse, the reset key
// and the end of a round.
#include <exception>
#include <string>

#include "effects/effect_table.h"
#include "platform/gfx/canvas.h"
#include "platform/window/dialogs.h"
#include "platform/window/form.h"
#include "records/record_file.h"
#include "shell/game_flow.h"
#include "world/game_state.h"
#include "world/spawn.h"

namespace shell {

namespace {

using world::game;

// The round's first mouse starts beyond the right edge, so it walks in a
// moment after START.
constexpr int32_t kFirstEnemyX = 500;
// The dark bomb starts below the field's middle and rises into view.
constexpr int32_t kBombStartX = 200;
constexpr int32_t kBombStartY = 375;

}  // namespace

GameFlow::GameFlow(world::WorldHost& host) : host_(host) {
  title_timer_.SetInterval(60);
  title_timer_.on_timer = [this] { StepTitle(); };
  title_timer_.SetEnabled(true);
}

void GameFlow::ShowTitle() {
  round_over_ = true;
  title_showing_ = true;
}

void GameFlow::StepTitle() {
  if (!title_showing_) return;
  world::AdvanceTick();
  // The title's frames are drawn on ticks 1 to 10, the finished title on
  // tick 11. Nothing is cleared between them: each is drawn over the one
  // before.
  if (game.tick >= 1 && game.tick <= world::kTitleFrames) {
    host_.PlayField().Draw(0, 0, host_.Picture(world::kFirstTitleFramePicture + game.tick - 1));
  } else if (game.tick == world::kTitleFrames + 1) {
    host_.PlayField().Draw(0, 0, host_.Picture(world::kTitlePicture));
  }
}

void GameFlow::Start() {
  world::ResetForRound();
  effects::ClearEffectAges();
  round_over_ = false;
  title_showing_ = false;
  host_.PlayCue(world::kStompChannel, "start.wav");
  title_timer_.SetEnabled(false);
  world::SpawnEnemy(kFirstEnemyX, world::kGroundY, world::EnemyKind::Mouse);
}

void GameFlow::PlayFieldPressed(platform::MouseButton button) {
  world::PlayerRecord& record = game.record;
  if (button == platform::MouseButton::Right) {
    if (record.bombs < 1) return;
    host_.AddEffect(kBombStartX, kBombStartY, world::EffectKind::DarkBomb, "");
    // She leaps out of sight above the field and falls back on the jump's arc.
    record.hero_y = -10;
    game.jump_request = 0;
    record.jump_phase = 1;
    game.combo_timer = 60;
    record.bombs -= 1;
    host_.PlayCue(world::kDarkBombChannel, "ankoku.wav");
    return;
  }
  if (game.jump_request == 0) game.jump_request = 1;
}

void GameFlow::KeyPressed(platform::Key key) {
  if (key != platform::Key::Enter) return;
  host_.PlayCue(world::kStompChannel, "1.wav");
  if (platform::AskYesNo("初期化しますがよろしいですか？") != platform::DialogAnswer::Yes) return;
  world::ResetBests(game.record);
  SaveNow();
}

void GameFlow::EndRound() {
  world::PlayerRecord& record = game.record;
  world::CountFinishedRound(record);
  round_over_ = true;
  host_.PlayCue(world::kHeroineChannel, "crap.wav");

  platform::Canvas& canvas = host_.PlayField();
  canvas.brush.style = platform::BrushStyle::Clear;
  canvas.font.size = 50;
  canvas.font.color = platform::kWhite;

  const std::string over = "おちまいｏ";
  canvas.DrawText((world::kFieldWidth - canvas.TextWidth(over)) / 2, 60, over);
  int y = 60 + canvas.TextHeight(over);

  canvas.font.size = 25;
  const std::string score = "SCORE:" + std::to_string(record.score) + "ﾈｽﾞﾐ";
  canvas.DrawText((world::kFieldWidth - canvas.TextWidth(score)) / 2, y, score);
  y += canvas.TextHeight(score);

  canvas.font.size = 20;
  const std::string best = "HI-SCORE:" + std::to_string(record.hi_score) + "ﾈｽﾞﾐ";
  canvas.DrawText((world::kFieldWidth - canvas.TextWidth(best)) / 2, y, best);

  SaveNow();
}

// Saved now as well as at the close, so that a crash, a kill or a lost display
// costs at most the round in play. A failure is shown at once, since in the
// browser a closed tab never shows the close's, but once per cause: a folder
// that stays unwritable must not interrupt every round.
void GameFlow::SaveNow() {
  if (!save_every_round_) return;
  try {
    records::SaveRecord(game.record);
  } catch (const std::exception& error) {
    if (error.what() != last_save_failure_) {
      last_save_failure_ = error.what();
      platform::ShowErrorBox(last_save_failure_);
    }
    return;
  }
  last_save_failure_.clear();
  if (on_saved_) on_saved_();
}

}  // namespace shell
