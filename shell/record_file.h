#pragma once
// The player's record file my.dat and the results report 成績.txt: how they
// are read and written. Which folder holds them is game_folders' choice.
#include <string>

namespace shell {

// Fills the thirteen file fields of `world::game.record` from the record file.
// Throws platform::Exception naming the file and what is wrong.
void LoadRecord();
// Rewrites the record file from the same fields, then writes the results
// report. Throws platform::Exception naming the file and what is wrong; a
// failed write leaves the old record file as it was.
void SaveRecord();
// Copies a record file (the shipped one, on the first run in the player's
// data folder) the way SaveRecord writes one: complete or not at all.
// Throws platform::Exception naming the file and what is wrong.
void CopyRecordFile(const std::string& from, const std::string& to);

}  // namespace shell
