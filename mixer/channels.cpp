// Channels and play requests: opening, clearing and closing the eight
// channels, and turning a play request into a timed entry of a channel queue.
// Loop thread only. Nodes come from the fixed pool; a request never allocates.
#include <algorithm>
#include <cstddef>

#include "mixer/mixer_internal.h"

namespace mixer {

namespace {

// Channels are named by signed numbers; one becomes an index into the
// per-channel tables only once it has been checked.
std::size_t Slot(Channel checked) { return static_cast<std::size_t>(checked.number); }

// Returns every node of the channel's queue to the pool; no end notices.
// Returns how many nodes went back.
int DropQueue(Session& s, std::size_t channel) {
  int dropped = 0;
  while (s.channel_head[channel] != nullptr) {
    PlayNode* node = s.channel_head[channel];
    s.channel_head[channel] = node->next;
    PutNode(s, node);
    ++dropped;
  }
  return dropped;
}

// The lowest open channel that is idle, unless an open channel with an older
// last request comes first; otherwise the open channel with the oldest last
// request, the lower number winning ties.
// The caller makes sure that a channel is open.
Channel ChooseChannel(const Session& s) {
  std::size_t candidate = 0;
  for (std::size_t c = 0; c < kChannelCount; ++c) {
    if (s.channel_open[c]) {
      candidate = c;
      break;
    }
  }
  for (std::size_t c = 0; c < kChannelCount; ++c) {
    if (!s.channel_open[c]) continue;
    if (s.channel_head[candidate] == nullptr) break;
    if (s.channel_stamp[c] < s.channel_stamp[candidate]) candidate = c;
  }
  return Channel{static_cast<int32_t>(candidate)};
}

PlayNode* TakePending(Session& s) {
  PlayNode* tail = s.pending_tail;
  if (tail == nullptr) return nullptr;
  PlayNode* head = tail->next;
  if (head == tail) {
    s.pending_tail = nullptr;
  } else {
    tail->next = head->next;
  }
  head->next = nullptr;
  return head;
}

void AppendPending(Session& s, PlayNode* node) {
  if (s.pending_tail == nullptr) {
    node->next = node;
  } else {
    node->next = s.pending_tail->next;
    s.pending_tail->next = node;
  }
  s.pending_tail = node;
}

int64_t EndOf(const PlayNode* node) {
  if (node->options.loops == kLoopForever || node->start == kNever) return kNever;
  const int64_t span = (static_cast<int64_t>(node->options.loops) + 1) * node->length;
  return node->start > kNever - span ? kNever : node->start + span;
}

bool AnyChannelQueued(const Session& s) {
  for (std::size_t c = 0; c < kChannelCount; ++c) {
    if (s.channel_open[c] && s.channel_head[c] != nullptr) return true;
  }
  return false;
}

void Open(Session& s, std::size_t c) {
  if (s.channel_open[c]) return;
  s.channel_open[c] = true;
  s.channel_head[c] = nullptr;
  ++s.open_channels;
}

void Close(Session& s, std::size_t c) {
  if (!s.channel_open[c]) return;
  s.channel_open[c] = false;
  s.channel_head[c] = nullptr;
  --s.open_channels;
}

// Raises for a channel a clear or a release cannot name.
void CheckOpenChannel(const Session& s, Channel channel) {
  if (!IsChannel(channel)) throw Error("Invalid channel number");
  if (!s.channel_open[Slot(channel)]) throw Error("The specified channel was not open");
}

// Drops the queues of the open channels `which` picks, then remixes as `blocks` says.
template <typename Which>
void Clear(Session& s, Which which, HandedBlocks blocks) {
  int dropped = 0;
  for (std::size_t c = 0; c < kChannelCount; ++c) {
    if (which(c) && s.channel_open[c]) dropped += DropQueue(s, c);
  }
  if (dropped > 0 && blocks == HandedBlocks::Remix && s.active) RunRemixRoutine(s);
}

// The channel a play request goes to, as its options say, stamped as the
// channel's latest request. Raises for a channel that cannot take it.
Channel ChannelToPlayOn(Session& s, Channel requested, const PlayOptions& options) {
  Channel channel = requested;
  if (options.any_channel) {
    channel = ChooseChannel(s);
  } else if (!IsChannel(channel)) {
    // Only eight channels exist; refuse others before anything changes.
    throw Error("Invalid channel number");
  }
  s.channel_stamp[Slot(channel)] = ++s.play_counter;
  if (!s.channel_open[Slot(channel)]) throw Error("The specified channel was not open");
  return channel;
}

// Holds a play among the requests not yet queued; it is timed when queued.
void HoldPlay(Session& s, Channel channel, const LoadedWave& wave, const PlayOptions& options) {
  PlayNode* node = TakeNode(s);
  if (node == nullptr) throw Error("Not enough memory");
  node->channel = channel;
  node->options = options;
  node->wave = &wave;
  node->length = wave.Length();
  node->data = wave.samples.data();
  node->start = 0;
  node->end = 0;
  AppendPending(s, node);
}

// An at-once play starts where it is heard at once: at the play position,
// and never before the byte the device plays next, which is where a remix
// starts mixing again (the clock and the device drift apart).
int64_t AtOnceStart(Session& s) {
  const int64_t position = GetPlayPosition(s, s.position_source);
  return s.position_source == kPositionFromDevice ? position
                                                  : std::max(position, GetPlayPosition(s, kPositionFromDevice));
}

// Puts a held play on its channel's queue, timed: `now` is where an at-once
// play starts. True when the blocks mixed already must be mixed again: the
// play starts before the mix position, or replaces plays that may be in them.
bool QueueOnChannel(Session& s, PlayNode* n, int64_t now) {
  const std::size_t c = Slot(n->channel);  // checked when it was requested
  const bool at_once = n->options.at_once;
  bool remix = false;
  if (n->options.replace) {
    DropQueue(s, c);
    s.channel_head[c] = n;
    remix = s.queue_head != nullptr;
    n->start = at_once ? now : s.mix_position;
  } else {
    PlayNode* tail = s.channel_head[c];
    if (tail != nullptr) {
      while (tail->next != nullptr) tail = tail->next;
      tail->next = n;
      n->start = at_once ? std::max(tail->end, now) : std::max(s.mix_position, tail->end);
    } else {
      s.channel_head[c] = n;
      n->start = at_once ? now : s.mix_position;
    }
    remix = n->start < s.mix_position;
  }
  // An empty wave has nothing to sound: it ends where it starts.
  n->end = n->length == 0 ? n->start : EndOf(n);
  return remix;
}

struct QueuedPlays {
  bool any = false;                  // a held play went on its channel
  bool remix = false;  // the blocks mixed already must be mixed again
};

// Queues every held play, in the order requested.
QueuedPlays QueueHeldPlays(Session& s, int64_t now) {
  QueuedPlays queued;
  while (PlayNode* n = TakePending(s)) {
    if (!s.channel_open[Slot(n->channel)]) {
      // Its channel was closed while it was held: it can never sound.
      PutNode(s, n);
      continue;
    }
    queued.remix |= QueueOnChannel(s, n, now);
    queued.any = true;
  }
  return queued;
}

// Mixes the new plays into the free blocks and hands them to the device. An
// idle device is paused until they are all in.
void MixAhead(Session& s) {
  const bool pause = s.queue_head == nullptr;
  if (pause) CheckDeviceResult(s.device->Pause(), "pause");
  try {
    while (FillBlock(s, GetFreeBlock(s), true)) {
    }
  } catch (...) {
    // A device left paused would never give a block back.
    if (pause) CheckDeviceResult(s.device->Resume(), "resume");
    throw;
  }
  if (pause) CheckDeviceResult(s.device->Resume(), "resume");
}

}  // namespace

void ResetNodePool(Session& s) {
  for (std::size_t i = 0; i < kNodeCount; ++i) {
    s.pool[i] = PlayNode{};
    s.pool[i].next = i + 1 < kNodeCount ? &s.pool[i + 1] : nullptr;
  }
  s.free_nodes = &s.pool[0];
}

PlayNode* TakeNode(Session& s) {
  PlayNode* node = s.free_nodes;
  if (node == nullptr) return nullptr;
  s.free_nodes = node->next;
  node->next = nullptr;
  // A new play: what the node remembers of an earlier play's mixing must not
  // pass for this one's, however alike the two are.
  node->mixed_start = kNever;
  node->mixed_end = kNever;
  node->mixed_data = nullptr;
  return node;
}

void PutNode(Session& s, PlayNode* node) {
  node->next = s.free_nodes;
  s.free_nodes = node;
}

bool IsChannel(Channel channel) { return channel.number >= 0 && channel.number < kChannelCount; }

void ClaimChannel(Session& s, Channel channel) {
  if (!IsChannel(channel)) throw Error("Invalid channel number");
  if (s.channel_open[Slot(channel)]) throw Error("The channel has already been opened");
  Open(s, Slot(channel));
}

void ClaimFirstChannels(Session& s, int32_t count) {
  if (count < 1 || count > kChannelCount) throw Error("Invalid number of channels");
  for (std::size_t c = 0; c < static_cast<std::size_t>(count); ++c) Open(s, c);
}

void ClaimAllChannels(Session& s) {
  for (std::size_t c = 0; c < kChannelCount; ++c) Open(s, c);
}

void ClearChannel(Session& s, Channel channel, HandedBlocks blocks) {
  CheckOpenChannel(s, channel);
  Clear(s, [&](std::size_t c) { return c == Slot(channel); }, blocks);
}

void ClearAllChannels(Session& s, HandedBlocks blocks) {
  Clear(s, [](std::size_t) { return true; }, blocks);
}

void ReleaseChannel(Session& s, Channel channel) {
  ClearChannel(s, channel, HandedBlocks::Keep);
  Close(s, Slot(channel));
}

void ReleaseAllChannels(Session& s) {
  ClearAllChannels(s, HandedBlocks::Keep);
  for (std::size_t c = 0; c < kChannelCount; ++c) Close(s, c);
}

Channel Play(Session& s, Channel requested, const LoadedWave& wave, const PlayOptions& options) {
  if (!s.active) throw Error("Wave device not allocated, call SoundMixer::Activate()");
  if (s.open_channels == 0) throw Error("You must open a channel before you can play a wave");
  const Channel channel = ChannelToPlayOn(s, requested, options);
  HoldPlay(s, channel, wave, options);
  if (options.hold) return channel;

  if (s.queue_head == nullptr && !AnyChannelQueued(s)) SetPlayPosition(s, 0);
  const QueuedPlays queued = QueueHeldPlays(s, AtOnceStart(s));
  if (!queued.any) return channel;
  if (queued.remix) {
    RunRemixRoutine(s);
  } else {
    MixAhead(s);
  }
  return channel;
}

void RemovePlaysOf(Session& s, const LoadedWave* wave) {
  for (std::size_t c = 0; c < kChannelCount; ++c) {
    if (!s.channel_open[c]) continue;
    PlayNode** link = &s.channel_head[c];
    while (PlayNode* node = *link) {
      if (node->wave == wave) {
        *link = node->next;
        PutNode(s, node);
      } else {
        link = &node->next;
      }
    }
  }

  // Held requests for this wave go too, so none is left naming freed memory.
  if (PlayNode* tail = s.pending_tail) {
    PlayNode* node = tail->next;
    tail->next = nullptr;
    PlayNode* kept_head = nullptr;
    PlayNode* kept_tail = nullptr;
    while (node != nullptr) {
      PlayNode* next = node->next;
      if (node->wave == wave) {
        PutNode(s, node);
      } else {
        node->next = nullptr;
        (kept_tail != nullptr ? kept_tail->next : kept_head) = node;
        kept_tail = node;
      }
      node = next;
    }
    if (kept_tail != nullptr) kept_tail->next = kept_head;
    s.pending_tail = kept_tail;
  }
}

}  // namespace mixer
