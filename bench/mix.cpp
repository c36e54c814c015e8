// MixSources against its peers on one 2048-byte block: a plain memcpy of the
// block (the floor for one source) and SDL2's own mixer doing the same job
// (a fill of 128, then SDL_MixAudioFormat once per source at full volume).
// Prints the throughputs, then "RATIO <name> <peer time / our time>".
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/reporter.h"
#include "mixer/mixer_internal.h"

namespace {

// Times three ways of filling an output block and turns their processor times per iteration into
// ratios. The benchmarks share one set of random sources and one output block, built on first use.
// The ratios are computed only after the run, since the reporter collects its times during it.
constexpr int kBlock = 2048;
constexpr int kMaxSources = 8;

struct Buffers {
  std::vector<std::vector<uint8_t>> sources;
  const uint8_t* pointers[kMaxSources];
  alignas(64) uint8_t out[kBlock];
  Buffers() {
    // The fixed seed gives the same source bytes on every run, so timings compare like with like.
    std::mt19937 random(2026);
    for (int s = 0; s < kMaxSources; ++s) {
      std::vector<uint8_t> bytes(kBlock);
      for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
      sources.push_back(std::move(bytes));
      // Taken after the move into the list; later growth moves the inner vectors, which keep their
      // heap storage, so this pointer stays valid.
      pointers[s] = sources.back().data();
    }
  }
};

Buffers& TheBuffers() {
  static Buffers buffers;
  return buffers;
}

void BM_Memcpy(benchmark::State& state) {
  Buffers& b = TheBuffers();
  for (auto _ : state) {
    std::memcpy(b.out, b.pointers[0], kBlock);
    benchmark::DoNotOptimize(b.out);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBlock);
}

void BM_MixSources(benchmark::State& state) {
  Buffers& b = TheBuffers();
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    mixer::MixSources(b.out, b.pointers, count, kBlock);
    benchmark::DoNotOptimize(b.out);
    benchmark::ClobberMemory();
  }
  // Counts output bytes only: with 8 sources an iteration still counts as 2048 bytes, not 16384.
  state.SetBytesProcessed(state.iterations() * kBlock);
}

void BM_SdlMix(benchmark::State& state) {
  Buffers& b = TheBuffers();
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // SDL adds each source into the destination, so without this refill with unsigned 8-bit
    // silence the previous iteration's sum would carry over.
    std::memset(b.out, 128, kBlock);
    for (int s = 0; s < count; ++s) {
      SDL_MixAudioFormat(b.out, b.pointers[s], AUDIO_U8, kBlock, SDL_MIX_MAXVOLUME);
    }
    benchmark::DoNotOptimize(b.out);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBlock);
}

BENCHMARK(BM_Memcpy);
// An argument may not exceed kMaxSources, the length of the pointer array.
BENCHMARK(BM_MixSources)->Arg(1)->Arg(2)->Arg(8);
BENCHMARK(BM_SdlMix)->Arg(1)->Arg(2)->Arg(8);

}  // namespace

int main(int argc, char** argv) {
  bench::TimesReporter reporter;
  bench::RunBenchmarks(&argc, argv, reporter);

  auto ratio = [&](const char* name, const std::string& peer, const std::string& ours) {
    // A command-line filter can leave either run out; indexing the map would then insert a zero
    // time.
    if (!reporter.Has(peer) || !reporter.Has(ours)) return;
    // Above 1 means ours is faster: 300 against 100 prints 3.000.
    bench::PrintRatio(name, reporter.cpu[peer] / reporter.cpu[ours]);
  };
  ratio("mix1_vs_memcpy", "BM_Memcpy", "BM_MixSources/1");
  ratio("mix1_vs_sdl", "BM_SdlMix/1", "BM_MixSources/1");
  ratio("mix2_vs_sdl", "BM_SdlMix/2", "BM_MixSources/2");
  ratio("mix8_vs_sdl", "BM_SdlMix/8", "BM_MixSources/8");
  return 0;
}
