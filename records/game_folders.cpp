/*
 * Finds the folder that holds the game's pictures, decides from it where the record and the
 * results report live, and hands out their paths. SettleGameFolders runs the steps in order: find
 * the program folder, choose the place, make it ready, then store it in the shared State().
 * GameFoldersText takes the same search and choice but only words the outcome. The path functions
 * read State() at each call, so they follow the place set last and fall back to the program folder
 * until there is one.
 */
#include "records/game_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/core/error.h"
#include "platform/files/paths.h"
#include "records/record_file.h"
#include "records/record_state.h"

namespace records {

namespace {

constexpr const char kPictureFolder[] = "cg";
constexpr const char kInstalledFromExecutable[] = "../share/piyorakku/";
constexpr const char kDataHomeFromHome[] = ".local/share/";
constexpr const char kGameFolderName[] = "piyorakku/";
constexpr const char kRecordInProgramFolder[] = "dat/my.dat";
constexpr const char kRecordInPlayerData[] = "my.dat";
constexpr const char kReportName[] = "成績.txt";

// stat follows symbolic links, so a link to a folder counts as one; a path that cannot be examined
// counts as no folder.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// Makes `folder` and every missing folder above it, owner only.
void MakeFolders(const std::string& folder) {
  std::string path;
  size_t start = 0;
  while (start < folder.size()) {
    size_t end = folder.find('/', start);
    if (end == std::string::npos) end = folder.size();
    path = folder.substr(0, end);
    // Stepping past the slash ends the loop after the last part: "/a/b" gives "", "/a" and "/a/b",
    // and the empty one is skipped below.
    start = end + 1;
    if (path.empty() || IsFolder(path)) continue;
    if (::mkdir(path.c_str(), 0700) == 0) continue;
    // Kept at once, because the stat inside IsFolder may overwrite errno before the message is
    // built.
    int error = errno;
    if (error == EEXIST) {
      if (IsFolder(path)) continue;  // another run made it meanwhile
      error = ENOTDIR;               // a file of that name is in the way
    }
    throw platform::Exception("Cannot make the folder \"" + path + "\" for the player's record: " +
                              std::strerror(error));
  }
}

}  // namespace

ProgramFolderFound FindProgramFolder(const std::string& executable_folder) {
  const std::string beside = WithSlash(executable_folder);
  // The folder beside the executable is tried first, so it wins when an installed copy exists too.
  if (IsFolder(beside + kPictureFolder)) return {beside, ProgramLayout::BesideExecutable};
  // Shown to the player and used in every path: without the "bin/.." detour.
  const std::string installed =
      WithSlash(std::filesystem::path(beside + kInstalledFromExecutable).lexically_normal().string());
  if (IsFolder(installed + kPictureFolder)) return {installed, ProgramLayout::Installed};
  throw platform::Exception("Cannot find the game's pictures: neither \"" + beside + kPictureFolder +
                            "/\" nor \"" + installed + kPictureFolder + "/\" is there");
}

// An empty or relative value counts as unset. With "/data" the result is "/data/piyorakku/";
// without it, a home of "/home/p" gives "/home/p/.local/share/piyorakku/".
std::string PlayerDataFolder(const char* xdg_data_home, const char* home) {
  if (xdg_data_home != nullptr && xdg_data_home[0] == '/') return WithSlash(xdg_data_home) + kGameFolderName;
  if (home != nullptr && home[0] == '/') return WithSlash(home) + kDataHomeFromHome + kGameFolderName;
  throw platform::Exception(
      "Cannot find the player's data folder for the record: neither XDG_DATA_HOME nor HOME names a folder");
}

RecordPlace ChooseRecordPlace(const ProgramFolderFound& program, bool program_folder_writable,
                              bool player_record_exists, const char* xdg_data_home, const char* home) {
  // The player's data folder is worked out only when this test fails, so a game in its own
  // writable folder runs even where PlayerDataFolder would throw.
  if (program.layout == ProgramLayout::BesideExecutable && program_folder_writable && !player_record_exists) {
    return {program.folder + kRecordInProgramFolder, program.folder + kReportName, false};
  }
  const std::string folder = PlayerDataFolder(xdg_data_home, home);
  return {folder + kRecordInPlayerData, folder + kReportName, true};
}

RecordPlace ChooseRecordPlace(const ProgramFolderFound& program) {
  // The record is rewritten through a temporary file in dat/ and the report
  // goes beside dat/: both folders must take new files.
  const bool writable = ::access(program.folder.c_str(), W_OK) == 0 &&
                        ::access((program.folder + "dat").c_str(), W_OK) == 0;
  // Only an unset or empty HOME is replaced from the user database; a relative one goes through
  // and PlayerDataFolder passes it over.
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    if (const passwd* user = ::getpwuid(::getuid())) home = user->pw_dir;
  }
  const char* xdg_data_home = std::getenv("XDG_DATA_HOME");
  bool player_record_exists = false;
  try {
    struct stat st {};
    // lstat looks at the name itself, so even a link that leads nowhere counts as a record.
    player_record_exists =
        ::lstat((PlayerDataFolder(xdg_data_home, home) + kRecordInPlayerData).c_str(), &st) == 0;
  } catch (const platform::Exception&) {
    // No player data folder: nothing can be there.
  }
  return ChooseRecordPlace(program, writable, player_record_exists, xdg_data_home, home);
}

void PrepareRecordPlace(const RecordPlace& place, const std::string& shipped_record) {
  if (!place.in_player_data) return;
  // Cut before the last slash: "/data/piyorakku/my.dat" makes "/data/piyorakku".
  MakeFolders(place.record_path.substr(0, place.record_path.find_last_of('/')));
  struct stat st {};
  // Anything already there is the player's, even a file the game cannot read:
  // loading it says what is wrong, and nothing is overwritten.
  if (::lstat(place.record_path.c_str(), &st) == 0) return;
  CopyRecordFile(shipped_record, place.record_path);
}

void SettleGameFolders() {
  const ProgramFolderFound program = FindProgramFolder(platform::ProgramFolder());
  platform::SetProgramFolder(program.folder);
  const RecordPlace place = ChooseRecordPlace(program);
  PrepareRecordPlace(place, program.folder + kRecordInProgramFolder);
  // Stored last: if an earlier step throws, the place in State() stays as it was.
  UseRecordPlace(place);
}

void SettleProgramFolder() { platform::SetProgramFolder(FindProgramFolder(platform::ProgramFolder()).folder); }

std::string GameFoldersText() {
  try {
    const ProgramFolderFound program = FindProgramFolder(platform::ProgramFolder());
    std::string text = "program folder: " + program.folder + "\n";
    // A failure to choose the place is caught here, so the program folder's line is still shown.
    try {
      const RecordPlace place = ChooseRecordPlace(program);
      text += "record:         " + place.record_path + "\n";
      text += "results report: " + place.report_path + "\n";
      // Taken from `place`, since BestRoundReplayPath would use State(), which is not set here.
      const std::string folder = place.record_path.substr(0, place.record_path.find_last_of('/') + 1);
      text += "best round:     " + folder + "best-round.replay\n";
      text += "last round:     " + folder + "last-round.replay\n";
    } catch (const platform::Exception& e) {
      text += "record:         " + std::string(e.what()) + "\n";
    }
    return text;
  } catch (const platform::Exception& e) {
    return "program folder: " + std::string(e.what()) + "\n";
  }
}

// SaveRecord merges with the disk only when its path is the one last counted from, so after a
// change of place LoadRecord must run before a save can merge.
void UseRecordPlace(const RecordPlace& place) { State().place = place; }

std::string RecordFilePath() {
  const RecordState& state = State();
  return state.place ? state.place->record_path : platform::ProgramPath(kRecordInProgramFolder);
}

std::string ReportFilePath() {
  const RecordState& state = State();
  return state.place ? state.place->report_path : platform::ProgramPath(kReportName);
}

}  // namespace records

namespace records {

namespace {

// The record file's folder, ending in '/'.
std::string RecordFolder() {
  const std::string record = RecordFilePath();
  // The slash is kept; a path without one gives an empty folder, as npos + 1 wraps to 0.
  return record.substr(0, record.find_last_of('/') + 1);
}

}  // namespace

// SaveRecord compares, replaces or removes the replay here, so it must stay in the folder of the
// record whose high score it matches.
std::string BestRoundReplayPath() { return RecordFolder() + "best-round.replay"; }
std::string LastRoundReplayPath() { return RecordFolder() + "last-round.replay"; }

}  // namespace records
