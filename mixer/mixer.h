#pragma once
// The sound mixer's words: channels, sounds, the options of a play and the
// message that a play has ended. The mixer object that plays them,
// SoundMixer, is in sound_mixer.h.
//
// Thread rules: every call, and the handling of the device's blocks-done
// messages, runs on the loop's thread, one at a time; nothing is locked.
// Nothing of the mixer may be called from the audio device's callback.
//
// Failures raise mixer::Error with a fixed English message; nothing returns
// an error code.
#include <compare>
#include <cstdint>
#include <memory>

#include "platform/core/error.h"
#include "platform/loop/messages.h"

namespace mixer {

struct Session;     // the mixer's own records (mixer_internal.h)
struct LoadedWave;  // a sound's samples in the mixing format (mixer_internal.h)

class Error : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

constexpr int kChannelCount = 8;

// One of the mixer's channels, numbered 0 to kChannelCount - 1. A number
// outside them is refused where it is used ("Invalid channel number").
struct Channel {
  int32_t number = 0;
  friend constexpr bool operator==(Channel, Channel) = default;
};

// Names a sound in messages: equal to the Id() of the sound it names.
class SoundId {
 public:
  SoundId() = default;
  explicit SoundId(const LoadedWave* wave) : wave_(wave) {}  // the mixer's side
  friend auto operator<=>(SoundId, SoundId) = default;  // ordered, so sounds can key a map

 private:
  const LoadedWave* wave_ = nullptr;
};

// A sound loaded and converted to the mixing format (SoundMixer::LoadFile).
// Its holder owns it: when it goes, its plays leave every channel queue and
// the held plays of the mixer that loaded or last played it, without end
// notices and without a remix (what the device's blocks already hold still
// sounds). It may be played any number of times, on several channels at once.
class Sound {
 public:
  Sound();  // empty: nothing to play
  ~Sound();
  Sound(Sound&& other) noexcept;
  Sound& operator=(Sound&& other) noexcept;
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;

  SoundId Id() const { return SoundId(wave_.get()); }
  bool Empty() const { return wave_ == nullptr; }
  uint32_t Length() const;  // bytes in the mixing format; 0 when empty

  // The mixer's side (mixer_internal.h): made around converted samples, and
  // bound to the mixer whose queues may hold plays of it.
  explicit Sound(std::unique_ptr<LoadedWave> wave);
  const LoadedWave* Wave() const { return wave_.get(); }
  void BindTo(const std::shared_ptr<Session>& session) const { mixer_ = session; }

 private:
  void LetGo();  // takes its plays out of the bound mixer and frees the samples
  std::unique_ptr<LoadedWave> wave_;
  // Playing binds a sound to the mixer that plays it, so it can take its
  // plays out when it goes; only one mixer exists at a time.
  mutable std::weak_ptr<Session> mixer_;
};

constexpr uint16_t kLoopForever = 65535;

// To a play's notify address once the device has played its last byte.
struct PlayEnded {
  Channel channel;
  SoundId sound;
};

// How a play is placed. None set: it queues behind what its channel holds,
// starting no earlier than the mix position (right after the blocks handed to
// the device).
struct PlayOptions {
  bool replace = false;      // drop the channel's queue (no end notices) and play this alone
  bool any_channel = false;  // choose the channel: an idle one, else the longest unused
  bool at_once = false;      // start at the play position (behind a play still sounding on the channel: right after it)
  bool hold = false;         // wait and start together with the next play without it
  uint16_t loops = 0;        // 0: one pass; n: n + 1 passes; kLoopForever: until removed
  platform::Address<PlayEnded> notify{};  // receives PlayEnded; none by default
};

// What a clear does to the blocks already handed to the device.
enum class HandedBlocks {
  Remix,  // mixed again without the cleared plays (or, with "Remix=2", left to play out)
  Keep,   // left as they are: the cleared plays sound until they have played
};

// The output's rate, when the caller chooses it over the settings file's.
enum class OutputRate { FromSettings, Rate11025, Rate22050, Rate44100 };

// A SoundMixer's start: what the settings file does not decide alone.
struct MixerConfig {
  bool stereo = false;  // two output channels, if the device has them
  OutputRate rate = OutputRate::FromSettings;
};

}  // namespace mixer
