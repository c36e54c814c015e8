#include "shell/cue_player.h"

#include <algorithm>

#include "platform/files/paths.h"

namespace shell {

namespace {

std::string CuePath(const std::string& file) { return platform::ProgramPath("dat/" + file); }

}  // namespace

CuePlayer::CuePlayer(mixer::SoundMixer& sound) : sound_(sound) {
  receiver_ = platform::CreateReceiver<mixer::PlayEnded>([this](const mixer::PlayEnded& ended) { Ended(ended.wave); });
}

CuePlayer::~CuePlayer() { platform::DestroyReceiver(receiver_); }

void CuePlayer::Preload(const std::string& file) {
  try {
    for (mixer::LoadedWave*& slot : slots) slot = sound_.LoadWave(CuePath(file));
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
    mixer::LoadedWave* wave = sound_.LoadWave(CuePath(file));
    mixer::LoadedWave* replaced = slots[channel];
    slots[channel] = wave;
    // A handle out of every slot with nothing queued goes now; one still
    // queued or playing goes when its last play has been heard (Ended).
    if (replaced != nullptr && !InSlot(replaced)) {
      auto plays = plays_.find(replaced);
      if (plays == plays_.end()) {
        sound_.ReleaseWave(replaced);
      } else {
        retired_.push_back(replaced);
      }
    }
    sound_.PlayWave(channel, wave, receiver_, 0, 0);
    ++plays_[wave];
  } catch (...) {
    // A missing or bad file, or a play the mixer refuses: silence.
  }
}

void CuePlayer::Ended(mixer::LoadedWave* wave) {
  auto plays = plays_.find(wave);
  if (plays == plays_.end()) return;  // not one of ours, or already released
  if (--plays->second > 0) return;
  plays_.erase(plays);
  auto retired = std::find(retired_.begin(), retired_.end(), wave);
  if (retired == retired_.end()) return;  // still in its slot
  retired_.erase(retired);
  try {
    sound_.ReleaseWave(wave);
  } catch (...) {
    // The handle is gone from our books either way; the mixer keeps it.
  }
}

bool CuePlayer::InSlot(const mixer::LoadedWave* wave) const {
  return std::find(slots.begin(), slots.end(), wave) != slots.end();
}

void CuePlayer::ReleaseAll() {
  for (int slot = world::kCueChannels - 1; slot >= 0; --slot) {
    mixer::LoadedWave* wave = slots[slot];
    slots[slot] = nullptr;
    plays_.erase(wave);
    if (wave != nullptr) sound_.ReleaseWave(wave);
  }
  // Replaced handles whose plays were still queued.
  while (!retired_.empty()) {
    mixer::LoadedWave* wave = retired_.back();
    retired_.pop_back();
    plays_.erase(wave);
    sound_.ReleaseWave(wave);
  }
}

int CuePlayer::LiveWaves() const {
  int live = static_cast<int>(retired_.size());
  for (const mixer::LoadedWave* wave : slots) {
    if (wave != nullptr) ++live;
  }
  return live;
}

std::vector<std::string> CuePlayer::TakeCues() {
  std::vector<std::string> taken;
  taken.swap(noted_);
  return taken;
}

}  // namespace shell
