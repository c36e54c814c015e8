// Saving a file so that nothing is lost: see safe_file.h.
#include "platform/files/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "platform/core/error.h"
#include "platform/files/file_space.h"
#include "platform/files/regular_file.h"

namespace platform {

namespace {

// As many links in a row as the system itself follows before it gives up.
constexpr int kMaxLinkHops = 40;

[[noreturn]] void Fail(const std::string& doing, const std::string& path, const std::string& why) {
  throw Exception("Cannot " + doing + " \"" + path + "\": " + why);
}

[[noreturn]] void Fail(const std::string& doing, const std::string& path, int error) {
  Fail(doing, path, std::string(std::strerror(error)));
}

// Writes all of `bytes` at `offset`; false, with errno set, on failure.
bool WriteAllAt(int fd, std::string_view bytes, off_t offset) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A file system that cannot sync (EINVAL) still holds the complete file.
bool Sync(int fd) { return ::fsync(fd) == 0 || errno == EINVAL; }

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('/') + 1); }
std::string NameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

std::string FollowLinks(const std::string& path, const std::string& doing) {
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, error))) return current;
    const std::string target = std::filesystem::read_symlink(current, error).string();
    if (error) Fail(doing, path, error.message());
    current = !target.empty() && target.front() == '/' ? target : FolderOf(current) + target;
  }
  Fail(doing, path, ELOOP);
}

namespace {

// A write past the file-size limit (ulimit -f) raises SIGXFSZ, which would
// end the game in the middle of a save; ignored, the write fails with an
// error the save reports, and the old file stays.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    restore_ = ::sigaction(SIGXFSZ, &ignore, &previous_) == 0;
  }
  ~FileSizeSignalIgnored() {
    if (restore_) ::sigaction(SIGXFSZ, &previous_, nullptr);
  }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction previous_ {};
  bool restore_ = false;
};

// A save writes "<file>.<number>.tmp" beside the file, the number its
// process id (another if that name is taken), and holds a lock on it until
// the save is over; one killed half-way leaves it behind, unlocked. Those
// nobody holds a lock on are removed, and nothing else: not another name, not
// the temporary of a save running at this moment (in another process, whose
// process ids may be counted apart from ours), not anything but a regular
// file.
void RemoveStaleTemporaries(const std::string& path) {
  const std::string folder = FolderOf(path);
  const std::string prefix = NameOf(path) + ".";
  constexpr std::string_view kSuffix = ".tmp";
  constexpr size_t kMaxNumberDigits = 9;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() <= prefix.size() + kSuffix.size() || !name.starts_with(prefix) || !name.ends_with(kSuffix)) {
      continue;
    }
    const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
    if (digits.size() > kMaxNumberDigits ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    FileHandle temp(::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    struct stat st {};
    if (!temp.IsOpen() || ::fstat(temp.fd(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Removed while locked, so that a save that has just made it (and waits
    // for its lock) finds it gone and makes another.
    if (TryLockExclusive(temp.fd())) {
      ::unlinkat(::dirfd(dir), entry->d_name, 0);  // a folder we may not write keeps it: nothing is lost
    }
  }
  ::closedir(dir);
}

// Makes the temporary file for `target` and locks it (see
// RemoveStaleTemporaries); its name goes to `temp`. On a file system without
// locks it stays unlocked. An invalid handle, with errno set, when none can
// be made.
FileHandle MakeTemporary(const std::string& target, mode_t mode, std::string& temp) {
  std::minstd_rand numbers(static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(std::random_device{}()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::minstd_rand::result_type number =
        attempt == 0 ? static_cast<unsigned>(::getpid()) : numbers() % 1000000000u;
    temp = target + "." + std::to_string(number) + ".tmp";
    FileHandle file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!file.IsOpen()) {
      if (errno == EEXIST) continue;
      return file;
    }
    // Held by another save's clean-up, which took it for a stale one: that
    // clean-up removes it.
    if (!TryLockExclusive(file.fd()) && errno == EWOULDBLOCK) continue;
    struct stat st {};
    if (::fstat(file.fd(), &st) == 0 && st.st_nlink > 0) return file;
    // Removed by a clean-up between its making and its lock.
  }
  errno = EEXIST;
  return FileHandle(-1);
}

// Rewrites the file in its own place, for a file that a new file cannot
// replace: a hard-linked file would be split from its other names, a folder
// we may not write takes no new file, and only root can give a new file
// another user's ownership. The space is claimed before a byte changes, and
// without changing the file's length, so a full disk fails with the old
// content untouched and a kill at any moment leaves the old content or the
// new one, never a tail of zeros; a write that fails all the same puts the
// old content back.
void RewriteInPlace(const std::string& path, const std::string& target, std::string_view bytes,
                    const std::string& doing) {
  FileHandle file(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.IsOpen()) Fail(doing, path, errno);
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) Fail(doing, path, errno);
  if (!S_ISREG(st.st_mode)) Fail(doing, path, NotARegularFile(st.st_mode));
  std::string old_bytes(static_cast<size_t>(st.st_size), '\0');
  const ssize_t got = ::pread(file.fd(), old_bytes.data(), old_bytes.size(), 0);
  old_bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);

  if (bytes.size() > old_bytes.size() &&
      !ClaimFileSpace(file.fd(), static_cast<off_t>(bytes.size())) &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    Fail(doing, path, errno);  // a file system that cannot claim space finds out when it writes
  }
  // Longer content grows the file as it is written; shorter content is cut
  // to its length only once it is all there.
  if (!WriteAllAt(file.fd(), bytes, 0) || ::ftruncate(file.fd(), static_cast<off_t>(bytes.size())) != 0 ||
      !Sync(file.fd())) {
    const int error = errno;
    if (WriteAllAt(file.fd(), old_bytes, 0)) {
      [[maybe_unused]] const int ignored = ::ftruncate(file.fd(), static_cast<off_t>(old_bytes.size()));
      Sync(file.fd());
    }
    Fail(doing, path, error);
  }
}

}  // namespace

FileHandle SaveFileSafely(const std::string& path, std::string_view bytes, const std::string& what) {
  const std::string doing = "write the " + what;
  const FileSizeSignalIgnored size_signal_ignored;
  const std::string target = FollowLinks(path, doing);
  RemoveStaleTemporaries(path);
  if (target != path) RemoveStaleTemporaries(target);

  struct stat old_stat {};
  const bool exists = ::stat(target.c_str(), &old_stat) == 0;
  if (exists && !S_ISREG(old_stat.st_mode)) Fail(doing, path, NotARegularFile(old_stat.st_mode));
  // A write-protected file stays protected, as it would if written in place.
  if (exists && ::access(target.c_str(), W_OK) != 0) Fail(doing, path, errno);
  if (exists && old_stat.st_nlink > 1) {
    RewriteInPlace(path, target, bytes, doing);
    return FileHandle(-1);
  }

  std::string temp;
  FileHandle file = MakeTemporary(target, exists ? 0600 : 0666, temp);
  if (!file.IsOpen() && exists) {
    RewriteInPlace(path, target, bytes, doing);
    return FileHandle(-1);
  }
  if (!file.IsOpen()) Fail(doing, path, errno);
  auto abandon = [&](int error) {
    ::unlink(temp.c_str());
    Fail(doing, path, error);
  };
  if (exists) {
    struct stat temp_stat {};
    if (::fstat(file.fd(), &temp_stat) != 0) abandon(errno);
    if ((temp_stat.st_uid != old_stat.st_uid || temp_stat.st_gid != old_stat.st_gid) &&
        ::fchown(file.fd(), old_stat.st_uid, old_stat.st_gid) != 0) {
      ::unlink(temp.c_str());
      RewriteInPlace(path, target, bytes, doing);
      return FileHandle(-1);
    }
    // After the change of owner, which clears the set-id bits.
    if (::fchmod(file.fd(), old_stat.st_mode & 07777) != 0) abandon(errno);
  }
  if (!WriteAllAt(file.fd(), bytes, 0) || !Sync(file.fd())) abandon(errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) abandon(errno);

  // Make the rename itself durable; the data is already safe either way.
  const std::string folder = FolderOf(target);
  FileHandle dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.IsOpen()) ::fsync(dir.fd());
  return file;
}


LockOutcome LockForSave(const std::string& target, std::chrono::milliseconds wait,
                        const std::function<bool()>& give_up, SaveLocks& locks) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // Locked, or NoLocks on a file system without them: the save goes on either way.
  auto lock = [&](int fd) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return LockExclusive(fd, std::max(left, std::chrono::milliseconds{0}), give_up);
  };
  auto failed = [](LockOutcome outcome) {
    return outcome == LockOutcome::HeldElsewhere || outcome == LockOutcome::GaveUp;
  };

  const std::string folder = FolderOf(target);
  locks.folder = FileHandle(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Without a folder the save fails and says so; there is nothing to keep apart.
  if (!locks.folder.IsOpen()) return LockOutcome::Locked;
  if (const LockOutcome outcome = lock(locks.folder.fd()); failed(outcome)) return outcome;
  for (;;) {
    FileHandle file(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.IsOpen()) return LockOutcome::Locked;  // no file yet: the folder's lock is all there is
    if (const LockOutcome outcome = lock(file.fd()); failed(outcome)) return outcome;
    // A program that does not lock the folder may have replaced the file
    // while this save waited for the old one: lock the new one.
    struct stat locked {};
    struct stat now {};
    if (::fstat(file.fd(), &locked) != 0 || ::stat(target.c_str(), &now) != 0 ||
        (locked.st_dev == now.st_dev && locked.st_ino == now.st_ino)) {
      locks.file = std::move(file);
      return LockOutcome::Locked;
    }
  }
}

}  // namespace platform
