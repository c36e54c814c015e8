// Saving a file so that nothing is lost, on files in a folder of their own.
#include "platform/files/safe_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/files/file_lock.h"
#include "support/child_process.h"
#include "support/error_message.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using platform::FileHandle;
using platform::LockOutcome;
using platform::SaveFileSafely;

void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names in a folder, sorted.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

int LockError(int /*fd*/, int /*operation*/) {
  errno = ENOLCK;
  return -1;
}

// The new content arrives whatever stands at the name, the name keeps what
// it is (a link stays a link, a second name still shows the same file), and
// no temporary file is left beside it, on a file system without locks too.
TEST(SaveFileSafely, WritesThroughWhatStandsAtTheName) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& folder)> make;  // what stands at folder/"notes" before
    const char* written;                                 // the file that takes the content, from the folder
    std::vector<std::string> names;                      // the folder's names after
    bool without_locks = false;
  };
  const Case cases[] = {
      {"no file yet", [](const fs::path&) {}, "notes", {"notes"}},
      {"a file", [](const fs::path& f) { Write(f / "notes", std::string(3000, 'o')); }, "notes", {"notes"}},
      {"a chain of links to a file not made yet",
       [](const fs::path& f) {
         fs::create_symlink("link", f / "notes");
         fs::create_symlink(f / "target", f / "link");
       },
       "target",
       {"link", "notes", "target"}},
      {"a file with a second name",
       [](const fs::path& f) {
         Write(f / "notes", std::string(3000, 'o'));  // longer than the new content: no tail is left
         fs::create_hard_link(f / "notes", f / "second name");
       },
       "second name",
       {"notes", "second name"}},
      {"a file, without locks", [](const fs::path& f) { Write(f / "notes", "old"); }, "notes", {"notes"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const support::TempFolder folder("safe-file");
    c.make(folder.Path());
    if (c.without_locks) platform::SetLockCallForTests(LockError);
    SaveFileSafely((folder.Path() / "notes").string(), "new content", "notes");
    platform::SetLockCallForTests(nullptr);
    EXPECT_EQ(Read(folder.Path() / c.written), "new content");
    EXPECT_EQ(Read(folder.Path() / "notes"), "new content");
    EXPECT_EQ(Names(folder.Path()), c.names);
  }
}

// A write that fails half-way (here past the file-size limit, with SIGXFSZ
// as a program has it by default) fails naming the file, and the old file
// stays as it was, whether it is replaced or rewritten in place; the process
// goes on.
TEST(SaveFileSafely, AWriteThatFailsHalfWayKeepsTheOldFile) {
  for (const bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "rewritten in place" : "replaced");
    const support::TempFolder folder("safe-file");
    const fs::path notes = folder.Path() / "notes";
    Write(notes, std::string(1000, 'o'));
    if (in_place) fs::create_hard_link(notes, folder.Path() / "second name");
    const support::ChildOutcome outcome = support::RunInChild([&] {
      ::signal(SIGXFSZ, SIG_DFL);
      const rlimit limited{2000, 2000};
      ::setrlimit(RLIMIT_FSIZE, &limited);
      return support::MessageOf<platform::Exception>(
          [&] { SaveFileSafely(notes.string(), std::string(5000, 'n'), "notes"); });
    });
    EXPECT_EQ(outcome.text, "Cannot write the notes \"" + notes.string() + "\": File too large");
    EXPECT_EQ(Read(notes), std::string(1000, 'o'));
    EXPECT_EQ(Names(folder.Path()).size(), in_place ? 2u : 1u) << "a temporary file was left";
  }
}

// The save's locks: another holder is waited for at most the time given, or
// until the caller gives up; a free file, a missing one or a file system
// without locks lets the save go on.
TEST(LockForSave, WaitsBoundedForAnotherHolder) {
  using std::chrono::milliseconds;
  const support::TempFolder folder("safe-file");
  const std::string notes = (folder.Path() / "notes").string();
  auto lock = [&](milliseconds wait, const std::function<bool()>& give_up) {
    platform::SaveLocks locks;
    return platform::LockForSave(notes, wait, give_up, locks);
  };
  EXPECT_EQ(lock(milliseconds{0}, nullptr), LockOutcome::Locked) << "no file yet: the folder's lock";
  Write(notes, "held");
  {
    // A descriptor of its own locks apart from the save's, as another process's would.
    const FileHandle held(::open(notes.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.fd(), LOCK_EX), 0);
    EXPECT_EQ(lock(milliseconds{120}, nullptr), LockOutcome::HeldElsewhere);
    EXPECT_EQ(lock(milliseconds{60000}, [] { return true; }), LockOutcome::GaveUp);
    platform::SetLockCallForTests(LockError);
    EXPECT_EQ(lock(milliseconds{0}, nullptr), LockOutcome::Locked) << "without locks: unlocked";
    platform::SetLockCallForTests(nullptr);
  }
  platform::SaveLocks locks;
  EXPECT_EQ(platform::LockForSave(notes, milliseconds{0}, nullptr, locks), LockOutcome::Locked);
  EXPECT_TRUE(locks.folder.IsOpen());
  EXPECT_TRUE(locks.file.IsOpen());
}

}  // namespace
