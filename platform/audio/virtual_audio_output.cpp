// The virtual output: one device whose playback moves only when a test
// calls Advance, so every byte it plays can be checked.
#include <algorithm>

#include "platform/audio/audio_output.h"

namespace platform {

namespace {

bool ValidDevice(int32_t device, uint32_t count) {
  if (count == 0) return false;
  return device == kDefaultDevice || (device >= 0 && static_cast<uint32_t>(device) < count);
}

// The one device. It lives as long as the output, so a test may keep
// calling it after it is closed: every call then reports NotOpen.
class VirtualDevice : public AudioDevice {
 public:
  explicit VirtualDevice(VirtualAudioOutput& output) : output_(output) {}

  bool open = false;
  bool paused = false;
  bool disconnected = false;
  PcmWaveFormat format{};
  ReceiverHandle receiver = 0;
  AudioBlock* head = nullptr;  // written blocks not yet done, in write order
  AudioBlock* tail = nullptr;
  int queued = 0;
  uint32_t position = 0;        // bytes played since open or reset
  std::vector<uint8_t> played;  // every byte played since open

  // Unlinks the head block and gives it back to the opener.
  void FinishHead() {
    AudioBlock* block = head;
    head = block->device_next;
    if (head == nullptr) tail = nullptr;
    block->device_next = nullptr;
    --queued;
    block->flags = (block->flags & ~kBlockQueued) | kBlockDone;
    Post(receiver, kBlockDoneMessage, reinterpret_cast<uintptr_t>(this), reinterpret_cast<uintptr_t>(block));
  }

  AudioResult Prepare(AudioBlock& block) override {
    if (!open) return AudioResult::NotOpen;
    if (output_.prepare_result != AudioResult::Ok) return output_.prepare_result;
    if (block.flags & kBlockQueued) return AudioResult::StillPlaying;
    block.flags |= kBlockPrepared;
    return AudioResult::Ok;
  }

  AudioResult Unprepare(AudioBlock& block) override {
    if (!open) return AudioResult::NotOpen;
    if (block.flags & kBlockQueued) return AudioResult::StillPlaying;
    block.flags &= ~kBlockPrepared;
    return AudioResult::Ok;
  }

  AudioResult Write(AudioBlock& block) override {
    if (!open) return AudioResult::NotOpen;
    if (!(block.flags & kBlockPrepared)) return AudioResult::NotPrepared;
    if (block.flags & kBlockQueued) return AudioResult::StillPlaying;
    if (block.data == nullptr && block.length != 0) return AudioResult::BadArgument;
    if (output_.write_result != AudioResult::Ok) return output_.write_result;
    if (output_.writes_before_failure == 0) {
      output_.writes_before_failure = -1;
      return AudioResult::NoMemory;
    }
    if (output_.writes_before_failure > 0) --output_.writes_before_failure;
    block.flags = (block.flags & ~kBlockDone) | kBlockQueued;
    block.device_next = nullptr;
    block.device_played = 0;
    block.device_length = block.length;
    if (tail != nullptr) {
      tail->device_next = &block;
    } else {
      head = &block;
    }
    tail = &block;
    ++queued;
    return AudioResult::Ok;
  }

  AudioResult Pause() override { return SetPaused(true); }
  AudioResult Restart() override { return SetPaused(false); }

  AudioResult Reset() override {
    if (!open) return AudioResult::NotOpen;
    while (head != nullptr) FinishHead();
    position = 0;
    return AudioResult::Ok;
  }

  AudioResult GetPosition(uint32_t* bytes) override {
    if (!open) return AudioResult::NotOpen;
    if (bytes == nullptr) return AudioResult::BadArgument;
    *bytes = position;
    return AudioResult::Ok;
  }

 private:
  AudioResult SetPaused(bool value) {
    if (!open) return AudioResult::NotOpen;
    paused = value;
    return AudioResult::Ok;
  }

  VirtualAudioOutput& output_;  // for the failures a test injects
};

}  // namespace

struct VirtualAudioOutput::State {
  explicit State(VirtualAudioOutput& output) : device(output) {}
  VirtualDevice device;
};

VirtualAudioOutput::VirtualAudioOutput() : state_(std::make_unique<State>(*this)) {}
VirtualAudioOutput::~VirtualAudioOutput() = default;

uint32_t VirtualAudioOutput::Advance(uint32_t bytes) {
  VirtualDevice& d = state_->device;
  if (!d.open || d.paused) return 0;
  uint32_t done = 0;
  while (d.head != nullptr) {
    AudioBlock* block = d.head;
    uint32_t left = block->device_length - block->device_played;
    // An emptied block is finished as soon as playback reaches it, even when
    // the budget is spent: nothing of it is left to be heard.
    if (left == 0) {
      d.FinishHead();
      continue;
    }
    if (done == bytes) break;
    uint32_t n = std::min(left, bytes - done);
    const uint8_t* from = block->data + block->device_played;
    if (keep_played && !d.disconnected) d.played.insert(d.played.end(), from, from + n);
    block->device_played += n;
    d.position += n;
    done += n;
  }
  return done;
}

void VirtualAudioOutput::Disconnect() {
  state_->device.disconnected = true;
  device_count = 0;
}

bool VirtualAudioOutput::Disconnected() const { return state_->device.disconnected; }

bool VirtualAudioOutput::IsOpen() const { return state_->device.open; }
bool VirtualAudioOutput::IsPaused() const { return state_->device.paused; }
int VirtualAudioOutput::QueuedBlocks() const { return state_->device.queued; }
const std::vector<uint8_t>& VirtualAudioOutput::Played() const { return state_->device.played; }
PcmWaveFormat VirtualAudioOutput::OpenFormat() const { return state_->device.format; }
AudioDevice& VirtualAudioOutput::Device() { return state_->device; }

uint32_t VirtualAudioOutput::DeviceCount() { return device_count; }

AudioResult VirtualAudioOutput::Describe(int32_t device, AudioDeviceInfo* out) {
  if (out == nullptr) return AudioResult::BadArgument;
  if (!ValidDevice(device, device_count)) return AudioResult::NoSuchDevice;
  if (describe_fails) return AudioResult::Failed;
  *out = info;
  if (out->name.size() > 31) out->name.resize(31);
  return AudioResult::Ok;
}

AudioResult VirtualAudioOutput::CheckFormat(int32_t device, const PcmWaveFormat& format) {
  if (!ValidDevice(device, device_count)) return AudioResult::NoSuchDevice;
  if (check_result != AudioResult::Ok) return check_result;
  return CheckWaveFormat(format);
}

AudioResult VirtualAudioOutput::Open(int32_t device, const PcmWaveFormat& format, ReceiverHandle receiver,
                                     AudioDevice** opened) {
  VirtualDevice& d = state_->device;
  if (opened == nullptr) return AudioResult::BadArgument;
  if (!ValidDevice(device, device_count)) return AudioResult::NoSuchDevice;
  if (open_result != AudioResult::Ok) return open_result;
  if (AudioResult bad = CheckWaveFormat(format); bad != AudioResult::Ok) return bad;
  if (d.open) return AudioResult::DeviceBusy;
  d.open = true;
  d.paused = false;
  d.format = format;
  d.receiver = receiver;
  d.head = d.tail = nullptr;
  d.queued = 0;
  d.position = position_at_open;
  d.played.clear();
  *opened = &d;
  return AudioResult::Ok;
}

AudioResult VirtualAudioOutput::Close(AudioDevice* device) {
  VirtualDevice& d = state_->device;
  if (!d.open || device != &d) return AudioResult::NotOpen;
  if (d.head != nullptr) return AudioResult::StillPlaying;
  d.open = false;
  d.paused = false;
  d.receiver = 0;
  return AudioResult::Ok;
}

}  // namespace platform
