#pragma once
// The wave output device: what the mixer needs of a sound card. A device is
// opened in one format with room for a number of blocks; blocks of samples
// are queued in order and play without gaps. When blocks come back (played
// to their end, or dropped by a flush) the device posts one AudioBlocksDone
// to the opener's address; the opener then takes the count of blocks played
// since it last asked. Two implementations stand behind one small interface:
// one on an SDL audio device, and VirtualAudioOutput, which plays only when a
// test advances it.
//
// Thread rules: every call is made on the loop's thread. The SDL device's
// audio callback runs on SDL's thread; it takes no lock, allocates nothing and
// makes no system call per block: it counts finished blocks and wakes the loop
// once (a LoopSignal: WakeLoop writes to a counter, never to SDL's event
// queue). Nothing of the mixer may be called from it.
//
// In the browser there is one thread, and the rule differs: the page calls
// the callback on the loop's own thread, between two of the loop's turns,
// while the loop waits for the browser. Nothing else runs then, so no lock can
// be held and no allocation be under way; the callback's wake-up delivers the
// loop's messages at once, and the mixer refills the device there, as the
// loop would next (loop_wait_web.cpp).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/loop/messages.h"

namespace platform {

constexpr int32_t kDefaultDevice = -1;  // whichever device the system prefers

// What a call reports.
enum class AudioResult {
  Ok,
  Failed,        // the device gives no reason of its own kind
  NoSuchDevice,
  DeviceBusy,
  NotOpen,       // the device has been closed
  NoMemory,
  BadArgument,
  BadFormat,     // not a format the device plays
  StillPlaying,  // the device still has blocks queued
  Full,          // every block the device was opened with is queued
};

// A result in words, for a log line: "the device is not open".
const char* AudioResultText(AudioResult result);

// The sound a device plays: samples of `bits_per_sample` bits (8: unsigned,
// 128 is silence), the channels of a frame one after the other.
struct AudioFormat {
  uint32_t samples_per_sec = 0;
  uint16_t channels = 0;
  uint16_t bits_per_sample = 0;
  // The bytes a second of it takes.
  uint32_t BytesPerSecond() const {
    return samples_per_sec * static_cast<uint32_t>(channels) * (static_cast<uint32_t>(bits_per_sample) / 8);
  }
};

// The device's message to its opener: blocks have come back.
struct AudioBlocksDone {};

// How many blocks a device holds at most, and how long the longest is: the
// device sets its room aside when it opens.
struct AudioBlockRoom {
  uint32_t blocks = 0;
  uint32_t block_bytes = 0;
};

struct AudioDeviceInfo {
  std::string name;  // the product name, whole
  uint16_t channels = 1;
};

// An open device, made by AudioOutput::Open and ended by AudioOutput::Close.
class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // Copies the block (at most the room's block_bytes) behind those queued
  // before; Full when the room's blocks are all queued.
  virtual AudioResult Queue(std::span<const uint8_t> block) = 0;
  // How many queued blocks have played to their end since the last call (or
  // the last flush); each is counted once, in queue order.
  virtual uint32_t TakePlayedBlocks() = 0;
  // Bytes played since the device was opened or last flushed (a 32-bit count
  // that wraps); a closed device reports where it stopped.
  virtual uint32_t PlayedBytes() const = 0;
  virtual AudioResult Pause() = 0;   // queued blocks wait
  virtual AudioResult Resume() = 0;  // plays on where Pause stopped
  // Stops at once: every queued block is dropped unplayed and not counted as
  // played, and the byte count returns to 0. When it dropped a block, the
  // opener hears AudioBlocksDone. A paused device stays paused.
  virtual AudioResult Flush() = 0;
};

// What Describe reports: the device, or why it cannot be described.
struct AudioDescription {
  std::optional<AudioDeviceInfo> info;  // none when the device cannot be described
  std::string reason;                   // then why, in the device's own words (SDL's text) when it gave any
};

// What Open reports: the open device, or why there is none.
struct AudioOpening {
  AudioDevice* device = nullptr;  // valid until Close succeeds; none when the open failed
  AudioResult result = AudioResult::Ok;
  std::string reason;  // a failure in the device's own words (SDL's text), when it gave any
};

// The devices of the system: how many, what they are, and opening them.
// `device` is a number from 0 to DeviceCount() - 1, or kDefaultDevice.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual uint32_t DeviceCount() = 0;
  // The device's name and channels, or why they cannot be told.
  virtual AudioDescription Describe(int32_t device) = 0;
  // Whether the device can play the format; nothing is opened.
  virtual AudioResult CheckFormat(int32_t device, const AudioFormat& format) = 0;
  // Opens the device, which then posts AudioBlocksDone to `notify`.
  virtual AudioOpening Open(int32_t device, const AudioFormat& format, AudioBlockRoom room,
                            Address<AudioBlocksDone> notify) = 0;
  // StillPlaying while blocks are queued; NotOpen for a device this output
  // does not hold open.
  virtual AudioResult Close(AudioDevice& device) = 0;
};

// The output the mixer uses; SDL's unless a test installed another.
AudioOutput& CurrentAudioOutput();
void SetAudioOutput(AudioOutput* output);  // nullptr: back to SDL's

// Watches an SDL output from outside, for measurements (bench/latency): when
// blocks are queued, and what SDL's audio callback is handed.
struct AudioOutputWatch {
  // Loop thread, at the end of a successful Queue, with the block's length.
  std::function<void(uint32_t length)> queued;
  // SDL's audio thread, once per callback: the `length` bytes handed to SDL,
  // of which the first `from_blocks` came from queued blocks (the rest is
  // silence: none was left, or the device is paused). It must be quick,
  // lock- and allocation-free, and call nothing of the mixer or this layer.
  std::function<void(const uint8_t* bytes, size_t from_blocks, size_t length)> handed;
};

// SDL's output; `watch` (none by default) sees every device it opens.
std::unique_ptr<AudioOutput> MakeSdlAudioOutput(AudioOutputWatch watch = {});

// Ok when the format is one both outputs play: 8 bits, 1 or 2 channels,
// 11025, 22050 or 44100 per second; else BadFormat.
AudioResult CheckAudioFormat(const AudioFormat& format);

// Whether `device` names one of `count` devices: a number below it, or
// kDefaultDevice when there is any.
bool ValidDevice(int32_t device, uint32_t count);

// An output with one device that plays only when advanced: deterministic
// tests, no sound card.
class VirtualAudioOutput : public AudioOutput {
 public:
  VirtualAudioOutput();
  ~VirtualAudioOutput() override;

  // What the output reports; tests change them before a session starts.
  uint32_t device_count = 1;
  AudioDeviceInfo info{"Virtual Wave Out", 2};
  bool describe_fails = false;                 // Describe fails
  std::string describe_reason;                 // and gives this reason
  AudioResult open_result = AudioResult::Ok;   // not Ok: Open fails with it
  std::string open_reason;                     // and gives this reason
  AudioResult control_result = AudioResult::Ok;  // not Ok: Pause, Resume and Flush fail with it
  bool close_fails = false;                    // Close reports Failed and keeps the device open
  AudioResult queue_result = AudioResult::Ok;  // not Ok: Queue fails with it
  int queues_before_failure = -1;              // 0 or more: so many Queues succeed, then one fails
  AudioResult check_result = AudioResult::Ok;  // not Ok: CheckFormat refuses with it
  bool keep_played = true;                     // false: Played() stays empty (long runs)
  uint32_t position_at_open = 0;               // where the byte counter starts, to try its wrap

  // The device vanishes, as a sound card unplugged mid-play: from then on it
  // is heard no more, but Advance still plays the queued blocks out at the
  // same pace and gives them back, as SDL's audio thread keeps running for a
  // lost device, so the opener's pump never waits forever. The output lists
  // no device any more, so it cannot be opened again.
  void Disconnect();
  bool Disconnected() const;

  // Plays up to `bytes` bytes of the queued blocks (nothing while paused or
  // with no device open); finished blocks are counted and their opener told.
  // Returns the bytes played.
  uint32_t Advance(uint32_t bytes);

  bool IsOpen() const;
  bool IsPaused() const;
  int QueuedBlocks() const;                    // queued, not yet played to their end
  const std::vector<uint8_t>& Played() const;  // every byte played since open
  AudioFormat OpenFormat() const;
  // The one device, open or not; calls on it while it is closed report NotOpen.
  AudioDevice& Device();

  uint32_t DeviceCount() override;
  AudioDescription Describe(int32_t device) override;
  AudioResult CheckFormat(int32_t device, const AudioFormat& format) override;
  AudioOpening Open(int32_t device, const AudioFormat& format, AudioBlockRoom room,
                    Address<AudioBlocksDone> notify) override;
  AudioResult Close(AudioDevice& device) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
