// Game flow and input: the title animation, START, the mouse, the reset key
// and the save at the end of a round.
#include "shell/game_flow.h"

#include <exception>
#include <optional>
#include <string>

#include "platform/gfx/canvas.h"
#include "platform/window/dialogs.h"
#include "records/record_file.h"
#include "world/game_state.h"
#include "world/round.h"

namespace shell {

namespace {

using world::game;

}  // namespace

GameFlow::GameFlow(world::RoundView& view, FramePainter& painter, CuePlayer& cues)
    : view_(view), painter_(painter), cues_(cues) {
  title_timer_.SetInterval(60);
  title_timer_.on_timer = [this] { StepTitle(); };
  title_timer_.SetEnabled(true);
}

void GameFlow::ShowTitle() { title_showing_ = true; }

void GameFlow::StepTitle() {
  if (!title_showing_ || title_paused_) return;
  world::AdvanceTick();
  // The title's frames are drawn on ticks 1 to 10, the finished title on
  // tick 11. Nothing is cleared between them: each is drawn over the one
  // before.
  platform::Canvas& field = painter_.Field();
  if (game.tick >= 1 && game.tick <= kTitleFrames) {
    field.Draw(0, 0, painter_.Picture(kFirstTitleFramePicture + game.tick - 1));
  } else if (game.tick == kTitleFrames + 1) {
    field.Draw(0, 0, painter_.Picture(kTitlePicture));
  }
}

void GameFlow::Start() {
  save_due_ = false;  // a round abandoned by START is not saved
  if (round_seed_) {
    world::StartRoundFrom(view_, world::RoundStartFromSeed(*round_seed_));
  } else {
    world::StartRound(view_);
  }
  title_showing_ = false;
  title_timer_.SetEnabled(false);
}

void GameFlow::PlayFieldPressed(platform::MouseButton button) {
  if (button == platform::MouseButton::Right) {
    world::PressDarkBomb(view_);
  } else {
    world::PressJump();
  }
}

void GameFlow::KeyPressed(platform::Key key) {
  if (key != platform::Key::Enter) return;
  cues_.Play(world::Cue::ResetQuestion);
  if (platform::AskYesNo("初期化しますがよろしいですか？") != platform::DialogAnswer::Yes) return;
  world::ResetBests(game.record);
  SaveNow();
}

void GameFlow::SaveIfDue() {
  if (std::optional<world::Replay> round = world::TakeFinishedRound()) {
    if (!rounds_to_keep_.best || rounds_to_keep_.best->claimed.score < round->claimed.score) {
      rounds_to_keep_.best = *round;
    }
    rounds_to_keep_.last = std::move(round);
  }
  if (!save_due_) return;
  save_due_ = false;
  SaveNow();
}

// Saved now as well as at the close, so that a crash, a kill or a lost display
// costs at most the round in play. A failure is shown at once, since in the
// browser a closed tab never shows the close's, but once per cause: a folder
// that stays unwritable must not interrupt every round.
void GameFlow::SaveNow() {
  if (!save_every_round_) return;
  try {
    records::SaveRecord(game.record, &rounds_to_keep_);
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
