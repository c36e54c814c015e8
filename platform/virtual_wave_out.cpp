/*
 * Simulates a wave output device whose clock is the caller. Write links the caller's own headers
 * into a queue, without copying samples, and Advance consumes them in write order; a used-up block
 * leaves through FinishHead, which marks it done and posts its message. Reset empties the queue
 * the same way but plays nothing. Headers and their data must therefore stay alive until they come
 * back. The public result fields let a test make single calls fail.
 */
#include <algorithm>

#include "platform/wave_out.h"

namespace platform {

namespace {

// The one device a VirtualWaveOut opens; its address is the handle.
class VirtualDevice : public WaveOutDevice {};

}  // namespace

struct VirtualWaveOut::State {
  VirtualDevice device;
  bool open = false;
  bool paused = false;
  bool disconnected = false;
  PcmWaveFormat format{};
  ReceiverHandle callback = 0;
  WaveHeader* head = nullptr;  // written blocks not yet done, in write order
  WaveHeader* tail = nullptr;
  int queued = 0;
  uint32_t position = 0;       // bytes played since open or reset
  std::vector<uint8_t> played;  // every byte played since open

  // Compares addresses without dereferencing, so a null or stale pointer is merely refused. Once
  // the device is closed no handle matches.
  bool Owns(WaveOutHandle handle) const { return open && handle == &device; }

  // Unlinks the head block and gives it back to the opener.
  void FinishHead() {
    // Needs a non-empty queue; Advance and Reset test head before calling.
    WaveHeader* header = head;
    head = header->device_next;
    // A tail left behind would make the next Write link its block to a finished header, out of
    // reach of head.
    if (head == nullptr) tail = nullptr;
    header->device_next = nullptr;
    --queued;
    // The prepared flag survives (0x12 becomes 0x03), so the block can be written again without
    // another PrepareHeader. The flags change before the message is posted, so its receiver finds
    // the block already released.
    header->flags = (header->flags & ~kWhdrInQueue) | kWhdrDone;
    PostMessage(callback, kMmWomDone, reinterpret_cast<uintptr_t>(&device),
                reinterpret_cast<uintptr_t>(header));
  }
};

VirtualWaveOut::VirtualWaveOut() : state_(std::make_unique<State>()) {}
// Defaulted here because unique_ptr needs the complete State to delete it, and the header only
// declares it.
VirtualWaveOut::~VirtualWaveOut() = default;

// One call can span blocks: with 100 and 50 bytes queued, Advance(120) finishes the first, plays
// 20 of the second and returns 120. A further Advance(30) uses up the second and finishes it in
// the same call.
uint32_t VirtualWaveOut::Advance(uint32_t bytes) {
  State& s = *state_;
  if (!s.open || s.paused) return 0;
  uint32_t done = 0;
  while (s.head != nullptr) {
    WaveHeader* header = s.head;
    uint32_t left = header->device_length - header->device_played;
    // An emptied block is finished as soon as playback reaches it, even when
    // the budget is spent: nothing of it is left to be heard.
    if (left == 0) {
      s.FinishHead();
      continue;
    }
    if (done == bytes) break;
    uint32_t n = std::min(left, bytes - done);
    const uint8_t* from = header->data + header->device_played;
    // Only the recording depends on these conditions; the block's progress and the position move
    // on regardless.
    if (keep_played && !s.disconnected) s.played.insert(s.played.end(), from, from + n);
    header->device_played += n;
    s.position += n;
    done += n;
  }
  return done;
}

void VirtualWaveOut::Disconnect() {
  state_->disconnected = true;
  // With no devices ValidDevice refuses every id, the mapper too, while the handle already open
  // keeps working, so its blocks can still be drained and the device closed.
  num_devs = 0;
}

bool VirtualWaveOut::Disconnected() const { return state_->disconnected; }

bool VirtualWaveOut::IsOpen() const { return state_->open; }
bool VirtualWaveOut::IsPaused() const { return state_->paused; }
int VirtualWaveOut::QueuedBlocks() const { return state_->queued; }
// Refers to the live recording: Advance appends to it and the next successful Open clears it,
// while Close and Reset leave it alone.
const std::vector<uint8_t>& VirtualWaveOut::Played() const { return state_->played; }
PcmWaveFormat VirtualWaveOut::OpenFormat() const { return state_->format; }

uint32_t VirtualWaveOut::GetNumDevs() { return num_devs; }

namespace {

// With one device, 0 and kWaveMapper pass while 1 and -2 fail. The sign is tested before the cast,
// which would turn a negative id into a huge number.
bool ValidDevice(int32_t device, uint32_t count) {
  if (count == 0) return false;
  return device == kWaveMapper || (device >= 0 && static_cast<uint32_t>(device) < count);
}

}  // namespace

uint32_t VirtualWaveOut::GetDevCaps(int32_t device, WaveOutCaps* out) {
  if (out == nullptr) return kMmSysErrInvalParam;
  if (!ValidDevice(device, num_devs)) return kMmSysErrBadDeviceId;
  if (caps_fail) return kMmSysErrError;
  *out = caps;
  if (out->product_name.size() > 31) out->product_name.resize(31);
  return kMmSysErrNoError;
}

uint32_t VirtualWaveOut::QueryFormat(int32_t device, const PcmWaveFormat& format) {
  if (!ValidDevice(device, num_devs)) return kMmSysErrBadDeviceId;
  if (query_result != 0) return query_result;
  return CheckWaveFormat(format);
}

uint32_t VirtualWaveOut::Open(WaveOutHandle* handle, int32_t device, const PcmWaveFormat& format,
                              ReceiverHandle callback) {
  State& s = *state_;
  if (handle == nullptr) return kMmSysErrInvalParam;
  if (!ValidDevice(device, num_devs)) return kMmSysErrBadDeviceId;
  if (open_result != 0) return open_result;
  if (uint32_t bad = CheckWaveFormat(format); bad != 0) return bad;
  // Tested last, so a bad format is reported as such even while the device is open. Nothing in the
  // state has changed before this point.
  if (s.open) return kMmSysErrAllocated;
  s.open = true;
  s.paused = false;
  s.format = format;
  s.callback = callback;
  s.head = s.tail = nullptr;
  s.queued = 0;
  s.position = 0;
  s.played.clear();
  *handle = &s.device;
  return kMmSysErrNoError;
}

uint32_t VirtualWaveOut::Close(WaveOutHandle handle) {
  State& s = *state_;
  if (!s.Owns(handle)) return kMmSysErrInvalHandle;
  // Blocks still queued need their done messages first: drain them with Advance or give them back
  // with Reset.
  if (s.head != nullptr) return kWaveErrStillPlaying;
  s.open = false;
  s.paused = false;
  s.callback = 0;
  return kMmSysErrNoError;
}

uint32_t VirtualWaveOut::PrepareHeader(WaveOutHandle handle, WaveHeader* header) {
  if (!state_->Owns(handle)) return kMmSysErrInvalHandle;
  if (header == nullptr) return kMmSysErrInvalParam;
  if (prepare_result != 0) return prepare_result;
  if (header->flags & kWhdrInQueue) return kWaveErrStillPlaying;
  header->flags |= kWhdrPrepared;
  return kMmSysErrNoError;
}

uint32_t VirtualWaveOut::UnprepareHeader(WaveOutHandle handle, WaveHeader* header) {
  if (!state_->Owns(handle)) return kMmSysErrInvalHandle;
  if (header == nullptr) return kMmSysErrInvalParam;
  if (header->flags & kWhdrInQueue) return kWaveErrStillPlaying;
  header->flags &= ~kWhdrPrepared;
  return kMmSysErrNoError;
}

uint32_t VirtualWaveOut::Write(WaveOutHandle handle, WaveHeader* header) {
  State& s = *state_;
  if (!s.Owns(handle)) return kMmSysErrInvalHandle;
  if (header == nullptr) return kMmSysErrInvalParam;
  if (!(header->flags & kWhdrPrepared)) return kWaveErrUnprepared;
  if (header->flags & kWhdrInQueue) return kWaveErrStillPlaying;
  if (header->data == nullptr && header->buffer_length != 0) return kMmSysErrInvalParam;
  // A forced failure comes before the header is touched, so the block stays prepared and unqueued
  // and can be written again.
  if (write_result != 0) return write_result;
  header->flags = (header->flags & ~kWhdrDone) | kWhdrInQueue;
  header->device_next = nullptr;
  header->device_played = 0;
  // Advance measures the block by this copy, so a later change to buffer_length does not affect
  // playback.
  header->device_length = header->buffer_length;
  if (s.tail != nullptr) {
    s.tail->device_next = header;
  } else {
    s.head = header;
  }
  s.tail = header;
  ++s.queued;
  return kMmSysErrNoError;
}

// Holds back Advance only: Write still queues blocks, and Reset still returns them.
uint32_t VirtualWaveOut::Pause(WaveOutHandle handle) {
  if (!state_->Owns(handle)) return kMmSysErrInvalHandle;
  state_->paused = true;
  return kMmSysErrNoError;
}

uint32_t VirtualWaveOut::Restart(WaveOutHandle handle) {
  if (!state_->Owns(handle)) return kMmSysErrInvalHandle;
  state_->paused = false;
  return kMmSysErrNoError;
}

uint32_t VirtualWaveOut::Reset(WaveOutHandle handle) {
  State& s = *state_;
  if (!s.Owns(handle)) return kMmSysErrInvalHandle;
  while (s.head != nullptr) s.FinishHead();
  s.position = 0;
  return kMmSysErrNoError;
}

uint32_t VirtualWaveOut::GetPosition(WaveOutHandle handle, uint32_t* bytes) {
  if (!state_->Owns(handle)) return kMmSysErrInvalHandle;
  if (bytes == nullptr) return kMmSysErrInvalParam;
  *bytes = state_->position;
  return kMmSysErrNoError;
}

}  // namespace platform
