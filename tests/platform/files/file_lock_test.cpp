// Exclusive locks with a bounded wait, on a file of a temporary folder. A
// second open of the same file locks apart from the first, as another
// process's would.
#include "platform/files/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/temp_folder.h"

namespace platform {
namespace {

using std::chrono::milliseconds;

struct FileLock : ::testing::Test {
  const support::TempFolder folder{"file-lock-test"};
  const std::string path = (folder.Path() / "locked").string();
  int ours = -1;
  int other = -1;  // another holder
  void SetUp() override {
    std::ofstream(path) << "x";
    ours = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(ours, 0);
    ASSERT_GE(other, 0);
  }
  void TearDown() override {
    SetLockCallForTests(nullptr);
    ::close(ours);
    ::close(other);
  }
};

TEST_F(FileLock, AFreeLockIsTakenAtOnceAndKeepsOthersOut) {
  EXPECT_EQ(LockExclusive(ours, milliseconds(0), nullptr), LockOutcome::Locked);
  EXPECT_FALSE(TryLockExclusive(other));
  EXPECT_EQ(errno, EWOULDBLOCK);
  ::flock(ours, LOCK_UN);
  EXPECT_TRUE(TryLockExclusive(other));
}

// Held by another for the whole wait, the lock is not taken; given up during
// the wait, it is; a `give_up` that answers true ends the wait first.
TEST_F(FileLock, TheWaitIsBoundedAndEndsWhenAskedTo) {
  ASSERT_TRUE(TryLockExclusive(other));
  EXPECT_EQ(LockExclusive(ours, milliseconds(200), nullptr), LockOutcome::HeldElsewhere);
  int asked = 0;
  EXPECT_EQ(LockExclusive(ours, milliseconds(60000), [&] { return ++asked == 3; }), LockOutcome::GaveUp);
  EXPECT_EQ(asked, 3);

  std::thread release([&] {
    std::this_thread::sleep_for(milliseconds(200));
    ::flock(other, LOCK_UN);
  });
  EXPECT_EQ(LockExclusive(ours, milliseconds(60000), nullptr), LockOutcome::Locked);
  release.join();
}

// A file system without locks answers at once; the caller goes on unlocked.
int g_error = 0;
int NoLocks(int /*fd*/, int /*operation*/) {
  errno = g_error;
  return -1;
}

TEST_F(FileLock, AFileSystemWithoutLocksAnswersAtOnce) {
  for (const int error : {ENOLCK, EOPNOTSUPP}) {
    g_error = error;
    SetLockCallForTests(NoLocks);
    int asked = 0;
    EXPECT_EQ(LockExclusive(ours, milliseconds(60000), [&] {
                ++asked;
                return false;
              }), LockOutcome::NoLocks);
    EXPECT_EQ(asked, 0) << "it waited";
    EXPECT_FALSE(TryLockExclusive(ours));
    EXPECT_EQ(errno, error);
  }
}

}  // namespace
}  // namespace platform
