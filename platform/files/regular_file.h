#pragma once
// Opening a data file that must be a plain file on disk. A pipe in its place
// would hold the open or the read up for ever, and a device could feed
// endless bytes; both are refused before a byte is read.
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace platform {

// Opens `path` for reading without waiting on it (a pipe with no writer
// opens at once) and checks that it is a regular file. Returns the
// descriptor, or -1 with `why` set to what is wrong ("No such file or
// directory", "it is a pipe, not a regular file") and `not_regular`, when
// given, set when the file is there but no regular file.
int OpenRegularFile(const std::string& path, std::string& why, bool* not_regular = nullptr);

// A whole file read by ReadRegularFile.
struct RegularFileRead {
  bool read = false;    // `bytes` holds the whole file
  bool opened = false;  // the name opened: a failure came after (no regular file, too large, a read error)
  std::string bytes;
  std::string why;      // what is wrong, when not read
};

// Reads the whole of `path`, which must be a regular file of at most
// `max_bytes` ("it is larger than 16 MiB" otherwise); a file that grows
// past it while read is refused too. Running out of memory is "not enough
// memory". Never throws.
RegularFileRead ReadRegularFile(const std::string& path, size_t max_bytes);

// "it is a folder, not a regular file" and the like, for a file of `mode`.
std::string NotARegularFile(mode_t mode);

}  // namespace platform
