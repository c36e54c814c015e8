#include "shell/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "shell/game_folders.h"
#include "shell/record_reader.h"
#include "shell/results_report.h"
#include "world/game_state.h"

namespace shell {

namespace {

[[noreturn]] void Fail(const std::string& doing, const std::string& path, int error) {
  throw platform::Exception("Cannot " + doing + " \"" + path + "\": " + std::strerror(error));
}

std::string ReadWholeFile(const std::string& path, const std::string& what) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("open the " + what, path, errno);
  std::string bytes;
  char buffer[16 * 1024];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int error = errno;
      ::close(fd);
      Fail("read the " + what, path, error);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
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
  std::string path = RecordFilePath();
  std::string bytes = ReadWholeFile(path, "record file");
  ParseRecord(bytes, path, world::game.record);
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
