#pragma once
// The game's pseudo-random sequence: a linear congruential generator whose
// state is part of the game world, so that a round's start state decides
// every number it draws. Seeded from the clock at start-up, from a fixed
// seed in tests and tools.
#include <cstdint>

namespace world {

class RandomSequence {
 public:
  // Uniform integer from 0 to n-1; 0 when n <= 0. Every call takes one step.
  int32_t Next(int32_t n);
  // Takes `steps` steps without using their numbers.
  void Skip(int steps);

  uint32_t state = 0;
};

void Randomize();                 // seed the world's sequence from the clock
void SetRandomSeed(uint32_t seed);
int32_t Random(int32_t n);        // the next number of the world's sequence

}  // namespace world
