#pragma once
// SoundMixer: one mixing session at the disposal of the form that holds it.
// Constructing it starts the session; setting Activated takes or gives up the
// wave output device, setting Channels opens and closes channels; LoadWave,
// PlayWave and ReleaseWave are what the form's code calls. It catches
// nothing: every mixer failure reaches the caller as a mixer::Error.
//
// Thread rules: loop thread only, like the mixer. A program holds at most one
// at a time (a second raises "Session already initialized").
#include <cstdint>
#include <string>

#include "mixer/mixer.h"
#include "platform/messages.h"

namespace mixer {

class SoundMixer {
 public:
  // Starts the session (the settings file alone decides the format); takes
  // neither the device nor any channel.
  SoundMixer();
  // Closes every channel (queued sounds are dropped), gives up the device and
  // ends the session.
  ~SoundMixer();
  SoundMixer(const SoundMixer&) = delete;
  SoundMixer& operator=(const SoundMixer&) = delete;

  bool Activated() const { return activated_; }
  // Takes (true) or gives up (false) the device; on failure the stored value stays.
  void SetActivated(bool value);

  uint8_t Channels() const { return channels_; }
  // Bit i set: channel i open. 255 opens every channel, 0 closes every one;
  // other masks open and close the channels whose bit changes.
  void SetChannels(uint8_t mask);

  // Reads a wave file and converts it to the mixing format.
  LoadedWave* LoadWave(const std::string& file_name);
  // Queues the wave on a channel (0..7). `notify` (0: none) receives
  // kEndOfPlayMessage when the play has been heard to its end. Flags are
  // PLAY_*; loops 0 plays once, n plays n + 1 times, kLoopForever repeats.
  // With PLAY_ANY_CHANNEL the chosen channel is in LastChannel() afterwards.
  void PlayWave(int32_t channel, LoadedWave* wave, platform::ReceiverHandle notify, uint32_t flags,
                uint16_t loops);
  int32_t LastChannel() const { return play_request_.channel; }
  void ReleaseWave(LoadedWave* wave);

  Session* SessionHandle() const { return session_; }

 private:
  PlayRequest play_request_{};  // reused by every PlayWave; size and session set once
  Session* session_ = nullptr;
  bool activated_ = false;
  uint8_t channels_ = 0;
};

}  // namespace mixer
