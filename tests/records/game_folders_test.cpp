// Where the game finds its program folder and keeps the player's record:
// the folders are laid out in a temporary tree, as a build folder, an
// installed prefix and a player's home would be.
#include "records/game_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/core/error.h"
#include "platform/files/paths.h"
#include "records/record_file.h"
#include "support/temp_folder.h"
#include "world/game_state.h"

namespace fs = std::filesystem;

namespace {

using records::ProgramLayout;
using records::RecordPlace;

// Each test builds its own small folder tree under a temporary root, asks the records functions
// where things belong, and compares the paths or file bytes that result. The helpers hand out
// folder paths with a closing slash, as the functions under test are given them.
class GameFoldersTest : public ::testing::Test {
 protected:
  // The place set by UseRecordPlace outlives the test that sets it, so it is dropped here;
  // otherwise a later test could load or save in this test's folder.
  void TearDown() override { records::ResetRecordState(); }

  // Makes missing parents too, and accepts a folder that is already there. The closing slash
  // matters: callers append names directly, as in program + "dat/my.dat".
  std::string Folder(const std::string& relative) const {
    fs::create_directories(root_ / relative);
    return (root_ / relative).string() + "/";
  }
  // The parent folder must exist already. The stream is a temporary, closed at the end of the
  // statement, so the bytes are in the file before the next line runs.
  static void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
  // comparison and not as an exception.
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // A record file of 525 lines: texts empty, numbers 0 but the high score
  // (line 522) and the play count (line 523).
  static std::string Record(int hi_score, int play_count) {
    std::string bytes;
    for (int line = 1; line <= 525; ++line) {
      const bool text = line == 1 || (line >= 6 && line <= 8);
      bytes += text ? "" : line == 522 ? std::to_string(hi_score) : line == 523 ? std::to_string(play_count) : "0";
      bytes += "\r\n";
    }
    return bytes;
  }

  // Must stay declared before root_, which is bound to its path: members are initialised in the
  // order of their declaration.
  const support::TempFolder temp_{"game-folders-test"};
  const fs::path& root_ = temp_.Path();
};

// Both candidates are complete here: build/ has its own cg, and share/ lies beside build/, where
// an installed copy is looked for. Only the order of the search decides.
TEST_F(GameFoldersTest, ProgramFolderBesideTheExecutableComesFirst) {
  const std::string bin = Folder("build");
  Folder("build/cg");
  Folder("share/piyorakku/cg");  // an installed copy does not win over the executable's own
  const records::ProgramFolderFound found = records::FindProgramFolder(bin);
  EXPECT_EQ(found.folder, bin);
  EXPECT_EQ(found.layout, ProgramLayout::BesideExecutable);
}

TEST_F(GameFoldersTest, InstalledProgramFolderIsShareBesideBin) {
  const std::string bin = Folder("usr/games");
  Folder("usr/share/piyorakku/cg");
  const records::ProgramFolderFound found = records::FindProgramFolder(bin);
  // Compared as text, so the folder must come back without a detour such as usr/games/../share,
  // and with its closing slash.
  EXPECT_EQ(found.folder, (root_ / "usr/share/piyorakku").string() + "/");
  EXPECT_EQ(found.layout, ProgramLayout::Installed);
}

// Two near misses: the share folder exists but has no cg in it, and the cg beside the executable
// is a plain file. Neither may count as a program folder.
TEST_F(GameFoldersTest, NoProgramFolderNamesBothPlaces) {
  const std::string bin = Folder("prefix/bin");
  Folder("prefix/share/piyorakku");
  Write(root_ / "prefix/bin/cg", "a file, not the folder of pictures");
  try {
    records::FindProgramFolder(bin);
    ADD_FAILURE() << "found a program folder";
  } catch (const platform::Exception& e) {
    const std::string message = e.what();
    // The quotes are part of the search, so the message must give the whole path up to its closing
    // slash.
    EXPECT_NE(message.find("\"" + bin + "cg/\""), std::string::npos) << message;
    EXPECT_NE(message.find("\"" + (root_ / "prefix/share/piyorakku/cg").string() + "/\""), std::string::npos)
        << message;
  }
}

TEST_F(GameFoldersTest, PlayerDataFolderFromTheEnvironment) {
  struct Case {
    const char* xdg_data_home;
    const char* home;
    const char* folder;  // nullptr: no folder can be named
  };
  // An empty or relative XDG_DATA_HOME falls back to HOME, and a HOME that is itself empty or
  // relative leaves no folder to name. A closing slash in either value must not be doubled:
  // "/data" and "/data/" give the same result.
  const Case cases[] = {
      {"/data", "/home/p", "/data/piyorakku/"},
      {"/data/", "/home/p", "/data/piyorakku/"},
      {nullptr, "/home/p", "/home/p/.local/share/piyorakku/"},
      {"", "/home/p/", "/home/p/.local/share/piyorakku/"},
      {"relative/data", "/home/p", "/home/p/.local/share/piyorakku/"},  // ignored, as the XDG rules say
      {"/data", nullptr, "/data/piyorakku/"},
      {nullptr, nullptr, nullptr},
      {"", "", nullptr},
      {"data", "home", nullptr},
  };
  for (const Case& c : cases) {
    // A std::string cannot be built from a null pointer, so an unset variable is spelled out.
    SCOPED_TRACE(std::string(c.xdg_data_home ? c.xdg_data_home : "(unset)") + " " + (c.home ? c.home : "(unset)"));
    if (c.folder != nullptr) {
      EXPECT_EQ(records::PlayerDataFolder(c.xdg_data_home, c.home), c.folder);
    } else {
      EXPECT_THROW(records::PlayerDataFolder(c.xdg_data_home, c.home), platform::Exception);
    }
  }
}

TEST_F(GameFoldersTest, RecordBesideAWritableProgramFolderOnly) {
  struct Case {
    ProgramLayout layout;
    bool writable;
    bool player_record_exists;
    bool in_player_data;
  };
  const Case cases[] = {
      {ProgramLayout::BesideExecutable, true, false, false},
      {ProgramLayout::BesideExecutable, false, false, true},
      // A record that moved to the player's data folder (the program folder
      // was read-only one day) stays there when the folder is writable again.
      {ProgramLayout::BesideExecutable, true, true, true},
      {ProgramLayout::BesideExecutable, false, true, true},
      // Even root, who could write there, leaves the package's files alone.
      {ProgramLayout::Installed, true, false, true},
      {ProgramLayout::Installed, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.layout)) + (c.writable ? " writable" : " read-only") +
                 (c.player_record_exists ? ", a record in the player's data folder" : ""));
    // The two flags stand side by side with the same type: writable first, then whether the
    // player's record exists. Both are given as arguments, so the made-up paths need not exist.
    const RecordPlace place = records::ChooseRecordPlace({"/opt/game/", c.layout}, c.writable, c.player_record_exists, "/data", "/home/p");
    EXPECT_EQ(place.in_player_data, c.in_player_data);
    if (c.in_player_data) {
      EXPECT_EQ(place.record_path, "/data/piyorakku/my.dat");
      EXPECT_EQ(place.report_path, "/data/piyorakku/成績.txt");
    } else {
      EXPECT_EQ(place.record_path, "/opt/game/dat/my.dat");
      EXPECT_EQ(place.report_path, "/opt/game/成績.txt");
    }
  }
  // A game that keeps its record beside itself needs no player data folder.
  EXPECT_NO_THROW(records::ChooseRecordPlace({"/opt/game/", ProgramLayout::BesideExecutable}, true, false, nullptr, nullptr));
}

TEST_F(GameFoldersTest, FirstRunMakesThePrivateFolderAndCopiesTheShippedRecord) {
  const std::string program = Folder("share/piyorakku");
  Folder("share/piyorakku/dat");
  const std::string shipped = Record(0, 0);
  Write(program + "dat/my.dat", shipped);
  const std::string home = Folder("home");
  // With no XDG_DATA_HOME the place comes from home, where .local does not exist yet, so three
  // nested folders have to be made.
  const RecordPlace place =
      records::ChooseRecordPlace({program, ProgramLayout::Installed}, false, false, nullptr, home.c_str());

  records::PrepareRecordPlace(place, program + "dat/my.dat");
  const fs::path game_data = root_ / "home/.local/share/piyorakku";
  EXPECT_EQ(Read(game_data / "my.dat"), shipped);
  // The home folder itself is left out, as the test made it and not PrepareRecordPlace.
  for (const fs::path& made : {root_ / "home/.local", root_ / "home/.local/share", game_data}) {
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0) << made;
    // The mask removes the file type and keeps the permission and special bits. A folder made with
    // the usual 0777 under a umask of 022 would show 0755 and fail.
    EXPECT_EQ(st.st_mode & 07777, 0700u) << made;
  }

  // Later runs keep the player's record.
  Write(game_data / "my.dat", "the player's own");
  records::PrepareRecordPlace(place, program + "dat/my.dat");
  EXPECT_EQ(Read(game_data / "my.dat"), "the player's own");
  EXPECT_EQ(Read(program + "dat/my.dat"), shipped);
}

TEST_F(GameFoldersTest, PreparingFailuresNameTheFolderOrFile) {
  const std::string program = Folder("game");
  // No closing slash, because this path is to be a file. It then serves as the data home, so
  // piyorakku cannot be made beneath it.
  const std::string data = (root_ / "blocked").string();
  Write(data, "a file where the data folder should be");
  const RecordPlace blocked = records::ChooseRecordPlace({program, ProgramLayout::Installed}, false, false, data.c_str(), nullptr);
  try {
    records::PrepareRecordPlace(blocked, program + "dat/my.dat");
    ADD_FAILURE() << "made a folder through a file";
  } catch (const platform::Exception& e) {
    const std::string message = e.what();
    // The closing quote directly after the path means that the message names the blocking file
    // itself, not the piyorakku folder wanted inside it.
    EXPECT_NE(message.find("\"" + data + "\""), std::string::npos) << message;
    EXPECT_NE(message.find("Not a directory"), std::string::npos) << message;
  }

  const std::string open = Folder("open");
  // Here the data folder can be made, but nothing was written at dat/my.dat in the program folder,
  // so the copy is what fails.
  const RecordPlace no_shipped = records::ChooseRecordPlace({program, ProgramLayout::Installed}, false, false, open.c_str(), nullptr);
  try {
    records::PrepareRecordPlace(no_shipped, program + "dat/my.dat");
    ADD_FAILURE() << "copied a record that is not there";
  } catch (const platform::Exception& e) {
    EXPECT_NE(std::string(e.what()).find(program + "dat/my.dat"), std::string::npos) << e.what();
  }
  // A leftover file would do lasting harm: the next run would take it for the player's own record
  // and keep it.
  EXPECT_FALSE(fs::exists(open + "piyorakku/my.dat"));
}

TEST_F(GameFoldersTest, RecordAndReportGoWhereThePlaceSays) {
  const std::string program = Folder("game");
  Folder("game/dat");
  const std::string shipped = Record(7, 3);
  Write(program + "dat/my.dat", shipped);
  platform::SetProgramFolder(program);
  const std::string data = Folder("data");
  // A read-only program folder sends the record to the data folder even for a game that lies
  // beside its executable.
  const RecordPlace place =
      records::ChooseRecordPlace({program, ProgramLayout::BesideExecutable}, false, false, data.c_str(), nullptr);
  records::PrepareRecordPlace(place, program + "dat/my.dat");
  records::UseRecordPlace(place);

  // Clears the record in memory, so that the 7 and 3 checked below can only come from the file.
  world::ResetState();
  records::LoadRecord(world::game.record);
  EXPECT_EQ(world::game.record.hi_score, 7);
  EXPECT_EQ(world::game.record.rounds_played, 3);
  world::game.record.rounds_played = 4;
  records::SaveRecord(world::game.record);
  EXPECT_EQ(Read(program + "dat/my.dat"), shipped);
  EXPECT_FALSE(fs::exists(program + "成績.txt"));
  // One more round than was loaded and all else equal: 3 rounds became 4, and the high score is
  // still 7.
  EXPECT_EQ(Read(data + "piyorakku/my.dat"), Record(7, 4));
  EXPECT_TRUE(fs::exists(data + "piyorakku/成績.txt"));

  // Back to the program folder's own files.
  records::ResetRecordState();
  // The two files now differ in their play count, 3 in the program folder and 4 in the data
  // folder, so the number shows which one was read.
  records::LoadRecord(world::game.record);
  EXPECT_EQ(world::game.record.rounds_played, 3);
}

// The program folder writable one run and read-only the next: the first
// read-only run moves the record to the player's data folder, and every
// later run, writable or not, keeps reading and writing it there.
TEST_F(GameFoldersTest, ARecordInThePlayersDataFolderStaysThere) {
  const std::string program = Folder("stick");
  Folder("stick/cg");
  Folder("stick/dat");
  Write(program + "dat/my.dat", Record(0, 14));
  const std::string data = Folder("data");
  const char* old_data_home = std::getenv("XDG_DATA_HOME");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  const std::string saved_data_home = old_data_home != nullptr ? old_data_home : "";
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  const records::ProgramFolderFound found{program, ProgramLayout::BesideExecutable};

  // This overload takes no flags or paths for the player's side: it finds them from the
  // environment and the disk, which is why the variable is set for real.
  EXPECT_FALSE(records::ChooseRecordPlace(found).in_player_data);  // nothing there yet: beside the program
  Folder("data/piyorakku");
  Write(data + "piyorakku/my.dat", Record(0, 15));
  // The program folder is writable in both runs, so only the record already in the data folder
  // keeps the choice there.
  for (int run = 0; run < 2; ++run) {
    const RecordPlace place = records::ChooseRecordPlace(found);
    EXPECT_TRUE(place.in_player_data) << "run " << run;
    EXPECT_EQ(place.record_path, data + "piyorakku/my.dat");
  }
  // An unset variable is removed again and not set to an empty string. The checks above are
  // EXPECTs, which carry on after a failure; a failing ASSERT would return before this point and
  // leave the variable changed for later tests.
  if (old_data_home != nullptr) {
    ::setenv("XDG_DATA_HOME", saved_data_home.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
