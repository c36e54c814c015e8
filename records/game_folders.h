#pragma once
// Which folders the game uses: the program folder that holds its pictures and
// sounds, and the folder that keeps the player's record and results report.
// How those two files are read and written is the record file's business.
#include <string>

namespace records {

// Where the program folder was found.
enum class ProgramLayout {
  BesideExecutable,  // cg/ beside the executable: a build folder or an unpacked archive
  Installed,         // ../share/piyorakku/ from the executable: an installed game
};

struct ProgramFolderFound {
  std::string folder;  // ends in '/'
  ProgramLayout layout = ProgramLayout::BesideExecutable;
};

// Looks for the program folder from the executable's own folder (ending in
// '/'). Throws platform::Exception naming both places when neither has cg/.
ProgramFolderFound FindProgramFolder(const std::string& executable_folder);

// Where the player's record file and the results report are kept.
struct RecordPlace {
  std::string record_path;
  std::string report_path;
  bool in_player_data = false;  // in the player's data folder, not the program folder
};

// The game's folder in the player's data folder: $XDG_DATA_HOME/piyorakku/
// when XDG_DATA_HOME is an absolute path (the XDG rules ignore a relative
// one), otherwise $HOME/.local/share/piyorakku/. Either may be null. Throws
// platform::Exception when neither gives a folder.
std::string PlayerDataFolder(const char* xdg_data_home, const char* home);

// Decides, touching nothing: beside the program when the game runs from its
// own folder and may write there, unless a record already is in the
// player's data folder (from XDG_DATA_HOME and HOME as
// PlayerDataFolder); otherwise, and always for an installed game, whose
// files belong to the package manager, in the player's data folder. Once
// the record has moved there it stays there, so that a program folder that
// is writable one day and not the next never has the record read from one
// place and written to the other.
RecordPlace ChooseRecordPlace(const ProgramFolderFound& program, bool program_folder_writable,
                              bool player_record_exists, const char* xdg_data_home, const char* home);

// The same, with this process's rights and environment.
RecordPlace ChooseRecordPlace(const ProgramFolderFound& program);

// Readies a place in the player's data folder: makes the folder (owner
// only, as the XDG rules ask of the folders they name) and, on the first
// run, copies the shipped record there. Nothing to do beside the program.
// Throws platform::Exception naming the folder or file that fails.
void PrepareRecordPlace(const RecordPlace& place, const std::string& shipped_record);

// Start-up: finds the program folder from the executable's own, points the
// program at it, and chooses and readies the record's place. Throws
// platform::Exception naming what fails.
void SettleGameFolders();

// The program folder alone, found and pointed at as SettleGameFolders does,
// for what reads no record (watching a replay). Throws platform::Exception.
void SettleProgramFolder();

// For --help: the program folder and the record's place, a line each, or
// why they cannot be told. Decides as start-up would, touching nothing.
std::string GameFoldersText();

// The place that LoadRecord and SaveRecord use from now on. Until one is
// set they use dat/my.dat and 成績.txt in the program folder, so that tests
// and the headless driver, which choose the program folder, keep theirs.
void UseRecordPlace(const RecordPlace& place);
// Back to the start: the program folder's files, and nothing counted from
// any record yet.
void ResetRecordState();
std::string RecordFilePath();
std::string ReportFilePath();
// The replays kept beside the record file: the round whose score is the
// record's high score, and the round that ended last.
std::string BestRoundReplayPath();
std::string LastRoundReplayPath();

}  // namespace records
