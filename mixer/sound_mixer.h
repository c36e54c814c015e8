#pragma once
// SoundMixer: one mixing session at the disposal of the window that holds
// it. Constructing it starts the session; setting Activated takes or gives up
// the wave output device, setting Channels opens and closes channels;
// LoadWave, PlayWave and ReleaseWave are what the window's code calls. It
// catches nothing: every failure of the mixer (mixer/mixer.h lists them per
// call) reaches the caller as a mixer::Error.
//
// Thread rules: loop thread only, like the mixer. A program holds at most one
// at a time (a second raises "Session already initialized").
#include <cstdint>
#include <string>

#include "mixer/mixer.h"
#include "platform/loop/messages.h"

namespace mixer {

constexpr uint8_t kNoChannels = 0;
constexpr uint8_t kAllChannels = 0xFF;

class SoundMixer {
 public:
  // Starts the session (the settings file alone decides the format); takes
  // neither the device nor any channel. Raises what StartSession raises.
  SoundMixer();
  // Closes every channel (queued sounds are dropped), gives up the device and
  // ends the session; raises nothing.
  ~SoundMixer();
  SoundMixer(const SoundMixer&) = delete;
  SoundMixer& operator=(const SoundMixer&) = delete;

  bool Activated() const { return activated_; }
  // Takes (true: the first blocks are written) or gives up (false: a device
  // reset) the device, through Activate; the same value again does nothing.
  // On failure the stored value stays.
  void SetActivated(bool value);

  uint8_t Channels() const { return channels_; }
  // Bit i set: channel i open. kAllChannels opens every channel, kNoChannels
  // closes every one (their queued plays are dropped, without a remix); other
  // masks open and close the channels whose bit changes. A failure part way
  // leaves the channels changed before it as they are, and the stored mask
  // as it was.
  void SetChannels(uint8_t mask);

  // Reads a wave file and converts it to the mixing format; raises what
  // LoadWave raises, "Failed to open wave file <name>" for a missing file.
  LoadedWave* LoadWave(const std::string& file_name);
  // Queues the wave on a channel (0..7), which may set off a refill or a
  // remix (see Play). `notify` (none by default) receives PlayEnded when the
  // play has been heard to its end. Flags are PLAY_*; loops 0 plays once, n
  // plays n + 1 times, kLoopForever repeats. With PLAY_ANY_CHANNEL the chosen
  // channel is in LastChannel() afterwards.
  void PlayWave(int32_t channel, LoadedWave* wave, platform::Address<PlayEnded> notify, uint32_t flags,
                uint16_t loops);
  int32_t LastChannel() const { return play_request_.channel; }
  // Takes the wave out of every queue and frees it (see ReleaseWave).
  void ReleaseWave(LoadedWave* wave);

  Session* SessionHandle() const { return session_; }

 private:
  PlayRequest play_request_{};  // reused by every PlayWave; size and session set once
  Session* session_ = nullptr;
  bool activated_ = false;
  uint8_t channels_ = kNoChannels;
};

}  // namespace mixer
