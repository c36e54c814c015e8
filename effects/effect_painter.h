#pragma once
// Draws the effects a frame shows, each as the round hands it over: rising
// texts and the dark bomb on the play field, bursts on the overlay. It
// decides nothing of the round and keeps no state. Loop thread only.
#include <cstdint>

#include "world/round_view.h"

namespace platform {
class Bitmap;
class Canvas;
}  // namespace platform

namespace effects {

// Draws `effect` on `field` or `overlay`; the dark bomb is `dark_bomb`, and
// `tick` picks a dot burst's shade.
void PaintEffect(platform::Canvas& field, platform::Canvas& overlay, const platform::Bitmap& dark_bomb,
                 const world::ShownEffect& effect, int32_t tick);

}  // namespace effects
