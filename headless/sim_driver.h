#pragma once
// The headless driver: runs the real game window (start-up included) on a
// virtual clock, without a window on screen or a sound card, feeds it a
// script of inputs and writes one JSON object per frame. piyorakku-sim is a
// thin command line around it; tests drive it in-process.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "headless/sim_script.h"

namespace headless {

struct SimOptions {
  uint32_t seed = 1;
  int64_t ms = 65000;  // the run ends after the idle tick at this time
  std::string folder;  // the program folder; empty: the executable's own
  // Frame, file: the play field after that frame; frame 0 at the run's end.
  std::vector<std::pair<int64_t, std::string>> bmps;
  std::vector<SimInput> inputs;
  // Above 0: instead of the script, play this many rounds back to back with
  // a clicking player (START, then a left click every kRoundsClickMs), and
  // end when the last one is over. Lines then also carry "round" and "rss_kb".
  int64_t rounds = 0;
  // Every START plays a round on this seed (world::RoundStartFromSeed), as
  // a round on a scores server's ticket does.
  std::optional<uint32_t> round_seed;
  // A replay to watch instead of playing (as piyorakku --replay): the script
  // and the clicking player then have nothing to do but close it.
  std::string watch;
  int watch_speed = 1;
};

constexpr int64_t kRoundsClickMs = 270;

// The loop's timers run as the message loop runs them, every 30 ms of
// virtual time from 0 on. Sound goes to a virtual device played at the
// mixing rate along the virtual clock, so plays end and retire as on a sound
// card. SIGINT and SIGTERM end the run as they end the game: the window is
// closed the normal way, saving the record. Writes the frames to `out` and
// every error to `err`. Returns 0, or 1 when start-up failed, a picture
// could not be saved or the save at the close failed.
int RunSim(const SimOptions& options, std::ostream& out, std::ostream& err);

}  // namespace headless
