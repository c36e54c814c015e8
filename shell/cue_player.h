#pragma once
// The sound cues' bookkeeping. Every sound of the game is a short wave file
// loaded afresh and queued once on its cue channel; the handle last loaded
// for a channel stays in that channel's slot. A handle replaced in its slot
// is released once its last queued play has been heard, so memory stays
// bounded however long the game runs. A cue never reports a failure.
// Loop thread only.
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "mixer/sound_mixer.h"
#include "platform/loop/messages.h"
#include "world/world_host.h"

namespace shell {

class CuePlayer {
 public:
  // Plays through `sound`, which must outlive the player.
  explicit CuePlayer(mixer::SoundMixer& sound);
  ~CuePlayer();
  CuePlayer(const CuePlayer&) = delete;
  CuePlayer& operator=(const CuePlayer&) = delete;

  // Loads dat/`file` into every slot, under one guard: the first failure
  // leaves the rest empty.
  void Preload(const std::string& file);
  // Loads dat/`file` into the slot of `channel` (0..5) and queues it there;
  // another channel number is only noted.
  void Play(int channel, const std::string& file);
  // Releases every handle: the slots' and the replaced ones whose plays are
  // still queued (the mixer drops those plays). Stops at the first failure
  // and raises it.
  void ReleaseAll();

  // Slot n holds the handle of the last cue loaded for channel n (null: empty).
  std::array<mixer::LoadedWave*, world::kCueChannels> slots{};

  // Wave handles loaded and not yet released: the slots' and those replaced
  // in their slot whose plays have not all ended yet.
  int LiveWaves() const;

  // Every cue played since the last TakeCues, as "channel:file". Only noted
  // while `record` is set (the headless driver and tests), so a long run of
  // the game does not pile them up.
  std::vector<std::string> TakeCues();
  bool record = false;

 private:
  void Ended(mixer::LoadedWave* wave);
  bool InSlot(const mixer::LoadedWave* wave) const;

  mixer::SoundMixer& sound_;
  // Plays carry this receiver, so every end of a cue is heard of here.
  platform::Address<mixer::PlayEnded> receiver_;
  std::unordered_map<mixer::LoadedWave*, int> plays_;  // queued plays of each handle
  std::vector<mixer::LoadedWave*> retired_;            // out of their slot, still playing
  std::vector<std::string> noted_;
};

}  // namespace shell
