#include "shell/form1.h"

#include <utility>

#include "effects/effect_table.h"
#include "effects/form2.h"
#include "platform/application.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "shell/record_file.h"

const char* const kStartCaption = "ver1.0  ぴよらっく工房がお届けします";

namespace {

// The design's client area, which also holds the hidden controls; start-up
// shrinks the window to the play field and the START button.
constexpr int kDesignClientWidth = 765;
constexpr int kDesignClientHeight = 487;
constexpr int kFrameWidth = 6;     // 3 pixels each side
constexpr int kFrameHeight = 30;   // 27 above, 3 below

const char* const kBitmapFiles[kLoadedBitmaps] = {
    "\\cg\\pirak.bmp",  "\\cg\\teki.bmp",   "\\cg\\pirak2.bmp", "\\cg\\pirak3.bmp",
    "\\cg\\pirak4.bmp", "\\cg\\ankoku.bmp", "\\cg\\title.bmp",  "\\cg\\title1.bmp",
    "\\cg\\title2.bmp", "\\cg\\title3.bmp", "\\cg\\title4.bmp", "\\cg\\title5.bmp",
    "\\cg\\title6.bmp", "\\cg\\title7.bmp", "\\cg\\title8.bmp", "\\cg\\title9.bmp",
    "\\cg\\title10.bmp", "\\cg\\teki2.bmp",
};

}  // namespace

TForm1::TForm1() {
  // The component's stored properties, in their stored order. Without a wave
  // output device this throws, and the window is never built.
  sound.SetActivated(true);
  sound.SetChannels(63);

  SetCaption(kStartCaption);
  SetOuterSize(kDesignClientWidth + kFrameWidth, kDesignClientHeight + kFrameHeight);

  cg.left = 0;
  cg.top = 0;
  cg.width = 400;
  cg.height = 300;
  cg.on_mouse_down = [this](platform::MouseButton b, unsigned s, int x, int y) { cgMouseDown(b, s, x, y); };
  cg.on_mouse_up = [this](platform::MouseButton b, unsigned s, int x, int y) { cgMouseUp(b, s, x, y); };

  // Sized to its picture at start-up.
  bak.left = 504;
  bak.top = 16;
  bak.visible = false;

  Button1.left = 0;
  Button1.top = 304;
  Button1.width = 401;
  Button1.height = 29;
  Button1.caption = "START";
  Button1.tab_stop = false;
  Button1.on_click = [this] { Button1Click(); };

  mid_p.left = 533;
  mid_p.top = 80;
  mid_p.width = 29;
  mid_p.height = 29;
  mid_p.visible = false;
  mid_p.on_notify = [this] { mid_pNotify(); };

  AddControl(cg);
  AddControl(bak);
  AddControl(Button1);
  AddControl(mid_p);

  Timer1.SetInterval(60);
  Timer1.on_timer = [this] { Timer1Timer(); };
  Timer1.SetEnabled(true);

  Timer3.SetInterval(30);
  Timer3.on_timer = [this] { Timer3Timer(); };
  Timer3.SetEnabled(false);

  DXTimer1.SetInterval(30);
  DXTimer1.on_timer = [this](int lag_count) { DXTimer1Timer(lag_count); };
  DXTimer1.SetEnabled(true);

  on_create = [this] { FormCreate(); };
  on_close = [this] { FormClose(); };
  on_destroy = [this] { FormDestroy(); };
  on_key_down = [this](int key, unsigned shift) { FormKeyDown(key, shift); };

  cue_receiver_ = platform::CreateReceiver([this](const platform::Message& message) {
    if (message.id == mixer::kEndOfPlayMessage) CueEnded(reinterpret_cast<mixer::LoadedWave*>(message.lparam));
  });
}

TForm1::~TForm1() {
  // The form's own destructor would run FormDestroy after our members are
  // gone; run it while they are still here.
  on_destroy = nullptr;
  FormDestroy();
  platform::DestroyReceiver(cue_receiver_);
}

void TForm1::FormCreate() {
  // Six preloads under one guard: the first failure leaves the rest empty.
  try {
    for (int slot = 0; slot < kCueSlots; ++slot) {
      cue_waves[slot] = sound.LoadWave(platform::ProgramPath("\\dat\\1.wav"));
    }
  } catch (...) {
  }

  platform::Randomize();

  cg.picture.LoadFromFile(platform::ProgramPath("\\cg\\bak.bmp"));
  bak.picture.LoadFromFile(platform::ProgramPath("\\cg\\bak.bmp"));
  bak.width = bak.picture.Width();
  bak.height = bak.picture.Height();

  cg.picture.SetPixelFormat24();
  bak.picture.SetPixelFormat24();

  LoadRecord();

  SetOuterSize(410, 360);

  frame_interval_ms = 100;

  for (int slot = 0; slot < kBitmapSlots; ++slot) {
    bitmaps_[slot] = std::make_unique<platform::Bitmap>();
    platform::Bitmap& bitmap = *bitmaps_[slot];
    if (slot < kLoadedBitmaps) bitmap.LoadFromFile(platform::ProgramPath(kBitmapFiles[slot]));
    bitmap.transparent = true;
    bitmap.SetPixelFormat24();
  }

  round_over = true;
  title_showing = true;
  started_up_ = true;
}

void TForm1::FormClose() {
  try {
    SaveRecord();
  } catch (const std::exception& error) {
    // The save writes beside the old record and leaves it intact on failure,
    // so the player loses nothing by closing; a window that refuses to close
    // for as long as the folder stays unwritable would be worse.
    platform::Application::ShowException(error);
  }
}

// Safe to run twice: the message loop destroys the window, and so does the
// window object's own end.
void TForm1::FormDestroy() {
  try {
    for (auto& bitmap : bitmaps_) bitmap.reset();
    for (int slot = kCueSlots - 1; slot >= 0; --slot) {
      mixer::LoadedWave* wave = cue_waves[slot];
      cue_waves[slot] = nullptr;
      cue_plays_.erase(wave);
      if (wave != nullptr) sound.ReleaseWave(wave);
    }
    // Replaced handles whose plays were still queued; the mixer drops the plays.
    ReleaseRetiredWaves();
  } catch (...) {
    // Destruction ends quietly at its first failure.
  }
}

const platform::Bitmap& TForm1::Picture(int slot) {
  if (slot < 0 || slot >= kBitmapSlots || !bitmaps_[slot]) {
    throw platform::Exception("no picture in bitmap slot " + std::to_string(slot));
  }
  return *bitmaps_[slot];
}

void TForm1::AddEffect(int32_t x, int32_t y, int32_t kind, const std::string& text) {
  ::AddEffect(x, y, kind, text);
}

void TForm1::AnimateEffects() {
  if (form2 != nullptr) form2->AnimateEffects(*this);
}
