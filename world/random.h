#pragma once
// The run-time's pseudo-random generator: one shared sequence for the whole
// program, seeded from the clock at start-up or from a fixed seed in tests.
#include <cstdint>

namespace world {

void Randomize();                 // seed from the clock
void SetRandomSeed(uint32_t seed);
int32_t Random(int32_t n);        // uniform integer from 0 to n-1; 0 when n <= 0

}  // namespace world
