#pragma once
// The player's record file dat/my.dat and the results report 成績.txt, both
// in the program folder.

namespace shell {

// Fills the thirteen file fields of `world::game.record` from the record file.
// Throws platform::Exception naming the file and what is wrong.
void LoadRecord();
// Rewrites the record file from the same fields, then writes the results
// report. Throws platform::Exception naming the file and what is wrong; a
// failed write leaves the old record file as it was.
void SaveRecord();

}  // namespace shell
