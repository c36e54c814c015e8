#pragma once
// Claiming a file's space before it is rewritten in place, so that a full
// disk shows before the old content is touched.
#include <sys/types.h>

namespace platform {

// Claims room for `length` bytes of the open file `fd` without changing its
// size. Returns false with errno set when the file system refuses;
// EOPNOTSUPP or ENOSYS when it cannot claim space ahead at all.
bool ClaimFileSpace(int fd, off_t length);

}  // namespace platform
