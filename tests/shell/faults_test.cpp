// The real program against a broken program folder: a missing picture, a
// missing wave, a malformed record file. Run headless (SDL's dummy drivers),
// where the error box goes to stderr. A failed start must name the file and
// leave the player's record exactly as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// The build folder: this test program lives in its tests/ folder.
fs::path BuildFolder() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

struct Outcome {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string error_output;
};

// A copy of the built program folder in a temporary folder.
class Copy {
 public:
  Copy() {
    const fs::path build = BuildFolder();
    for (const char* part : {"piyorakku", "cg", "dat"}) {
      fs::copy(build / part, path_ / part, fs::copy_options::recursive);
    }
  }
  const fs::path& Path() const { return path_; }

  // Runs the program here; a program still running after `run_for` gets
  // SIGTERM, its normal close. Gives up on it after ten more seconds.
  Outcome Run(std::chrono::milliseconds run_for) const {
    const fs::path err = path_ / "stderr.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, 2);
      ::setenv("SDL_VIDEODRIVER", "dummy", 1);
      ::setenv("SDL_AUDIODRIVER", "dummy", 1);
      if (::chdir(path_.c_str()) != 0) ::_exit(126);
      ::execl("./piyorakku", "piyorakku", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    Outcome outcome;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + run_for;
    auto ended = [&] { return ::waitpid(pid, &status, WNOHANG) == pid; };
    bool done = false;
    while (!(done = ended()) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!done) {
      ::kill(pid, SIGTERM);
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!(done = ended()) && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (!done) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "the program did not end on SIGTERM";
      }
    }
    if (done && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    outcome.error_output = ReadFile(err);
    return outcome;
  }

 private:
  const support::TempFolder folder_{"piyo-faults"};
  const fs::path& path_ = folder_.Path();
};

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(BuildFolder() / "piyorakku")) GTEST_FAIL() << "build the piyorakku program first";
  }
};

TEST_F(Faults, AFailedStartNamesTheFileAndLeavesTheRecordAsItWas) {
  struct Case {
    const char* what;
    void (*breakIt)(const fs::path&);
    std::string message;  // after the folder
  };
  const std::vector<Case> cases = {
      {"missing picture", [](const fs::path& d) { fs::remove(d / "cg" / "teki.bmp"); },
       "cg/teki.bmp\": No such file or directory"},
      {"picture that is no picture", [](const fs::path& d) { WriteFile(d / "cg" / "title5.bmp", "BM not really"); },
       "cg/title5.bmp\""},
      {"picture whose header claims 30000 by 30000 pixels",
       [](const fs::path& d) {
         std::string claim = ReadFile(d / "cg" / "pirak.bmp").substr(0, 108);
         for (const std::size_t at : {18u, 22u}) {  // width and height, 30000 = 0x7530, little-endian
           claim.replace(at, 4, std::string("\x30\x75\0\0", 4));
         }
         WriteFile(d / "cg" / "pirak.bmp", claim);
       },
       "cg/pirak.bmp\": it is 30000 by 30000 pixels, larger than 4096 by 4096"},
      {"malformed number in the record",
       [](const fs::path& d) {
         std::string record = ReadFile(d / "dat" / "my.dat");
         size_t line_start = 0;
         for (int line = 1; line < 5; ++line) line_start = record.find('\n', line_start) + 1;
         record.replace(line_start, record.find_first_of("\r\n", line_start) - line_start, "12x");
         WriteFile(d / "dat" / "my.dat", record);
       },
       "dat/my.dat\" has a malformed number in line 5: \"12x\""},
      {"record cut short in a number", [](const fs::path& d) {
         const std::string record = ReadFile(d / "dat" / "my.dat");
         WriteFile(d / "dat" / "my.dat", record.substr(0, record.find('\n', 40)) + "\n-\n");
       },
       "dat/my.dat\" has a malformed number in line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Copy copy;
    c.breakIt(copy.Path());
    const std::string record = ReadFile(copy.Path() / "dat" / "my.dat");
    const Outcome outcome = copy.Run(std::chrono::seconds(20));
    EXPECT_EQ(outcome.status, 1) << outcome.error_output;
    EXPECT_NE(outcome.error_output.find("error: "), std::string::npos) << outcome.error_output;
    EXPECT_NE(outcome.error_output.find(c.message), std::string::npos) << outcome.error_output;
    EXPECT_EQ(ReadFile(copy.Path() / "dat" / "my.dat"), record) << "the record was written over";
    EXPECT_FALSE(fs::exists(copy.Path() / "成績.txt")) << "a report was written";
  }
}

TEST_F(Faults, AMissingWaveIsSilenceAndTheGameRunsAndClosesAsUsual) {
  for (const char* wave : {"1.wav", "start.wav", "crap.wav"}) {
    SCOPED_TRACE(wave);
    Copy copy;
    fs::remove(copy.Path() / "dat" / wave);
    const std::string record = ReadFile(copy.Path() / "dat" / "my.dat");
    const Outcome outcome = copy.Run(std::chrono::milliseconds(2500));
    EXPECT_EQ(outcome.status, 0) << outcome.error_output;
    EXPECT_EQ(outcome.error_output.find("error"), std::string::npos) << outcome.error_output;
    // Closed the normal way: the record and the report are written again.
    EXPECT_EQ(ReadFile(copy.Path() / "dat" / "my.dat"), record);
    EXPECT_TRUE(fs::exists(copy.Path() / "成績.txt"));
  }
}

// A save that fails at the close is told in the error box and the window
// still closes, but the exit status says so.
TEST_F(Faults, AFailedSaveAtTheCloseEndsWithStatus1) {
  Copy copy;
  fs::create_directory(copy.Path() / "成績.txt");  // no report can take its place
  const Outcome outcome = copy.Run(std::chrono::milliseconds(2500));
  EXPECT_EQ(outcome.status, 1) << outcome.error_output;
  EXPECT_NE(outcome.error_output.find("error: Cannot write the results report"), std::string::npos)
      << outcome.error_output;
}

}  // namespace
