#pragma once
// Posted messages: how work reaches the loop's thread in order. A receiver
// takes messages of one type; it has an address, messages posted to it wait
// in one thread-safe queue, and the loop's thread delivers them in posting
// order across every receiver. Messages to a receiver destroyed meanwhile
// are dropped.
//
// A message is a small plain struct of its own type (a block finished, a
// play ended, ...); it is copied into the queue, which allocates nothing once
// warmed up.
//
// A thread that must not take a lock or allocate (the audio callback) raises
// a LoopSignal instead: the loop's next dispatch runs its handler once.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>

namespace platform {

// The most bytes a message may carry.
constexpr size_t kMaxMessageBytes = 24;

// Where messages of type T go; the default address is no receiver.
template <typename T>
struct Address {
  uint32_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const Address&) const = default;
};

namespace detail {
using RawHandler = std::function<void(const void* message)>;
uint32_t CreateRawReceiver(const void* type, RawHandler handler);
void DestroyRawReceiver(uint32_t receiver);
bool PostRaw(uint32_t receiver, const void* type, const void* message, size_t size);
template <typename T>
const void* TypeOf() {
  static const char tag = 0;
  return &tag;
}
}  // namespace detail

// Loop thread only.
template <typename T>
Address<T> CreateReceiver(std::function<void(const T&)> handler) {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= kMaxMessageBytes);
  return Address<T>{detail::CreateRawReceiver(
      detail::TypeOf<T>(), [handler = std::move(handler)](const void* message) {
        T typed;
        std::memcpy(static_cast<void*>(&typed), message, sizeof(T));
        handler(typed);
      })};
}
template <typename T>
void DestroyReceiver(Address<T> receiver) {
  detail::DestroyRawReceiver(receiver.id);
}

// Any thread. Returns false when the receiver does not exist. Wakes the loop.
template <typename T>
bool Post(Address<T> receiver, const T& message) {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= kMaxMessageBytes);
  return detail::PostRaw(receiver.id, detail::TypeOf<T>(), &message, sizeof(T));
}

// A flag any thread may raise without a lock, an allocation or more than one
// wake-up per batch; the loop's next dispatch runs the handler once for every
// raise before it. Made and destroyed on the loop's thread.
class LoopSignal {
 public:
  explicit LoopSignal(std::function<void()> handler);
  ~LoopSignal();
  LoopSignal(const LoopSignal&) = delete;
  LoopSignal& operator=(const LoopSignal&) = delete;

  // Any thread; wakes the loop only when the flag was down.
  void Raise();
  // Loop thread: lowers the flag and runs the handler if it was up.
  bool Deliver();

 private:
  std::atomic<bool> raised_{false};
  std::function<void()> handler_;
};

// Loop thread only: runs the raised signals' handlers, then delivers every
// message waiting now, in posting order, and returns how many messages and
// signals were delivered. What is posted while the signals' handlers run (by
// them or by any thread) is among those messages, so it wakes nobody: a
// signal answered with a message costs the loop one wake-up, not two. The
// message loop calls it; tests call it directly.
// An exception from a handler propagates to the caller.
int DispatchPostedMessages();

// Loop thread only: whether DispatchPostedMessages is delivering now (a
// signal's handler or a message's), so a watcher of the sound device can
// tell a refill from a new play.
bool DispatchingPostedMessages();

}  // namespace platform
