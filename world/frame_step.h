#pragma once
// One frame of play: clear and redraw the play field, test the heroine
// against every enemy, move the heroine and the enemies, run the effects and
// the status lines, then light the overlay up over the field. Loop thread only.
#include <cstdint>

namespace platform {
class Bitmap;
class Canvas;
}  // namespace platform

namespace world {

class WorldHost;

void StepFrame(WorldHost& host);

// Draws `picture` centred at (cx, cy) with half size `half`: OR-combined onto
// the field, or with its transparent colour left out when it touches the left
// or top border.
void DrawSprite(platform::Canvas& field, const platform::Bitmap& picture, int32_t cx, int32_t cy,
                int32_t half);

}  // namespace world
