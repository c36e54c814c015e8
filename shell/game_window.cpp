#include "shell/game_window.h"

#include "effects/effect_table.h"
#include "platform/core/error.h"
#include "platform/files/paths.h"
#include "platform/window/application.h"
#include "records/record_file.h"
#include "world/frame_step.h"
#include "world/game_state.h"
#include "world/random.h"
#include "world/spawn.h"

namespace shell {

const char* const kStartCaption = "ver1.0  ぴよらっく工房がお届けします";

namespace {

// The window shows the play field with the START button below it.
constexpr int kClientWidth = 404;
constexpr int kClientHeight = 333;

// Channels 0..5 open: one bit per cue channel.
constexpr uint8_t kCueChannelMask = (1u << world::kCueChannels) - 1;

// The pictures start-up loads, by slot (slot n loads kPictureFiles[n]).
const char* const kPictureFiles[world::kLoadedPictures] = {
    "cg/pirak.bmp",   // kHeroinePicture
    "cg/teki.bmp",    // kMousePicture
    "cg/pirak2.bmp",  // the afterimages, nearest first
    "cg/pirak3.bmp",
    "cg/pirak4.bmp",
    "cg/ankoku.bmp",  // kDarkBombPicture
    "cg/title.bmp",   // kTitlePicture
    "cg/title1.bmp",  // the title's frames 1 to 10
    "cg/title2.bmp",
    "cg/title3.bmp",
    "cg/title4.bmp",
    "cg/title5.bmp",
    "cg/title6.bmp",
    "cg/title7.bmp",
    "cg/title8.bmp",
    "cg/title9.bmp",
    "cg/title10.bmp",
    "cg/teki2.bmp",   // kGoldenMousePicture
};
constexpr const char* kBackgroundFile = "cg/bak.bmp";

}  // namespace

GameWindow::GameWindow() {
  // Without a wave output device this throws, and the window is never built.
  sound.SetActivated(true);
  sound.SetChannels(kCueChannelMask);

  SetCaption(kStartCaption);
  SetClientSize(kClientWidth, kClientHeight);

  play_field.left = 0;
  play_field.top = 0;
  play_field.width = world::kFieldWidth;
  play_field.height = world::kFieldHeight;
  play_field.on_mouse_down = [this](platform::MouseButton button, int, int) { OnPlayFieldMouseDown(button); };

  start_button.left = 0;
  start_button.top = 304;
  start_button.width = 401;
  start_button.height = 29;
  start_button.caption = "START";
  start_button.on_click = [this] { OnStartClicked(); };

  AddControl(play_field);
  AddControl(start_button);

  title_timer.SetInterval(60);
  title_timer.on_timer = [this] { StepTitle(); };
  title_timer.SetEnabled(true);

  frame_timer.SetInterval(30);
  frame_timer.on_timer = [this] { OnIdleTick(); };
  frame_timer.SetEnabled(true);

  on_create = [this] { OnCreate(); };
  on_close = [this] { OnClose(); };
  on_destroy = [this] { OnDestroy(); };
  on_key_down = [this](platform::Key key) { OnKeyDown(key); };
}

GameWindow::~GameWindow() {
  // The form's own destructor would run OnDestroy after our members are
  // gone; run it while they are still here.
  on_destroy = nullptr;
  OnDestroy();
}

void GameWindow::OnCreate() {
  cues.Preload("1.wav");

  world::Randomize();

  play_field.picture.LoadFromFile(platform::ProgramPath(kBackgroundFile));
  overlay.LoadFromFile(platform::ProgramPath(kBackgroundFile));

  records::LoadRecord(world::game.record);

  for (int slot = 0; slot < world::kPictureSlots; ++slot) {
    pictures_[slot] = std::make_unique<platform::Bitmap>();
    platform::Bitmap& picture = *pictures_[slot];
    if (slot < world::kLoadedPictures) picture.LoadFromFile(platform::ProgramPath(kPictureFiles[slot]));
    picture.transparent = true;
  }

  round_over = true;
  title_showing = true;
  started_up_ = true;
}

void GameWindow::OnClose() {
  try {
    records::SaveRecord(world::game.record);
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
    cues.ReleaseAll();
  } catch (...) {
    // Destruction ends quietly at its first failure.
  }
}

void GameWindow::OnIdleTick() { RunFrameClock(); }

void GameWindow::RunFrameClock() {
  if (round_over) return;
  frame_clock.Step([this] { FrameTick(); });
  // The frame may already have ended the round with the last life.
  if (!round_over && world::game.round_seconds > world::kRoundSeconds) EndRound();
}

void GameWindow::FrameTick() {
  if (const auto caption = frame_clock.CountFrame()) SetCaption(*caption);
  world::AdvanceTick();
  world::SpawnOnSchedule();
  world::StepFrame(*this);

  world::GameWorld& game = world::game;
  game.combo_timer -= 1;
  if (game.combo_timer <= 0) {
    game.record.combo = 1;
    game.combo_timer = 0;
  }
  if (on_frame) on_frame();
}

const platform::Bitmap& GameWindow::Picture(int slot) {
  if (slot < 0 || slot >= world::kPictureSlots || !pictures_[slot]) {
    throw platform::Exception("no picture in bitmap slot " + std::to_string(slot));
  }
  return *pictures_[slot];
}

void GameWindow::AddEffect(int32_t x, int32_t y, world::EffectKind kind, const std::string& text) {
  effects::AddEffect(x, y, kind, text);
}

}  // namespace shell
