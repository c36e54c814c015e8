// The browser build's files live in memory and grow as they are written:
// there is no space to claim ahead.
#include <cerrno>

#include "platform/files/file_space.h"

namespace platform {

bool ClaimFileSpace(int /*fd*/, off_t /*length*/) {
  errno = ENOSYS;
  return false;
}

}  // namespace platform
