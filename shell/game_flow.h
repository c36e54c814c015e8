#pragma once
// The game flow: the title animation, START, the player's press on the play
// field, the reset key and what follows the end of a round (its save). The
// round itself, its rules and its end, is world/round.h's; the flow turns
// the player's input into the round's inputs. Loop thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/loop/timers.h"
#include "platform/window/form.h"
#include "records/record_file.h"
#include "shell/cue_player.h"
#include "shell/frame_painter.h"
#include "world/round_view.h"

namespace shell {

class GameFlow {
 public:
  // `view` is what the round shows and plays through (the window), `painter`
  // what draws the title, `cues` what plays the reset question's cue; all
  // must outlive the flow.
  GameFlow(world::RoundView& view, FramePainter& painter, CuePlayer& cues);

  void ShowTitle();  // start-up has finished: the title animates, no round is in play
  void StepTitle();  // one step of the title animation, every 60 ms
  void Start();      // START: a new round
  void PlayFieldPressed(platform::MouseButton button);  // left: jump, right: dark bomb
  void KeyPressed(platform::Key key);  // Enter asks whether to reset the bests
  // The round ended; it is saved once the round's step that ended it is done.
  void RoundEnded() { save_due_ = true; }
  // After every input of the round: a round that has ended is kept to be
  // saved with the record, and saved now when every round is.
  void SaveIfDue();
  // The rounds ended since the last save that went through, for the save at
  // the close.
  records::RoundsToKeep& RoundsToKeep() { return rounds_to_keep_; }

  // START plays every round from this seed (world::RoundStartFromSeed)
  // rather than from where the world stands; empty: from the world.
  void SetRoundSeed(std::optional<uint32_t> seed) { round_seed_ = seed; }

  // While a replay is watched the title's animation waits: it would draw
  // over the replay and move its tick.
  void SetTitlePaused(bool paused) { title_paused_ = paused; }

  bool TitleShowing() const { return title_showing_; }
  const platform::Timer& TitleTimer() const { return title_timer_; }

  // Whether the record is saved at the end of every round and at a reset, not
  // only at the close. The headless driver, whose runs must repeat, saves at a
  // close only. Such a save that fails is shown in the error box, once until
  // another cause fails it or a save goes through.
  void SetSaveEveryRound(bool save) { save_every_round_ = save; }
  // Called after each of those saves that succeeded, for a platform that must
  // also hand the saved files on (the browser keeps them in its own storage).
  void SetOnSaved(std::function<void()> on_saved) { on_saved_ = std::move(on_saved); }

 private:
  world::RoundView& view_;
  FramePainter& painter_;
  CuePlayer& cues_;
  platform::Timer title_timer_;  // the title animation, every 60 ms
  bool title_showing_ = false;   // the title animation may draw
  bool title_paused_ = false;    // a replay is watched
  bool save_due_ = false;        // a round ended and is not saved yet
  std::optional<uint32_t> round_seed_;
  records::RoundsToKeep rounds_to_keep_;
  bool save_every_round_ = true;
  std::function<void()> on_saved_;
  std::string last_save_failure_;  // the message of the failed save shown last; empty after a save went through

  void SaveNow();  // the save at a round's end or a reset
};

}  // namespace shell
