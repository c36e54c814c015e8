#include "shell/cue_player.h"

#include "platform/files/paths.h"

namespace shell {

CuePlayer::CuePlayer(mixer::SoundMixer& sound) : sound_(sound) {}

mixer::LoadedWave* CuePlayer::Wave(const std::string& file) {
  auto kept = waves_.find(file);
  if (kept != waves_.end()) return kept->second;
  mixer::LoadedWave* wave = nullptr;
  try {
    wave = sound_.LoadWave(platform::ProgramPath("dat/" + file));
  } catch (...) {
    // A missing or bad file: silence, every time.
  }
  waves_.emplace(file, wave);
  return wave;
}

void CuePlayer::Preload(const std::string& file) {
  try {
    mixer::LoadedWave* wave = Wave(file);
    slots.fill(wave);
  } catch (...) {
  }
}

void CuePlayer::Play(int channel, const std::string& file) {
  try {
    if (record) noted_.push_back(std::to_string(channel) + ":" + file);
  } catch (...) {
  }
  if (channel < 0 || channel >= world::kCueChannels) return;
  try {
    mixer::LoadedWave* wave = Wave(file);
    if (wave == nullptr) return;
    slots[static_cast<size_t>(channel)] = wave;
    sound_.PlayWave(channel, wave, {}, 0, 0);
  } catch (...) {
    // A play the mixer refuses: silence.
  }
}

void CuePlayer::ReleaseAll() {
  slots.fill(nullptr);
  while (!waves_.empty()) {
    mixer::LoadedWave* wave = waves_.begin()->second;
    waves_.erase(waves_.begin());
    if (wave != nullptr) sound_.ReleaseWave(wave);
  }
}

int CuePlayer::LiveWaves() const {
  int live = 0;
  for (const auto& kept : waves_) live += kept.second != nullptr;
  return live;
}

std::vector<std::string> CuePlayer::TakeCues() {
  std::vector<std::string> taken;
  taken.swap(noted_);
  return taken;
}

}  // namespace shell
