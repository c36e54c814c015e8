#include "platform/files/file_lock.h"

#include <sys/file.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

namespace platform {

namespace {

// How long a waiting lock sleeps between tries: often enough that a close
// request or a freed lock is taken at once to a person, seldom enough to
// cost nothing.
constexpr std::chrono::milliseconds kRetryPause{50};

std::atomic<LockCall> g_lock_call{nullptr};

int CallLock(int fd, int operation) {
  const LockCall call = g_lock_call.load();
  return call != nullptr ? call(fd, operation) : ::flock(fd, operation);
}

}  // namespace

bool TryLockExclusive(int fd) {
  for (;;) {
    if (CallLock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EINTR) return false;
  }
}

LockOutcome LockExclusive(int fd, std::chrono::milliseconds limit, const std::function<bool()>& give_up) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (TryLockExclusive(fd)) return LockOutcome::Locked;
    // Anything but another holder (ENOLCK, EOPNOTSUPP) means no locks here.
    if (errno != EWOULDBLOCK) return LockOutcome::NoLocks;
    if (give_up && give_up()) return LockOutcome::GaveUp;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return LockOutcome::HeldElsewhere;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kRetryPause, deadline - now));
  }
}

void SetLockCallForTests(LockCall call) { g_lock_call.store(call); }

}  // namespace platform
