/*
 * Opens a path first and examines the descriptor afterwards, so the file that was checked is the
 * one that is read, even if the name changes meanwhile. ReadRegularFile builds on OpenRegularFile,
 * checks the measured size, then reads blocks until the end. Failures come back as text, with the
 * descriptor closed.
 */
#include "platform/files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

namespace platform {

namespace {

std::string LargerThan(size_t max_bytes) {
  constexpr size_t kMiB = size_t{1} << 20;
  // 16777216 gives "16 MiB", while 1500000, no whole number of MiB, is given in bytes.
  if (max_bytes >= kMiB && max_bytes % kMiB == 0) return "it is larger than " + std::to_string(max_bytes / kMiB) + " MiB";
  return "it is larger than " + std::to_string(max_bytes) + " bytes";
}

}  // namespace

std::string NotARegularFile(mode_t mode) {
  const char* kind = S_ISDIR(mode)                    ? "a folder"
                     : S_ISFIFO(mode)                 ? "a pipe"
                     : S_ISSOCK(mode)                 ? "a socket"
                     : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                                      : "something else";
  return std::string("it is ") + kind + ", not a regular file";
}

int OpenRegularFile(const std::string& path, std::string& why, bool* not_regular) {
  if (not_regular != nullptr) *not_regular = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    why = std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Taken before the close, which may change errno.
    why = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    why = NotARegularFile(st.st_mode);
    if (not_regular != nullptr) *not_regular = true;
    ::close(fd);
    return -1;
  }
  return fd;
}

RegularFileRead ReadRegularFile(const std::string& path, size_t max_bytes) {
  RegularFileRead result;
  bool not_regular = false;
  const int fd = OpenRegularFile(path, result.why, &not_regular);
  // A refused pipe or folder also comes back as -1, so the descriptor alone cannot tell it from a
  // name that did not open.
  result.opened = fd >= 0 || not_regular;
  if (fd < 0) return result;
  auto fail = [&](std::string why) {
    result.why = std::move(why);
    result.bytes.clear();
    ::close(fd);
    // The lambda holds `result` by reference, so a plain return would copy it.
    return std::move(result);
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(std::strerror(errno));
  // Compared at full width, before the size is narrowed to size_t for the reserve below.
  if (static_cast<uintmax_t>(st.st_size) > max_bytes) return fail(LargerThan(max_bytes));
  try {
    // Only a saving of reallocations: the loop trusts the end of the file, not this size, so a
    // file that shrank is still read correctly.
    result.bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return fail(std::strerror(errno));
      if (got == 0) break;
      // The file may have grown since it was measured.
      if (result.bytes.size() + static_cast<size_t>(got) > max_bytes) return fail(LargerThan(max_bytes));
      result.bytes.append(buffer, static_cast<size_t>(got));
    }
  } catch (const std::bad_alloc&) {
    return fail("not enough memory");
  }
  ::close(fd);
  result.read = true;
  return result;
}

}  // namespace platform
