#pragma once
// A round of play: its start, its inputs and its end, every rule in one
// place. The round runs on the world's state (game_state.h) and only ever
// changes it through these calls, each an input the round sees: START, a
// frame, a second of the round's clock, a press for a jump, a press for the
// dark bomb. It draws nothing, reads no clock and plays no sound: it tells
// its view what to show and which cues to play. Loop thread only.
#include <optional>

#include "world/round_record.h"
#include "world/round_view.h"

namespace world {

// START: sets every value a round starts from and spawns its first enemy.
// Frees every enemy slot (their points stay) and every effect, puts the
// heroine on the ground with three lives and one dark bomb, score and combo
// 0, the status lines and the ground lines out to the right. The tick, the
// trail, the spawn cursor, the chain count and the bests carry on. A round
// in play is abandoned, uncounted.
void StartRound(RoundView& view);
// START from a replay's start rather than from the world's own values.
void StartRoundFrom(RoundView& view, const RoundStart& start);
// What a START now would read from the world.
RoundStart CurrentRoundStart();
// The start of a round on a seed that the player did not choose (a scores
// server's ticket): everything the rules read at START follows from `seed`;
// only what is merely shown (the high score, the trail) is the world's.
RoundStart RoundStartFromSeed(uint32_t seed);
// Whether `start` is RoundStartFromSeed(seed) in everything the rules read.
bool StartsFromSeed(const RoundStart& start, uint32_t seed);

// A left or middle press on the play field asks for a jump (from idle only).
void PressJump();

// A right press fires the dark bomb while one is left: the heroine leaps out
// of sight and the bomb rises; it blasts on its twelfth frame. Presses work
// between rounds too, where START undoes what they did.
void PressDarkBomb(RoundView& view);

// One frame of a round in play: the tick, the spawn schedule, the frame step
// and the combo's fall-back. The last life lost ends the round in the middle
// of the frame, and the frame still runs to its end.
void PlayFrame(RoundView& view);

// One second of the round's clock; the 61st ends the round. Nothing once the
// round is over.
void CountRoundSecond(RoundView& view);

// Whether no round is in play.
inline bool RoundOver() { return game.round_over; }

// The round ends: counted in the record, its cue, its texts. Its results
// are taken once the step that ended it is over.
void EndRound(RoundView& view, RoundEnd why);

// Every round in play is recorded: its start, each input it sees, and once
// it has ended its results. Returns the round that ended last, once; empty
// when none has ended since the last call. A round that START abandoned is
// not kept.
std::optional<Replay> TakeFinishedRound();

}  // namespace world
