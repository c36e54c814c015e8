#pragma once
// Opening a data file that must be a plain file on disk. A pipe in its place
// would hold the open or the read up for ever, and a device could feed
// endless bytes; both are refused before a byte is read.
#include <sys/types.h>

#include <string>

namespace platform {

// Opens `path` for reading without waiting on it (a pipe with no writer
// opens at once) and checks that it is a regular file. Returns the
// descriptor, or -1 with `why` set to what is wrong ("No such file or
// directory", "it is a pipe, not a regular file") and `not_regular`, when
// given, set when the file is there but no regular file.
int OpenRegularFile(const std::string& path, std::string& why, bool* not_regular = nullptr);

// "it is a folder, not a regular file" and the like, for a file of `mode`.
std::string NotARegularFile(mode_t mode);

}  // namespace platform
