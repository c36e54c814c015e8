// Channels and play requests: opening, clearing and closing the eight
// channels, and turning a play request into a timed entry of a channel queue.
// Loop thread only. Nodes come from the fixed pool; a request never allocates.
#include <algorithm>
#include <cstddef>

#include "mixer/mixer_internal.h"

namespace mixer {

namespace {

bool ValidChannel(int32_t channel) { return channel >= 0 && channel < kChannelCount; }

// Requests name channels by signed numbers; one becomes an index into the
// per-channel tables only once it has been checked.
std::size_t Slot(int32_t checked_channel) { return static_cast<std::size_t>(checked_channel); }

// Returns every node of the channel's queue to the pool; no end notices.
// Returns how many nodes went back.
int DropQueue(Session* s, std::size_t channel) {
  int dropped = 0;
  while (s->channel_head[channel] != nullptr) {
    PlayNode* node = s->channel_head[channel];
    s->channel_head[channel] = node->next;
    PutNode(node);
    ++dropped;
  }
  return dropped;
}

// The lowest open channel that is idle, unless an open channel with an older
// last request comes first; otherwise the open channel with the oldest last
// request, the lower number winning ties.
// The caller makes sure that a channel is open.
int32_t ChooseChannel(const Session* s) {
  std::size_t candidate = 0;
  for (std::size_t c = 0; c < kChannelCount; ++c) {
    if (s->channel_open[c]) {
      candidate = c;
      break;
    }
  }
  for (std::size_t c = 0; c < kChannelCount; ++c) {
    if (!s->channel_open[c]) continue;
    if (s->channel_head[candidate] == nullptr) break;
    if (s->channel_stamp[c] < s->channel_stamp[candidate]) candidate = c;
  }
  return static_cast<int32_t>(candidate);
}

PlayNode* TakePending(Session* s) {
  PlayNode* tail = s->pending_tail;
  if (tail == nullptr) return nullptr;
  PlayNode* head = tail->next;
  if (head == tail) {
    s->pending_tail = nullptr;
  } else {
    tail->next = head->next;
  }
  head->next = nullptr;
  return head;
}

void AppendPending(Session* s, PlayNode* node) {
  if (s->pending_tail == nullptr) {
    node->next = node;
  } else {
    node->next = s->pending_tail->next;
    s->pending_tail->next = node;
  }
  s->pending_tail = node;
}

int64_t EndOf(const PlayNode* node) {
  if (node->request.loops == kLoopForever || node->start == kNever) return kNever;
  const int64_t span = (static_cast<int64_t>(node->request.loops) + 1) * node->length;
  return node->start > kNever - span ? kNever : node->start + span;
}

bool AnyChannelQueued(const Session* s) {
  for (std::size_t c = 0; c < kChannelCount; ++c) {
    if (s->channel_open[c] && s->channel_head[c] != nullptr) return true;
  }
  return false;
}

}  // namespace

void ResetNodePool() {
  for (std::size_t i = 0; i < kNodeCount; ++i) {
    g_mixer.pool[i] = PlayNode{};
    g_mixer.pool[i].next = i + 1 < kNodeCount ? &g_mixer.pool[i + 1] : nullptr;
  }
  g_mixer.free_nodes = &g_mixer.pool[0];
}

PlayNode* TakeNode() {
  PlayNode* node = g_mixer.free_nodes;
  if (node == nullptr) return nullptr;
  g_mixer.free_nodes = node->next;
  node->next = nullptr;
  // A new play: what the node remembers of an earlier play's mixing must not
  // pass for this one's, however alike the two are.
  node->mixed_start = kNever;
  node->mixed_end = kNever;
  node->mixed_data = nullptr;
  return node;
}

void PutNode(PlayNode* node) {
  node->next = g_mixer.free_nodes;
  g_mixer.free_nodes = node;
}

void ClaimChannel(Session* session, int32_t channel, int32_t mode) {
  Session* s = ValidateSession(session);
  if (mode > CHANNEL_FIRST_N) throw Error("Invalid Flags");
  if (mode == CHANNEL_ONE && !ValidChannel(channel)) throw Error("Invalid channel number");
  if (mode == CHANNEL_FIRST_N && (channel < 1 || channel > kChannelCount)) {
    throw Error("Invalid number of channels");
  }
  auto open = [s](std::size_t c) {
    if (s->channel_open[c]) return;
    s->channel_open[c] = true;
    s->channel_head[c] = nullptr;
    ++s->open_channels;
  };
  switch (mode) {
    case CHANNEL_ONE:
      if (s->channel_open[Slot(channel)]) throw Error("The channel has already been opened");
      open(Slot(channel));
      return;
    case CHANNEL_ALL:
      for (std::size_t c = 0; c < kChannelCount; ++c) open(c);
      return;
    case CHANNEL_FIRST_N:
      for (std::size_t c = 0; c < Slot(channel); ++c) open(c);
      return;
    default:
      throw Error("Invalid flag");
  }
}

void ClearChannel(Session* session, int32_t channel, int32_t flags) {
  Session* s = ValidateSession(session);
  const bool all = (flags & CHANNEL_ALL) != 0;
  if (!all) {
    if (!ValidChannel(channel)) throw Error("Invalid channel number");
    if (!s->channel_open[Slot(channel)]) throw Error("The specified channel was not open");
  }
  int dropped = 0;
  for (std::size_t c = 0; c < kChannelCount; ++c) {
    if ((all || c == Slot(channel)) && s->channel_open[c]) dropped += DropQueue(s, c);
  }
  if (dropped > 0 && (flags & CLEAR_NO_REMIX) == 0 && s->active) {
    RunRemixRoutine(*s, nullptr);
  }
}

void ReleaseChannel(Session* session, int32_t channel, int32_t flags) {
  ClearChannel(session, channel, flags | CLEAR_NO_REMIX);
  Session* s = session;
  const bool all = (flags & CHANNEL_ALL) != 0;
  // Without CHANNEL_ALL, ClearChannel has checked the channel.
  for (std::size_t c = 0; c < kChannelCount; ++c) {
    if ((all || c == Slot(channel)) && s->channel_open[c]) {
      s->channel_open[c] = false;
      s->channel_head[c] = nullptr;
      --s->open_channels;
    }
  }
}

void Play(PlayRequest* request) {
  if (request == nullptr) throw Error("nil parameters pointer passed to mixer::Play");
  Session* s = ValidateSession(request->session);
  if (request->wave == nullptr) throw Error("nil wave pointer passed to mixer::Play!");
  if (!s->active) throw Error("Wave device not allocated, call mixer::Activate(session, true)");
  if (s->open_channels == 0) throw Error("You must open a channel before you can play a wave");

  int32_t channel;
  if ((request->flags & PLAY_ANY_CHANNEL) != 0) {
    channel = ChooseChannel(s);
    request->channel = channel;
  } else {
    channel = request->channel;
    // Only eight channels exist; refuse others before anything changes.
    if (!ValidChannel(channel)) throw Error("Invalid channel number");
  }
  s->channel_stamp[Slot(channel)] = ++s->play_counter;
  if (!s->channel_open[Slot(channel)]) throw Error("The specified channel was not open");

  PlayNode* node = TakeNode();
  if (node == nullptr) throw Error("Not enough memory");
  node->request = *request;
  node->request.channel = channel;
  node->wave = request->wave;
  node->length = request->wave->Length();
  node->data = request->wave->samples.data();
  node->start = 0;
  node->end = 0;
  AppendPending(s, node);
  if ((request->flags & PLAY_HOLD) != 0) return;

  if (g_mixer.queue_head == nullptr && !AnyChannelQueued(s)) SetPlayPosition(*s, 0);
  // An at-once play starts where it is heard at once: at the play position,
  // and never before the byte the device plays next, which is where a remix
  // starts mixing again (the clock and the device drift apart).
  const int64_t position = GetPlayPosition(*s, s->position_source);
  const int64_t now = s->position_source == kPositionFromDevice
                          ? position
                          : std::max(position, GetPlayPosition(*s, kPositionFromDevice));

  bool remix = false;
  PlayNode* last = nullptr;
  while (PlayNode* n = TakePending(s)) {
    const std::size_t c = Slot(n->request.channel);  // checked when it was requested
    const bool at_once = (n->request.flags & PLAY_AT_ONCE) != 0;
    if (!s->channel_open[c]) {
      // Its channel was closed while it was held: it can never sound.
      PutNode(n);
      continue;
    }
    if ((n->request.flags & PLAY_REPLACE) != 0) {
      DropQueue(s, c);
      s->channel_head[c] = n;
      if (g_mixer.queue_head != nullptr) remix = true;
      n->start = at_once ? now : s->mix_position;
    } else {
      PlayNode* tail = s->channel_head[c];
      if (tail != nullptr) {
        while (tail->next != nullptr) tail = tail->next;
        tail->next = n;
        n->start = at_once ? std::max(tail->end, now) : std::max(s->mix_position, tail->end);
      } else {
        s->channel_head[c] = n;
        n->start = at_once ? now : s->mix_position;
      }
      if (n->start < s->mix_position) remix = true;
    }
    // An empty wave has nothing to sound: it ends where it starts.
    n->end = n->length == 0 ? n->start : EndOf(n);
    last = n;
  }
  if (last == nullptr) return;

  if (remix) {
    RunRemixRoutine(*s, last);
    return;
  }
  const bool pause = g_mixer.queue_head == nullptr;
  if (pause) CheckDeviceResult(s->device->Pause(), "pause");
  try {
    while (FillBlock(*s, GetFreeBlock(*s), true)) {
    }
  } catch (...) {
    // A device left paused would never give a block back.
    if (pause) CheckDeviceResult(s->device->Resume(), "resume");
    throw;
  }
  if (pause) CheckDeviceResult(s->device->Resume(), "resume");
}

}  // namespace mixer
