#pragma once
// Saving a file so that nothing is lost: a failure half-way (a full disk, a
// file-size limit, a killed process) leaves the old file as it was, links
// and permissions stay what they were, and saves of one file by several
// processes come one at a time. Any thread, one save at a time per process.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/files/file_handle.h"
#include "platform/files/file_lock.h"

namespace platform {

// The file that `path` names once every symbolic link on the way is
// followed. It need not exist yet: a link may point to a file still to make.
// Throws platform::Exception "Cannot <doing> "<path>": <why>".
std::string FollowLinks(const std::string& path, const std::string& doing);

// Writes `bytes` to `path`: a temporary file "<file>.<number>.tmp" is written
// beside the file, flushed to disk and renamed over it only when complete.
// A symbolic link stays a link: the file it points to is the one replaced,
// beside which the temporary file is made. The new file keeps the old one's
// owner and permission bits; where a new file cannot take its place so (a
// second name, a folder that takes no new file, another owner), the file is
// rewritten in its own place, its space claimed before a byte changes and
// the old content put back if a write fails all the same. A write past the
// file-size limit fails instead of ending the process. Temporary files that
// saves killed half-way left behind are removed first. Returns the new file,
// locked as its temporary was, or an invalid handle when it was rewritten in
// place; a file system without locks leaves it unlocked. Throws
// platform::Exception "Cannot write the <what> "<path>": <why>".
FileHandle SaveFileSafely(const std::string& path, std::string_view bytes, const std::string& what);

// The locks that keep two saves of one file apart, held until the save is
// over: first the file's folder, which every save takes whether or not the
// file exists at that moment, then the file itself when it exists, so that a
// program that locks only the file (or reaches it by another name, a hard
// link elsewhere) is waited for too.
struct SaveLocks {
  FileHandle folder;
  FileHandle file;
};

// Takes them for `target` (its links followed), waiting at most `wait` in
// all and no longer than `give_up` answers false. Locked when taken or when
// the file system has no locks (the save then goes on unlocked), otherwise
// HeldElsewhere or GaveUp.
LockOutcome LockForSave(const std::string& target, std::chrono::milliseconds wait,
                        const std::function<bool()>& give_up, SaveLocks& locks);

}  // namespace platform
