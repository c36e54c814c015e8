// The record file dat/my.dat and the results report 成績.txt, read and
// written in a temporary program folder.
#include "records/record_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/error.h"
#include "platform/files/file_lock.h"
#include "platform/files/paths.h"
#include "platform/loop/close_request.h"
#include "support/child_process.h"
#include "support/error_message.h"
#include "records/game_folders.h"
#include "support/temp_folder.h"
#include "world/game_state.h"

namespace fs = std::filesystem;

namespace {

using records::LoadRecord;
using records::SaveRecord;
using world::game;
using world::PlayerRecord;

class RecordFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(folder_ / "dat");
    platform::SetProgramFolder(folder_.string() + "/");
    records::ResetRecordState();
    world::ResetState();
  }

  fs::path RecordPath() const { return folder_ / "dat" / "my.dat"; }
  fs::path ReportPath() const { return folder_ / "成績.txt"; }

  static void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The file's lines; each must end with CR LF.
  static std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
      size_t end = bytes.find("\r\n", start);
      EXPECT_NE(end, std::string::npos) << "last line without CR LF";
      if (end == std::string::npos) break;
      lines.push_back(bytes.substr(start, end - start));
      start = end + 2;
    }
    return lines;
  }
  // A record file of the plain form: the first eight lines, then `rest`.
  void WriteRecordHead(const std::string& rest) {
    Write(RecordPath(), "head\r\n1\r\n2\r\n3\r\n4\r\nt1\r\nt2\r\nt3\r\n" + rest);
  }
  std::vector<std::string> DatFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_ / "dat")) names.push_back(entry.path().filename());
    return names;
  }

  const support::TempFolder temp_{"record-test"};
  const fs::path& folder_ = temp_.Path();
};

void FillRecord(PlayerRecord& record) {
  record.carried_text0 = "\x82\xd2\x82\xe6 first line, Shift-JIS kept as bytes";
  record.carried_int1 = -2147483647 - 1;
  record.carried_int2 = 2147483647;
  record.carried_int3 = 0;
  record.carried_int4 = -17;
  record.carried_text1 = "";
  record.carried_text2 = "  leading blanks and \t a tab";
  record.carried_text3 = std::string(100000, 'x');
  for (size_t i = 0; i < record.carried_bytes.size(); ++i) record.carried_bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  record.hi_score = -5;
  record.rounds_played = 80;
  record.best_combo = 12;
  record.best_chain = 3;
}

TEST_F(RecordFileTest, SavedRecordLoadsBackUnchanged) {
  FillRecord(game.record);
  const PlayerRecord saved = game.record;
  SaveRecord(world::game.record);

  std::string bytes = Read(RecordPath());
  std::vector<std::string> lines = Lines(bytes);
  ASSERT_EQ(lines.size(), 525u);
  EXPECT_EQ(lines[1], "-2147483648");
  EXPECT_EQ(lines[8], "3");     // carried_bytes[0]
  EXPECT_EQ(lines[9], "10");    // carried_bytes[1]
  EXPECT_EQ(lines[45], "6");    // carried_bytes[37] = 262 & 255
  EXPECT_EQ(lines[521], "-5");  // a negative best keeps its sign
  EXPECT_EQ(lines[524], "3");

  world::ResetState();
  LoadRecord(world::game.record);
  const PlayerRecord& record = game.record;
  EXPECT_EQ(record.carried_text0, saved.carried_text0);
  EXPECT_EQ(record.carried_int1, saved.carried_int1);
  EXPECT_EQ(record.carried_int2, saved.carried_int2);
  EXPECT_EQ(record.carried_int3, saved.carried_int3);
  EXPECT_EQ(record.carried_int4, saved.carried_int4);
  EXPECT_EQ(record.carried_text1, saved.carried_text1);
  EXPECT_EQ(record.carried_text2, saved.carried_text2);
  EXPECT_EQ(record.carried_text3, saved.carried_text3);
  EXPECT_EQ(record.carried_bytes, saved.carried_bytes);
  EXPECT_EQ(record.hi_score, saved.hi_score);
  EXPECT_EQ(record.rounds_played, saved.rounds_played);
  EXPECT_EQ(record.best_combo, saved.best_combo);
  EXPECT_EQ(record.best_chain, saved.best_chain);

  SaveRecord(world::game.record);
  EXPECT_EQ(Read(RecordPath()), bytes);
}

TEST_F(RecordFileTest, EmptyFileGivesZeroAndEmpty) {
  FillRecord(game.record);
  Write(RecordPath(), "");
  LoadRecord(world::game.record);
  const PlayerRecord& record = game.record;
  EXPECT_EQ(record.carried_text0, "");
  EXPECT_EQ(record.carried_text1, "");
  EXPECT_EQ(record.carried_text2, "");
  EXPECT_EQ(record.carried_text3, "");
  EXPECT_EQ(record.carried_int1 | record.carried_int2 | record.carried_int3 | record.carried_int4, 0);
  EXPECT_EQ(record.carried_bytes, (std::array<uint8_t, 513>{}));
  EXPECT_EQ(record.hi_score | record.rounds_played | record.best_combo | record.best_chain, 0);
}

// Line 2 (carried_int1) holds `line`; line 3 holds 7 unless the case says otherwise.
TEST_F(RecordFileTest, NumberLines) {
  struct Case {
    std::string line;
    int32_t value;
  };
  const Case cases[] = {
      {"42", 42},          {"  42", 42},        {"\t 42", 42},
      {"42 and words", 42}, {"42\tx", 42},      {"+42", 42},
      {"-42", -42},        {"0", 0},            {"-0", 0},
      {"0042", 42},        {"$1F", 31},         {"$ff", 255},
      {"-$10", -16},       {"+$7FFFFFFF", 2147483647},
      {"2147483647", 2147483647},               {"-2147483648", -2147483647 - 1},
      {"-$80000000", -2147483647 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line \"" + c.line + "\"");
    Write(RecordPath(), "head\r\n" + c.line + "\r\n7\r\n");
    LoadRecord(world::game.record);
    EXPECT_EQ(game.record.carried_int1, c.value);
    EXPECT_EQ(game.record.carried_int2, 7);
  }
}

TEST_F(RecordFileTest, MalformedNumberNamesFileLineAndText) {
  const std::string bad[] = {"42a", "a42", "4-2", "+", "-", "$", "$G", "+-1", "$-1", "0x10", "1.5",
                             "2147483648", "-2147483649", "$80000000", "99999999999999999999",
                             "\x82\x53\x82\x51"};
  for (const std::string& word : bad) {
    SCOPED_TRACE("line \"" + word + "\"");
    Write(RecordPath(), "head\r\n5\r\n\r\n" + word + " rest\r\n7\r\n");
    const std::string message = support::MessageOf<platform::Exception>([&] { LoadRecord(world::game.record); });
    EXPECT_NE(message.find(RecordPath().filename().string()), std::string::npos) << message;
    EXPECT_NE(message.find("line 4"), std::string::npos) << message;
    if (static_cast<unsigned char>(word[0]) < 0x80) {
      EXPECT_NE(message.find("\"" + word + "\""), std::string::npos) << message;
    } else {
      EXPECT_NE(message.find("\"\\x82S\\x82Q\""), std::string::npos) << message;  // escaped, not raw
    }
  }
}

TEST_F(RecordFileTest, FailedLoadKeepsLaterFieldsAndFillsEarlierOnes) {
  game.record.carried_text0 = "old";
  game.record.carried_int3 = 33;
  game.record.hi_score = 500;
  game.record.best_chain = 9;
  Write(RecordPath(), "new\r\n1\r\nbad\r\n3\r\n");
  EXPECT_THROW(LoadRecord(world::game.record), platform::Exception);
  EXPECT_EQ(game.record.carried_text0, "new");
  EXPECT_EQ(game.record.carried_int1, 1);
  EXPECT_EQ(game.record.carried_int3, 33);
  EXPECT_EQ(game.record.hi_score, 500);
  EXPECT_EQ(game.record.best_chain, 9);
}

TEST_F(RecordFileTest, BlankLinesBeforeANumberShiftTheLaterFields) {
  WriteRecordHead("\r\n\r\n  \r\n300\r\n-1\r\n");
  LoadRecord(world::game.record);
  EXPECT_EQ(game.record.carried_bytes[0], 44);  // 300 keeps its low 8 bits
  EXPECT_EQ(game.record.carried_bytes[1], 255);
  EXPECT_EQ(game.record.carried_bytes[2], 0);
  SaveRecord(world::game.record);
  std::vector<std::string> lines = Lines(Read(RecordPath()));
  ASSERT_EQ(lines.size(), 525u);
  EXPECT_EQ(lines[8], "44");
  EXPECT_EQ(lines[9], "255");
  EXPECT_EQ(lines[10], "0");
}

TEST_F(RecordFileTest, LineEndsAndCtrlZ) {
  // A line ends at CR LF, at CR or at LF: a record whose lines an editor
  // ended with LF alone reads as one saved with CR LF (Shift-JIS text never
  // holds the byte 0x0A).
  Write(RecordPath(), "a\n1\r2\r\n\n3\r\n4\nx\r\n\ny\r");
  LoadRecord(world::game.record);
  EXPECT_EQ(game.record.carried_text0, "a");
  EXPECT_EQ(game.record.carried_int1, 1);
  EXPECT_EQ(game.record.carried_int2, 2);
  EXPECT_EQ(game.record.carried_int3, 3);  // after a blank line
  EXPECT_EQ(game.record.carried_int4, 4);
  EXPECT_EQ(game.record.carried_text1, "x");
  EXPECT_EQ(game.record.carried_text2, "");
  EXPECT_EQ(game.record.carried_text3, "y");

  // Lines are counted the same way: CR LF is one line end, CR and LF one each.
  Write(RecordPath(), "a\r\n\n\r1x\n");
  const std::string message = support::MessageOf<platform::Exception>([&] { LoadRecord(world::game.record); });
  EXPECT_NE(message.find("malformed number in line 4: \"1x\""), std::string::npos) << message;

  game.record.hi_score = 99;
  WriteRecordHead(std::string("5\r\n6\x1A\r\n7\r\n"));
  LoadRecord(world::game.record);
  EXPECT_EQ(game.record.carried_bytes[0], 5);
  EXPECT_EQ(game.record.carried_bytes[1], 6);
  EXPECT_EQ(game.record.carried_bytes[2], 0);  // nothing after the Ctrl-Z counts
  EXPECT_EQ(game.record.hi_score, 0);
}

// The same record with every line ending in CR LF, LF or CR, or a mix, loads
// the same bests and saves back in the plain form with CR LF.
TEST_F(RecordFileTest, RecordWithAnyLineEndsLoadsAndSavesWithCrLf) {
  FillRecord(game.record);
  SaveRecord(world::game.record);
  const std::string plain = Read(RecordPath());
  const PlayerRecord saved = game.record;
  auto with_line_ends = [&](auto&& line_end) {
    std::string out;
    size_t line = 0;
    for (size_t start = 0, end; (end = plain.find("\r\n", start)) != std::string::npos; start = end + 2) {
      out += plain.substr(start, end - start) + line_end(line++);
    }
    return out;
  };
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"LF", with_line_ends([](size_t) { return "\n"; })},
      {"CR", with_line_ends([](size_t) { return "\r"; })},
      {"mixed", with_line_ends([](size_t line) { return line % 3 == 0 ? "\n" : line % 3 == 1 ? "\r" : "\r\n"; })},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    world::ResetState();
    Write(RecordPath(), bytes);
    LoadRecord(world::game.record);
    EXPECT_EQ(game.record.carried_text0, saved.carried_text0);
    EXPECT_EQ(game.record.carried_text3, saved.carried_text3);
    EXPECT_EQ(game.record.carried_bytes, saved.carried_bytes);
    EXPECT_EQ(game.record.hi_score, saved.hi_score);
    EXPECT_EQ(game.record.rounds_played, saved.rounds_played);
    EXPECT_EQ(game.record.best_combo, saved.best_combo);
    EXPECT_EQ(game.record.best_chain, saved.best_chain);
    SaveRecord(world::game.record);
    EXPECT_EQ(Read(RecordPath()), plain);
  }
}

TEST_F(RecordFileTest, MissingFileIsNamed) {
  const std::string message = support::MessageOf<platform::Exception>([&] { LoadRecord(world::game.record); });
  EXPECT_NE(message.find("my.dat"), std::string::npos) << message;
  EXPECT_NE(message.find("No such file"), std::string::npos) << message;
}

// Only a regular file of at most 16 MiB is read: anything else is refused at
// once, with the file named. Each read runs in a child process, so that one
// that hangs (on a pipe) or eats the memory (of a device that never ends)
// fails the test instead of stopping it.
TEST_F(RecordFileTest, OnlyARegularFileOfAtMost16MiBIsRead) {
  constexpr uintmax_t kLimit = 16 * 1024 * 1024;
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "it is a folder, not a regular file"},
      {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
       "it is a pipe, not a regular file"},
      {"a link to a device that never ends", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "it is a device, not a regular file"},
      {"a file one byte over 16 MiB",
       [&](const fs::path& p) {
         Write(p, "");
         fs::resize_file(p, kLimit + 1);
       },
       "it is larger than 16 MiB"},
  };
  support::ChildOptions options;
  if (support::kAddressSpaceCanBeLimited) options.memory_margin = size_t{256} << 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(RecordPath());
    c.make(RecordPath());
    const support::ChildOutcome outcome = support::RunInChild(
        [] { return support::MessageOf<platform::Exception>([] { LoadRecord(world::game.record); }); }, options);
    EXPECT_TRUE(outcome.finished) << "the read hung";
    EXPECT_EQ(outcome.text, "Cannot read the record file \"" + RecordPath().string() + "\": " + c.why);
  }

  // 16 MiB itself is still read: one long first line.
  fs::remove_all(RecordPath());
  Write(RecordPath(), "");
  fs::resize_file(RecordPath(), kLimit);
  LoadRecord(world::game.record);
  EXPECT_EQ(game.record.carried_text0.size(), kLimit);
}

TEST_F(RecordFileTest, RunningOutOfMemoryWhileReadingNamesTheFile) {
  if (!support::kAddressSpaceCanBeLimited) {
    GTEST_SKIP() << "AddressSanitizer cannot run under the address-space limit this test needs";
  }
  Write(RecordPath(), std::string(size_t{12} << 20, 'x'));  // a record 12 MiB large, 8 MiB to spare
  support::ChildOptions options;
  options.memory_margin = size_t{8} << 20;
  const support::ChildOutcome outcome =
      support::RunInChild([] { return support::MessageOf<platform::Exception>([] { LoadRecord(world::game.record); }); }, options);
  ASSERT_TRUE(outcome.finished);
  EXPECT_EQ(outcome.text, "Cannot read the record file \"" + RecordPath().string() + "\": not enough memory");
}

TEST_F(RecordFileTest, ReportLinesFollowThePlayCount) {
  const std::string line1 = "\x81\x9a\x82\xd2\x82\xe6\x82\xe7\x82\xc1\x82\xad\x81\x99 ver1.0";
  const std::string line2 = "\x83\x76\x83\x8c\x81\x5b\x89\xf1\x90\x94: 9\x89\xf1";
  const std::string line3 = "MaxCombo: 12Combo Max\xb6\xc1\xb6\x81\xa8\xba\xdd\xce\xde: 3\x89\xf1";
  const std::string line4 = "\x83\x6e\x83\x43\x83\x58\x83\x52\x83\x41: -5 \xc8\xbd\xde\xd0";
  const std::string line7 = "\x82\xd2\x82\xe6\x82\xe7\x82\xc1\x82\xad\x82\xce\x82\xf1\x82\xb4\x82\xa2\x81\x42";
  game.record.best_combo = 12;
  game.record.best_chain = 3;
  game.record.hi_score = -5;

  struct Case {
    int32_t plays;
    size_t lines;
  };
  for (Case c : {Case{0, 6}, Case{9, 6}, Case{10, 7}, Case{19, 7}, Case{20, 8}, Case{79, 13}, Case{80, 14},
                 Case{5000, 14}}) {
    SCOPED_TRACE(c.plays);
    game.record.rounds_played = c.plays;
    SaveRecord(world::game.record);
    std::vector<std::string> lines = Lines(Read(ReportPath()));
    ASSERT_EQ(lines.size(), c.lines);
    EXPECT_EQ(lines[0], line1);
    EXPECT_EQ(lines[2], line3);
    EXPECT_EQ(lines[3], line4);
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "");
    if (c.plays == 9) {
      EXPECT_EQ(lines[1], line2);
    }
    if (c.lines > 6) {
      EXPECT_EQ(lines[6], line7);
    }
    if (c.lines == 14) {
      EXPECT_FALSE(lines[13].empty());
    }
  }
}

// Tests run as root, whom permissions do not stop, so a file-size limit
// makes the write fail half-way for real.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limited = old_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  sighandler_t old_handler_;
};

// A save that fails half-way keeps the old files, whether the record is
// replaced by a finished new file or, having a second name, rewritten in its
// own place (its space claimed before a byte changes).
TEST_F(RecordFileTest, SaveFailingHalfWayKeepsTheOldFiles) {
  struct Case {
    const char* what;
    bool hard_linked;      // a second name beside the record: rewritten in place
    const char* message;   // what the error says, file and reason
  } const cases[] = {
      {"a plain record", false, "my.dat\": File too large"},
      {"a hard-linked record", true, "my.dat\": File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(RecordPath());
    fs::remove(ReportPath());
    fs::remove(folder_ / "record copy");
    world::ResetState();
    FillRecord(game.record);
    game.record.carried_text3 = "short";
    SaveRecord(world::game.record);
    if (c.hard_linked) fs::create_hard_link(RecordPath(), folder_ / "record copy");
    const std::string old_record = Read(RecordPath());
    const std::string old_report = Read(ReportPath());
    ASSERT_GT(old_record.size(), 1000u);

    game.record.hi_score = 123456;
    game.record.rounds_played = 9;
    game.record.carried_text3 = std::string(5000, 'y');
    std::string message;
    {
      FileSizeLimit limit(old_record.size() + 1000);
      message = support::MessageOf<platform::Exception>([&] { SaveRecord(world::game.record); });
    }
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(Read(RecordPath()), old_record);
    EXPECT_EQ(Read(ReportPath()), old_report);  // the report waits for the record
    EXPECT_EQ(DatFolder(), std::vector<std::string>{"my.dat"});
    if (c.hard_linked) {
      EXPECT_TRUE(fs::equivalent(RecordPath(), folder_ / "record copy"));
    }
  }
}

TEST_F(RecordFileTest, ReportThatCannotBeWrittenIsNamedAndLeavesNothingBehind) {
  fs::create_directory(ReportPath());
  FillRecord(game.record);
  const std::string message = support::MessageOf<platform::Exception>([&] { SaveRecord(world::game.record); });
  EXPECT_NE(message.find("成績.txt"), std::string::npos) << message;
  EXPECT_TRUE(fs::is_directory(ReportPath()));
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 2);  // dat and the folder in the report's place, no stray temporary file
  EXPECT_EQ(Lines(Read(RecordPath())).size(), 525u);  // the record itself was saved
}

TEST_F(RecordFileTest, SaveWithoutDatFolderNamesTheRecordFile) {
  fs::remove_all(folder_ / "dat");
  const std::string message = support::MessageOf<platform::Exception>([&] { SaveRecord(world::game.record); });
  EXPECT_NE(message.find("my.dat"), std::string::npos) << message;
  EXPECT_NE(message.find("No such file"), std::string::npos) << message;
  EXPECT_FALSE(fs::exists(ReportPath()));
}

// The names in a folder, sorted.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A symbolic link stays a link: the file it points to (through further links,
// relative or absolute, even one not made yet) takes the new content, and the
// temporary file is made and renamed beside that file.
TEST_F(RecordFileTest, LinkedRecordAndReportAreSavedThroughTheirLinks) {
  const fs::path elsewhere = folder_ / "elsewhere";
  fs::create_directory(elsewhere);
  Write(elsewhere / "my.dat", "");
  fs::create_symlink("../elsewhere/my.dat", RecordPath());
  fs::create_symlink(elsewhere / "report link", ReportPath());
  fs::create_symlink("report.txt", elsewhere / "report link");
  game.record.rounds_played = 41;
  SaveRecord(world::game.record);

  EXPECT_TRUE(fs::is_symlink(RecordPath()));
  EXPECT_TRUE(fs::is_symlink(ReportPath()));
  EXPECT_TRUE(fs::is_symlink(elsewhere / "report link"));
  std::vector<std::string> lines = Lines(Read(elsewhere / "my.dat"));
  ASSERT_EQ(lines.size(), 525u);
  EXPECT_EQ(lines[522], "41");
  EXPECT_EQ(Lines(Read(elsewhere / "report.txt")).size(), 10u);  // 41 rounds: four lines of praise
  EXPECT_EQ(Names(folder_ / "dat"), std::vector<std::string>{"my.dat"});
  EXPECT_EQ(Names(elsewhere), (std::vector<std::string>{"my.dat", "report link", "report.txt"}));
}

// A file with a second name is rewritten in its own place, so that both
// names keep showing the one file.
TEST_F(RecordFileTest, HardLinkedFilesAreRewrittenInPlace) {
  const fs::path elsewhere = folder_ / "elsewhere";
  fs::create_directory(elsewhere);
  Write(RecordPath(), "old record\r\n");
  Write(ReportPath(), "an old report, longer than the new one will be\r\n" + std::string(2000, '.'));
  fs::create_hard_link(RecordPath(), elsewhere / "record copy");
  fs::create_hard_link(ReportPath(), elsewhere / "report copy");
  FillRecord(game.record);
  SaveRecord(world::game.record);

  EXPECT_TRUE(fs::equivalent(RecordPath(), elsewhere / "record copy"));
  EXPECT_TRUE(fs::equivalent(ReportPath(), elsewhere / "report copy"));
  EXPECT_EQ(Lines(Read(elsewhere / "record copy")).size(), 525u);
  EXPECT_EQ(Lines(Read(elsewhere / "report copy")).size(), 14u);  // no tail of the old report
  EXPECT_EQ(Names(folder_ / "dat"), std::vector<std::string>{"my.dat"});
  EXPECT_EQ(Names(folder_), (std::vector<std::string>{"dat", "elsewhere", "成績.txt"}));
}

// A saved file keeps its permission bits and, saved by root, its owner.
TEST_F(RecordFileTest, SaveKeepsTheFilePermissionsAndOwner) {
  constexpr fs::perms kReadForGroup = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  Write(RecordPath(), "");
  Write(ReportPath(), "");
  fs::permissions(RecordPath(), kReadForGroup);
  const std::optional<support::User> other = support::UnprivilegedUser();
  if (other) {
    ASSERT_EQ(::chown(RecordPath().c_str(), other->uid, other->gid), 0);
    ASSERT_EQ(::chown(ReportPath().c_str(), other->uid, other->gid), 0);
  }
  SaveRecord(world::game.record);
  EXPECT_EQ(fs::status(RecordPath()).permissions() & fs::perms::all, kReadForGroup);
  if (!other) GTEST_SKIP() << "the owner part needs root, to give the files to another user";
  for (const fs::path& path : {RecordPath(), ReportPath()}) {
    SCOPED_TRACE(path.filename().string());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, other->uid);
    EXPECT_EQ(st.st_gid, other->gid);
  }
}

// A player who may write the files but not the folder they are in still
// saves: the file is rewritten in place. A write-protected file stays
// protected. Run as an unprivileged user, as permissions do not stop root.
TEST_F(RecordFileTest, PlayerWhoMayWriteTheFileButNotItsFolderSaves) {
  const std::optional<support::User> player = support::UnprivilegedUser();
  if (!player) GTEST_SKIP() << "needs root, to act as an unprivileged user";
  struct Case {
    const char* what;
    fs::path read_only;  // made 0555
    fs::perms record_perms;
    const char* outcome;
  };
  constexpr fs::perms kReadWrite = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::others_read;
  constexpr fs::perms kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const Case cases[] = {
      {"a read-only data folder", folder_ / "dat", kReadWrite, "saved"},
      {"a read-only program folder with its report", folder_, kReadWrite, "saved"},
      {"a write-protected record", fs::path(), kReadOnly, "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::permissions(folder_, fs::perms::all);
    fs::permissions(folder_ / "dat", fs::perms::all);
    Write(RecordPath(), "");
    Write(ReportPath(), "");
    for (const fs::path& path : {folder_, folder_ / "dat", RecordPath(), ReportPath()}) {
      ASSERT_EQ(::chown(path.c_str(), player->uid, player->gid), 0);
    }
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(folder_ / "dat", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(ReportPath(), kReadWrite);
    fs::permissions(RecordPath(), c.record_perms);
    if (!c.read_only.empty()) fs::permissions(c.read_only, fs::perms::owner_read | fs::perms::owner_exec |
                                                            fs::perms::group_read | fs::perms::group_exec |
                                                            fs::perms::others_read | fs::perms::others_exec);
    game.record.rounds_played = 77;
    support::ChildOptions as_player;
    as_player.user = player;
    const support::ChildOutcome outcome = support::RunInChild(
        [] {
          SaveRecord(world::game.record);
          return std::string("saved");
        },
        as_player);
    ASSERT_TRUE(outcome.finished);
    EXPECT_NE(outcome.text.find(c.outcome), std::string::npos) << outcome.text;
    const bool saved = std::string(c.outcome) == "saved";
    EXPECT_EQ(Read(RecordPath()).empty(), !saved);
    EXPECT_EQ(Read(ReportPath()).empty(), !saved);
  }
  fs::permissions(folder_, fs::perms::all);
  fs::permissions(folder_ / "dat", fs::perms::all);
}

// A save killed half-way leaves its temporary file "<name>.<number>.tmp"
// behind. The next save removes those of the record and the report that
// nobody holds a lock on, whatever process id they are named after (a copy of
// the game in another process-id namespace may have any), and nothing else:
// not one a save holds locked at this moment, not another name.
TEST_F(RecordFileTest, SaveRemovesStaleTemporariesAndNothingElse) {
  const std::string running = std::to_string(::getpid());  // a process alive in this namespace
  const std::string other = "4242";                          // a number that is nobody's here
  const std::vector<std::string> stale = {"dat/my.dat." + running + "7.tmp", "成績.txt." + other + ".tmp",
                                          "dat/my.dat.1.tmp"};
  const std::vector<std::string> kept = {
      "dat/my.dat.bak",          "dat/my.dat.12x.tmp",           "dat/my.dat." + other + ".tmp.keep",
      "dat/other.dat." + other + ".tmp", "my.dat." + other + ".tmp", "成績.txt." + other,
  };
  // Saves running at this moment, in other copies of the game.
  const std::vector<std::string> locked = {"dat/my.dat." + other + ".tmp", "成績.txt.1.tmp"};
  for (const std::string& name : stale) Write(folder_ / name, std::string(100000, 'x'));
  for (const std::string& name : kept) Write(folder_ / name, "keep");
  std::vector<int> held;
  for (const std::string& name : locked) {
    Write(folder_ / name, "in use");
    // A descriptor of its own locks apart from the save's, as another process's would.
    held.push_back(::open((folder_ / name).c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.back(), LOCK_EX), 0);
  }
  fs::create_directory(folder_ / ("成績.txt.9" + other + ".tmp"));  // a folder is no temporary file

  SaveRecord(world::game.record);
  for (const std::string& name : stale) EXPECT_FALSE(fs::exists(folder_ / name)) << name;
  for (const std::string& name : kept) EXPECT_EQ(Read(folder_ / name), "keep") << name;
  for (const std::string& name : locked) EXPECT_EQ(Read(folder_ / name), "in use") << name;
  EXPECT_TRUE(fs::is_directory(folder_ / ("成績.txt.9" + other + ".tmp")));
  for (int fd : held) ::close(fd);
}

// Two copies of the game on one record: each read it at the start, each
// played; the one that closes last merges with what the other saved. Bests
// take the larger value, rounds played add up.
TEST_F(RecordFileTest, TwoCopiesOnOneRecordKeepBothCopiesRounds) {
  struct Case {
    int32_t start_rounds, start_best;
    int32_t first_rounds, first_best;    // what the copy that closes first played and reached
    int32_t second_rounds, second_best;  // the copy that closes last
    int32_t rounds, best;                // on disk at the end
  };
  const Case cases[] = {
      {14, 300, 3, 500, 2, 400, 19, 500},
      {14, 300, 3, 250, 2, 600, 19, 600},
      {0, 0, 1, 10, 0, 0, 1, 10},
      {2147483640, 5, 5, 5, 5, 5, 2147483647, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("start " + std::to_string(c.start_rounds) + " rounds, best " + std::to_string(c.start_best));
    world::ResetState();
    game.record.rounds_played = c.start_rounds;
    game.record.hi_score = c.start_best;
    SaveRecord(game.record);
    world::ResetState();
    LoadRecord(game.record);  // this copy, the one that closes last, starts

    // The other copy, a process of its own, starts, plays and closes.
    const support::ChildOutcome other = support::RunInChild([&] {
      world::PlayerRecord record;
      LoadRecord(record);
      record.rounds_played += c.first_rounds;
      record.hi_score = std::max(record.hi_score, c.first_best);
      SaveRecord(record);
      return std::string("saved");
    });
    ASSERT_EQ(other.text, "saved");

    game.record.rounds_played += c.second_rounds;
    game.record.hi_score = std::max(game.record.hi_score, c.second_best);
    SaveRecord(game.record);
    SaveRecord(game.record);  // a second save (the round's end, then the close) adds nothing
    world::PlayerRecord on_disk;
    LoadRecord(on_disk);
    EXPECT_EQ(on_disk.rounds_played, c.rounds);
    EXPECT_EQ(on_disk.hi_score, c.best);
  }
}

// Copy A answers Yes to the reset and closes; copy B, open since before,
// plays a round and closes. The reset stands: the record holds B's round and
// only the bests reached in it, not the bests B had read before the reset.
TEST_F(RecordFileTest, AResetInOneCopyStandsAgainstAnother) {
  game.record.hi_score = 1234;
  game.record.rounds_played = 1;
  game.record.best_combo = 7;
  game.record.best_chain = 3;
  SaveRecord(game.record);
  world::ResetState();
  LoadRecord(game.record);  // copy B starts

  const support::ChildOutcome copy_a = support::RunInChild([] {
    world::PlayerRecord record;
    LoadRecord(record);
    world::ResetBests(record);
    SaveRecord(record);  // the reset's save
    SaveRecord(record);  // and the close's
    return std::string("reset");
  });
  ASSERT_EQ(copy_a.text, "reset");

  // B's round: 40 points, a combo of 2, no chain bonus.
  world::PlayerRecord& record = game.record;
  game.score = 40;
  world::RaiseHiScore(record, game.score);
  game.combo = 2;
  record.own_best_combo = 2;
  world::CountFinishedRound(record);
  SaveRecord(record);  // the round's end
  SaveRecord(record);  // the close
  world::PlayerRecord on_disk;
  LoadRecord(on_disk);
  EXPECT_EQ(on_disk.hi_score, 40);
  EXPECT_EQ(on_disk.rounds_played, 1);
  EXPECT_EQ(on_disk.best_combo, 2);
  EXPECT_EQ(on_disk.best_chain, 0);
}

// A save waits for the lock another save holds on the record, so that two
// saves never interleave; it goes on once the lock is given up.
TEST_F(RecordFileTest, SaveWaitsForTheLockOnTheRecord) {
  SaveRecord(game.record);
  fs::create_hard_link(RecordPath(), folder_ / "record copy");  // rewritten in place: the torn case
  const int other_save = ::open((folder_ / "record copy").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(other_save, LOCK_EX), 0);
  support::ChildOptions briefly;
  briefly.time_limit = std::chrono::milliseconds(1500);
  const support::ChildOutcome held = support::RunInChild(
      [] {
        SaveRecord(world::game.record);
        return std::string("saved");
      },
      briefly);
  EXPECT_FALSE(held.finished) << "saved while another save held the lock: " << held.text;
  ::close(other_save);
  const support::ChildOutcome free = support::RunInChild([] {
    SaveRecord(world::game.record);
    return std::string("saved");
  });
  EXPECT_EQ(free.text, "saved");
}

// A file system without locks (NFS without its lock service) answers every
// lock with ENOLCK or EOPNOTSUPP: the saves go on unlocked as before, leave
// no temporary file behind, and write the report.
int g_lock_error = 0;
int FailingLock(int /*fd*/, int /*operation*/) {
  errno = g_lock_error;
  return -1;
}

TEST_F(RecordFileTest, WithoutLocksSavesGoOnUnlockedAndLeaveNoTemporary) {
  struct LockCallRestored {
    ~LockCallRestored() { platform::SetLockCallForTests(nullptr); }
  } restored;
  for (const int error : {ENOLCK, EOPNOTSUPP}) {
    SCOPED_TRACE(std::strerror(error));
    fs::remove(RecordPath());
    fs::remove(ReportPath());
    g_lock_error = error;
    platform::SetLockCallForTests(FailingLock);
    game.record.rounds_played = 30;
    SaveRecord(game.record);  // a new record
    game.record.rounds_played = 31;
    SaveRecord(game.record);  // one that replaces it
    platform::SetLockCallForTests(nullptr);

    EXPECT_EQ(DatFolder(), std::vector<std::string>{"my.dat"});
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(folder_)) beside.push_back(entry.path().filename());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"dat", "成績.txt"}));
    world::PlayerRecord read;
    LoadRecord(read);
    EXPECT_EQ(read.rounds_played, 31);
    EXPECT_EQ(Lines(Read(ReportPath())).size(), 9u) << "the report of 31 rounds";
  }
}

// A program that holds the record's lock and never gives it up (a copy of
// the game stopped in its save, a tool): the save waits a few seconds, then
// fails naming the record and saying that another program holds it, and the
// record stays as it was. A close request ends the wait at once.
TEST_F(RecordFileTest, ALockHeldElsewhereFailsTheSaveAfterABoundedWaitOrAClose) {
  game.record.hi_score = 10;
  SaveRecord(game.record);
  const std::string old_record = Read(RecordPath());
  const int holder = ::open(RecordPath().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  const std::string held = "Cannot write the record file \"" + RecordPath().string() +
                           "\": another program holds it (another copy of the game, or a tool that has it locked)";
  struct Case {
    bool close_requested;
    std::string message;
  };
  const Case cases[] = {{false, held + ", still after 5 s"},
                        {true, held + ", and the game was asked to close while it waited"}};
  support::ChildOptions generous;
  generous.time_limit = std::chrono::seconds(60);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.close_requested ? "closed while waiting" : "left waiting");
    game.record.hi_score = 20;
    const support::ChildOutcome outcome = support::RunInChild(
        [&] {
          if (c.close_requested) {
            platform::WatchStopSignals();
            std::thread([] {
              std::this_thread::sleep_for(std::chrono::milliseconds(300));
              ::kill(::getpid(), SIGTERM);
            }).detach();
          }
          return support::MessageOf<platform::Exception>([] { SaveRecord(world::game.record); });
        },
        generous);
    EXPECT_TRUE(outcome.finished) << "the save waited for ever";
    EXPECT_EQ(outcome.text, c.message);
    EXPECT_EQ(Read(RecordPath()), old_record);
  }
  ::close(holder);
  SaveRecord(game.record);
  world::PlayerRecord read;
  LoadRecord(read);
  EXPECT_EQ(read.hi_score, 20) << "once the lock is given up, the save goes through";
}

// Eight copies of the game wait for a lock another program holds on the
// record; the record is deleted meanwhile, then the lock is given up. The
// saves still come one at a time, so every copy's round is counted.
TEST_F(RecordFileTest, CopiesWaitingWhileTheRecordIsDeletedCountEveryRound) {
  constexpr int kCopies = 8;
  constexpr int32_t kRoundsBefore = 12;
  // The overlap this catches comes in some runs only.
  for (int run = 1; run <= 6; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    world::ResetState();
    game.record.rounds_played = kRoundsBefore;
    SaveRecord(game.record);
    const int holder = ::open(RecordPath().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    int have_read[2];
    ASSERT_EQ(::pipe(have_read), 0);
    std::vector<pid_t> copies;
    for (int i = 0; i < kCopies; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::close(have_read[0]);
        ::close(holder);  // the lock belongs to the other program, not to this copy
        int status = 1;
        try {
          world::PlayerRecord record;
          LoadRecord(record);
          world::CountFinishedRound(record);
          [[maybe_unused]] const ssize_t told = ::write(have_read[1], "r", 1);
          SaveRecord(record);
          status = 0;
        } catch (...) {
        }
        ::_exit(status);
      }
      copies.push_back(pid);
    }
    ::close(have_read[1]);
    for (int i = 0; i < kCopies; ++i) {
      char told = 0;
      ASSERT_EQ(::read(have_read[0], &told, 1), 1) << "a copy could not read the record";
    }
    ::close(have_read[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let them reach the lock
    fs::remove(RecordPath());
    ::close(holder);
    for (const pid_t pid : copies) {
      int status = -1;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a copy's save failed";
    }
    world::PlayerRecord on_disk;
    LoadRecord(on_disk);
    EXPECT_EQ(on_disk.rounds_played, kRoundsBefore + kCopies);
  }
}

// What the game writes it reads back: a record at the 16 MiB read limit with
// one-byte line ends (CR LF is written for each) is cut in its longest
// carried text when saved, so the saved file fits and the next start reads it.
TEST_F(RecordFileTest, RecordAtTheReadLimitIsSavedWithinIt) {
  constexpr size_t kLimit = size_t{16} << 20;
  struct Case {
    const char* line_end;
    size_t size;
  };
  const Case cases[] = {{"\n", kLimit}, {"\r", kLimit}, {"\n", kLimit - 1}, {"\r\n", kLimit}, {"\n", 100000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, line ends of " + std::to_string(std::strlen(c.line_end)));
    const std::string end = c.line_end;
    std::string rest = end + "1" + end + "2" + end + "3" + end + "4" + end + "t1" + end + "t2" + end + "t3" + end;
    for (int i = 0; i < 513; ++i) rest += "255" + end;
    rest += "1234" + end + "56" + end + "7" + end + "8" + end;
    Write(RecordPath(), std::string(c.size - rest.size(), 'x') + rest);
    world::ResetState();
    LoadRecord(game.record);
    SaveRecord(game.record);
    EXPECT_LE(fs::file_size(RecordPath()), kLimit);
    world::ResetState();
    LoadRecord(game.record);
    EXPECT_EQ(game.record.hi_score, 1234);
    EXPECT_EQ(game.record.rounds_played, 56);
    EXPECT_EQ(game.record.best_chain, 8);
    EXPECT_EQ(game.record.carried_text3, "t3");
    EXPECT_EQ(game.record.carried_bytes[512], 255);
  }
}

// Kills the process at its first use of system call `number`.
void KillAtSystemCall(long number) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(number), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program);
}

// A record rewritten in place (it has a second name) and the process killed
// at each step of the rewrite: what is left reads as the old record or the
// new one, and never holds a tail of zeros.
TEST_F(RecordFileTest, InPlaceRewriteKilledAtAnyStepLeavesOldOrNew) {
  struct Case {
    const char* step;
    long system_call;
    size_t new_text;  // bytes of carried text in the new record; the old one has 1000
  };
  const Case cases[] = {
      {"claiming space", SYS_fallocate, 5000}, {"writing", SYS_pwrite64, 5000}, {"cutting", SYS_ftruncate, 5000},
      {"syncing", SYS_fsync, 5000},           {"writing", SYS_pwrite64, 10},   {"cutting", SYS_ftruncate, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("killed ") + c.step + ", new text of " + std::to_string(c.new_text));
    fs::remove(folder_ / "record copy");
    world::ResetState();
    game.record.carried_text0 = std::string(1000, 'o');
    game.record.hi_score = 100;
    SaveRecord(game.record);
    fs::create_hard_link(RecordPath(), folder_ / "record copy");

    game.record.carried_text0 = std::string(c.new_text, 'n');
    game.record.hi_score = 200;
    support::RunInChild([&] {
      KillAtSystemCall(c.system_call);
      SaveRecord(game.record);
      return std::string("saved");
    });
    const std::string left = Read(RecordPath());
    EXPECT_EQ(left.find('\0'), std::string::npos) << "a tail of zeros";
    world::PlayerRecord read;
    LoadRecord(read);
    EXPECT_TRUE(read.hi_score == 100 || read.hi_score == 200) << read.hi_score;
    EXPECT_TRUE(read.carried_text0 == std::string(1000, 'o') || read.carried_text0 == std::string(c.new_text, 'n'));
  }
}

// A file-size limit (ulimit -f) below the new record, with SIGXFSZ as the game
// has it: the save fails with a message naming the file, the old record stays
// and the game goes on, whether the record is replaced or rewritten in place.
TEST_F(RecordFileTest, FileSizeLimitDuringTheSaveIsAFailedWrite) {
  struct Case {
    bool in_place;
    rlim_t limit;  // bytes; the old record is about 1.6 KB, the new about 6.6 KB
  };
  const Case cases[] = {{false, 1000}, {false, 4000}, {true, 2000}, {true, 6000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in_place ? "in place" : "replaced") + ", limit " + std::to_string(c.limit));
    fs::remove(folder_ / "record copy");
    world::ResetState();
    game.record.carried_text0 = "short";
    SaveRecord(game.record);
    if (c.in_place) fs::create_hard_link(RecordPath(), folder_ / "record copy");
    const std::string old_record = Read(RecordPath());
    game.record.carried_text0 = std::string(5000, 'y');
    const support::ChildOutcome outcome = support::RunInChild([&] {
      ::signal(SIGXFSZ, SIG_DFL);
      const rlimit limited{c.limit, c.limit};
      ::setrlimit(RLIMIT_FSIZE, &limited);
      return support::MessageOf<platform::Exception>([] { SaveRecord(world::game.record); });
    });
    EXPECT_EQ(outcome.text, "Cannot write the record file \"" + RecordPath().string() + "\": File too large");
    EXPECT_TRUE(Read(RecordPath()) == old_record) << "the old record was changed";
  }
}

}  // namespace
