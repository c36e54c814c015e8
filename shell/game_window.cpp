#include "shell/game_window.h"

#include "platform/core/error.h"
#include "platform/files/paths.h"
#include "platform/window/application.h"
#include "records/record_file.h"
#include "shell/picture_files.h"
#include "world/game_state.h"
#include "world/random.h"
#include "world/round.h"

namespace shell {

const char* const kStartCaption = "ver1.0  ぴよらっく工房がお届けします";

namespace {

// The window shows the play field with the START button below it.
constexpr int kClientWidth = 404;
constexpr int kClientHeight = 333;

// The play field and the overlay each hold the background.
constexpr int kBackgroundHolders = 2;

}  // namespace

GameWindow::GameWindow(std::optional<ReplayToWatch> watch) : only_watch_(std::move(watch)) {
  // Without a wave output device this throws, and the window is never built.
  sound_.Activate();
  sound_.ClaimFirstChannels(kCueChannels);

  SetCaption(kStartCaption);
  SetClientSize(kClientWidth, kClientHeight);

  play_field_.left = 0;
  play_field_.top = 0;
  play_field_.width = world::kFieldWidth;
  play_field_.height = world::kFieldHeight;
  play_field_.on_mouse_down = [this](platform::MouseButton button, int, int) { PlayFieldPressed(button); };

  start_button_.left = 0;
  start_button_.top = 304;
  start_button_.width = 401;
  start_button_.height = 29;
  start_button_.caption = "START";
  start_button_.on_click = [this] { StartPressed(); };

  AddControl(play_field_);
  AddControl(start_button_);

  frame_timer_.SetInterval(30);
  frame_timer_.on_timer = [this] { OnIdleTick(); };
  frame_timer_.SetEnabled(true);

  on_create = [this] { OnCreate(); };
  on_close = [this] { OnClose(); };
  on_destroy = [this] { OnDestroy(); };
  on_key_down = [this](platform::Key key) { KeyPressed(key); };
}

GameWindow::~GameWindow() {
  // The form's own destructor would run OnDestroy after our members are
  // gone; run it while they are still here.
  on_destroy = nullptr;
  OnDestroy();
}

void GameWindow::OnCreate() {
  cues_.Preload(kPreloadedCue);

  world::Randomize();

  // Read once for both: the overlay starts as its own copy of the background.
  play_field_.picture.LoadFromFile(platform::ProgramPath(kBackgroundFile), kBackgroundHolders);
  overlay_.CopyFrom(play_field_.picture);

  // Watching a replay leaves the record alone.
  if (!only_watch_) records::LoadRecord(world::game.record);

  for (std::size_t slot = 0; slot < kPictureSlots; ++slot) {
    pictures_[slot] = std::make_unique<platform::Bitmap>();
    platform::Bitmap& picture = *pictures_[slot];
    if (slot < kLoadedPictures) picture.LoadFromFile(platform::ProgramPath(kPictureFiles[slot]));
    picture.transparent = true;
  }

  if (only_watch_) {
    SetCaption(replay_watch_.emplace(*only_watch_).Caption());
    replay_watch_->Restart(*this);
  } else {
    flow_.ShowTitle();
  }
  started_up_ = true;
}

void GameWindow::OnClose() {
  if (only_watch_) return;
  StopWatching();
  try {
    records::SaveRecord(world::game.record, &flow_.RoundsToKeep());
  } catch (const std::exception& error) {
    save_failed_ = true;
    // The save writes beside the old record and leaves it intact on failure,
    // so the player loses nothing by closing; a window that refuses to close
    // for as long as the folder stays unwritable would be worse.
    platform::Application::ShowException(error);
  }
}

// Safe to run twice: the message loop destroys the window, and so does the
// window object's own end.
void GameWindow::OnDestroy() {
  try {
    for (auto& picture : pictures_) picture.reset();
    cues_.ReleaseAll();
  } catch (...) {
    // Destruction ends quietly at its first failure.
  }
}

void GameWindow::OnIdleTick() { RunFrameClock(); }

void GameWindow::Watch(ReplayToWatch watch) {
  if (!world_aside_ && !only_watch_) world_aside_ = std::make_unique<world::GameWorld>(world::game);
  replay_watch_.reset();
  flow_.SetTitlePaused(true);
  SetCaption(replay_watch_.emplace(std::move(watch)).Caption());
  replay_watch_->Restart(*this);
}

void GameWindow::StopWatching() {
  if (only_watch_ || !replay_watch_) return;
  replay_watch_.reset();
  if (world_aside_) world::game = *world_aside_;
  world_aside_.reset();
  flow_.SetTitlePaused(false);
  SetCaption(kStartCaption);
}

void GameWindow::StartPressed() {
  if (replay_watch_) {
    replay_watch_->Restart(*this);
    return;
  }
  flow_.Start();
}

// While a replay is watched, the player's presses are not the round's.
void GameWindow::PlayFieldPressed(platform::MouseButton button) {
  if (!replay_watch_) flow_.PlayFieldPressed(button);
}

void GameWindow::KeyPressed(platform::Key key) {
  if (!replay_watch_) flow_.KeyPressed(key);
}

void GameWindow::RunFrameClock() {
  if (replay_watch_) {
    replay_watch_->Step(*this);
    return;
  }
  if (world::RoundOver()) return;
  frame_clock_.Step([this] { FrameTick(); }, [this] { RoundSecond(); });
}

void GameWindow::FrameTick() {
  if (const auto caption = frame_clock_.CountFrame()) SetCaption(*caption);
  world::PlayFrame(*this);
  if (on_frame_) on_frame_();
  flow_.SaveIfDue();
}

void GameWindow::RoundSecond() {
  world::CountRoundSecond(*this);
  flow_.SaveIfDue();
}

}  // namespace shell
