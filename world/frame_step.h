#pragma once
// One frame's step of play, shown through the view as it goes: the ground
// lines slide in, the heroine is tested against every enemy, she jumps and
// moves, the enemies move, the effects age, the status lines slide in. Loop
// thread only.
namespace world {

class RoundView;

void StepFrame(RoundView& view);

}  // namespace world
