#pragma once
// The mixer's own records and module-wide state, shared by its files and by
// its tests. Loop thread only; nothing here is locked.
#include <array>
#include <cstdint>

#include "mixer/mixer.h"
#include "platform/audio_output.h"

namespace mixer {

constexpr uint16_t kSessionMark = 0x5432;
constexpr int kChannelCount = 8;
constexpr int kNodeCount = 99;   // not 100: the 100th simultaneous play is refused
constexpr int kBlockCount = 6;   // allocated per open device; 2..6 of them used
constexpr int kBlockBytes = 4096;
constexpr int32_t kNever = 0x7FFFFFFF;  // an end position that is never reached

// Allocated with new by LoadWave, its data with new[]; ReleaseWave
// frees both the same way.
struct LoadedWave {
  platform::PcmWaveFormat file_format{};  // the source's format, as read
  uint8_t* data = nullptr;                // converted samples, in the mixing format
  uint32_t length = 0;                    // bytes of `data`
  char name[16] = {};
};

struct PlayNode {
  PlayNode* next = nullptr;  // channel queue, pending list or free list
  PlayRequest request{};     // the caller's request; channel replaced by the one used
  LoadedWave* wave = nullptr;
  uint32_t length = 0;
  int32_t start = 0;
  int32_t end = 0;  // first position after the play's last byte
  uint8_t* data = nullptr;
};

struct OutputBlock {
  platform::AudioBlock audio;  // the device's view of the block
  uint8_t free = 1;            // 1: available to GetFreeBlock
  OutputBlock* next = nullptr;  // device queue link
  uint8_t samples[kBlockBytes];
};

enum class RemixRoutine { Remix, Reschedule };

struct Session {
  uint16_t first_mark = 0;
  platform::ReceiverHandle callback_window = 0;  // receives block-done messages; 0 while inactive
  platform::AudioDevice* device = nullptr;
  bool active = false;
  int32_t device_number = 0;  // platform::kDefaultDevice (-1): whichever device the system prefers
  char device_name[32] = {};
  std::array<bool, kChannelCount> channel_open{};
  std::array<PlayNode*, kChannelCount> channel_head{};  // nullptr: idle (or closed)
  int32_t open_channels = 0;
  std::array<uint32_t, kChannelCount> channel_stamp{};
  uint32_t play_counter = 0;
  platform::PcmWaveFormat format{};  // the mixing format
  int32_t block_length = 0;          // 512..4096
  int32_t block_count = 0;           // 2..6
  int32_t mix_position = 0;          // next byte to be mixed
  uint32_t clock_base = 0;           // millisecond clock reading at stream position 0
  uint8_t position_source = 0;       // 1: the device's report; else the millisecond clock
  uint32_t position_offset = 0;
  bool offset_subtract = false;  // how position_offset applies to the device's counter
  RemixRoutine remix = RemixRoutine::Remix;
  PlayNode* pending_tail = nullptr;  // circular list: the tail's next is the head
  uint16_t second_mark = 0;
};

// Module-wide state, grouped so a test can see and reset it at once.
struct MixerModule {
  Session* current = nullptr;       // the session the running operation works on
  Session* device_owner = nullptr;  // the session holding the device
  std::array<OutputBlock*, kBlockCount> blocks{};
  OutputBlock* queue_head = nullptr;  // blocks handed to the device, in write order
  OutputBlock* queue_tail = nullptr;
  std::array<PlayNode, kNodeCount> pool{};
  PlayNode* free_nodes = nullptr;
  // The one session that exists, or none. Handles are compared with it before
  // their marks are read, so an ended session's handle never touches freed memory.
  Session* session = nullptr;
};
extern MixerModule g_mixer;

// Session (session.cpp).
// Checks a handle ("Invalid Session handle"); does not make it current.
Session* ValidateSession(Session* handle);
void OpenDevice();
void CloseDevice();

// Settings (settings.cpp).
void RegisterMixerClass();
int32_t ReadBlockLength(int32_t fallback, const platform::PcmWaveFormat& format);
// Reads an integer key of "mixer.ini" in the program's folder.
int32_t ReadMixerSetting(const char* section, const char* key, int32_t default_value);

// Node pool (channels.cpp).
PlayNode* TakeNode();
void PutNode(PlayNode* node);

// Output pump (pump.cpp).
void AllocateBlocks(platform::AudioDevice* device);
void FreeBlocks(platform::AudioDevice* device);
OutputBlock* GetFreeBlock();
void QueueBlock(OutputBlock* block);
void UnqueueBlock(OutputBlock* block);
void ReleaseQueuedBlocks();
bool FillBlock(OutputBlock* block, bool write);
void MixSources(uint8_t* out, const uint8_t* const* sources, int count, int32_t n);
int32_t GetPlayPosition(uint8_t source);
void SetPlayPosition(int32_t position);
void ResetDevice();
void RetireFinishedPlays();
void Refill();
void CallbackWindowProc(const platform::Message& message);  // the callback receiver's handler
void Remix(int32_t position, PlayNode* node);
void Reschedule(int32_t position, PlayNode* node);
void RunRemixRoutine(int32_t position, PlayNode* node);  // the session's choice

// Loading (loading.cpp, convert.cpp). Each conversion step takes ownership of
// `data` (new[]): it returns it unchanged when nothing changes, otherwise a new
// block with *length updated, freeing the input; on failure it frees the input
// and raises.
uint8_t* ConvertFormat(const platform::PcmWaveFormat& mixing, const platform::PcmWaveFormat& file,
                       uint8_t* data, uint32_t* length);
uint8_t* ConvertBits(const platform::PcmWaveFormat& mixing, const platform::PcmWaveFormat& file,
                     uint8_t* data, uint32_t* length);
uint8_t* ConvertChannels(const platform::PcmWaveFormat& mixing, const platform::PcmWaveFormat& file,
                         uint8_t* data, uint32_t* length);
uint8_t* ConvertRate(const platform::PcmWaveFormat& mixing, const platform::PcmWaveFormat& file,
                     uint8_t* data, uint32_t* length);
// The allocation failure message of the mixer.
[[noreturn]] void RaiseOutOfMemory();

}  // namespace mixer
