#pragma once
// The mixer's own records, shared by its files and by its tests. Loop thread
// only; nothing here is locked.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "mixer/mixer.h"
#include "mixer/sound_mixer.h"
#include "platform/audio/audio_output.h"
#include "platform/core/clock.h"
#include "platform/loop/timers.h"

namespace mixer {

constexpr int kNodeCount = 99;            // not 100: the 100th simultaneous play is refused
constexpr int kBlockCount = 12;           // allocated per open device: the most ever in flight
constexpr int kMinBlocksInUse = 2;        // the "WaveBlocks" setting is held to 2..kMaxBlocksSetting
constexpr int kMaxBlocksSetting = 6;      // beyond it only underruns add blocks
// Blocks added by underruns go again one at a time, each after a quiet spell
// of this much sound: the device never ran dry in it, and whenever the pump
// came to refill it still held at least kHeldToSpareABlock blocks, so with
// one fewer it would not have run dry either. Two seconds hold some ninety
// refills of the shipped settings, more than the hitches of a busy machine
// that come and go every second or so; the most blocks come back to the
// setting within twenty seconds of sound.
constexpr int64_t kQuietSpellMs = 2000;
constexpr int32_t kHeldToSpareABlock = 2;
constexpr int kBlockBytes = 4096;         // a block's sample area, and the longest block length
constexpr int kMinBlockLength = 512;
constexpr int kBaseBlockLength = 2048;    // per 11025 samples per second, when no length is set
constexpr int64_t kNever = INT64_MAX;      // a stream position that is never reached
constexpr uint32_t kMaxWaveBytes = 0x7FFFFFFF;  // the most sample data a wave may hold
constexpr uint8_t kSilence = 128;         // an 8-bit sample of silence

// The first 16 bytes of a wave file's "fmt " chunk, as the wave reader reads
// them; the mixing format has the same shape.
#pragma pack(push, 1)
struct PcmWaveFormat {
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

// The mixing format as the device is asked for it.
inline platform::AudioFormat DeviceFormat(const PcmWaveFormat& mixing) {
  return {mixing.samples_per_sec, mixing.channels, mixing.bits_per_sample};
}

// The mixing format before the settings speak: PCM, mono, 11025 per second, 8 bits.
constexpr uint32_t kBaseRate = 11025;
constexpr PcmWaveFormat kDefaultFormat{kFormatPcm, 1, kBaseRate, kBaseRate, 1, 8};

// Where the play position comes from ("GoodWavePos"): the device's report
// of the bytes it has played, or any other value: the millisecond clock.
constexpr uint8_t kPositionFromDevice = 1;

// What a Sound holds: made by LoadWaveFile or LoadWaveBytes.
struct LoadedWave {
  PcmWaveFormat file_format{};   // the source's format, as read
  std::vector<uint8_t> samples;  // converted, in the mixing format
  char name[16] = {};            // a label: the file name's first 15 characters, or "memory"
  uint32_t Length() const { return static_cast<uint32_t>(samples.size()); }
};

struct PlayNode {
  PlayNode* next = nullptr;  // channel queue, pending list or free list
  Channel channel;           // the one used
  PlayOptions options;       // as the caller gave them
  const LoadedWave* wave = nullptr;
  uint32_t length = 0;       // the wave's, copied when the request was made
  int64_t start = 0;         // stream position of the first byte
  int64_t end = 0;           // first position after the play's last byte
  const uint8_t* data = nullptr;  // the wave's samples
  // The start, end and samples the play had when the pump first mixed a byte
  // of it. A play that starts before the mix position and does not match was
  // placed after the mixing had passed its start: none of it is in a block.
  int64_t mixed_start = kNever;
  int64_t mixed_end = kNever;
  const uint8_t* mixed_data = nullptr;
};

struct OutputBlock {
  uint32_t length = 0;          // bytes of `samples` in use
  bool free = true;             // available to GetFreeBlock; false while filled or held by the device
  OutputBlock* next = nullptr;  // device queue link
  uint8_t samples[kBlockBytes];
};

enum class RemixRoutine { Remix, Reschedule };

// The session: everything one SoundMixer owns.
struct Session {
  platform::Address<platform::AudioBlocksDone> receiver;  // hears the device; none while inactive
  platform::AudioDevice* device = nullptr;
  bool active = false;
  int32_t device_number = 0;  // platform::kDefaultDevice (-1): whichever device the system prefers
  std::string device_name;    // also the name of its section in the settings
  std::array<bool, kChannelCount> channel_open{};
  std::array<PlayNode*, kChannelCount> channel_head{};  // nullptr: idle (or closed)
  int32_t open_channels = 0;
  std::array<uint32_t, kChannelCount> channel_stamp{};  // play_counter at the channel's last request
  uint32_t play_counter = 0;
  PcmWaveFormat format{};            // the mixing format
  int32_t block_length = 0;          // kMinBlockLength..kBlockBytes
  // Blocks in flight: the setting, one more after each underrun (up to
  // kBlockCount), one fewer after each quiet spell (down to the setting).
  int32_t block_count = 0;
  int32_t settled_block_count = 0;   // the setting, kMinBlocksInUse..kMaxBlocksSetting
  // The quiet spell under way (kQuietSpellMs): the bytes played since the
  // last change of block_count, and the fewest blocks the device held when
  // the pump came to refill with more to play.
  int64_t quiet_bytes = 0;
  int32_t quiet_fewest_held = kBlockCount;
  int64_t mix_position = 0;          // next byte to be mixed
  uint8_t position_source = 0;       // kPositionFromDevice, or any other value: the clock
  // The play clock, anchored at a stream position: what the millisecond clock
  // and the device's byte counter read there. Positions are counted on from
  // the anchor in 64 bits, so neither 32-bit counter's wrap reaches the stream.
  platform::Millis clock_anchor_time = 0;
  int64_t clock_anchor_position = 0;
  uint32_t device_anchor_bytes = 0;  // the device's counter at its last reading
  int64_t device_anchor_position = 0;  // the stream position of that reading
  RemixRoutine remix = RemixRoutine::Remix;
  PlayNode* pending_tail = nullptr;  // held requests, a circular list: the tail's next is the head
  // The output blocks, allocated while the device is open.
  std::array<std::unique_ptr<OutputBlock>, kBlockCount> blocks;
  OutputBlock* queue_head = nullptr;  // blocks handed to the device, in write order
  OutputBlock* queue_tail = nullptr;
  std::array<PlayNode, kNodeCount> pool{};
  PlayNode* free_nodes = nullptr;
  // Runs the pump again shortly after the device refused a block while it
  // held none, when no notice of the device's would ever come; off otherwise.
  std::unique_ptr<platform::Timer> retry;
};

// Session (session.cpp).
// A new session, set up as SoundMixer's constructor says; the one that
// exists until EndSession.
std::shared_ptr<Session> StartSession(const MixerConfig& config = {});
// Deactivates, closes every channel and drops the held plays; the session
// may then go.
void EndSession(Session& s);
void Activate(Session& s);
void Deactivate(Session& s);
void OpenDevice(Session& s);   // the session's receiver, device and blocks; undone on failure
void CloseDevice(Session& s);  // flushes the device, frees the blocks, closes it
// Writes a problem with the sound device that no player's message carries to
// stderr, as one line.
void LogDeviceProblem(const std::string& problem);
// Logs a result of the device's `call` that is not Ok, with its reason. For
// the calls whose failure the mixer can only note: pause, resume, flush,
// close; the stream goes on as well as the device lets it.
void CheckDeviceResult(platform::AudioResult result, const char* call);

// Settings (settings.cpp), read in StartSession in the order below.
// Rate codes of "SamplesPerSec": thousands of samples per second.
constexpr int32_t kRateCode11k = 11;
constexpr int32_t kRateCode22k = 22;
constexpr int32_t kRateCode44k = 44;
// The "default" section: what every device section falls back to.
struct DefaultSettings {
  int32_t remix = 0;
  int32_t position_source = 0;
  int32_t blocks = 0;
  int32_t block_length = 0;  // already rounded down to a multiple of 4
  int32_t rate_code = 0;
};
// The settings file "mixer.ini" in the program's folder, read once when made,
// so that a session start reads the file once. A missing file, anything that
// is no regular file, and a file over kMaxSettingsBytes read as empty: every
// key then has its default.
constexpr size_t kMaxSettingsBytes = 1 << 20;  // a settings file is a few dozen lines
class MixerSettings {
 public:
  MixerSettings();
  DefaultSettings ReadDefaults() const;
  int32_t ReadDeviceNumber(uint32_t device_count) const;  // a number beyond the devices: kDefaultDevice
  bool IsListedNotCompatible(const std::string& device_name) const;
  // The device section (session.device_name): remix routine, position source, block count.
  void ReadDeviceSettings(Session& session, const DefaultSettings& defaults) const;
  int32_t ReadRateCode(const Session& session, const DefaultSettings& defaults) const;
  // The block length from the session's device section, else the "default"
  // section's `fallback`, else scaled from the format's rate.
  int32_t ReadBlockLength(const Session& session, int32_t fallback) const;

 private:
  int32_t Read(const char* section, const char* key, int32_t default_value) const;
  std::string text_;
};
bool IsRateCode(int32_t code);
uint32_t RateOfCode(int32_t code);  // 22: 22050, 44: 44100, anything else 11025

// Channels and plays (channels.cpp).
void ResetNodePool(Session& s);  // every node free, in index order
PlayNode* TakeNode(Session& s);  // nullptr when every node is in use
void PutNode(Session& s, PlayNode* node);
bool IsChannel(Channel channel);  // 0..kChannelCount - 1
void ClaimChannel(Session& s, Channel channel);
void ClaimFirstChannels(Session& s, int32_t count);
void ClaimAllChannels(Session& s);
void ReleaseChannel(Session& s, Channel channel);
void ReleaseAllChannels(Session& s);
void ClearChannel(Session& s, Channel channel, HandedBlocks blocks);
void ClearAllChannels(Session& s, HandedBlocks blocks);
Channel Play(Session& s, Channel channel, const LoadedWave& wave, const PlayOptions& options);
// Takes every play of the wave out of the channel queues and the held plays
// (no end notices, no remix).
void RemovePlaysOf(Session& s, const LoadedWave* wave);

// Output pump (pump.cpp).
void AllocateBlocks(Session& s);  // all kBlockCount, free
void FreeBlocks(Session& s);      // frees them; empties the queue
OutputBlock* GetFreeBlock(Session& s);  // the first free one in use, taken; or nullptr
void QueueBlock(Session& s, OutputBlock* block);    // at the tail of the device queue
void UnqueueBlock(Session& s, OutputBlock* block);  // wherever it is in the queue
void ReleaseQueuedBlocks(Session& s);               // every queued block free, the queue empty
// Mixes one block at the mix position and moves it on; with `write`, hands
// the block to the device (raising "Failed to write block to device"). False,
// and the block freed when writing, when nothing is left to mix.
bool FillBlock(Session& s, OutputBlock* block, bool write);
// n output bytes: one source copied, more summed around silence and clamped.
void MixSources(uint8_t* out, const uint8_t* const* sources, int count, int32_t n);
int64_t GetPlayPosition(Session& s, uint8_t source);  // the stream position being heard
void SetPlayPosition(Session& s, int64_t position);   // re-anchors the play clock there; the mix position too
void ResetDevice(Session& s);         // the device drops its blocks; the clock keeps its place
void RetireFinishedPlays(Session& s);  // heard plays leave their queues, with their end notices
// Takes back played blocks, retires plays, fills free blocks. When the device
// had played every block it held while there was more to play, it ran dry:
// from then on one more block is kept in flight, up to kBlockCount; after a
// quiet spell (kQuietSpellMs), one fewer, down to the setting.
void Refill(Session& s);
void OnBlocksDone(Session& s);         // the session receiver's handler: refills while the device is open
constexpr uint32_t kRetryMs = 10;      // how soon the pump tries again after a refused block
// Mixes the queued blocks again from the device's play position, as the
// channel queues now stand, and hands them to the device afresh.
void Remix(Session& s);
// Moves every play that would start inside blocks already handed to the
// device to the mix position, and those queued behind it on its channel on
// with it; then refills.
void Reschedule(Session& s);
// The session's choice of the two, for a play that starts inside blocks
// already handed to the device, or after a clear.
void RunRemixRoutine(Session& s);

// Loading (loading.cpp, convert.cpp).
std::unique_ptr<LoadedWave> LoadWaveFile(const Session& s, const std::string& path);
std::unique_ptr<LoadedWave> LoadWaveBytes(const Session& s, std::span<const uint8_t> bytes);
// A sound around samples already in the mixing format, loaded from nothing.
Sound MakeSound(std::vector<uint8_t> samples);
// Each conversion step takes the samples and returns them unchanged when
// nothing changes, otherwise converted; on failure it raises.
using Samples = std::vector<uint8_t>;
Samples ConvertFormat(const PcmWaveFormat& mixing, const PcmWaveFormat& file, Samples data);
Samples ConvertBits(const PcmWaveFormat& mixing, const PcmWaveFormat& file, Samples data);
Samples ConvertChannels(const PcmWaveFormat& mixing, const PcmWaveFormat& file, Samples data);
Samples ConvertRate(const PcmWaveFormat& mixing, const PcmWaveFormat& file, Samples data);
// Raises the mixer's one message for every allocation that fails.
[[noreturn]] void RaiseOutOfMemory();

}  // namespace mixer
