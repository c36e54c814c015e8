// The wave output device on an SDL audio device.
//
// The device is opened in the mixing format and SDL converts to whatever the
// hardware wants. Queued blocks are copied into a ring of block slots set
// aside when the device opens: the loop's thread fills a slot and publishes it
// by counting it queued; SDL's audio thread plays the slots in order and
// counts each one finished. Both counts are atomics, so the callback takes no
// lock, allocates nothing and makes no system call per block; when it has
// finished blocks it raises the device's loop signal, which wakes the loop
// once, and the loop tells the opener with one AudioBlocksDone.
//
// Pause and Flush must know the callback is not half-way through a slot, so
// they hold SDL's device lock for the few instructions they change; the
// per-block traffic never does.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/audio_output.h"

namespace platform {

namespace {

constexpr uint8_t kSilence = 128;

// The frames SDL's callback asks for at a time: about 23 ms of sound at any
// rate (256 frames at 11,025 per second, 1,024 at 44,100). Each callback
// costs a wake-up of SDL's thread and of the loop's, whatever it copies, so
// the sound costs the same at every rate; the mixer keeps more ahead than one
// callback takes, so the device finds a block waiting when it asks.
Uint16 CallbackFrames(uint32_t samples_per_sec) {
  Uint16 frames = 256;
  while (frames < samples_per_sec / 50) frames = static_cast<Uint16>(frames * 2);
  return frames;
}

class SdlDevice : public AudioDevice {
 public:
  SdlDevice(AudioBlockRoom block_room, Address<AudioBlocksDone> opener, const AudioOutputWatch& output_watch)
      : room(block_room),
        notify(opener),
        watch(output_watch),
        slots(std::make_unique<uint8_t[]>(static_cast<size_t>(room.blocks) * room.block_bytes)),
        lengths(std::make_unique<uint32_t[]>(room.blocks)),
        signal([this] { Notify(); }) {}

  SDL_AudioDeviceID id = 0;
  const AudioBlockRoom room;
  const Address<AudioBlocksDone> notify;
  const AudioOutputWatch& watch;  // the output's, which outlives its devices
  const std::unique_ptr<uint8_t[]> slots;    // room.blocks slots of room.block_bytes
  const std::unique_ptr<uint32_t[]> lengths;  // each slot's block length

  // Written by one side, read by both.
  std::atomic<uint32_t> queued{0};    // blocks queued since open (loop thread)
  std::atomic<uint32_t> finished{0};  // blocks played to their end or flushed (audio thread)
  std::atomic<uint32_t> position{0};  // bytes handed to SDL since open or flush (audio thread)
  std::atomic<bool> paused{false};    // loop thread
  // Audio thread only (and Flush, under SDL's device lock).
  uint32_t offset = 0;  // bytes of the first unfinished block already handed
  // Loop thread only.
  uint32_t taken = 0;            // `finished` when the opener last took the played blocks
  bool notice_pending = false;   // AudioBlocksDone posted, not yet answered by TakePlayedBlocks
  LoopSignal signal;             // raised by the callback when blocks finished

  // Audio thread: fills `len` bytes for SDL, the queued blocks' bytes in
  // order, then silence.
  void Play(uint8_t* out, size_t len) {
    size_t filled = 0;
    uint32_t done = finished.load(std::memory_order_relaxed);
    const uint32_t done_before = done;
    const uint32_t available = queued.load(std::memory_order_acquire);
    while (!paused.load(std::memory_order_relaxed) && done != available) {
      const uint32_t slot = done % room.blocks;
      const uint32_t length = lengths[slot];
      const size_t n = std::min<size_t>(length - offset, len - filled);
      std::memcpy(out + filled, slots.get() + static_cast<size_t>(slot) * room.block_bytes + offset, n);
      filled += n;
      offset += static_cast<uint32_t>(n);
      if (offset < length) break;  // SDL's buffer is full
      offset = 0;
      ++done;
    }
    std::memset(out + filled, kSilence, len - filled);
    position.fetch_add(static_cast<uint32_t>(filled), std::memory_order_relaxed);
    if (done != done_before) {
      finished.store(done, std::memory_order_release);
      signal.Raise();
    }
    if (watch.handed) watch.handed(out, filled, len);
  }

  void Notify() {
    if (notice_pending) return;
    notice_pending = true;
    Post(notify, AudioBlocksDone{});
  }

  bool Busy() const { return queued.load(std::memory_order_relaxed) != finished.load(std::memory_order_acquire); }

  AudioResult Queue(std::span<const uint8_t> block) override {
    if (block.size() > room.block_bytes) return AudioResult::BadArgument;
    const auto length = static_cast<uint32_t>(block.size());
    const uint32_t count = queued.load(std::memory_order_relaxed);
    if (count - finished.load(std::memory_order_acquire) >= room.blocks) return AudioResult::Full;
    const uint32_t slot = count % room.blocks;
    if (length != 0) std::memcpy(slots.get() + static_cast<size_t>(slot) * room.block_bytes, block.data(), length);
    lengths[slot] = length;
    queued.store(count + 1, std::memory_order_release);
    if (watch.queued) watch.queued(length);
    return AudioResult::Ok;
  }

  uint32_t TakePlayedBlocks() override {
    const uint32_t now = finished.load(std::memory_order_acquire);
    const uint32_t n = now - taken;
    taken = now;
    notice_pending = false;
    return n;
  }

  uint32_t PlayedBytes() const override { return position.load(std::memory_order_relaxed); }

  AudioResult Pause() override {
    SDL_LockAudioDevice(id);  // returns once no callback is running
    paused.store(true, std::memory_order_relaxed);
    SDL_UnlockAudioDevice(id);
    return AudioResult::Ok;
  }

  AudioResult Resume() override {
    paused.store(false, std::memory_order_relaxed);
    return AudioResult::Ok;
  }

  AudioResult Flush() override {
    SDL_LockAudioDevice(id);
    const uint32_t count = queued.load(std::memory_order_relaxed);
    const bool dropped = count != finished.load(std::memory_order_relaxed);
    finished.store(count, std::memory_order_relaxed);
    offset = 0;
    position.store(0, std::memory_order_relaxed);
    SDL_UnlockAudioDevice(id);
    taken = count;
    if (dropped) Notify();
    return AudioResult::Ok;
  }
};

void SDLCALL AudioCallback(void* userdata, Uint8* stream, int len) {
  static_cast<SdlDevice*>(userdata)->Play(stream, static_cast<size_t>(len));
}

class SdlAudioOutput : public AudioOutput {
 public:
  explicit SdlAudioOutput(AudioOutputWatch watch) : watch_(std::move(watch)) {}
  ~SdlAudioOutput() override {
    for (auto& device : devices_) {
      SDL_CloseAudioDevice(device->id);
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

  AudioDescription Describe(int32_t device) override {
    if (!ValidDevice(device, DeviceCount())) return {std::nullopt, AudioResultText(AudioResult::NoSuchDevice)};
    AudioDeviceInfo result;
    result.channels = 2;
    SDL_AudioSpec device_format{};
    if (device == kDefaultDevice || SDL_GetNumAudioDevices(0) < 0) {
      char* name = nullptr;
      if (SDL_GetDefaultAudioInfo(&name, &device_format, 0) == 0 && name != nullptr) {
        result.name = name;
        if (device_format.channels > 0) result.channels = device_format.channels;
      } else {
        result.name = "Default Audio Device";
      }
      SDL_free(name);
    } else {
      const char* name = SDL_GetAudioDeviceName(device, 0);
      if (name == nullptr) return {std::nullopt, SDL_GetError()};
      result.name = name;
      if (SDL_GetAudioDeviceSpec(device, 0, &device_format) == 0 && device_format.channels > 0) {
        result.channels = device_format.channels;
      }
    }
    return {result, {}};
  }

  AudioResult CheckFormat(int32_t device, const AudioFormat& format) override {
    if (!ValidDevice(device, DeviceCount())) return AudioResult::NoSuchDevice;
    return CheckAudioFormat(format);
  }

  AudioOpening Open(int32_t device_number, const AudioFormat& format, AudioBlockRoom room,
                    Address<AudioBlocksDone> notify) override {
    if (room.blocks == 0) return {nullptr, AudioResult::BadArgument, {}};
    if (!ValidDevice(device_number, DeviceCount())) return {nullptr, AudioResult::NoSuchDevice, AudioError()};
    if (AudioResult bad = CheckAudioFormat(format); bad != AudioResult::Ok) return {nullptr, bad, {}};

    // SDL's name pointers do not outlive the next enumeration: copy it.
    std::string name;
    bool by_name = device_number != kDefaultDevice && SDL_GetNumAudioDevices(0) >= 0;
    if (by_name) {
      const char* listed = SDL_GetAudioDeviceName(device_number, 0);
      if (listed == nullptr) return {nullptr, AudioResult::NoSuchDevice, SDL_GetError()};
      name = listed;
    }

    std::unique_ptr<SdlDevice> device;
    try {
      device = std::make_unique<SdlDevice>(room, notify, watch_);
    } catch (const std::bad_alloc&) {
      return {nullptr, AudioResult::NoMemory, {}};
    }
    SdlDevice* raw = device.get();

    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format.samples_per_sec);
    want.format = AUDIO_U8;
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = CallbackFrames(format.samples_per_sec);
    want.callback = AudioCallback;
    want.userdata = raw;
    SDL_AudioSpec have{};
    device->id = SDL_OpenAudioDevice(by_name ? name.c_str() : nullptr, 0, &want, &have, 0);
    if (device->id == 0) {
      // A busy device is the usual cause; SDL's own words say which.
      return {nullptr, AudioResult::DeviceBusy, SDL_GetError()};
    }
    SDL_PauseAudioDevice(device->id, 0);  // runs until closed; our own pause plays silence
    devices_.push_back(std::move(device));
    return {raw, AudioResult::Ok, {}};
  }

  AudioResult Close(AudioDevice& opened) override {
    auto it = std::find_if(devices_.begin(), devices_.end(),
                           [&opened](const auto& device) { return device.get() == &opened; });
    if (it == devices_.end()) return AudioResult::NotOpen;
    SdlDevice& device = **it;
    if (device.Busy()) return AudioResult::StillPlaying;
    SDL_CloseAudioDevice(device.id);  // waits for a running callback
    devices_.erase(it);
    return AudioResult::Ok;
  }

 private:
  // Starts SDL's audio the first time it is needed, when the program has not.
  bool AudioReady() {
    if (SDL_WasInit(SDL_INIT_AUDIO)) return true;
    if (audio_tried_) return false;
    audio_tried_ = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      // The player is told there is no sound device; why, SDL says here.
      start_error_ = SDL_GetError();
      std::fprintf(stderr, "sound device: SDL's audio would not start: %s\n", start_error_.c_str());
      return false;
    }
    audio_started_here_ = true;
    return true;
  }

  // Why no device is there, in SDL's words, when SDL's audio would not start.
  std::string AudioError() const { return start_error_; }

  AudioOutputWatch watch_;
  std::vector<std::unique_ptr<SdlDevice>> devices_;
  bool audio_tried_ = false;
  bool audio_started_here_ = false;
  std::string start_error_;  // SDL's words when its audio would not start
};

}  // namespace

std::unique_ptr<AudioOutput> MakeSdlAudioOutput(AudioOutputWatch watch) {
  return std::make_unique<SdlAudioOutput>(std::move(watch));
}

}  // namespace platform
