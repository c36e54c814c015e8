// Mixing and the output pump: the channel queues are mixed a block at a time
// into a small ring of output blocks, which go to the wave output device and
// come back through its notices. Loop thread only: the device never calls in
// here, it posts platform::AudioBlocksDone to the session's receiver.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "mixer/mixer_internal.h"
#include "platform/core/clock.h"
#include "platform/loop/messages.h"

namespace mixer {

namespace {

constexpr int64_t kNoStart = INT64_MAX;  // "no next start" while mixing a block
constexpr int64_t kMillisPerSecond = 1000;

// A play with nothing (left) to sound. An empty wave counts as over at once,
// so that no run is ever taken from it.
inline bool IsOver(const PlayNode* node, int64_t pos) { return node->end <= pos || node->length == 0; }

// N sources: the bytes are summed in 16-bit lanes (eight bytes stay below
// 2041), the silence offsets taken off once, and the result clamped once.
// With N fixed the source loop unrolls and the byte loop vectorises.
template <int N>
void MixFixed(uint8_t* __restrict out, const uint8_t* const* sources, int32_t n) {
  const uint8_t* src[N];
  for (int s = 0; s < N; ++s) src[s] = sources[s];
  constexpr int16_t kBias = (N - 1) * kSilence;
  for (int32_t i = 0; i < n; ++i) {
    int16_t sum = 0;
    for (int s = 0; s < N; ++s) sum = static_cast<int16_t>(sum + src[s][i]);
    int16_t v = static_cast<int16_t>(sum - kBias);
    v = v < 0 ? int16_t{0} : v;
    v = v > 255 ? int16_t{255} : v;
    out[i] = static_cast<uint8_t>(v);
  }
}

// The channel's first play from `node` on that still has a byte to sound
// at `pos`, or none.
PlayNode* FirstNotOver(PlayNode* node, int64_t pos) {
  while (node != nullptr && IsOver(node, pos)) node = node->next;
  return node;
}

// Whether a play still has a byte to mix at the mix position.
bool SoundLeftToMix(const Session& s) {
  for (std::size_t c = 0; c < kChannelCount; ++c) {
    if (s.channel_open[c] && FirstNotOver(s.channel_head[c], s.mix_position) != nullptr) return true;
  }
  return false;
}

// After the device played `played` blocks and still holds `held`, with more
// to play. Run dry: the machine is slower to refill than the blocks last, so
// one more is kept ahead (with the shipped 512-byte blocks at 44,100 per
// second, at most 139 ms) and a new quiet spell begins. A quiet spell over,
// in which the device always held a block to spare: one fewer.
void AdaptBlocksInFlight(Session& s, bool ran_dry, uint32_t played, int32_t held) {
  if (ran_dry) {
    if (s.block_count < kBlockCount) ++s.block_count;
    s.quiet_bytes = 0;
    s.quiet_fewest_held = kBlockCount;
    return;
  }
  s.quiet_bytes += static_cast<int64_t>(played) * s.block_length;
  s.quiet_fewest_held = std::min(s.quiet_fewest_held, held);
  if (s.quiet_bytes < kQuietSpellMs * s.format.avg_bytes_per_sec / kMillisPerSecond) return;
  if (s.quiet_fewest_held >= kHeldToSpareABlock && s.block_count > s.settled_block_count) --s.block_count;
  s.quiet_bytes = 0;
  s.quiet_fewest_held = kBlockCount;
}

bool WasMixed(const PlayNode* node) {
  return node->mixed_data == node->data && node->mixed_start == node->start && node->mixed_end == node->end;
}

// The plays a block is mixed from: per open channel, the first play not yet
// over, and where the earliest of them starts.
struct SoundingPlays {
  PlayNode* plays[kChannelCount];
  int count = 0;
  int64_t next_start = kNoStart;

  SoundingPlays(const Session& s, int64_t pos) {
    for (std::size_t c = 0; c < kChannelCount; ++c) {
      if (!s.channel_open[c]) continue;
      PlayNode* node = FirstNotOver(s.channel_head[c], pos);
      if (node == nullptr) continue;
      plays[count++] = node;
      next_start = std::min<int64_t>(next_start, node->start);
    }
  }

  // After a run up to `pos`: plays that ended in it give way to the next of
  // their channel.
  void MoveOnTo(int64_t pos) {
    next_start = kNoStart;
    for (int i = 0; i < count;) {
      PlayNode* node = FirstNotOver(plays[i], pos);
      if (node == nullptr) {
        plays[i] = plays[--count];
        continue;
      }
      plays[i] = node;
      next_start = std::min<int64_t>(next_start, node->start);
      ++i;
    }
  }
};

// Mixes one run from `pos` into `out`, at most `room` bytes: the sources are
// fixed until the next start, end or wrap. Returns the run's length.
int64_t MixRun(SoundingPlays& sounding, int64_t pos, int64_t room, uint8_t* out) {
  int64_t limit = pos + room;
  const uint8_t* sources[kChannelCount];
  int source_count = 0;
  for (int i = 0; i < sounding.count; ++i) {
    PlayNode* node = sounding.plays[i];
    if (node->start > pos) {
      limit = std::min<int64_t>(limit, node->start);
      continue;
    }
    limit = std::min<int64_t>(limit, node->end);
    // A looping play restarts its wave at every pass; the pass end also
    // bounds a single pass, so no run can read past the wave's data.
    int64_t offset = pos - node->start;
    if (node->options.loops != 0 || offset >= node->length) offset %= node->length;
    limit = std::min<int64_t>(limit, pos + node->length - offset);
    sources[source_count++] = node->data + offset;
    node->mixed_start = node->start;
    node->mixed_end = node->end;
    node->mixed_data = node->data;
  }
  const int64_t n = limit - pos;
  MixSources(out, sources, source_count, static_cast<int32_t>(n));
  return n;
}

// Mixes `length` bytes from stream position `pos` into `out`: silence until
// a play starts, then runs of the plays sounding.
void MixBlock(SoundingPlays& sounding, int64_t pos, int64_t length, uint8_t* out) {
  while (length > 0) {
    if (pos < sounding.next_start) {
      const int64_t n = std::min(length, sounding.next_start - pos);
      std::memset(out, kSilence, static_cast<size_t>(n));
      out += n;
      pos += n;
      length -= n;
      continue;
    }
    const int64_t n = MixRun(sounding, pos, length, out);
    out += n;
    pos += n;
    length -= n;
    sounding.MoveOnTo(pos);
  }
}

// Hands the queued blocks from `block` on to the device, in order; `position`
// is the stream position of `block`'s first byte. When the device refuses one,
// that block and every block after it are taken back unplayed and the mix
// position returns to its first byte: the queue then lists exactly what the
// device holds, the device's notices (or, when it holds nothing, the retry
// timer a moment later) keep the pump going, and the next fill goes on from
// where the device will stop.
void WriteQueuedBlocks(Session& s, OutputBlock* block, int64_t position) {
  for (; block != nullptr; block = block->next, position += s.block_length) {
    if (s.device->Queue({block->samples, block->length}) == platform::AudioResult::Ok) continue;
    while (block != nullptr) {
      OutputBlock* next = block->next;
      block->free = true;
      UnqueueBlock(s, block);
      block = next;
    }
    s.mix_position = position;
    // With nothing queued no notice will come: the pump goes on by itself.
    if (s.queue_head == nullptr && s.retry) s.retry->SetEnabled(true);
    throw Error("Failed to write block to device");
  }
}

}  // namespace

void AllocateBlocks(Session& s) {
  for (auto& block : s.blocks) {
    block.reset(new (std::nothrow) OutputBlock());
    if (block == nullptr) {
      FreeBlocks(s);
      RaiseOutOfMemory();
    }
    block->length = static_cast<uint32_t>(s.block_length);
  }
}

void FreeBlocks(Session& s) {
  for (auto& block : s.blocks) block.reset();
  // No queue entry may outlive its block.
  s.queue_head = nullptr;
  s.queue_tail = nullptr;
}

OutputBlock* GetFreeBlock(Session& s) {
  for (int i = 0; i < s.block_count && i < kBlockCount; ++i) {
    OutputBlock* block = s.blocks[static_cast<size_t>(i)].get();
    if (block == nullptr || !block->free) continue;
    block->free = false;
    block->length = static_cast<uint32_t>(s.block_length);
    return block;
  }
  return nullptr;
}

void QueueBlock(Session& s, OutputBlock* block) {
  block->next = nullptr;
  if (s.queue_tail == nullptr) {
    s.queue_head = block;
  } else {
    s.queue_tail->next = block;
  }
  s.queue_tail = block;
}

void UnqueueBlock(Session& s, OutputBlock* block) {
  OutputBlock* previous = nullptr;
  for (OutputBlock* b = s.queue_head; b != nullptr; previous = b, b = b->next) {
    if (b != block) continue;
    if (previous == nullptr) {
      s.queue_head = b->next;
    } else {
      previous->next = b->next;
    }
    if (s.queue_tail == b) s.queue_tail = previous;
    b->next = nullptr;
    return;
  }
}

void ReleaseQueuedBlocks(Session& s) {
  while (s.queue_head != nullptr) {
    OutputBlock* block = s.queue_head;
    s.queue_head = block->next;
    block->next = nullptr;
    block->free = true;
  }
  s.queue_tail = nullptr;
}

void MixSources(uint8_t* out, const uint8_t* const* sources, int count, int32_t n) {
  switch (count) {
    case 1:
      std::memcpy(out, sources[0], static_cast<size_t>(n));
      return;
    case 2: return MixFixed<2>(out, sources, n);
    case 3: return MixFixed<3>(out, sources, n);
    case 4: return MixFixed<4>(out, sources, n);
    case 5: return MixFixed<5>(out, sources, n);
    case 6: return MixFixed<6>(out, sources, n);
    case 7: return MixFixed<7>(out, sources, n);
    case 8: return MixFixed<8>(out, sources, n);
    default:
      break;
  }
}

bool FillBlock(Session& s, OutputBlock* block, bool write) {
  if (block == nullptr) return false;
  const int64_t mix = s.mix_position;
  SoundingPlays sounding(s, mix);
  if (sounding.count == 0) {
    if (write) block->free = true;
    return false;
  }
  MixBlock(sounding, mix, s.block_length, block->samples);
  s.mix_position = mix + s.block_length;
  if (write) {
    QueueBlock(s, block);
    WriteQueuedBlocks(s, block, mix);
  }
  return true;
}

int64_t GetPlayPosition(Session& s, uint8_t source) {
  if (source == kPositionFromDevice) {
    // The counter is read at least once a block, long before it can wrap, so
    // what it moved since the last reading, taken modulo 2^32, is what was played.
    if (s.device != nullptr) {
      const uint32_t bytes = s.device->PlayedBytes();
      s.device_anchor_position += static_cast<uint32_t>(bytes - s.device_anchor_bytes);
      s.device_anchor_bytes = bytes;
    }
    return s.device_anchor_position;
  }
  const int64_t elapsed = platform::Now() - s.clock_anchor_time;
  int64_t p = s.clock_anchor_position + elapsed * s.format.avg_bytes_per_sec / kMillisPerSecond;
  if (s.format.block_align > 1 && (p & 1) != 0) --p;
  return p;
}

void SetPlayPosition(Session& s, int64_t position) {
  s.device_anchor_bytes = s.device != nullptr ? s.device->PlayedBytes() : 0;
  s.device_anchor_position = position;
  s.clock_anchor_time = platform::Now();
  s.clock_anchor_position = position;
  s.mix_position = position;
}

void ResetDevice(Session& s) {
  const int64_t position = GetPlayPosition(s, s.position_source);
  CheckDeviceResult(s.device->Flush(), "flush");
  SetPlayPosition(s, position);
}

void RetireFinishedPlays(Session& s) {
  // Whatever the session's setting, a play ends when the device has played it.
  const int64_t heard = GetPlayPosition(s, kPositionFromDevice);
  for (std::size_t c = 0; c < kChannelCount; ++c) {
    if (!s.channel_open[c]) continue;
    while (s.channel_head[c] != nullptr && s.channel_head[c]->end <= heard) {
      PlayNode* node = s.channel_head[c];
      s.channel_head[c] = node->next;
      if (node->options.notify) {
        platform::Post(node->options.notify, PlayEnded{Channel{static_cast<int32_t>(c)}, SoundId(node->wave)});
      }
      PutNode(s, node);
    }
  }
}

void Refill(Session& s) {
  // Take back what the device has played: the first blocks of the queue,
  // which lists the blocks in the order they were handed over.
  const uint32_t played = s.device->TakePlayedBlocks();
  const bool held_some = s.queue_head != nullptr;
  for (uint32_t n = played; n > 0 && s.queue_head != nullptr; --n) {
    OutputBlock* b = s.queue_head;
    UnqueueBlock(s, b);
    b->free = true;
  }
  int32_t held = 0;
  for (const OutputBlock* b = s.queue_head; b != nullptr; b = b->next) ++held;
  RetireFinishedPlays(s);
  // Only a device that has played while more was to come tells how well the
  // pump keeps up; one that empties because the sound ends tells nothing.
  if (played > 0 && SoundLeftToMix(s)) AdaptBlocksInFlight(s, held_some && held == 0, played, held);
  while (FillBlock(s, GetFreeBlock(s), true)) {
  }
}

void OnBlocksDone(Session& s) {
  if (s.device != nullptr) Refill(s);
}

void Remix(Session& s) {
  // The blocks are mixed again from the byte the device would play next, as
  // the channel queues now stand: nothing it has played is heard again and
  // nothing it has not played is skipped, on any channel. Paused, the device
  // stops at an exact byte; the reset then gives every block back before one
  // is filled again (the SDL device reads them on its own thread).
  CheckDeviceResult(s.device->Pause(), "pause");
  const int64_t heard = GetPlayPosition(s, kPositionFromDevice);
  CheckDeviceResult(s.device->Flush(), "flush");
  SetPlayPosition(s, heard);
  ReleaseQueuedBlocks(s);
  for (;;) {
    OutputBlock* block = GetFreeBlock(s);
    if (block == nullptr) break;
    if (!FillBlock(s, block, false)) {
      block->free = true;
      break;
    }
    QueueBlock(s, block);
  }
  try {
    WriteQueuedBlocks(s, s.queue_head, heard);
  } catch (...) {
    // A device left paused would never give a block back.
    CheckDeviceResult(s.device->Resume(), "resume");
    throw;
  }
  CheckDeviceResult(s.device->Resume(), "resume");
}

void Reschedule(Session& s) {
  // A play never enters blocks already handed to the device: one placed
  // before the mix position starts there, and each play behind it on its
  // channel starts no earlier than the one before it now ends. Plays the
  // pump has begun, and plays that start later, keep their place; a play
  // that can never start stays so, and "never" ends stay never.
  for (std::size_t c = 0; c < kChannelCount; ++c) {
    if (!s.channel_open[c]) continue;
    int64_t earliest = s.mix_position;
    for (PlayNode* node = s.channel_head[c]; node != nullptr; node = node->next) {
      if (!WasMixed(node) && node->start != kNever && node->start < earliest) {
        const int64_t shift = earliest - node->start;
        node->start = earliest;
        if (node->end != kNever) node->end = node->end > kNever - shift ? kNever : node->end + shift;
      }
      earliest = std::max(s.mix_position, node->end);
    }
  }
  Refill(s);
}

void RunRemixRoutine(Session& s) {
  if (s.remix == RemixRoutine::Reschedule) {
    Reschedule(s);
  } else {
    Remix(s);
  }
}

}  // namespace mixer
