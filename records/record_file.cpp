#include "records/record_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>

#include "platform/core/error.h"
#include "records/game_folders.h"
#include "records/record_reader.h"
#include "records/results_report.h"
#include "world/game_state.h"

namespace records {

namespace {

// As many links in a row as the system itself follows before it gives up.
constexpr int kMaxLinkHops = 40;

// A record is a few kilobytes. Anything this large is no record, and reading
// it whole could exhaust the memory.
constexpr uintmax_t kMaxRecordBytes = uintmax_t{16} * 1024 * 1024;

[[noreturn]] void Fail(const std::string& doing, const std::string& path, const std::string& why) {
  throw platform::Exception("Cannot " + doing + " \"" + path + "\": " + why);
}

[[noreturn]] void Fail(const std::string& doing, const std::string& path, int error) {
  Fail(doing, path, std::string(std::strerror(error)));
}

// Why a file that is not a regular one is refused, for a message.
std::string NotARegularFile(mode_t mode) {
  const char* kind = S_ISDIR(mode)                    ? "a folder"
                     : S_ISFIFO(mode)                 ? "a pipe"
                     : S_ISSOCK(mode)                 ? "a socket"
                     : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                                      : "something else";
  return std::string("it is ") + kind + ", not a regular file";
}

// Closes the descriptor it holds when it goes.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int fd() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Reads the whole file, which must be a regular file of at most 16 MiB:
// a pipe would hang the start and a device could fill the memory.
std::string ReadWholeFile(const std::string& path, const std::string& what) {
  const std::string doing = "read the " + what;
  // Non-blocking, so that a pipe in the file's place cannot hang the open.
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.IsOpen()) Fail("open the " + what, path, errno);
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) Fail(doing, path, errno);
  if (!S_ISREG(st.st_mode)) Fail(doing, path, NotARegularFile(st.st_mode));
  const std::string too_large = "it is larger than 16 MiB";
  if (static_cast<uintmax_t>(st.st_size) > kMaxRecordBytes) Fail(doing, path, too_large);

  std::string bytes;
  try {
    bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
      const ssize_t got = ::read(file.fd(), buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) Fail(doing, path, errno);
      if (got == 0) break;
      // The file may have grown since it was measured.
      if (bytes.size() + static_cast<size_t>(got) > kMaxRecordBytes) Fail(doing, path, too_large);
      bytes.append(buffer, static_cast<size_t>(got));
    }
  } catch (const std::bad_alloc&) {
    Fail(doing, path, "not enough memory");
  }
  return bytes;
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

// The file that `path` names once every symbolic link on the way is
// followed. It need not exist yet: a link may point to a file still to make.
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

// A save writes "<file>.<pid>.tmp" beside the file; one killed half-way
// leaves it behind. Those whose process is gone are removed, and nothing
// else: not another name, not a temporary of a running process (a second
// game saving at this moment), not anything but a regular file.
void RemoveStaleTemporaries(const std::string& path) {
  const std::string folder = FolderOf(path);
  const std::string prefix = NameOf(path) + ".";
  constexpr std::string_view kSuffix = ".tmp";
  constexpr size_t kMaxPidDigits = 9;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() <= prefix.size() + kSuffix.size() || !name.starts_with(prefix) || !name.ends_with(kSuffix)) {
      continue;
    }
    const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
    if (digits.size() > kMaxPidDigits ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    const pid_t pid = static_cast<pid_t>(std::stol(std::string(digits)));
    const bool process_gone = pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
    struct stat st {};
    if (process_gone && ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode)) {
      ::unlinkat(::dirfd(dir), entry->d_name, 0);  // a folder we may not write keeps it: nothing is lost
    }
  }
  ::closedir(dir);
}

// Rewrites the file in its own place, for a file that a new file cannot
// replace: a hard-linked file would be split from its other names, a folder
// we may not write takes no new file, and only root can give a new file
// another user's ownership. The space is claimed before a byte changes, so a
// full disk or a size limit fails with the old content untouched; a write
// that fails all the same puts the old content back.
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

  if (bytes.size() > old_bytes.size()) {
    const int error = ::posix_fallocate(file.fd(), 0, static_cast<off_t>(bytes.size()));
    if (error != 0) {
      [[maybe_unused]] const int ignored = ::ftruncate(file.fd(), static_cast<off_t>(old_bytes.size()));
      Fail(doing, path, error);
    }
  }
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

// Writes `bytes` to `path` so that a failure half-way (a full disk, a size
// limit, a killed process) leaves the old file exactly as it was: a temporary
// file is written beside the file, flushed to disk and renamed over it only
// when complete. A symbolic link stays a link: the file it points to is the
// one replaced, beside which the temporary file is made. The new file keeps
// the old one's owner and permission bits; where a new file cannot take its
// place so, the file is rewritten in place.
void SaveFile(const std::string& path, std::string_view bytes, const std::string& what) {
  const std::string doing = "write the " + what;
  const std::string target = FollowLinks(path, doing);
  RemoveStaleTemporaries(path);
  if (target != path) RemoveStaleTemporaries(target);

  struct stat old_stat {};
  const bool exists = ::stat(target.c_str(), &old_stat) == 0;
  if (exists && !S_ISREG(old_stat.st_mode)) Fail(doing, path, NotARegularFile(old_stat.st_mode));
  // A write-protected file stays protected, as it would if written in place.
  if (exists && ::access(target.c_str(), W_OK) != 0) Fail(doing, path, errno);
  if (exists && old_stat.st_nlink > 1) return RewriteInPlace(path, target, bytes, doing);

  const std::string temp = target + "." + std::to_string(::getpid()) + ".tmp";
  ::unlink(temp.c_str());  // left by an earlier save of this run that failed
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
  if (fd < 0 && exists) return RewriteInPlace(path, target, bytes, doing);
  if (fd < 0) Fail(doing, path, errno);
  auto discard_temp = [&] {
    if (fd >= 0) ::close(fd);
    fd = -1;
    ::unlink(temp.c_str());
  };
  auto abandon = [&](int error) {
    discard_temp();
    Fail(doing, path, error);
  };
  if (exists) {
    struct stat temp_stat {};
    if (::fstat(fd, &temp_stat) != 0) abandon(errno);
    if ((temp_stat.st_uid != old_stat.st_uid || temp_stat.st_gid != old_stat.st_gid) &&
        ::fchown(fd, old_stat.st_uid, old_stat.st_gid) != 0) {
      discard_temp();
      return RewriteInPlace(path, target, bytes, doing);
    }
    // After the change of owner, which clears the set-id bits.
    if (::fchmod(fd, old_stat.st_mode & 07777) != 0) abandon(errno);
  }
  if (!WriteAllAt(fd, bytes, 0) || !Sync(fd)) abandon(errno);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) abandon(errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) abandon(errno);

  // Make the rename itself durable; the data is already safe either way.
  const std::string folder = FolderOf(target);
  FileHandle dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.IsOpen()) ::fsync(dir.fd());
}

}  // namespace

void LoadRecord(world::PlayerRecord& record) {
  const std::string path = RecordFilePath();
  const std::string bytes = ReadWholeFile(path, "record file");
  try {
    ParseRecord(bytes, path, record);
  } catch (const std::bad_alloc&) {
    Fail("read the record file", path, "not enough memory");
  }
}

void SaveRecord(const world::PlayerRecord& record) {
  std::string text = FormatRecord(record);
  std::string report = ResultsReportText(record);
  SaveFile(RecordFilePath(), text, "record file");
  SaveFile(ReportFilePath(), report, "results report");
}

void CopyRecordFile(const std::string& from, const std::string& to) {
  SaveFile(to, ReadWholeFile(from, "shipped record file"), "record file");
}

}  // namespace records
