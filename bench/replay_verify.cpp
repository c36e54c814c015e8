// How fast a round verifies: each golden replay of tests/world/golden/ is
// played with no window, sound or clock and checked against its claims.
// Its peer is the round itself in real time, the seconds its clock counted.
// Prints "RATIO replay_verify_vs_realtime <round's real time / time to
// verify>" for the 60-second golden round; the goal is 20,000 or more.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "bench/reporter.h"
#include "world/replay.h"
#include "world/replay_player.h"

namespace {

// The source tree, where the golden replays are: beside this file.
std::string GoldenReplayBytes(const std::string& name) {
  const std::string source = __FILE__;
  const std::string path = source.substr(0, source.rfind("/bench/")) + "/tests/world/golden/" + name + ".replay";
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open the golden replay " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_VerifyReplay(benchmark::State& state, const std::string& name) {
  const std::string bytes = GoldenReplayBytes(name);
  for (auto _ : state) {
    // From the file's bytes, as a server gets them.
    const world::Replay replay = world::DecodeReplay(bytes);
    const world::ReplayVerdict verdict = world::VerifyReplay(replay);
    if (!verdict.problems.empty()) state.SkipWithError(verdict.problems.front().c_str());
    benchmark::DoNotOptimize(verdict.found.end_hash);
  }
}

BENCHMARK_CAPTURE(BM_VerifyReplay, dark_bomb, std::string("dark-bomb"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_VerifyReplay, golden_mouse, std::string("golden-mouse"))->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  bench::TimesReporter reporter;
  bench::RunBenchmarks(&argc, argv, reporter);
  const char* const run = "BM_VerifyReplay/dark_bomb";
  if (!reporter.Has(run)) return 1;
  const world::Replay replay = world::DecodeReplay(GoldenReplayBytes("dark-bomb"));
  // Reporter times are in the benchmark's unit, microseconds here.
  const double round_us = replay.claimed.seconds * 1e6;
  std::printf("the %u-second round verifies in %.0f us of processor time\n", replay.claimed.seconds, reporter.cpu[run]);
  bench::PrintRatio("replay_verify_vs_realtime", round_us / reporter.cpu[run], 0);
  return 0;
}
