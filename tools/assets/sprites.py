"""The heroine and the two mice, drawn in a 50x50 design space.

Characters stand with their feet on the sprite's middle row: the game draws a
sprite centred on its position, and positions on the ground are y = 250, the
ground line. So the lower half of each sprite stays black and the ground shows
through it.

Every function takes an offset and a scale so that the title can draw the
same characters larger.
"""

import math
from canvas import (ellipse, circle, polygon, polyline, bezier, grow, intersect,
                    ramp, hexc, mix)


class View:
    def __init__(self, ox, oy, s):
        self.ox, self.oy, self.s = ox, oy, s

    def p(self, x, y):
        return (self.ox + x * self.s, self.oy + y * self.s)

    def pts(self, pts):
        return [self.p(x, y) for x, y in pts]

    def inv(self, x, y):
        return ((x - self.ox) / self.s, (y - self.oy) / self.s)

    def ellipse(self, cx, cy, rx, ry, angle=0.0):
        x, y = self.p(cx, cy)
        return ellipse(x, y, rx * self.s, ry * self.s, angle)

    def circle(self, cx, cy, r):
        x, y = self.p(cx, cy)
        return circle(x, y, r * self.s)

    def polygon(self, pts):
        return polygon(self.pts(pts))

    def line(self, pts, w):
        return polyline(self.pts(pts), w * self.s)


def shaded(v, light, radius, stops):
    """A colour function: a radial ramp around a light point (design space)."""
    lx, ly = light

    def colour(x, y):
        u, w = v.inv(x, y)
        return ramp(stops, math.hypot(u - lx, w - ly) / radius)
    return colour


# ---- the heroine ----------------------------------------------------------

CHICK_BODY = [(0.0, hexc('FFFBE0')), (0.22, hexc('FFF070')), (0.55, hexc('FFD83A')),
              (0.85, hexc('F5B414')), (1.0, hexc('D98A08'))]
CHICK_LINE = hexc('A65A00')


def chick(c, ox=0, oy=0, s=1.0):
    v = View(ox, oy, s)
    w = max(0.8, 0.9 * s)       # outline width in canvas pixels
    # feet
    for fx in (19.0, 27.0):
        foot = v.ellipse(fx, 23.2, 2.8, 1.4)
        c.outlined(foot, hexc('FF9A28'), hexc('B04A00'), w * 0.8)
    # tail feathers
    tail = v.polygon([(13, 11.5), (6.5, 9.0), (9.5, 13.2), (5.5, 15.2), (12.5, 17.5)])
    c.outlined(tail, hexc('F2B81C'), CHICK_LINE, w)
    # body
    body = v.ellipse(23.5, 12.5, 12.6, 11.0)
    c.fill(grow(body, w), CHICK_LINE)
    c.fill(body, shaded(v, (19.0, 6.0), 19.0, CHICK_BODY))
    # tuft on the head
    tuft = v.polygon(bezier((21.0, 2.2), (19.5, -1.5), (24.0, -0.6)) +
                     bezier((24.0, -0.6), (22.6, 0.6), (25.6, 1.6)))
    c.outlined(tuft, hexc('FFE45A'), CHICK_LINE, w * 0.8)
    # wing
    wing = v.ellipse(18.5, 14.5, 5.6, 3.9, -18)
    c.fill(grow(wing, w * 0.8), hexc('C98400'))
    c.fill(wing, shaded(v, (16.5, 12.5), 8.0,
                        [(0.0, hexc('FFE872')), (0.6, hexc('F7C52A')), (1.0, hexc('E2A010'))]))
    # beak: upper and lower halves
    upper = v.polygon([(34.0, 10.2), (41.0, 12.9), (34.0, 13.2)])
    lower = v.polygon([(34.0, 13.0), (39.4, 13.3), (34.0, 15.6)])
    c.fill(grow(v.polygon([(34.0, 10.2), (41.0, 12.9), (34.0, 15.6)]), w * 0.8), hexc('8A3A00'))
    c.fill(upper, hexc('FFA12E'))
    c.fill(lower, hexc('E8700E'))
    # cheek
    c.fill(v.ellipse(29.8, 16.0, 2.4, 1.5), hexc('FF7A98'), alpha=0.7)
    # eye with its catch-light
    c.fill(v.ellipse(30.2, 9.6, 1.75, 2.25), hexc('1E0F05'))
    c.fill(v.circle(30.8, 8.7, 0.75), (255, 255, 255))


# ---- the mice -------------------------------------------------------------

GREY = {
    'body': [(0.0, hexc('F0F0F6')), (0.35, hexc('C4C6D2')), (0.75, hexc('9294A6')), (1.0, hexc('6A6C80'))],
    'line': hexc('3C3C4E'),
    'belly': hexc('E4E2EA'),
    'ear': hexc('A8AABA'),
    'inner': hexc('F29AB4'),
    'pink': hexc('FF8AAA'),
    'tail': hexc('D88AA0'),
    'whisker': hexc('B8B8C8'),
}

GOLD = {
    'body': [(0.0, hexc('FFFFF0')), (0.22, hexc('FFE27A')), (0.6, hexc('F2A418')), (1.0, hexc('A85A00'))],
    'line': hexc('7A4200'),
    'belly': hexc('FFF4B0'),
    'ear': hexc('F0C030'),
    'inner': hexc('FF8A50'),
    'pink': hexc('FF6A4A'),
    'tail': hexc('E8A020'),
    'whisker': hexc('FFF0A0'),
}


def mouse(c, ox=0, oy=0, s=1.0, pal=GREY, sparkles=False):
    v = View(ox, oy, s)
    w = max(0.8, 0.9 * s)
    # tail, curling up behind
    tail = v.line(bezier((38.0, 19.0), (46.5, 19.5), (45.5, 11.0)) + bezier((45.5, 11.0), (45.0, 6.5), (48.5, 5.0))[1:],
                  1.3)
    c.fill(grow(tail, w * 0.6), pal['line'])
    c.fill(tail, pal['tail'])
    # feet
    for fx in (16.5, 31.0):
        c.outlined(v.ellipse(fx, 23.4, 2.6, 1.3), pal['pink'], pal['line'], w * 0.7)
    # far ear
    far = v.circle(24.5, 7.5, 4.0)
    c.outlined(far, mix(pal['ear'], (0, 0, 0), 0.25), pal['line'], w)
    # body and head, one outline round both
    body = v.ellipse(28.0, 15.8, 12.4, 7.8)
    head = v.ellipse(15.0, 15.2, 8.2, 6.4, 12)
    snout = v.polygon([(10.0, 11.0), (4.2, 16.4), (10.5, 20.0)])
    for part in (body, head, snout):
        c.fill(grow(part, w), pal['line'])
    paint = shaded(v, (20.0, 9.0), 19.0, pal['body'])
    for part in (body, head, snout):
        c.fill(part, paint)
    # belly
    belly = intersect(v.ellipse(25.0, 21.0, 10.0, 4.2), body)
    c.fill(belly, pal['belly'], alpha=0.55)
    # near ear
    ear = v.circle(18.5, 7.8, 4.6)
    c.outlined(ear, pal['ear'], pal['line'], w)
    c.fill(v.circle(18.7, 8.2, 2.9), pal['inner'])
    # eye, nose and whiskers
    c.fill(v.ellipse(11.6, 13.6, 1.35, 1.7), hexc('140A14'))
    c.fill(v.circle(12.0, 12.9, 0.55), (255, 255, 255))
    c.fill(v.circle(4.6, 16.3, 1.35), pal['pink'])
    for end in ((0.5, 14.0), (0.3, 17.3), (1.2, 20.2)):
        c.fill(v.line([(7.0, 17.0), end], 0.45), pal['whisker'], alpha=0.85)
    if sparkles:
        # a shine on the back and twinkles round it: the rare one is seen at a glance
        c.fill(v.ellipse(27.0, 10.6, 5.0, 1.5, -8), (255, 255, 240), alpha=0.75)
        for (x, y, r) in ((5.5, 4.5, 4.2), (36.0, 2.8, 3.4), (44.5, 21.0, 2.6), (29.5, 4.5, 2.0)):
            px, py = v.p(x, y)
            c.glow(px, py, r * 1.6 * s, hexc('A07818'), 0.9)
            c.sparkle(px, py, r * s, hexc('FFF6B0'))
