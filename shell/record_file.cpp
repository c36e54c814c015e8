#include "shell/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "shell/game_folders.h"
#include "shell/record_reader.h"
#include "shell/results_report.h"
#include "world/game_state.h"

namespace shell {

namespace {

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

// Writes `bytes` to a temporary file beside `path`, flushes it to disk and
// renames it over `path` only when it is complete, so a failure half-way
// (a full disk, a size limit) leaves the old file exactly as it was.
void ReplaceFile(const std::string& path, std::string_view bytes, const std::string& what) {
  const std::string doing = "write the " + what;
  struct stat old_stat {};
  bool exists = ::stat(path.c_str(), &old_stat) == 0;
  // A write-protected file stays protected, as it would if written in place.
  if (exists && ::access(path.c_str(), W_OK) != 0) Fail(doing, path, errno);

  std::string temp = path + "." + std::to_string(::getpid()) + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {
    // Left over from a run that died half-way; it is ours to replace.
    ::unlink(temp.c_str());
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  if (fd < 0) Fail(doing, path, errno);

  auto abandon = [&](int error) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    Fail(doing, path, error);
  };
  if (exists) ::fchmod(fd, old_stat.st_mode & 07777);
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) abandon(errno);
    written += static_cast<size_t>(n);
  }
  // A file system that cannot sync (EINVAL) still gets the complete file.
  if (::fsync(fd) != 0 && errno != EINVAL) abandon(errno);
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0) abandon(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) abandon(errno);

  // Make the rename itself durable; the data is already safe either way.
  std::string folder = path.substr(0, path.find_last_of('/') + 1);
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace

void LoadRecord() {
  const std::string path = RecordFilePath();
  const std::string bytes = ReadWholeFile(path, "record file");
  try {
    ParseRecord(bytes, path, world::game.record);
  } catch (const std::bad_alloc&) {
    Fail("read the record file", path, "not enough memory");
  }
}

void SaveRecord() {
  std::string record = FormatRecord(world::game.record);
  std::string report = ResultsReportText(world::game.record);
  ReplaceFile(RecordFilePath(), record, "record file");
  ReplaceFile(ReportFilePath(), report, "results report");
}

void CopyRecordFile(const std::string& from, const std::string& to) {
  ReplaceFile(to, ReadWholeFile(from, "shipped record file"), "record file");
}

}  // namespace shell
