#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "platform/audio/page_audio_watch.h"
#include "platform/loop/messages.h"

namespace platform {

namespace {

struct SoundCounters {
  // In the order of Module._piyo_sound_counter's index.
  double blocks_queued = 0;
  double callbacks = 0;
  double bytes_handed = 0;
  double dry = 0;
  double underruns = 0;
  // Stream offsets, in block bytes, where a callback ran out, not yet passed by a queued block.
  std::vector<uint64_t> dry_at;
  uint64_t queued = 0;  // block bytes queued
  uint64_t handed = 0;
};

SoundCounters g_sound;

}  // namespace

AudioOutputWatch PageAudioWatch() {
  AudioOutputWatch watch;
  watch.queued = [](uint32_t length) {
    SoundCounters& s = g_sound;
    s.blocks_queued += 1;
    size_t passed = 0;
    while (passed < s.dry_at.size() && s.dry_at[passed] < s.queued) ++passed;
    if (passed < s.dry_at.size() && s.dry_at[passed] == s.queued) {
      if (DispatchingPostedMessages()) s.underruns += 1;
      ++passed;
    }
    s.dry_at.erase(s.dry_at.begin(), s.dry_at.begin() + static_cast<std::ptrdiff_t>(passed));
    s.queued += length;
  };
  // The browser calls the device back on the page's own thread, between the
  // loop's steps, so the counters need no lock.
  watch.handed = [](const uint8_t* /*bytes*/, size_t from_blocks, size_t length) {
    SoundCounters& s = g_sound;
    s.callbacks += 1;
    s.handed += from_blocks;
    s.bytes_handed = static_cast<double>(s.handed);
    if (from_blocks < length) {
      s.dry += 1;
      if (s.dry_at.empty() || s.dry_at.back() != s.handed) s.dry_at.push_back(s.handed);
    }
  };
  return watch;
}

}  // namespace platform

extern "C" {

EMSCRIPTEN_KEEPALIVE double piyo_sound_counter(int which) {
  const platform::SoundCounters& s = platform::g_sound;
  const double counters[] = {s.blocks_queued, s.callbacks, s.bytes_handed, s.dry, s.underruns};
  return which >= 0 && which < 5 ? counters[which] : -1;
}

}  // extern "C"
