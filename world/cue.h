#pragma once
// The sounds of a round, named for what happens. The rules report a cue by
// its name; the shell's cue table says which channel and which wave file
// sound it.
namespace world {

enum class Cue {
  Start,           // START: a round begins
  Jump,            // the heroine jumps
  Stomp,           // she stomps an enemy
  Cheer,           // her cheer at a stomp
  GoldenMouse,     // a golden mouse stomped: a life more
  Hurt,            // an enemy touched her while she stood
  SmallChainBonus, // the chain bonus, by the points it pays: up to 30
  ChainBonus,      // 31 to 59
  BigChainBonus,   // 60 and more
  DarkBomb,        // the dark bomb fired
  Blast,           // the dark bomb's blast
  RoundOver,       // the round's time or the last life is gone
  ResetQuestion,   // Enter on the title: the question whether to reset the bests
};

}  // namespace world
