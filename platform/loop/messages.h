#pragma once
// Posted messages: how other threads (the audio callback) hand work to the
// loop's thread. A receiver is an address for messages: it has a handle,
// messages posted to it wait in one thread-safe queue, and the loop's thread
// delivers them. Messages to a receiver destroyed meanwhile are dropped.
#include <cstdint>
#include <functional>

namespace platform {

using ReceiverHandle = uint32_t;  // 0 is no receiver

// What a message carries beside its id depends on the id: an end of play
// carries the channel and the wave, a finished block the device and the block.
struct Message {
  uint32_t id;
  uintptr_t first;
  uintptr_t second;
};

using MessageHandler = std::function<void(const Message&)>;

// Loop thread only.
ReceiverHandle CreateReceiver(MessageHandler handler);
void DestroyReceiver(ReceiverHandle receiver);

// Any thread. Returns false when the receiver does not exist. Wakes the loop.
bool Post(ReceiverHandle receiver, uint32_t id, uintptr_t first, uintptr_t second);

// Any thread: pushes an SDL user event so that a loop sleeping in
// SDL_WaitEventTimeout wakes up (no-op before SDL's events are initialised).
// The loop answers any event by calling DispatchPostedMessages.
void WakeLoop();

// Loop thread only: delivers every message waiting now, in posting order, and
// returns how many were delivered. The message loop calls it; tests call it
// directly. An exception from a handler propagates to the caller.
int DispatchPostedMessages();

}  // namespace platform
