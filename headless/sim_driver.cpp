#include "headless/sim_driver.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <ostream>

#include "headless/sim_frame_json.h"
#include "platform/audio/audio_output.h"
#include "platform/core/clock.h"
#include "platform/files/paths.h"
#include "platform/loop/close_request.h"
#include "platform/loop/messages.h"
#include "platform/loop/timers.h"
#include "platform/window/application.h"
#include "platform/window/dialogs.h"
#include "platform/window/form.h"
#include "shell/game_probe.h"
#include "shell/game_window.h"
#include "shell/launch_game.h"
#include "shell/replay_watch.h"
#include "world/game_state.h"
#include "world/random.h"

namespace headless {

namespace {

constexpr int64_t kIdleStep = 30;
// Where a scripted click lands on the play field; the game ignores the place.
constexpr int kClickX = 200;
constexpr int kClickY = 150;
// The most the rounds mode may run: 70 s a round, more than its 60 s of play
// and the pause after it, and 10 s to spare.
constexpr int64_t kRoundsModeMsPerRound = 70000;
constexpr int64_t kRoundsModeSpareMs = 10000;
// The clicking player's pause between the end of a round and its next START.
constexpr int64_t kRoundsModePauseMs = 1000;
// The most the virtual device plays at a time before the messages it posted
// are handled.
constexpr uint32_t kHearingStepBytes = 512;

// One run: the game window on a virtual clock and a virtual sound card, the
// script's inputs or the clicking player, and a frame line for every frame.
class SimRun {
 public:
  SimRun(const SimOptions& options, std::ostream& out, std::ostream& err);
  ~SimRun();
  SimRun(const SimRun&) = delete;
  SimRun& operator=(const SimRun&) = delete;

  // Builds the window and runs its start-up, as the program entry does;
  // false, said on `err`, when that failed.
  bool StartUp();
  // The loop's idle steps until the run's time is up, the last round of the
  // rounds mode is over or the window is closed. Returns the run's status.
  int Play();

 private:
  shell::GameProbe Probe() { return shell::GameProbe(*window_); }
  platform::DialogAnswer AnswerBox(platform::DialogKind kind, const std::string& text);
  // The end of a frame of play: its line, and the pictures asked for after it.
  void EndFrame();
  // Frame 0 is the play field as the run leaves it: the title, before any round.
  void SavePlayField(int64_t of_frame);
  void HearUntil(int64_t ms);
  void Apply(const SimInput& input);
  void Click(platform::MouseButton button);
  void PressStart();
  void CloseWindow();
  // The clicking player's step; false once the last round is over.
  bool PlayRoundsStep();

  const SimOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  platform::VirtualClock clock_;
  const platform::Millis start_ = clock_.now();
  bool answer_yes_ = false;
  std::string first_error_;
  // The sound card of the run; it outlives the window that plays on it.
  platform::VirtualAudioOutput device_;
  int64_t bytes_per_sec_ = 0;
  int64_t bytes_heard_ = 0;
  std::unique_ptr<shell::GameWindow> window_;
  int status_ = 0;
  int64_t frame_ = 0;
  int64_t now_ms_ = 0;
  int64_t round_ = 0;  // rounds started, in the clicking mode
  int64_t next_click_ms_ = 0;
  int64_t over_since_ = -1;  // when the current pause between rounds began
};

SimRun::SimRun(const SimOptions& options, std::ostream& out, std::ostream& err)
    : options_(options), out_(out), err_(err) {
  if (!options.folder.empty()) {
    std::string folder = options.folder;
    if (folder.back() != '/') folder += '/';
    platform::SetProgramFolder(folder);
  }
  platform::SetDialogHook([this](platform::DialogKind kind, const std::string& text) { return AnswerBox(kind, text); });
  device_.keep_played = false;  // nobody listens; a long run must not pile up bytes
  platform::SetAudioOutput(&device_);
}

SimRun::~SimRun() {
  window_.reset();  // gives up the virtual device before it goes
  platform::SetAudioOutput(nullptr);
  platform::SetDialogHook(nullptr);
}

platform::DialogAnswer SimRun::AnswerBox(platform::DialogKind kind, const std::string& text) {
  if (kind == platform::DialogKind::Error) {
    err_ << "piyorakku-sim: error box: " << text << '\n';
    if (first_error_.empty()) first_error_ = text;
    return platform::DialogAnswer::Closed;
  }
  return answer_yes_ ? platform::DialogAnswer::Yes : platform::DialogAnswer::No;
}

bool SimRun::StartUp() {
  try {
    window_ = options_.watch.empty()
                  ? shell::LaunchGame()
                  : shell::LaunchGame(shell::ReadReplayToWatch(options_.watch, options_.watch_speed));
  } catch (const std::exception& e) {
    err_ << "piyorakku-sim: start-up failed: " << e.what() << '\n';
    return false;
  }
  Probe().Cues().record = true;
  Probe().SetSaveEveryRound(false);  // a run saves at a close only, so that runs repeat
  if (!window_->StartedUp()) {
    err_ << "piyorakku-sim: start-up failed" << (first_error_.empty() ? std::string() : ": " + first_error_) << '\n';
    return false;
  }
  // A watched replay has started already, from its own start.
  if (options_.watch.empty()) world::SetRandomSeed(options_.seed);
  Probe().SetRoundSeed(options_.round_seed);
  Probe().SetOnFrame([this] { EndFrame(); });
  bytes_per_sec_ = device_.IsOpen() ? device_.OpenFormat().BytesPerSecond() : 0;
  return true;
}

void SimRun::EndFrame() {
  ++frame_;
  shell::GameProbe probe = Probe();
  out_ << FrameJson(probe, frame_, now_ms_, round_) << '\n';
  SavePlayField(frame_);
}

void SimRun::SavePlayField(int64_t of_frame) {
  for (const auto& [at, file] : options_.bmps) {
    if (at != of_frame) continue;
    try {
      Probe().PlayField().SaveToFile(file);
    } catch (const std::exception& e) {
      err_ << "piyorakku-sim: cannot save the play field to " << file << ": " << e.what() << '\n';
      status_ = 1;
    }
  }
}

// The device plays what the virtual time since the last step allows, at the
// mixing rate, counted from 0 so that no rounding drifts; the loop's posted
// messages (blocks done, plays ended) are handled as they come.
void SimRun::HearUntil(int64_t ms) {
  const int64_t target = ms * bytes_per_sec_ / 1000;
  while (bytes_heard_ < target) {
    const int64_t n = std::min<int64_t>(target - bytes_heard_, kHearingStepBytes);
    device_.Advance(static_cast<uint32_t>(n));
    bytes_heard_ += n;
    platform::Application::RunGuarded([] {
      while (platform::DispatchPostedMessages() > 0) {
      }
    });
  }
  // Posting also woke the loop, which does not run here.
  platform::Application::DiscardPendingEvents();
}

void SimRun::Apply(const SimInput& input) {
  switch (input.kind) {
    case SimInput::Kind::Start:
      PressStart();
      break;
    case SimInput::Kind::Click:
      Click(input.button);
      break;
    case SimInput::Kind::Key:
      answer_yes_ = input.yes;
      platform::Application::RunGuarded([&] { Probe().PressKey(platform::Key::Enter); });
      break;
    case SimInput::Kind::Close:
      CloseWindow();
      break;
  }
}

void SimRun::Click(platform::MouseButton button) {
  platform::Application::RunGuarded([&] { Probe().Click(button, kClickX, kClickY); });
}

void SimRun::PressStart() {
  platform::Application::RunGuarded([&] { Probe().PressStart(); });
}

void SimRun::CloseWindow() {
  bool closed = false;
  platform::Application::RunGuarded([&] {
    window_->Close();
    closed = true;
  });
  // A close that failed leaves the window open, as on screen; one whose save
  // failed ends the run with status 1, as the game does.
  if (closed && window_->SaveFailed()) status_ = 1;
  if (closed) window_.reset();
}

// The clicking player of the rounds mode: START at once and then a second
// after each round has ended, a left click every kRoundsClickMs in play.
bool SimRun::PlayRoundsStep() {
  if (!Probe().RoundOver()) {
    over_since_ = -1;
    if (now_ms_ >= next_click_ms_) {
      Click(platform::MouseButton::Left);
      next_click_ms_ = now_ms_ + kRoundsClickMs;
    }
    return true;
  }
  if (round_ >= options_.rounds) return false;
  if (over_since_ < 0) over_since_ = now_ms_;
  if (round_ == 0 || now_ms_ - over_since_ >= kRoundsModePauseMs) {
    ++round_;
    PressStart();
    over_since_ = -1;
    next_click_ms_ = now_ms_ + kRoundsClickMs;
  }
  return true;
}

int SimRun::Play() {
  const bool rounds_mode = options_.rounds > 0;
  const int64_t end_ms =
      rounds_mode ? options_.rounds * kRoundsModeMsPerRound + kRoundsModeSpareMs : options_.ms;
  size_t next = 0;
  for (now_ms_ = 0; now_ms_ <= end_ms && window_; now_ms_ += kIdleStep) {
    clock_.Set(start_ + now_ms_);
    HearUntil(now_ms_);
    if (rounds_mode && !PlayRoundsStep()) break;
    while (window_ && next < options_.inputs.size() && options_.inputs[next].ms <= now_ms_) {
      Apply(options_.inputs[next++]);
    }
    // SIGINT or SIGTERM: the run ends as the game does, closed the normal way.
    if (window_ && platform::TakeCloseRequest()) CloseWindow();
    if (!window_) break;
    // The window's timers as the loop runs them when it is idle: the title
    // timer every 60 ms while enabled, then the idle timer every 30 ms.
    platform::Application::RunGuarded([] { platform::RunDueTimers(true); });
  }
  if (window_) {
    Probe().SetOnFrame(nullptr);
    SavePlayField(0);
  }
  window_.reset();
  return status_;
}

}  // namespace

int RunSim(const SimOptions& options, std::ostream& out, std::ostream& err) {
  shell::ResetProgramState();  // a stop signal that came as the driver started stays the run's
  SimRun run(options, out, err);
  if (!run.StartUp()) return 1;
  return run.Play();
}

}  // namespace headless
