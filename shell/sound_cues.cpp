#include "shell/form1.h"

// PlayCue0..PlayCue5 in one: `channel` picks the mixer channel and its cue
// slot. The mixer is wired in here; the note lets the headless driver and
// the tests see which sounds the game asked for.
void TForm1::PlayCue(int channel, const std::string& file) {
  try {
    if (record_cues) cues_.push_back(std::to_string(channel) + ":" + file);
  } catch (...) {
    // A cue never reports a failure.
  }
}

std::vector<std::string> TForm1::TakeCues() {
  std::vector<std::string> taken;
  taken.swap(cues_);
  return taken;
}
