#pragma once
// The headless driver's frame lines: one JSON object per frame with the
// world, the enemies, the cues and the effect table. Tools outside the code
// read these lines, so the fields and their order stay as they are.
#include <cstdint>
#include <string>

namespace shell {
class GameProbe;
}  // namespace shell

namespace headless {

// The line of frame `frame` at `ms` virtual milliseconds. Takes the window's
// noted cues. With `round` above 0 (the rounds mode) the line also carries
// the round and the process's resident memory.
std::string FrameJson(shell::GameProbe& probe, int64_t frame, int64_t ms, int64_t round);

}  // namespace headless
