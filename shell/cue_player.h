#pragma once
// The sound cues. Every sound of the game is a short wave file queued once
// on its cue channel. Each file is read and converted the first time a cue
// names it and kept until ReleaseAll, so no frame touches the file system; a
// file that cannot be loaded is remembered as silence, not tried again. A cue
// never reports a failure. Loop thread only.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mixer/sound_mixer.h"
#include "shell/cue_table.h"
#include "world/cue.h"

namespace shell {

class CuePlayer {
 public:
  // Plays through `sound`, which must outlive the player.
  explicit CuePlayer(mixer::SoundMixer& sound);
  CuePlayer(const CuePlayer&) = delete;
  CuePlayer& operator=(const CuePlayer&) = delete;

  // Loads the wave of `cue` and puts it in every slot.
  void Preload(world::Cue cue);
  // Queues the wave of `cue` on its channel and puts it in that channel's slot.
  void Play(world::Cue cue);
  // Lets go of every kept sound (the mixer drops their plays still queued)
  // and forgets the files that could not be loaded.
  void ReleaseAll();

  // Slot n holds the sound last queued on (or preloaded for) channel n; null: none.
  std::array<const mixer::Sound*, kCueChannels> slots{};

  // Waves kept converted: one for each cue file loaded so far.
  int LiveWaves() const;

  // Every cue played since the last TakeCues, as "channel:file". Only noted
  // while `record` is set (the headless driver and tests), so a long run of
  // the game does not pile them up.
  std::vector<std::string> TakeCues();
  bool record = false;

 private:
  // The kept sound of dat/`file`, loaded the first time; null when it cannot be.
  const mixer::Sound* Wave(const std::string& file);

  mixer::SoundMixer& sound_;
  std::map<std::string, std::optional<mixer::Sound>> waves_;  // by file; none: could not be loaded
  std::vector<std::string> noted_;
};

}  // namespace shell
