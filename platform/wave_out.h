#pragma once
// The wave output device: blocks of samples are written in order, play
// without gaps, and come back marked done, each with a block-done message
// (kMmWomDone, the header as lparam) posted to the opener's receiver and so
// handled on the loop's thread. Two implementations stand behind one small
// interface: SdlWaveOut on an SDL audio device, and VirtualWaveOut, which
// plays only when a test advances it.
//
// Thread rules: every call is made on the loop's thread. The SDL device's
// audio callback runs on SDL's thread; it only reads the queued blocks under
// the device's lock, marks them done and posts messages. Nothing of the mixer
// may be called from it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/messages.h"

namespace platform {

constexpr uint32_t kMmWomDone = 957;  // block-done message
constexpr uint32_t kWhdrDone = 0x01;
constexpr uint32_t kWhdrPrepared = 0x02;
constexpr uint32_t kWhdrInQueue = 0x10;
constexpr uint32_t kWaveCapsSync = 0x10;  // a device that blocks while playing
constexpr int32_t kWaveMapper = -1;       // the system's default device

// Result codes (0 is success).
constexpr uint32_t kMmSysErrNoError = 0;
constexpr uint32_t kMmSysErrError = 1;
constexpr uint32_t kMmSysErrBadDeviceId = 2;
constexpr uint32_t kMmSysErrAllocated = 4;
constexpr uint32_t kMmSysErrInvalHandle = 5;
constexpr uint32_t kMmSysErrNoMem = 7;
constexpr uint32_t kMmSysErrInvalParam = 11;
constexpr uint32_t kWaveErrBadFormat = 32;
constexpr uint32_t kWaveErrStillPlaying = 33;
constexpr uint32_t kWaveErrUnprepared = 34;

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

struct WaveHeader {
  uint8_t* data = nullptr;
  uint32_t buffer_length = 0;
  uint32_t flags = 0;  // kWhdrDone, kWhdrPrepared, kWhdrInQueue
  uint32_t loops = 0;
  WaveHeader* device_next = nullptr;  // the device's own queue link
  uint32_t device_played = 0;         // bytes of this block already played
  uint32_t device_length = 0;         // length taken when written: the device never rereads it
};

struct WaveOutCaps {
  std::string product_name;  // at most 31 characters
  uint32_t support = 0;      // kWaveCapsSync, ...
  uint16_t channels = 1;
};

// An open device. Each implementation derives its own; a handle is only ever
// compared with the devices its service has open before it is used.
class WaveOutDevice {
 public:
  virtual ~WaveOutDevice() = default;
};
using WaveOutHandle = WaveOutDevice*;

class WaveOutService {
 public:
  virtual ~WaveOutService() = default;
  virtual uint32_t GetNumDevs() = 0;
  virtual uint32_t GetDevCaps(int32_t device, WaveOutCaps* caps) = 0;
  // Whether the device can play the format; nothing is opened.
  virtual uint32_t QueryFormat(int32_t device, const PcmWaveFormat& format) = 0;
  virtual uint32_t Open(WaveOutHandle* handle, int32_t device, const PcmWaveFormat& format,
                        ReceiverHandle callback) = 0;
  virtual uint32_t Close(WaveOutHandle handle) = 0;
  virtual uint32_t PrepareHeader(WaveOutHandle handle, WaveHeader* header) = 0;
  virtual uint32_t UnprepareHeader(WaveOutHandle handle, WaveHeader* header) = 0;
  virtual uint32_t Write(WaveOutHandle handle, WaveHeader* header) = 0;
  virtual uint32_t Pause(WaveOutHandle handle) = 0;
  virtual uint32_t Restart(WaveOutHandle handle) = 0;
  // Stops at once; every held block comes back with kWhdrDone (and its message)
  // and the position returns to 0. A paused device stays paused.
  virtual uint32_t Reset(WaveOutHandle handle) = 0;
  // Bytes played since the device was opened or last reset.
  virtual uint32_t GetPosition(WaveOutHandle handle, uint32_t* bytes) = 0;
};

// The service the mixer uses; SDL's unless a test installed another.
WaveOutService& WaveOut();
void SetWaveOutService(WaveOutService* service);  // nullptr: back to SDL's

std::unique_ptr<WaveOutService> MakeSdlWaveOut();

// kMmSysErrNoError when the format is one both devices play: PCM, 8 bits,
// 1 or 2 channels, 11025, 22050 or 44100 per second, block align and bytes
// per second that agree with them; else kWaveErrBadFormat.
uint32_t CheckWaveFormat(const PcmWaveFormat& format);

// A device that plays only when advanced: deterministic tests, no sound card.
class VirtualWaveOut : public WaveOutService {
 public:
  VirtualWaveOut();
  ~VirtualWaveOut() override;

  // What the device reports; tests change them before a session starts.
  uint32_t num_devs = 1;
  WaveOutCaps caps{"Virtual Wave Out", 0, 2};
  bool caps_fail = false;         // GetDevCaps fails
  uint32_t open_result = 0;       // non-zero: Open fails with it
  uint32_t prepare_result = 0;    // non-zero: PrepareHeader fails with it
  uint32_t write_result = 0;      // non-zero: Write fails with it
  uint32_t query_result = 0;      // non-zero: QueryFormat refuses
  bool keep_played = true;        // false: Played() stays empty (long runs)

  // The device vanishes, as a sound card unplugged mid-play: from then on it
  // is heard no more, but Advance still plays the written blocks out at the
  // same pace and gives them back, as SDL's audio thread keeps running for a
  // lost device, so the opener's pump never waits forever. It reports no
  // device any more, so it cannot be opened again.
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

  uint32_t GetNumDevs() override;
  uint32_t GetDevCaps(int32_t device, WaveOutCaps* caps) override;
  uint32_t QueryFormat(int32_t device, const PcmWaveFormat& format) override;
  uint32_t Open(WaveOutHandle* handle, int32_t device, const PcmWaveFormat& format,
                ReceiverHandle callback) override;
  uint32_t Close(WaveOutHandle handle) override;
  uint32_t PrepareHeader(WaveOutHandle handle, WaveHeader* header) override;
  uint32_t UnprepareHeader(WaveOutHandle handle, WaveHeader* header) override;
  uint32_t Write(WaveOutHandle handle, WaveHeader* header) override;
  uint32_t Pause(WaveOutHandle handle) override;
  uint32_t Restart(WaveOutHandle handle) override;
  uint32_t Reset(WaveOutHandle handle) override;
  uint32_t GetPosition(WaveOutHandle handle, uint32_t* bytes) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The device calls under the names the mixer knows them by.
inline uint32_t waveOutGetNumDevs() { return WaveOut().GetNumDevs(); }
inline uint32_t waveOutGetDevCaps(int32_t d, WaveOutCaps* c) { return WaveOut().GetDevCaps(d, c); }
inline uint32_t waveOutQueryFormat(int32_t d, const PcmWaveFormat& f) { return WaveOut().QueryFormat(d, f); }
inline uint32_t waveOutOpen(WaveOutHandle* h, int32_t d, const PcmWaveFormat& f, ReceiverHandle cb) {
  return WaveOut().Open(h, d, f, cb);
}
inline uint32_t waveOutClose(WaveOutHandle h) { return WaveOut().Close(h); }
inline uint32_t waveOutPrepareHeader(WaveOutHandle h, WaveHeader* w) { return WaveOut().PrepareHeader(h, w); }
inline uint32_t waveOutUnprepareHeader(WaveOutHandle h, WaveHeader* w) { return WaveOut().UnprepareHeader(h, w); }
inline uint32_t waveOutWrite(WaveOutHandle h, WaveHeader* w) { return WaveOut().Write(h, w); }
inline uint32_t waveOutPause(WaveOutHandle h) { return WaveOut().Pause(h); }
inline uint32_t waveOutRestart(WaveOutHandle h) { return WaveOut().Restart(h); }
inline uint32_t waveOutReset(WaveOutHandle h) { return WaveOut().Reset(h); }
inline uint32_t waveOutGetPosition(WaveOutHandle h, uint32_t* b) { return WaveOut().GetPosition(h, b); }

}  // namespace platform
