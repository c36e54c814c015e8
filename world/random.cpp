#include "world/random.h"

#include <chrono>

#include "world/game_state.h"

namespace world {

int32_t RandomSequence::Next(int32_t n) {
  // The classic linear congruential step; the result takes the high bits of
  // state * n, so every n draws from the whole period.
  state = state * 134775813u + 1u;
  if (n <= 0) return 0;
  return static_cast<int32_t>((static_cast<uint64_t>(state) * static_cast<uint64_t>(n)) >> 32);
}

void RandomSequence::Skip(int steps) {
  for (int i = 0; i < steps; ++i) state = state * 134775813u + 1u;
}

void Randomize() {
  // Wall-clock nanoseconds: differs from run to run, which is all a seed needs.
  const auto ns = std::chrono::system_clock::now().time_since_epoch();
  const uint64_t t = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(ns).count());
  game.random.state = static_cast<uint32_t>(t ^ (t >> 32));
}

void SetRandomSeed(uint32_t seed) { game.random.state = seed; }

int32_t Random(int32_t n) { return game.random.Next(n); }

}  // namespace world
