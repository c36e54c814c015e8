#pragma once
// Which channel and which wave file sound each cue of the game. Every cue
// is queued on its channel; a cue queued on a busy channel waits for the one
// before it, so each channel carries the sounds that may follow each other.
#include <cstddef>

#include "world/cue.h"

namespace shell {

// The six cue channels, one per open mixer channel.
constexpr int kCueChannels = 6;
constexpr int kStompChannel = 0;        // a stomp's hit, START, the Enter key
constexpr int kHurtChannel = 1;         // the heroine touched while standing
constexpr int kGoldenMouseChannel = 2;  // a golden mouse stomped
constexpr int kHeroineChannel = 3;      // her jump, her cheer at a stomp, the round's end
constexpr int kBonusChannel = 4;        // the chain bonus, the dark bomb's blast
constexpr int kDarkBombChannel = 5;     // the dark bomb fired

struct CueSound {
  int channel;
  const char* file;  // in the program folder's dat/
};

constexpr CueSound SoundOf(world::Cue cue) {
  switch (cue) {
    case world::Cue::Start: return {kStompChannel, "start.wav"};
    case world::Cue::Jump: return {kHeroineChannel, "1.wav"};
    case world::Cue::Stomp: return {kStompChannel, "pan.wav"};
    case world::Cue::Cheer: return {kHeroineChannel, "yahoo.wav"};
    case world::Cue::GoldenMouse: return {kGoldenMouseChannel, "rare.wav"};
    case world::Cue::Hurt: return {kHurtChannel, "nya.wav"};
    case world::Cue::SmallChainBonus: return {kBonusChannel, "kantu.wav"};
    case world::Cue::ChainBonus: return {kBonusChannel, "kantu2.wav"};
    case world::Cue::BigChainBonus: return {kBonusChannel, "kantu3.wav"};
    case world::Cue::DarkBomb: return {kDarkBombChannel, "ankoku.wav"};
    case world::Cue::Blast: return {kBonusChannel, "crap3.wav"};
    case world::Cue::RoundOver: return {kHeroineChannel, "crap.wav"};
    case world::Cue::ResetQuestion: return {kStompChannel, "1.wav"};
  }
  return {kStompChannel, "1.wav"};
}

// Start-up loads this cue's wave into every channel's slot.
constexpr world::Cue kPreloadedCue = world::Cue::Jump;

}  // namespace shell
