// The wave output device on an SDL audio device.
//
// The device is opened in the mixing format and SDL converts to whatever the
// hardware wants. SDL's audio thread runs the callback, which holds the
// device's lock (SDL takes it around every callback) and touches only what
// the device owns: the byte ring, the queue links and counters. Written
// blocks are copied into the ring, so the callback never reads memory the
// opener may be refilling. Blocks the callback has finished are handed to the
// loop's thread through a posted message of the device's own; there they get
// kBlockDone and their kBlockDoneMessage, so the opener's flags are only ever
// written on its own thread.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/audio_output.h"

namespace platform {

namespace {

constexpr uint32_t kRelayFinished = 1;  // the callback finished some blocks
constexpr Uint16 kCallbackFrames = 256;  // short enough to keep latency low
constexpr size_t kInitialRing = 64 * 1024;  // six blocks of 4096 bytes fit many times
constexpr uint8_t kSilence = 128;

struct BlockList {
  AudioBlock* head = nullptr;
  AudioBlock* tail = nullptr;

  void Append(AudioBlock* block) {
    block->device_next = nullptr;
    if (tail != nullptr) {
      tail->device_next = block;
    } else {
      head = block;
    }
    tail = block;
  }
  AudioBlock* PopFront() {
    AudioBlock* block = head;
    head = block->device_next;
    if (head == nullptr) tail = nullptr;
    block->device_next = nullptr;
    return block;
  }
  // Moves every entry to the end of `to`, keeping the order.
  void MoveTo(BlockList& to) {
    while (head != nullptr) to.Append(PopFront());
  }
};

class SdlDevice : public AudioDevice {
 public:
  SDL_AudioDeviceID id = 0;
  ReceiverHandle receiver = 0;  // the opener's
  ReceiverHandle relay = 0;     // ours: finished blocks reach the loop's thread through it
  const AudioOutputWatch* watch = nullptr;  // the output's, which outlives its devices

  // Guarded by the device's lock (SDL_LockAudioDevice; held during the callback).
  bool paused = false;
  uint32_t position = 0;        // block bytes handed to SDL since open or reset
  BlockList playing;            // written, not yet fully handed to SDL, in write order
  BlockList finished;           // fully handed to SDL, not yet given back
  std::vector<uint8_t> ring;    // the bytes of the playing blocks, in order
  size_t ring_read = 0;         // index of the next byte to play
  size_t ring_count = 0;        // bytes waiting in the ring

  // Fills `len` bytes for SDL: the playing blocks' bytes in order, then
  // silence. Called with the lock held. Returns whether a block finished.
  bool Play_locked(uint8_t* out, size_t len) {
    size_t filled = 0;
    bool any_finished = false;
    while (!paused && playing.head != nullptr) {
      AudioBlock* block = playing.head;
      size_t n = std::min<size_t>(block->device_length - block->device_played, len - filled);
      TakeFromRing_locked(out + filled, n);
      filled += n;
      block->device_played += static_cast<uint32_t>(n);
      position += static_cast<uint32_t>(n);
      if (block->device_played < block->device_length) break;  // SDL's buffer is full
      finished.Append(playing.PopFront());
      any_finished = true;
    }
    std::memset(out + filled, kSilence, len - filled);
    if (watch->handed) watch->handed(out, filled, len);
    return any_finished;
  }

  void TakeFromRing_locked(uint8_t* out, size_t n) {
    size_t first = std::min(n, ring.size() - ring_read);
    std::memcpy(out, ring.data() + ring_read, first);
    std::memcpy(out + first, ring.data(), n - first);
    ring_read = (ring_read + n) % ring.size();
    ring_count -= n;
  }

  void PutInRing_locked(const uint8_t* data, size_t n) {
    if (ring_count + n > ring.size()) {
      // Grow, keeping the waiting bytes in order from index 0. Only a queue
      // longer than any before it gets here, so this is rare.
      std::vector<uint8_t> bigger(std::max(ring.size() * 2, ring_count + n));
      size_t waiting = ring_count;
      TakeFromRing_locked(bigger.data(), waiting);
      ring.swap(bigger);
      ring_read = 0;
      ring_count = waiting;
    }
    size_t write = (ring_read + ring_count) % ring.size();
    size_t first = std::min(n, ring.size() - write);
    std::memcpy(ring.data() + write, data, first);
    std::memcpy(ring.data(), data + first, n - first);
    ring_count += n;
  }

  void Lock() { SDL_LockAudioDevice(id); }
  void Unlock() { SDL_UnlockAudioDevice(id); }

  // Loop thread: marks the blocks done and posts their messages, in order.
  void GiveBack(BlockList blocks) {
    while (blocks.head != nullptr) {
      AudioBlock* block = blocks.PopFront();
      block->flags = (block->flags & ~kBlockQueued) | kBlockDone;
      Post(receiver, kBlockDoneMessage, reinterpret_cast<uintptr_t>(this), reinterpret_cast<uintptr_t>(block));
    }
  }

  // Loop thread: gives back what the callback has finished so far.
  void GiveBackFinished() {
    BlockList done;
    Lock();
    finished.MoveTo(done);
    Unlock();
    GiveBack(done);
  }

  AudioResult Prepare(AudioBlock& block) override {
    if (block.flags & kBlockQueued) return AudioResult::StillPlaying;
    block.flags |= kBlockPrepared;
    return AudioResult::Ok;
  }

  AudioResult Unprepare(AudioBlock& block) override {
    if (block.flags & kBlockQueued) return AudioResult::StillPlaying;
    block.flags &= ~kBlockPrepared;
    return AudioResult::Ok;
  }

  AudioResult Write(AudioBlock& block) override {
    if (!(block.flags & kBlockPrepared)) return AudioResult::NotPrepared;
    if (block.flags & kBlockQueued) return AudioResult::StillPlaying;
    if (block.data == nullptr && block.length != 0) return AudioResult::BadArgument;
    block.flags = (block.flags & ~kBlockDone) | kBlockQueued;
    Lock();
    block.device_played = 0;
    block.device_length = block.length;
    PutInRing_locked(block.data, block.length);
    playing.Append(&block);
    Unlock();
    if (watch->written) watch->written(block);
    return AudioResult::Ok;
  }

  AudioResult Pause() override { return SetPaused(true); }
  AudioResult Restart() override { return SetPaused(false); }

  AudioResult Reset() override {
    BlockList back;
    Lock();
    finished.MoveTo(back);  // these were written first
    playing.MoveTo(back);
    ring_read = 0;
    ring_count = 0;
    position = 0;
    Unlock();
    GiveBack(back);
    return AudioResult::Ok;
  }

  AudioResult GetPosition(uint32_t* bytes) override {
    if (bytes == nullptr) return AudioResult::BadArgument;
    Lock();
    *bytes = position;
    Unlock();
    return AudioResult::Ok;
  }

 private:
  AudioResult SetPaused(bool value) {
    Lock();
    paused = value;
    Unlock();
    return AudioResult::Ok;
  }
};

// SDL's names are UTF-8: cut at a character's start, never inside one.
std::string ProductName(const char* name) {
  std::string cut = name;
  constexpr size_t kMaxName = 31;
  if (cut.size() > kMaxName) {
    size_t end = kMaxName;
    while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) --end;
    cut.resize(end);
  }
  return cut;
}

void SDLCALL AudioCallback(void* userdata, Uint8* stream, int len) {
  auto* device = static_cast<SdlDevice*>(userdata);
  // SDL holds the device's lock while it calls us.
  if (device->Play_locked(stream, static_cast<size_t>(len))) {
    Post(device->relay, kRelayFinished, 0, 0);
  }
}

class SdlAudioOutput : public AudioOutput {
 public:
  explicit SdlAudioOutput(AudioOutputWatch watch) : watch_(std::move(watch)) {}
  ~SdlAudioOutput() override {
    for (auto& device : devices_) {
      SDL_CloseAudioDevice(device->id);
      DestroyReceiver(device->relay);
    }
    devices_.clear();
    if (audio_started_here_ && SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  uint32_t DeviceCount() override {
    if (!AudioReady()) return 0;
    int count = SDL_GetNumAudioDevices(0);
    // -1: the driver cannot list its devices, but its default one opens.
    return count < 0 ? 1 : static_cast<uint32_t>(count);
  }

  AudioResult Describe(int32_t device, AudioDeviceInfo* info) override {
    if (info == nullptr) return AudioResult::BadArgument;
    if (!ValidDevice(device)) return AudioResult::NoSuchDevice;
    AudioDeviceInfo result;
    result.synchronous = false;
    result.channels = 2;
    SDL_AudioSpec device_format{};
    if (device == kDefaultDevice || SDL_GetNumAudioDevices(0) < 0) {
      char* name = nullptr;
      if (SDL_GetDefaultAudioInfo(&name, &device_format, 0) == 0 && name != nullptr) {
        result.name = ProductName(name);
        if (device_format.channels > 0) result.channels = device_format.channels;
      } else {
        result.name = "Default Audio Device";
      }
      SDL_free(name);
    } else {
      const char* name = SDL_GetAudioDeviceName(device, 0);
      if (name == nullptr) return AudioResult::NoSuchDevice;
      result.name = ProductName(name);
      if (SDL_GetAudioDeviceSpec(device, 0, &device_format) == 0 && device_format.channels > 0) {
        result.channels = device_format.channels;
      }
    }
    *info = result;
    return AudioResult::Ok;
  }

  AudioResult CheckFormat(int32_t device, const PcmWaveFormat& format) override {
    if (!ValidDevice(device)) return AudioResult::NoSuchDevice;
    return CheckWaveFormat(format);
  }

  AudioResult Open(int32_t device_number, const PcmWaveFormat& format, ReceiverHandle receiver,
                   AudioDevice** opened) override {
    if (opened == nullptr) return AudioResult::BadArgument;
    if (!ValidDevice(device_number)) return AudioResult::NoSuchDevice;
    if (AudioResult bad = CheckWaveFormat(format); bad != AudioResult::Ok) return bad;

    // SDL's name pointers do not outlive the next enumeration: copy it.
    std::string name;
    bool by_name = device_number != kDefaultDevice && SDL_GetNumAudioDevices(0) >= 0;
    if (by_name) {
      const char* listed = SDL_GetAudioDeviceName(device_number, 0);
      if (listed == nullptr) return AudioResult::NoSuchDevice;
      name = listed;
    }

    auto device = std::make_unique<SdlDevice>();
    device->receiver = receiver;
    device->watch = &watch_;
    device->ring.resize(kInitialRing);
    SdlDevice* raw = device.get();
    device->relay = CreateReceiver([raw](const Message& message) {
      if (message.id == kRelayFinished) raw->GiveBackFinished();
    });

    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format.samples_per_sec);
    want.format = AUDIO_U8;
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = kCallbackFrames;
    want.callback = AudioCallback;
    want.userdata = raw;
    SDL_AudioSpec have{};
    device->id = SDL_OpenAudioDevice(by_name ? name.c_str() : nullptr, 0, &want, &have, 0);
    if (device->id == 0) {
      DestroyReceiver(device->relay);
      return AudioResult::DeviceBusy;  // SDL does not say why; a busy device is the usual cause
    }
    SDL_PauseAudioDevice(device->id, 0);  // runs until closed; our own pause plays silence
    *opened = raw;
    devices_.push_back(std::move(device));
    return AudioResult::Ok;
  }

  AudioResult Close(AudioDevice* opened) override {
    auto it = std::find_if(devices_.begin(), devices_.end(),
                           [opened](const auto& device) { return device.get() == opened; });
    if (it == devices_.end()) return AudioResult::NotOpen;
    SdlDevice& device = **it;
    device.Lock();
    bool busy = device.playing.head != nullptr;
    device.Unlock();
    if (busy) return AudioResult::StillPlaying;
    // Nothing is playing, so the callback can finish nothing more.
    device.GiveBackFinished();
    SDL_CloseAudioDevice(device.id);  // waits for a running callback
    DestroyReceiver(device.relay);
    devices_.erase(it);
    return AudioResult::Ok;
  }

 private:
  // Starts SDL's audio the first time it is needed, when the program has not.
  bool AudioReady() {
    if (SDL_WasInit(SDL_INIT_AUDIO)) return true;
    if (audio_tried_) return false;
    audio_tried_ = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    audio_started_here_ = true;
    return true;
  }

  bool ValidDevice(int32_t device) {
    uint32_t count = DeviceCount();
    if (count == 0) return false;
    return device == kDefaultDevice || (device >= 0 && static_cast<uint32_t>(device) < count);
  }

  AudioOutputWatch watch_;
  std::vector<std::unique_ptr<SdlDevice>> devices_;
  bool audio_tried_ = false;
  bool audio_started_here_ = false;
};

}  // namespace

std::unique_ptr<AudioOutput> MakeSdlAudioOutput(AudioOutputWatch watch) {
  return std::make_unique<SdlAudioOutput>(std::move(watch));
}

}  // namespace platform
