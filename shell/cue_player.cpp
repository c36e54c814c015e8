/*
 * Turns a cue into a queued play: the cue table gives channel and file, Wave finds or loads the
 * sound in a map, and the slots hold plain pointers into that map, which is why ReleaseAll clears
 * both together.
 */
#include "shell/cue_player.h"

#include "platform/files/paths.h"

namespace shell {

CuePlayer::CuePlayer(mixer::SoundMixer& sound) : sound_(sound) {}

const mixer::Sound* CuePlayer::Wave(const std::string& file) {
  auto kept = waves_.find(file);
  if (kept == waves_.end()) {
    std::optional<mixer::Sound> sound;
    try {
      sound = sound_.LoadFile(platform::ProgramPath("dat/" + file));
    } catch (...) {
      // A missing or bad file: silence, every time.
    }
    kept = waves_.emplace(file, std::move(sound)).first;
  }
  // Map entries stay put when others are added, so this pointer holds until ReleaseAll.
  return kept->second ? &*kept->second : nullptr;
}

void CuePlayer::Preload(world::Cue cue) {
  try {
    slots.fill(Wave(SoundOf(cue).file));
  } catch (...) {
  }
}

void CuePlayer::Play(world::Cue cue) {
  const auto [channel, file] = SoundOf(cue);
  try {
    // Noted before the wave is looked up, so a cue that ends in silence is still listed; Jump
    // gives "3:1.wav".
    if (record) noted_.push_back(std::to_string(channel) + ":" + file);
  } catch (...) {
  }
  try {
    const mixer::Sound* wave = Wave(file);
    if (wave == nullptr) return;
    slots[static_cast<size_t>(channel)] = wave;
    sound_.Play(mixer::Channel{channel}, *wave);
  } catch (...) {
    // A play the mixer refuses: silence.
  }
}

void CuePlayer::ReleaseAll() {
  slots.fill(nullptr);
  waves_.clear();
}

int CuePlayer::LiveWaves() const {
  int live = 0;
  for (const auto& kept : waves_) live += kept.second.has_value();
  return live;
}

std::vector<std::string> CuePlayer::TakeCues() {
  std::vector<std::string> taken;
  taken.swap(noted_);
  return taken;
}

}  // namespace shell
