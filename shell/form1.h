#pragma once
// The main window: the play field and its controls, start-up and close, the
// frame clock, the game flow and the player's input. It is the host the game
// world draws on and calls back into. Loop thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "mixer/sound_mixer.h"
#include "platform/bitmap.h"
#include "platform/clock.h"
#include "platform/controls.h"
#include "platform/form.h"
#include "platform/timers.h"
#include "world/world_host.h"

class TForm2;

constexpr int kBitmapSlots = 40;
constexpr int kLoadedBitmaps = 18;  // slots 0..17 come from "\cg\" files
constexpr int kCueSlots = 6;        // one per open mixer channel, 0..5

class TForm1 : public platform::Form, public WorldHost {
 public:
  TForm1();  // builds the design: controls, places, handlers
  ~TForm1() override;

  // Controls of the design.
  platform::Image cg;        // the play field
  platform::Image bak;       // the overlay, hidden
  platform::Button Button1;  // START
  platform::MediaPlayer mid_p;
  platform::Timer Timer1;        // title animation, 60 ms
  platform::Timer Timer3;        // bound to the clock step, never enabled
  platform::IdleTimer DXTimer1;  // frame clock, 30 ms idle ticks
  mixer::SoundMixer sound;       // sound cues: Activated true, then Channels 63

  // The second window, which carries the effect animator; set before play.
  TForm2* form2 = nullptr;

  // Design handlers.
  void FormCreate();
  void FormClose();
  void FormDestroy();
  void FormKeyDown(int key, unsigned shift);
  void Button1Click();
  void cgMouseDown(platform::MouseButton button, unsigned shift, int x, int y);
  void cgMouseUp(platform::MouseButton button, unsigned shift, int x, int y);
  void Timer1Timer();
  void Timer3Timer();
  void DXTimer1Timer(int lag_count);
  void mid_pNotify();

  // Further operations.
  void FrameTick();
  void EndRound() override;

  // WorldHost.
  platform::Canvas& PlayField() override { return cg.canvas(); }
  platform::Canvas& Overlay() override { return bak.canvas(); }
  const platform::Bitmap& Picture(int slot) override;
  void PlayCue(int channel, const std::string& file) override;
  void AddEffect(int32_t x, int32_t y, int32_t kind, const std::string& text) override;
  void AnimateEffects() override;

  // The six cue operations; PlayCue(n, file) is the one of channel n.
  void PlayCue0(const std::string& file) { PlayCue(0, file); }
  void PlayCue1(const std::string& file) { PlayCue(1, file); }
  void PlayCue2(const std::string& file) { PlayCue(2, file); }
  void PlayCue3(const std::string& file) { PlayCue(3, file); }
  void PlayCue4(const std::string& file) { PlayCue(4, file); }
  void PlayCue5(const std::string& file) { PlayCue(5, file); }

  // Slot n holds the handle of the last cue loaded for channel n (null: empty).
  std::array<mixer::LoadedWave*, kCueSlots> cue_waves{};

  // Wave handles loaded and not yet released: the six slots' and those
  // replaced in their slot whose plays have not all ended yet.
  int LiveWaves() const;

  // Whether FormCreate ran to its end; a half-built game must not run.
  bool StartedUp() const { return started_up_; }

  // Every cue played since the last TakeCues, as "channel:file". Only noted
  // while record_cues is set (the headless driver and tests), so a long run
  // of the game does not pile them up.
  std::vector<std::string> TakeCues();
  bool record_cues = false;

  // Called at the end of every FrameTick (the headless driver prints a line).
  std::function<void()> on_frame;

  // The flow flags.
  bool round_over = false;     // no round in play; the frame clock idles
  bool title_showing = false;  // the title animation may draw

  // The frame clock. The time points start in the far past and are never reset.
  int32_t frame_count = 0;  // frames since the caption was last updated
  int32_t frame_interval_ms = 0;
  platform::Millis next_frame_at = 0;
  platform::Millis next_caption_at = 0;
  platform::Millis next_second_at = 0;

 private:
  void SpawnSchedule();
  void CueEnded(mixer::LoadedWave* wave);
  bool InCueSlot(const mixer::LoadedWave* wave) const;
  void ReleaseRetiredWaves();

  // Plays carry our receiver, so every end of a cue is heard of here: a
  // replaced handle is released once its last queued play has ended, and
  // memory stays bounded however long the game runs.
  platform::ReceiverHandle cue_receiver_ = 0;
  std::unordered_map<mixer::LoadedWave*, int> cue_plays_;  // queued plays of each handle
  std::vector<mixer::LoadedWave*> retired_waves_;          // out of their slot, still playing

  std::array<std::unique_ptr<platform::Bitmap>, kBitmapSlots> bitmaps_;
  std::vector<std::string> cues_;
  bool started_up_ = false;
};

// The caption before the first round.
extern const char* const kStartCaption;
