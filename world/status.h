#pragma once
// The status step of a frame: the combo bar and the stomp marks on the
// overlay, then the six status lines on the play field.
namespace world {

class WorldHost;

void DrawStatus(WorldHost& host);

}  // namespace world
