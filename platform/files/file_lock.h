#pragma once
// Exclusive locks on open files, kept between processes (flock), with a
// bounded wait: a program stopped while it holds a lock, or a tool that
// holds one for ever, must not hang the one that waits.
#include <chrono>
#include <functional>

namespace platform {

enum class LockOutcome {
  Locked,         // this descriptor holds the lock
  NoLocks,        // no lock to be had (NFS without its lock service, ENOLCK): go on unlocked
  HeldElsewhere,  // another holder kept it for the whole wait
  GaveUp,         // `give_up` answered true before the lock came
};

// Takes an exclusive lock on the open file `fd`, waiting at most `limit`
// for another holder to give it up, and no longer once `give_up` answers
// true (asked between tries, a few times a second). Any thread.
LockOutcome LockExclusive(int fd, std::chrono::milliseconds limit, const std::function<bool()>& give_up);

// Takes an exclusive lock on `fd` only if nobody holds one; true when
// taken, false with errno set otherwise: EWOULDBLOCK when another holds it.
bool TryLockExclusive(int fd);

// For tests: the call that takes locks, with flock's arguments and result.
// nullptr puts flock back.
using LockCall = int (*)(int fd, int operation);
void SetLockCallForTests(LockCall call);

}  // namespace platform
