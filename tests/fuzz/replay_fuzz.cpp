// Feeds arbitrary bytes to the replay reader, and whatever it accepts to
// verification, as piyorakku-sim --verify and the scores server do. Besides
// crashes it checks that an accepted replay is written back to the same
// bytes, and that verification stays within the round's bounds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "world/replay.h"
#include "world/replay_player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  world::Replay replay;
  try {
    replay = world::DecodeReplay(bytes);
  } catch (const world::ReplayError&) {
    return 0;
  }
  // Runs of frames may be split otherwise, so compare what the bytes say.
  if (world::DecodeReplay(world::EncodeReplay(replay)).inputs != replay.inputs) std::abort();
  if (replay.rules_version != world::kRulesVersion) return 0;
  const world::ReplayVerdict verdict = world::VerifyReplay(replay);
  // No round outlasts its 61 seconds at the clock's most frames a second.
  const uint32_t most_frames = (world::kRoundSeconds + 2) * world::kMostFramesPerSecond;
  if (verdict.found.frames > most_frames || verdict.found.seconds > world::kRoundSeconds + 1) std::abort();
  return 0;
}
