#pragma once
// What tests, the headless driver and the benchmarks may do to a game window
// and read from it: the player's inputs, the loop's ticks, and the state they
// check. The game itself never uses it. Loop thread only.
#include <functional>
#include <string>
#include <utility>

#include "shell/game_window.h"
#include "world/round.h"

namespace shell {

class GameProbe {
 public:
  // A view of `window`, which must outlive it.
  explicit GameProbe(GameWindow& window) : window_(window) {}

  // The player's inputs, through the window as the loop delivers them.
  void PressStart() { window_.start_button_.Click(); }  // START, which then has the focus
  void Click(platform::MouseButton button, int x = 200, int y = 150) {  // press and release
    window_.MouseDown(button, x, y);
    window_.MouseUp(button, x, y);
  }
  void PressKey(platform::Key key) { window_.KeyDown(key); }
  void Close() { window_.Close(); }

  // The loop's timers and the steps they run.
  void IdleTick() { window_.OnIdleTick(); }
  void StepTitle() { window_.flow_.StepTitle(); }
  void RunFrameClock() { window_.RunFrameClock(); }
  void FrameTick() { window_.FrameTick(); }
  void EndRound() {  // the round ends as at time-up
    world::EndRound(window_, world::RoundEnd::TimeUp);
    window_.flow_.SaveIfDue();
  }
  void Destroy() { window_.OnDestroy(); }  // what the loop runs when the window goes

  // The flow.
  bool RoundOver() const { return world::RoundOver(); }
  bool TitleShowing() const { return window_.flow_.TitleShowing(); }
  void SetSaveEveryRound(bool save) { window_.flow_.SetSaveEveryRound(save); }
  void SetRoundSeed(std::optional<uint32_t> seed) { window_.flow_.SetRoundSeed(seed); }
  // Called at the end of every frame of play; nullptr for none.
  void SetOnFrame(std::function<void()> on_frame) { window_.on_frame_ = std::move(on_frame); }

  // What the window shows and plays.
  const std::string& Caption() const { return window_.Caption(); }
  platform::Bitmap& PlayField() { return window_.play_field_.picture; }
  const platform::Bitmap& Overlay() const { return window_.overlay_; }
  const platform::Bitmap& Picture(int slot) { return window_.painter_.Picture(slot); }
  world::RoundView& View() { return window_; }
  FramePainter& Painter() { return window_.painter_; }
  CuePlayer& Cues() { return window_.cues_; }
  mixer::SoundMixer& Sound() { return window_.sound_; }
  FrameClock& Clock() { return window_.frame_clock_; }

  // The controls and timers, for their places and settings.
  const platform::Image& PlayFieldControl() const { return window_.play_field_; }
  const platform::Button& StartButton() const { return window_.start_button_; }
  const platform::Timer& TitleTimer() const { return window_.flow_.TitleTimer(); }
  const platform::IdleTimer& FrameTimer() const { return window_.frame_timer_; }

 private:
  GameWindow& window_;
};

}  // namespace shell
