/*
 * Claims disk blocks through fallocate, leaving the file's reported length alone.
 */
#include "platform/files/file_space.h"

#include <fcntl.h>

namespace platform {

bool ClaimFileSpace(int fd, off_t length) { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) == 0; }

}  // namespace platform
