#pragma once
// The player's record file my.dat and the results report 成績.txt: how they
// are read and written. Which folder holds them is game_folders' choice.
#include <string>

#include "world/game_state.h"

namespace records {

// Fills the thirteen file fields of `record` from the record file, which
// must be a regular file of at most 16 MiB, and sets its own_ fields to 0:
// nothing reached here yet (record_merge.h). Throws platform::Exception
// naming the file and what is wrong.
void LoadRecord(world::PlayerRecord& record);
// Rewrites the record file from the same fields of `record`, then writes the
// results report. Throws platform::Exception naming the file and what is wrong; a
// failed write leaves the old file as it was. Each file is saved through a
// symbolic link and keeps its owner and permission bits; a hard-linked file,
// or one in a folder the player may not write, is rewritten in place. Stale
// temporary files of earlier saves that were killed are removed. Saves of
// one record, in any copy of the game, come one at a time: a save waits a few
// seconds at most for another to give the record up, and no longer than a
// close request, then throws naming the record. A file system without locks
// saves unlocked.
// What `record` reached since (its own_ fields) is counted afresh once saved.
void SaveRecord(world::PlayerRecord& record);
// Copies a record file (the shipped one, on the first run in the player's
// data folder) the way SaveRecord writes one: complete or not at all.
// Throws platform::Exception naming the file and what is wrong.
void CopyRecordFile(const std::string& from, const std::string& to);

}  // namespace records
