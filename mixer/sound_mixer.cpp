// The sound component: a thin owner of one mixing session. Loop thread only.
#include "mixer/sound_mixer.h"

#include "mixer/mixer_internal.h"

namespace mixer {

SoundMixer::SoundMixer() {
  // A configuration that asks for nothing: the settings file decides.
  const InitConfig config{};
  session_ = StartSession(&config);
  play_request_.size = kPlayRequestSize;
  play_request_.session = session_;
}

SoundMixer::~SoundMixer() {
  // A destructor must not throw; the session is ended whatever the steps
  // before it report.
  try {
    SetChannels(kNoChannels);
  } catch (const Error&) {
  }
  try {
    SetActivated(false);
  } catch (const Error&) {
  }
  try {
    EndSession(session_);
  } catch (const Error&) {
  }
}

void SoundMixer::SetActivated(bool value) {
  if (value == activated_) return;
  Activate(session_, value);
  activated_ = value;
}

void SoundMixer::SetChannels(uint8_t mask) {
  if (mask == channels_) return;
  if (mask == kAllChannels) {
    ClaimChannel(session_, 0, CHANNEL_ALL);
  } else if (mask == kNoChannels) {
    ReleaseChannel(session_, 0, CHANNEL_ALL);
  } else {
    // Walks one mask of the changed bits. Keep this shape: optimised, the
    // plainer comparison of the two bits as booleans comes out wrong (it
    // skips every channel whose stored bit is 0).
    const unsigned changed = static_cast<unsigned>(mask ^ channels_);
    for (int i = 0; i < kChannelCount; ++i) {
      const unsigned bit = 1u << i;
      if ((changed & bit) == 0) continue;
      if ((mask & bit) != 0) {
        ClaimChannel(session_, i, CHANNEL_ONE);
      } else {
        ReleaseChannel(session_, i, CHANNEL_ONE);
      }
    }
  }
  channels_ = mask;
}

LoadedWave* SoundMixer::LoadWave(const std::string& file_name) {
  return mixer::LoadWaveFile(session_, file_name);
}

void SoundMixer::PlayWave(int32_t channel, LoadedWave* wave, platform::Address<PlayEnded> notify, uint32_t flags,
                          uint16_t loops) {
  play_request_.channel = channel;
  play_request_.wave = wave;
  play_request_.notify = notify;
  play_request_.flags = flags;
  play_request_.loops = loops;
  Play(&play_request_);
}

void SoundMixer::ReleaseWave(LoadedWave* wave) { mixer::ReleaseWave(session_, wave); }

}  // namespace mixer
