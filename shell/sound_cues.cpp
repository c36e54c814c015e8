// Sound cues: every sound of the game is a short wave file loaded afresh and
// queued once on its channel. A cue never reports a failure.
#include <algorithm>

#include "platform/paths.h"
#include "shell/form1.h"

// PlayCue0..PlayCue5 in one: `channel` picks the mixer channel and its slot.
void TForm1::PlayCue(int channel, const std::string& file) {
  try {
    if (record_cues) cues_.push_back(std::to_string(channel) + ":" + file);
  } catch (...) {
  }
  if (channel < 0 || channel >= kCueSlots) return;
  try {
    mixer::LoadedWave* wave = sound.LoadWave(platform::ProgramPath("\\dat\\" + file));
    mixer::LoadedWave* replaced = cue_waves[channel];
    cue_waves[channel] = wave;
    // A handle out of every slot with nothing queued goes now; one still
    // queued or playing goes when its last play has been heard (CueEnded).
    if (replaced != nullptr && !InCueSlot(replaced)) {
      auto plays = cue_plays_.find(replaced);
      if (plays == cue_plays_.end()) {
        sound.ReleaseWave(replaced);
      } else {
        retired_waves_.push_back(replaced);
      }
    }
    sound.PlayWave(channel, wave, cue_receiver_, 0, 0);
    ++cue_plays_[wave];
  } catch (...) {
    // A missing or bad file, or a play the mixer refuses: silence.
  }
}

void TForm1::CueEnded(mixer::LoadedWave* wave) {
  auto plays = cue_plays_.find(wave);
  if (plays == cue_plays_.end()) return;  // not one of ours, or released with the window
  if (--plays->second > 0) return;
  cue_plays_.erase(plays);
  auto retired = std::find(retired_waves_.begin(), retired_waves_.end(), wave);
  if (retired == retired_waves_.end()) return;  // still in its slot
  retired_waves_.erase(retired);
  try {
    sound.ReleaseWave(wave);
  } catch (...) {
    // The handle is gone from our books either way; the mixer keeps it.
  }
}

bool TForm1::InCueSlot(const mixer::LoadedWave* wave) const {
  return std::find(cue_waves.begin(), cue_waves.end(), wave) != cue_waves.end();
}

void TForm1::ReleaseRetiredWaves() {
  while (!retired_waves_.empty()) {
    mixer::LoadedWave* wave = retired_waves_.back();
    retired_waves_.pop_back();
    cue_plays_.erase(wave);
    sound.ReleaseWave(wave);
  }
}

int TForm1::LiveWaves() const {
  int live = static_cast<int>(retired_waves_.size());
  for (const mixer::LoadedWave* wave : cue_waves) {
    if (wave != nullptr) ++live;
  }
  return live;
}

std::vector<std::string> TForm1::TakeCues() {
  std::vector<std::string> taken;
  taken.swap(cues_);
  return taken;
}
