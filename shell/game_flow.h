#pragma once
// The game flow: the title animation, START, the player's press on the play
// field, the reset key and the end of a round. It draws on and plays through
// the window that holds it. Loop thread only.
#include <functional>
#include <string>
#include <utility>

#include "platform/loop/timers.h"
#include "platform/window/form.h"
#include "world/world_host.h"

namespace shell {

class GameFlow {
 public:
  // `host` is the window that holds the flow; it must outlive it.
  explicit GameFlow(world::WorldHost& host);

  void ShowTitle();  // start-up has finished: the title animates, no round is in play
  void StepTitle();  // one step of the title animation, every 60 ms
  void Start();      // START: a new round
  void PlayFieldPressed(platform::MouseButton button);  // left: jump, right: dark bomb
  void KeyPressed(platform::Key key);  // Enter asks whether to reset the bests
  void EndRound();   // the round's time or the last life is gone

  bool RoundOver() const { return round_over_; }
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
  world::WorldHost& host_;
  platform::Timer title_timer_;  // the title animation, every 60 ms
  bool round_over_ = false;      // no round in play; the frame clock idles
  bool title_showing_ = false;   // the title animation may draw
  bool save_every_round_ = true;
  std::function<void()> on_saved_;
  std::string last_save_failure_;  // the message of the failed save shown last; empty after a save went through

  void SaveNow();  // the save at a round's end or a reset
};

}  // namespace shell
