// The mixer object: the owner of one mixing session. Loop thread only.
#include "mixer/sound_mixer.h"

#include "mixer/mixer_internal.h"

namespace mixer {

SoundMixer::SoundMixer(const MixerConfig& config) : session_(StartSession(config)) {}

SoundMixer::~SoundMixer() {
  // Ending raises nothing: a device that will not close or flush is only
  // logged, and nothing else on the way can fail.
  EndSession(*session_);
}

void SoundMixer::Activate() { mixer::Activate(*session_); }
void SoundMixer::Deactivate() { mixer::Deactivate(*session_); }
bool SoundMixer::IsActive() const { return session_->active; }

Sound SoundMixer::LoadFile(const std::string& path) {
  Sound sound(LoadWaveFile(*session_, path));
  sound.BindTo(session_);
  return sound;
}

Sound SoundMixer::LoadBytes(std::span<const uint8_t> bytes) {
  Sound sound(LoadWaveBytes(*session_, bytes));
  sound.BindTo(session_);
  return sound;
}

void SoundMixer::ClaimChannel(Channel channel) { mixer::ClaimChannel(*session_, channel); }
void SoundMixer::ClaimFirstChannels(int32_t count) { mixer::ClaimFirstChannels(*session_, count); }
void SoundMixer::ClaimAllChannels() { mixer::ClaimAllChannels(*session_); }
void SoundMixer::ReleaseChannel(Channel channel) { mixer::ReleaseChannel(*session_, channel); }
void SoundMixer::ReleaseAllChannels() { mixer::ReleaseAllChannels(*session_); }
void SoundMixer::ClearChannel(Channel channel, HandedBlocks blocks) { mixer::ClearChannel(*session_, channel, blocks); }
void SoundMixer::ClearAllChannels(HandedBlocks blocks) { mixer::ClearAllChannels(*session_, blocks); }

bool SoundMixer::IsChannelOpen(Channel channel) const {
  return IsChannel(channel) && session_->channel_open[static_cast<std::size_t>(channel.number)];
}

Channel SoundMixer::Play(Channel channel, const Sound& sound, const PlayOptions& options) {
  if (sound.Empty()) throw Error("nil wave pointer passed to mixer::Play!");
  // Bound first: once queued, the play must leave with the sound.
  sound.BindTo(session_);
  return mixer::Play(*session_, channel, *sound.Wave(), options);
}

}  // namespace mixer
