// piyorakku-sim: the game without a window, a display or a sound card, on a
// virtual clock, driven by a script of inputs or a clicking player. One JSON
// object per frame.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "headless/replay_verify.h"
#include "headless/sim_driver.h"
#include "headless/sim_output.h"
#include "platform/gfx/fonts.h"
#include "platform/window/application.h"

namespace {

const char* const kUsage =
    "usage: piyorakku-sim [--seed N] [--ms N] [--script FILE] [--folder DIR] [--bmp FRAME FILE]\n"
    "                     [--rounds N] [--round-seed N] [--font FILE]\n"
    "                     [--watch FILE [--speed N]]\n"
    "       piyorakku-sim --verify FILE\n"
    "  --bmp FRAME FILE  save the play field after that frame; frame 0: when the run ends\n"
    "  --rounds N  play N rounds back to back with a clicking player, then stop\n"
    "  --round-seed N  play every round from this seed, as a round on a scores server's ticket\n"
    "  --font FILE  draw every text in this font, as the browser build draws them in the one it ships\n"
    "  --watch FILE  watch the replay FILE as piyorakku --replay does, --speed 1, 2 or 4 times\n"
    "                its pace (--bmp 0 saves its last frame)\n"
    "  --verify FILE  play the replay FILE with no window and check what it claims: one JSON line;\n"
    "                 exit 0 verified, 1 it differs, 2 it cannot be read or is of other rules\n"
    "The record, my.dat, and the replays of the best and the last round, best-round.replay and\n"
    "last-round.replay, are kept in the program folder's dat/ when the run closes the window.\n";

// Accepts text only if all of it is a decimal number from 0 to max; on failure value keeps what it
// had. strtoll reports overflow through errno alone, so errno is cleared first. end == text
// catches text without digits, and *end catches a tail, as in "12x".
bool ParseNumber(const char* text, int64_t max, int64_t& value) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < 0 || v > max) return false;
  value = v;
  return true;
}

// Returns the exit status for a bad command line, so that main can report and leave in one
// statement.
int Usage(const std::string& problem) {
  std::cerr << "piyorakku-sim: " << problem << '\n' << kUsage;
  return 2;
}

}  // namespace

// Reads the whole command line, then the script, and only then starts the platform and runs. Exit
// status 2 means a bad argument or script and 1 a platform that did not start; otherwise the
// status is that of RunSim or of the replay check. An option's value is taken as it comes, even if
// it looks like another option.
int main(int argc, char** argv) {
  headless::SimOptions options;
  std::string script;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // True if count more arguments follow. The callers test it before they touch argv[++i], and
    // the short circuit keeps them from reading past the end: with argc 3 and i 1, value(1) holds
    // and value(2) does not.
    auto value = [&](int count) { return i + count < argc; };
    int64_t n = 0;
    if (arg == "--seed") {
      if (!value(1) || !ParseNumber(argv[++i], 0xFFFFFFFFll, n)) return Usage("--seed needs a number from 0 to 4294967295");
      // The limit passed to ParseNumber makes this narrowing lossless.
      options.seed = static_cast<uint32_t>(n);
    } else if (arg == "--ms") {
      if (!value(1) || !ParseNumber(argv[++i], int64_t{1} << 40, n)) return Usage("--ms needs a number of milliseconds");
      options.ms = n;
    } else if (arg == "--script") {
      if (!value(1)) return Usage("--script needs a file");
      script = argv[++i];
    } else if (arg == "--folder") {
      if (!value(1)) return Usage("--folder needs a folder");
      options.folder = argv[++i];
    } else if (arg == "--bmp") {
      // Reads both values by offset and moves i past them only once the frame number has parsed.
      // The option may be repeated; each use adds a pair.
      if (!value(2) || !ParseNumber(argv[i + 1], int64_t{1} << 40, n)) return Usage("--bmp needs a frame number and a file");
      options.bmps.emplace_back(n, argv[i + 2]);
      i += 2;
    } else if (arg == "--rounds") {
      // ParseNumber lets 0 through, so the lower bound is tested here.
      if (!value(1) || !ParseNumber(argv[++i], 1000000, n) || n < 1) return Usage("--rounds needs a number from 1 to 1000000");
      options.rounds = n;
    } else if (arg == "--round-seed") {
      if (!value(1) || !ParseNumber(argv[++i], 0xFFFFFFFFll, n)) return Usage("--round-seed needs a number from 0 to 4294967295");
      options.round_seed = static_cast<uint32_t>(n);
    } else if (arg == "--watch") {
      if (!value(1)) return Usage("--watch needs a replay file");
      options.watch = argv[++i];
    } else if (arg == "--speed") {
      // The range alone would admit 0 and 3.
      if (!value(1) || !ParseNumber(argv[++i], 4, n) || (n != 1 && n != 2 && n != 4)) return Usage("--speed needs 1, 2 or 4");
      options.watch_speed = static_cast<int>(n);
    } else if (arg == "--verify") {
      if (!value(1)) return Usage("--verify needs a replay file");
      // Ends the run here: arguments after the file are never looked at, options before it are not
      // passed on, and the platform is not started.
      return headless::VerifyReplayFile(argv[i + 1], std::cout, std::cerr);
    } else if (arg == "--font") {
      if (!value(1)) return Usage("--font needs a font file");
      // Takes effect during parsing instead of going into options, and so before the platform
      // starts.
      platform::DrawEveryFaceFrom(argv[++i]);
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      return Usage("unknown argument '" + arg + "'");
    }
  }

  // Read after the loop, so a bad argument anywhere on the line is reported before a script that
  // cannot be read.
  if (!script.empty()) {
    try {
      options.inputs = headless::ReadSimScript(script);
    } catch (const std::exception& e) {
      std::cerr << "piyorakku-sim: " << e.what() << '\n';
      return 2;
    }
  }

  // No window, no sound card, whatever the environment says.
  try {
    // From here on, a normal end has to pass through Shutdown below.
    platform::Application::InitializeHeadless();
  } catch (const std::exception& e) {
    std::cerr << "piyorakku-sim: cannot start SDL: " << e.what() << '\n';
    return 1;
  }
  // Frames go out through a buffer that never holds up a close.
  headless::SimOutputBuffer frames_buffer(STDOUT_FILENO);
  // The stream only borrows the buffer, so it is declared second and destroyed first.
  std::ostream frames(&frames_buffer);
  // The status is kept rather than returned at once, because the flush and the shutdown still have
  // to follow.
  const int status = headless::RunSim(options, frames, std::cerr);
  // Destroying a plain ostream does not flush its buffer, so the last frames are pushed out
  // explicitly.
  frames.flush();
  platform::Application::Shutdown();
  return status;
}
