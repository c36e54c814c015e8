#include "platform/loop/messages.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/loop/loop_wait.h"

namespace platform {

namespace {

struct Posted {
  uint32_t receiver;
  alignas(std::max_align_t) unsigned char message[kMaxMessageBytes];
};

struct Receiver {
  const void* type;  // the message type it takes
  std::shared_ptr<detail::RawHandler> handler;
};

// The handler map is touched only by the loop's thread, but Post asks
// from any thread whether a receiver exists, so one mutex guards both the map
// and the queue. Handlers run outside the lock: they may post, create or
// destroy receivers.
struct Registry {
  std::mutex mutex;
  std::unordered_map<uint32_t, Receiver> receivers;
  std::vector<LoopSignal*> signals;  // loop thread only
  std::vector<Posted> queue;
  // The storage of the last batch delivered, kept for the next one: once
  // warmed up, posting and dispatching allocate nothing.
  std::vector<Posted> spare;
  // Handles count up and skip 0, so a destroyed receiver's handle is not
  // handed out again until the counter wraps (4 billion receivers later).
  uint32_t next_handle = 1;
  int dispatching = 0;  // DispatchPostedMessages calls under way (loop thread only)
  // While the signals' handlers run, the dispatch under way will deliver
  // whatever is posted next, so no post needs to wake the loop for it.
  bool delivering_signals = false;
};

// Never destroyed: services torn down at exit (an open audio device, say)
// may still destroy their receivers after this file's statics are gone.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

}  // namespace

namespace detail {

uint32_t CreateRawReceiver(const void* type, RawHandler handler) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  uint32_t handle;
  do {
    handle = r.next_handle++;
  } while (handle == 0 || r.receivers.count(handle) != 0);
  r.receivers.emplace(handle, Receiver{type, std::make_shared<RawHandler>(std::move(handler))});
  return handle;
}

void DestroyRawReceiver(uint32_t receiver) {
  Registry& r = TheRegistry();
  std::shared_ptr<RawHandler> doomed;  // released outside the lock
  {
    std::lock_guard lock(r.mutex);
    auto it = r.receivers.find(receiver);
    if (it == r.receivers.end()) return;
    doomed = std::move(it->second.handler);
    r.receivers.erase(it);
  }
}

bool PostRaw(uint32_t receiver, const void* type, const void* message, size_t size) {
  Registry& r = TheRegistry();
  bool wake;
  {
    std::lock_guard lock(r.mutex);
    auto it = receiver == 0 ? r.receivers.end() : r.receivers.find(receiver);
    if (it == r.receivers.end() || it->second.type != type) return false;
    // One wake-up per batch: the loop drains the whole queue when it wakes,
    // so only the message that finds the queue empty needs to push an event.
    wake = r.queue.empty() && !r.delivering_signals;
    r.queue.emplace_back();
    r.queue.back().receiver = receiver;
    std::memcpy(r.queue.back().message, message, size);
  }
  if (wake) WakeLoop();
  return true;
}

}  // namespace detail

LoopSignal::LoopSignal(std::function<void()> handler) : handler_(std::move(handler)) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.signals.push_back(this);
}

LoopSignal::~LoopSignal() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.signals.erase(std::find(r.signals.begin(), r.signals.end(), this));
}

void LoopSignal::Raise() {
  if (!raised_.exchange(true, std::memory_order_acq_rel)) WakeLoop();
}

bool LoopSignal::Deliver() {
  if (!raised_.exchange(false, std::memory_order_acq_rel)) return false;
  if (handler_) handler_();
  return true;
}

int DispatchPostedMessages() {
  Registry& r = TheRegistry();
  ++r.dispatching;
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{r.dispatching};
  int signalled = 0;
  // Signals first: what their handlers post is delivered below, in this call.
  // Only the loop's thread changes the list, so it is walked unlocked.
  {
    std::lock_guard lock(r.mutex);
    r.delivering_signals = true;
  }
  try {
    for (size_t i = 0; i < r.signals.size(); ++i) {
      if (r.signals[i]->Deliver()) ++signalled;
    }
  } catch (...) {
    bool waiting;
    {
      std::lock_guard lock(r.mutex);
      r.delivering_signals = false;
      waiting = !r.queue.empty();
    }
    if (waiting) WakeLoop();  // what was posted meanwhile woke nobody
    throw;
  }
  // Only what waits now: messages posted by the handlers below wait for the
  // next call, so a handler that posts to itself cannot starve the loop.
  std::vector<Posted> batch;
  {
    std::lock_guard lock(r.mutex);
    r.delivering_signals = false;
    if (r.queue.empty()) return signalled;
    batch.swap(r.queue);
    r.queue.swap(r.spare);
  }
  int delivered = signalled;
  size_t next = 0;
  try {
    while (next < batch.size()) {
      const Posted& posted = batch[next++];
      std::shared_ptr<detail::RawHandler> handler;
      {
        std::lock_guard lock(r.mutex);
        auto it = r.receivers.find(posted.receiver);
        if (it != r.receivers.end()) handler = it->second.handler;
      }
      if (!handler || !*handler) continue;  // destroyed meanwhile: dropped
      (*handler)(posted.message);
      ++delivered;
    }
  } catch (...) {
    // The rest of the batch must not be lost: put it back in front of
    // whatever was posted meanwhile, then let the caller see the error.
    {
      std::lock_guard lock(r.mutex);
      r.queue.insert(r.queue.begin(), batch.begin() + static_cast<std::ptrdiff_t>(next), batch.end());
    }
    WakeLoop();  // posts that found the queue non-empty pushed no wake-up of their own
    throw;
  }
  batch.clear();
  std::lock_guard lock(r.mutex);
  if (batch.capacity() > r.spare.capacity()) r.spare.swap(batch);
  return delivered;
}

bool DispatchingPostedMessages() { return TheRegistry().dispatching > 0; }

}  // namespace platform
