#pragma once
// The status a frame shows: the combo bar and the stomp marks on the
// overlay, then the six status lines on the play field, read from the
// world's state. Loop thread only.
namespace platform {
class Canvas;
}

namespace shell {

void DrawStatusLines(platform::Canvas& field, platform::Canvas& overlay);

}  // namespace shell
