// The virtual output: one device whose playback moves only when a test
// calls Advance, so every byte it plays can be checked.
#include <algorithm>
#include <deque>

#include "platform/audio/audio_output.h"

namespace platform {

namespace {

struct QueuedBlock {
  std::vector<uint8_t> bytes;
  uint32_t played = 0;
};

// The one device. It lives as long as the output, so a test may keep
// calling it after it is closed: every call then reports NotOpen.
class VirtualDevice : public AudioDevice {
 public:
  explicit VirtualDevice(VirtualAudioOutput& output) : output_(output) {}

  bool open = false;
  bool paused = false;
  bool disconnected = false;
  AudioFormat format{};
  AudioBlockRoom room{};
  Address<AudioBlocksDone> notify;
  bool notice_pending = false;   // AudioBlocksDone posted, the played blocks not yet taken
  std::deque<QueuedBlock> queue;  // queued blocks not yet played to their end, in order
  uint32_t played_blocks = 0;     // played to their end, not yet taken
  uint32_t position = 0;          // bytes played since open or flush
  std::vector<uint8_t> played;    // every byte played since open

  void Notify() {
    if (notice_pending) return;
    notice_pending = true;
    Post(notify, AudioBlocksDone{});
  }

  void FinishHead() {
    queue.pop_front();
    ++played_blocks;
    Notify();
  }

  AudioResult Queue(std::span<const uint8_t> block) override {
    if (!open) return AudioResult::NotOpen;
    if (block.size() > room.block_bytes) return AudioResult::BadArgument;
    if (queue.size() >= room.blocks) return AudioResult::Full;
    if (output_.queue_result != AudioResult::Ok) return output_.queue_result;
    if (output_.queues_before_failure == 0) {
      output_.queues_before_failure = -1;
      return AudioResult::NoMemory;
    }
    if (output_.queues_before_failure > 0) --output_.queues_before_failure;
    queue.push_back({std::vector<uint8_t>(block.begin(), block.end()), 0});
    return AudioResult::Ok;
  }

  uint32_t TakePlayedBlocks() override {
    const uint32_t n = played_blocks;
    played_blocks = 0;
    notice_pending = false;
    return n;
  }

  uint32_t PlayedBytes() const override { return position; }

  AudioResult Pause() override { return SetPaused(true); }
  AudioResult Resume() override { return SetPaused(false); }

  AudioResult Flush() override {
    if (!open) return AudioResult::NotOpen;
    if (output_.control_result != AudioResult::Ok) return output_.control_result;
    const bool dropped = !queue.empty();
    queue.clear();
    played_blocks = 0;
    position = 0;
    if (dropped) Notify();
    return AudioResult::Ok;
  }

 private:
  AudioResult SetPaused(bool value) {
    if (!open) return AudioResult::NotOpen;
    if (output_.control_result != AudioResult::Ok) return output_.control_result;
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
  while (!d.queue.empty()) {
    QueuedBlock& block = d.queue.front();
    const uint32_t left = static_cast<uint32_t>(block.bytes.size()) - block.played;
    // An empty block is finished as soon as playback reaches it, even when
    // the budget is spent: nothing of it is left to be heard.
    if (left == 0) {
      d.FinishHead();
      continue;
    }
    if (done == bytes) break;
    const uint32_t n = std::min(left, bytes - done);
    const uint8_t* from = block.bytes.data() + block.played;
    if (keep_played && !d.disconnected) d.played.insert(d.played.end(), from, from + n);
    block.played += n;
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
int VirtualAudioOutput::QueuedBlocks() const { return static_cast<int>(state_->device.queue.size()); }
const std::vector<uint8_t>& VirtualAudioOutput::Played() const { return state_->device.played; }
AudioFormat VirtualAudioOutput::OpenFormat() const { return state_->device.format; }
AudioDevice& VirtualAudioOutput::Device() { return state_->device; }

uint32_t VirtualAudioOutput::DeviceCount() { return device_count; }

AudioDescription VirtualAudioOutput::Describe(int32_t device) {
  if (!ValidDevice(device, device_count)) return {std::nullopt, AudioResultText(AudioResult::NoSuchDevice)};
  if (describe_fails) return {std::nullopt, describe_reason};
  return {info, {}};
}

AudioResult VirtualAudioOutput::CheckFormat(int32_t device, const AudioFormat& format) {
  if (!ValidDevice(device, device_count)) return AudioResult::NoSuchDevice;
  if (check_result != AudioResult::Ok) return check_result;
  return CheckAudioFormat(format);
}

AudioOpening VirtualAudioOutput::Open(int32_t device, const AudioFormat& format, AudioBlockRoom room,
                                      Address<AudioBlocksDone> notify) {
  VirtualDevice& d = state_->device;
  if (room.blocks == 0) return {nullptr, AudioResult::BadArgument, {}};
  if (!ValidDevice(device, device_count)) return {nullptr, AudioResult::NoSuchDevice, {}};
  if (open_result != AudioResult::Ok) return {nullptr, open_result, open_reason};
  if (AudioResult bad = CheckAudioFormat(format); bad != AudioResult::Ok) return {nullptr, bad, {}};
  if (d.open) return {nullptr, AudioResult::DeviceBusy, {}};
  d.open = true;
  d.paused = false;
  d.format = format;
  d.room = room;
  d.notify = notify;
  d.notice_pending = false;
  d.queue.clear();
  d.played_blocks = 0;
  d.position = position_at_open;
  d.played.clear();
  return {&d, AudioResult::Ok, {}};
}

AudioResult VirtualAudioOutput::Close(AudioDevice& device) {
  VirtualDevice& d = state_->device;
  if (!d.open || &device != &d) return AudioResult::NotOpen;
  if (!d.queue.empty()) return AudioResult::StillPlaying;
  if (close_fails) return AudioResult::Failed;
  d.open = false;
  d.paused = false;
  d.notify = {};
  return AudioResult::Ok;
}

}  // namespace platform
