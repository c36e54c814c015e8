#pragma once
// What only the browser build has, on the sound's side: counters the page
// shows its tests. Loop thread only.
#include "platform/audio/audio_output.h"

namespace platform {

// Counts for the page what the sound device is given and hands to the
// browser's audio: blocks queued, callbacks, block bytes handed, callbacks
// that ran out of blocks, and underruns among them (the device ran out while
// a sound was playing: the block queued next at that point came from the
// mixer's refill, not from a new play). Read by Module._piyo_sound_counter.
AudioOutputWatch PageAudioWatch();

}  // namespace platform
