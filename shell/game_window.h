#pragma once
// The game window: the play field, the START button, the timers and the
// sound component; start-up and close; the game flow and the player's
// input. It is the view a round shows its frames and plays its cues
// through. Loop thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "mixer/sound_mixer.h"
#include "platform/gfx/bitmap.h"
#include "platform/loop/timers.h"
#include "platform/window/controls.h"
#include "platform/window/form.h"
#include "shell/cue_player.h"
#include "shell/frame_clock.h"
#include "shell/frame_painter.h"
#include "shell/game_flow.h"
#include "shell/replay_watch.h"
#include "world/round_view.h"

namespace shell {

class GameWindow : public platform::Form, public world::RoundView {
 public:
  // Builds the window: controls, places, handlers. Takes the sound device
  // and opens the cue channels; without a device this raises the mixer's
  // error and nothing is left behind. With `watch`, the window shows that
  // replay instead of a game: no title, no record read or written, START
  // plays it again.
  explicit GameWindow(std::optional<ReplayToWatch> watch = std::nullopt);
  ~GameWindow() override;

  // Whether OnCreate ran to its end; a half-built game must not run.
  bool StartedUp() const { return started_up_; }
  // Whether the save at the close failed; the program then ends with status 1.
  bool SaveFailed() const { return save_failed_; }
  // Shows `watch` instead of the game until StopWatching, or another Watch.
  // The game's world is put aside meanwhile and comes back as it was: a
  // round in play waits, the record stays untouched.
  void Watch(ReplayToWatch watch);
  void StopWatching();
  // The replay watched now; null when none is.
  ReplayWatch* Watched() { return replay_watch_ ? &*replay_watch_ : nullptr; }
  // Called after each save the game makes before its close (a round's end, a
  // reset); see GameFlow::SetOnSaved.
  void SetOnSaved(std::function<void()> on_saved) { flow_.SetOnSaved(std::move(on_saved)); }

 private:
  // Tests, the headless driver and the benchmarks look in through the probe.
  friend class GameProbe;

  // Handlers.
  void OnCreate();   // start-up: cue preloads, pictures, the record file
  void OnClose();    // saves the record file and the results report
  void OnDestroy();  // frees the bitmap table and the cue waves
  void OnIdleTick();

  void RunFrameClock();  // one step of the frame clock while a round is in play
  void StartPressed();   // START: a new round, or the replay watched again
  void PlayFieldPressed(platform::MouseButton button);
  void KeyPressed(platform::Key key);
  void FrameTick();      // one frame of play
  void RoundSecond();    // one second of the round's clock

  // RoundView: the round's frames drawn by the painter, its cues played.
  void PlayCue(world::Cue cue) override { cues_.Play(cue); }
  void BeginFrame() override { painter_.BeginFrame(); }
  void ShowGroundLine(int line, int32_t left) override { painter_.ShowGroundLine(line, left); }
  void ShowRoundOver() override { painter_.ShowRoundOver(); }
  void ShowEnemy(const world::Enemy& enemy) override { painter_.ShowEnemy(enemy); }
  void ShowHeroine() override { painter_.ShowHeroine(); }
  void ShowEffect(const world::ShownEffect& effect) override { painter_.ShowEffect(effect); }
  void ShowStatus() override { painter_.ShowStatus(); }
  void EndFrame() override { painter_.EndFrame(); }
  void RoundEnded() override { flow_.RoundEnded(); }

  platform::Image play_field_;     // 400 x 300, where everything is drawn
  platform::Bitmap overlay_;       // unseen: the frame's bursts, OR-ed onto the play field
  platform::Button start_button_;  // START
  PictureTable pictures_;
  FramePainter painter_{play_field_.canvas(), overlay_.canvas(), pictures_};
  mixer::SoundMixer sound_;        // channels 0..5 open, one per cue channel
  CuePlayer cues_{sound_};
  GameFlow flow_{*this, painter_, cues_};  // holds the title timer, made before the frame timer
  platform::IdleTimer frame_timer_;  // drives the frame clock, 30 ms idle ticks
  FrameClock frame_clock_;

  // Watching: the replay that the window was built to show (--replay), the
  // replay watched now, and the game's world put aside meanwhile.
  std::optional<ReplayToWatch> only_watch_;
  std::optional<ReplayWatch> replay_watch_;
  std::unique_ptr<world::GameWorld> world_aside_;

  // Called at the end of every FrameTick (the headless driver prints a line).
  std::function<void()> on_frame_;

  bool started_up_ = false;
  bool save_failed_ = false;
};

// The caption before the first round.
extern const char* const kStartCaption;

}  // namespace shell
