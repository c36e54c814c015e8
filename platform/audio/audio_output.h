#pragma once
// The wave output device: blocks of samples are written in order, play
// without gaps, and come back marked done, each with a block-done message
// (kBlockDoneMessage: the device first, the block second) posted to the
// opener's receiver and so handled on the loop's thread. Two implementations
// stand behind one small interface: one on an SDL audio device, and
// VirtualAudioOutput, which plays only when a test advances it.
//
// Thread rules: every call is made on the loop's thread. The SDL device's
// audio callback runs on SDL's thread; it only reads the queued blocks under
// the device's lock and posts messages. Nothing of the mixer may be called
// from it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/loop/messages.h"

namespace platform {

constexpr uint32_t kBlockDoneMessage = 957;
constexpr int32_t kDefaultDevice = -1;  // whichever device the system prefers

// What a call reports. The numbers appear in the mixer's messages ("Failed to
// open waveform output device #4"), so they stay as they are.
enum class AudioResult : uint32_t {
  Ok = 0,
  Failed = 1,        // the device gives no reason
  NoSuchDevice = 2,
  DeviceBusy = 4,
  NotOpen = 5,       // the device has been closed
  NoMemory = 7,
  BadArgument = 11,
  BadFormat = 32,    // not a format the device plays
  StillPlaying = 33,  // the block, or the device, still has blocks queued
  NotPrepared = 34,  // Write of a block that Prepare has not seen
};
inline uint32_t ResultCode(AudioResult result) { return static_cast<uint32_t>(result); }

// The state of a block, as bits of AudioBlock::flags.
enum AudioBlockFlag : uint32_t {
  kBlockDone = 0x01,      // played, or given back by Reset; set before its message is posted
  kBlockPrepared = 0x02,  // between Prepare and Unprepare
  kBlockQueued = 0x10,    // written and not yet given back
};

#pragma pack(push, 1)
struct PcmWaveFormat {  // the first 16 bytes of a "fmt " chunk
  uint16_t format_tag;
  uint16_t channels;
  uint32_t samples_per_sec;
  uint32_t avg_bytes_per_sec;
  uint16_t block_align;
  uint16_t bits_per_sample;
};
#pragma pack(pop)
static_assert(sizeof(PcmWaveFormat) == 16);
constexpr uint16_t kFormatPcm = 1;  // PcmWaveFormat::format_tag of plain PCM samples

// A block of samples as a device sees it. The opener owns it and sets data
// and length; the device_* fields belong to the device while it holds the block.
struct AudioBlock {
  uint8_t* data = nullptr;
  uint32_t length = 0;
  uint32_t flags = 0;                  // AudioBlockFlag bits
  AudioBlock* device_next = nullptr;   // the device's own queue link
  uint32_t device_played = 0;          // bytes of this block already played
  uint32_t device_length = 0;          // length taken when written: the device never rereads it
};

struct AudioDeviceInfo {
  std::string name;          // the product name, at most 31 characters
  bool synchronous = false;  // blocks its caller while it plays
  uint16_t channels = 1;
};

// An open device, made by AudioOutput::Open and ended by AudioOutput::Close.
class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // A block is prepared before it is first written, and unprepared (when it
  // is not queued) before it is freed.
  virtual AudioResult Prepare(AudioBlock& block) = 0;
  virtual AudioResult Unprepare(AudioBlock& block) = 0;
  // Queues a prepared block behind those written before it and clears its
  // kBlockDone.
  virtual AudioResult Write(AudioBlock& block) = 0;
  virtual AudioResult Pause() = 0;    // written blocks wait
  virtual AudioResult Restart() = 0;  // plays on where Pause stopped
  // Stops at once; every held block comes back with kBlockDone (and its
  // message) and the position returns to 0. A paused device stays paused.
  virtual AudioResult Reset() = 0;
  // Bytes played since the device was opened or last reset.
  virtual AudioResult GetPosition(uint32_t* bytes) = 0;
};

// The devices of the system: how many, what they are, and opening them.
// `device` is a number from 0 to DeviceCount() - 1, or kDefaultDevice.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual uint32_t DeviceCount() = 0;
  virtual AudioResult Describe(int32_t device, AudioDeviceInfo* info) = 0;
  // Whether the device can play the format; nothing is opened.
  virtual AudioResult CheckFormat(int32_t device, const PcmWaveFormat& format) = 0;
  // On success *opened is the device, which posts its block-done messages to
  // `receiver`; it stays valid until Close succeeds.
  virtual AudioResult Open(int32_t device, const PcmWaveFormat& format, ReceiverHandle receiver,
                           AudioDevice** opened) = 0;
  // StillPlaying while blocks are queued; NotOpen for a device this output
  // does not hold open.
  virtual AudioResult Close(AudioDevice* device) = 0;
};

// The output the mixer uses; SDL's unless a test installed another.
AudioOutput& CurrentAudioOutput();
void SetAudioOutput(AudioOutput* output);  // nullptr: back to SDL's

// Watches an SDL output from outside, for measurements (bench/latency): when
// blocks are written, and what SDL's audio callback is handed.
struct AudioOutputWatch {
  // Loop thread, at the end of a successful Write.
  std::function<void(const AudioBlock& block)> written;
  // SDL's audio thread, once per callback, with the device's lock held: the
  // `length` bytes handed to SDL, of which the first `from_blocks` came from
  // written blocks (the rest is silence: none was left, or the device is
  // paused). It must be quick and call nothing of the mixer or of this layer.
  std::function<void(const uint8_t* bytes, size_t from_blocks, size_t length)> handed;
};

// SDL's output; `watch` (none by default) sees every device it opens.
std::unique_ptr<AudioOutput> MakeSdlAudioOutput(AudioOutputWatch watch = {});

// Ok when the format is one both outputs play: PCM, 8 bits, 1 or 2 channels,
// 11025, 22050 or 44100 per second, block align and bytes per second that
// agree with them; else BadFormat.
AudioResult CheckWaveFormat(const PcmWaveFormat& format);

// An output with one device that plays only when advanced: deterministic
// tests, no sound card.
class VirtualAudioOutput : public AudioOutput {
 public:
  VirtualAudioOutput();
  ~VirtualAudioOutput() override;

  // What the output reports; tests change them before a session starts.
  uint32_t device_count = 1;
  AudioDeviceInfo info{"Virtual Wave Out", false, 2};
  bool describe_fails = false;                   // Describe fails
  AudioResult open_result = AudioResult::Ok;     // not Ok: Open fails with it
  AudioResult prepare_result = AudioResult::Ok;  // not Ok: Prepare fails with it
  AudioResult write_result = AudioResult::Ok;    // not Ok: Write fails with it
  int writes_before_failure = -1;                // 0 or more: so many Writes succeed, then one fails
  AudioResult check_result = AudioResult::Ok;    // not Ok: CheckFormat refuses with it
  bool keep_played = true;                       // false: Played() stays empty (long runs)
  uint32_t position_at_open = 0;                 // where the byte counter starts, to try its wrap

  // The device vanishes, as a sound card unplugged mid-play: from then on it
  // is heard no more, but Advance still plays the written blocks out at the
  // same pace and gives them back, as SDL's audio thread keeps running for a
  // lost device, so the opener's pump never waits forever. The output lists
  // no device any more, so it cannot be opened again.
  void Disconnect();
  bool Disconnected() const;

  // Plays up to `bytes` bytes of the written blocks (nothing while paused or
  // with no device open); finished blocks are marked done and their messages
  // posted. Returns the bytes played.
  uint32_t Advance(uint32_t bytes);

  bool IsOpen() const;
  bool IsPaused() const;
  int QueuedBlocks() const;                    // written, not yet done
  const std::vector<uint8_t>& Played() const;  // every byte played since open
  PcmWaveFormat OpenFormat() const;
  // The one device, open or not; calls on it while it is closed report NotOpen.
  AudioDevice& Device();

  uint32_t DeviceCount() override;
  AudioResult Describe(int32_t device, AudioDeviceInfo* info) override;
  AudioResult CheckFormat(int32_t device, const PcmWaveFormat& format) override;
  AudioResult Open(int32_t device, const PcmWaveFormat& format, ReceiverHandle receiver,
                   AudioDevice** opened) override;
  AudioResult Close(AudioDevice* device) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
