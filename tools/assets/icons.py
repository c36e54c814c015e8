"""The desktop icon: the heroine alone on a transparent background.

Each size is drawn afresh rather than scaled down from the largest, so the
48-pixel icon keeps one-pixel outlines and stays crisp. Transparency comes from
drawing her twice, over black and over white: every paint operation blends
linearly, so the two results differ exactly by how much background shows
through each pixel.
"""

import sprites
from canvas import Canvas, clamp

SIZES = (48, 128, 256)
# The browser build's: its favicon, and the two sizes a web app's install asks for.
WEB_SIZES = (32, 192, 512)

# The heroine's extent in her 50x50 design space, outline and soft edge
# included: tail tip to beak, tuft to feet.
LEFT, TOP, RIGHT, BOTTOM = 4.5, -1.5, 41.75, 25.625
# How much of the icon's width she spans; the rest is margin.
FILL = 0.9


def icon(size):
    """Straight (not premultiplied) RGBA pixels of the icon, top row first."""
    s = size * FILL / (RIGHT - LEFT)
    ox = size / 2.0 - (LEFT + RIGHT) / 2.0 * s
    oy = size / 2.0 - (TOP + BOTTOM) / 2.0 * s
    over_black = Canvas(size, size, (0, 0, 0))
    over_white = Canvas(size, size, (255, 255, 255))
    for c in (over_black, over_white):
        sprites.chick(c, ox, oy, s)
    out = []
    for b, w in zip(over_black.px, over_white.px):
        # Over black a pixel is alpha * colour; over white it adds (1 - alpha) * 255.
        alpha = clamp(1.0 - sum(w[i] - b[i] for i in range(3)) / (3 * 255.0))
        if alpha <= 0.5 / 255:
            out.append((0, 0, 0, 0))
            continue
        rgb = tuple(int(clamp(round(b[i] / alpha), 0, 255)) for i in range(3))
        out.append(rgb + (int(round(alpha * 255)),))
    return out
