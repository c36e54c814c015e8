"""The title's backdrop and the dark bomb."""

import math
from canvas import Canvas, circle, intersect, invert, ramp, hexc, clamp


class Lcg:
    """A fixed pseudo-random sequence, so the stars never move between runs."""

    def __init__(self, seed):
        self.s = seed & 0xFFFFFFFF

    def next(self):
        self.s = (self.s * 1103515245 + 12345) & 0x7FFFFFFF
        return self.s / 0x7FFFFFFF


GROUND = 250
MOON = (372, 32)
# The game's own ground lines (0xBBGGRR FF00FF, DD00DD, ...), resting where a round leaves them.
GROUND_LINES = [(70, (0xFF, 0, 0xFF)), (54, (0xDD, 0, 0xDD)), (38, (0xBB, 0, 0xBB)),
                (22, (0x99, 0, 0x99)), (6, (0x77, 0, 0x77))]

SKY = [(0.0, hexc('04031A')), (0.45, hexc('140B3C')), (0.8, hexc('36145E')), (1.0, hexc('5A1E74'))]


def backdrop():
    w, h = 400, 300
    c = Canvas(w, h)
    # sky
    for y in range(GROUND):
        col = ramp(SKY, y / GROUND)
        for x in range(w):
            c.blend(x, y, col, 1.0)
    # a faint band of the milky way across the sky
    rnd = Lcg(20261216)
    for y in range(GROUND):
        for x in range(w):
            d = abs((y - 30) - (x * 0.32)) / 38.0
            if d < 1.0:
                c.add(x, y, (40, 22, 60), 0.35 * (1 - d) ** 2)
    # stars: many faint points, some bright ones with a twinkle
    for i in range(170):
        x = rnd.next() * w
        y = rnd.next() * (GROUND - 40)
        b = rnd.next()
        if math.hypot(x - MOON[0], y - MOON[1]) < 30:
            continue
        tint = ramp([(0.0, hexc('8088C0')), (0.5, hexc('D0D0FF')), (1.0, hexc('FFF0D0'))], rnd.next())
        if b > 0.93:
            c.glow(x, y, 6.0, tuple(v * 0.5 for v in tint), 0.8)
            c.sparkle(x, y, 4.0, tint)
        else:
            c.fill(circle(x, y, 0.45 + 0.5 * b), tint, alpha=0.35 + 0.6 * b)
    # crescent moon with a soft halo
    mx, my = MOON
    c.glow(mx, my, 50, (60, 40, 90), 0.9, 2.5)
    moon = intersect(circle(mx, my, 16), invert(circle(mx + 8, my - 5.5, 14.5)))
    c.fill(moon, lambda x, y: ramp([(0.0, hexc('FFFBE0')), (1.0, hexc('F0D890'))],
                                   math.hypot(x - mx + 6, y - my + 6) / 22.0))
    # two rows of hills, the far one lighter
    for (base, amp, col, ph) in ((212, 14, hexc('2A0F48'), 0.0), (228, 10, hexc('1A0830'), 1.7)):
        for x in range(w):
            top = base - amp * (0.6 * math.sin(x / 41.0 + ph) + 0.4 * math.sin(x / 17.0 + 2 * ph))
            for y in range(int(top), GROUND):
                a = clamp(y + 1 - top)
                c.blend(x, y, col, a)
    # the ground below the line, dark, with the game's five lines
    for y in range(GROUND, h):
        col = ramp([(0.0, hexc('1C0828')), (1.0, hexc('06020A'))], (y - GROUND) / (h - GROUND))
        for x in range(w):
            c.blend(x, y, col, 1.0)
    for i, (left, col) in enumerate(GROUND_LINES):
        for x in range(left, w):
            c.blend(x, GROUND + 3 * i, col, 1.0)
    return c


def dark_bomb():
    """A dark violet swirl with a magenta rim, rising on a tail; pure black around it."""
    w, h = 300, 380
    cx, cy, R = 150.0, 165.0, 118.0
    c = Canvas(w, h)
    arms = 4
    for y in range(h):
        for x in range(w):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            r = math.hypot(dx, dy)
            rr = r / R
            col = [0.0, 0.0, 0.0]
            if rr < 1.6:
                th = math.atan2(dy, dx)
                # logarithmic spiral arms, sharper towards the rim
                s = 0.5 + 0.5 * math.cos(arms * th + 6.0 * math.log(rr + 0.05))
                s = s ** (1.5 + 2.0 * rr)
                body = clamp((1.05 - rr) / 0.35) * clamp((rr - 0.12) / 0.25)
                v = body * (0.18 + 0.82 * s)
                col[0] += 150 * v
                col[1] += 14 * v
                col[2] += 205 * v
                # the magenta glow: strongest along the arms' outer ends, fading out past the edge
                g = math.exp(-max(0.0, rr - 0.82) / 0.11) * clamp((rr - 0.45) / 0.4)
                g *= 0.55 + 0.45 * s
                col[0] += 200 * g
                col[1] += 24 * g
                col[2] += 170 * g
                # a bright ring round the black heart
                ring = math.exp(-((rr - 0.17) / 0.04) ** 2)
                col[0] += 190 * ring
                col[1] += 70 * ring
                col[2] += 255 * ring
            # the tail below: violet flames narrowing downwards
            if y > cy:
                t = (y + 0.5 - cy) / (h - cy)
                half = R * 0.9 * (1.0 - t) ** 0.8
                if half > 0.5:
                    u = abs(dx) / half
                    if u < 1.0:
                        flame = (1.0 - u * u) * (1.0 - t) ** 1.4
                        wave = 0.6 + 0.4 * math.cos(dx / 9.0 + t * 14.0) ** 2
                        outside = clamp((rr - 0.9) / 0.3)
                        f = flame * wave * outside
                        col[0] += 190 * f
                        col[1] += 14 * f
                        col[2] += 235 * f
            for i in range(3):
                col[i] = min(col[i], 255.0)
            # fade the last few pixels so nothing but black touches the edges
            edge = min(x + 0.5, w - x - 0.5, y + 0.5, h - y - 0.5)
            fade = clamp((edge - 1.0) / 8.0)
            p = c.px[y * w + x]
            p[0], p[1], p[2] = col[0] * fade, col[1] * fade, col[2] * fade
    # tiny specks of light caught in the swirl
    rnd = Lcg(7)
    for i in range(40):
        a = rnd.next() * 2 * math.pi
        rr = 0.3 + 0.6 * rnd.next()
        x, y = cx + math.cos(a) * rr * R, cy + math.sin(a) * rr * R
        c.fill(circle(x, y, 0.7 + rnd.next()), hexc('FF9AFF'), alpha=0.5 + 0.4 * rnd.next(), mode='add')
    # values that would round to a faint non-black become black, so the OR copy leaves the field alone there
    for p in c.px:
        if max(p) < 1.5:
            p[0] = p[1] = p[2] = 0.0
    return c
