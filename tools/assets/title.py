"""The title: the logo "ぴよらっく☆", the heroine and a mouse, and the line that
invites the player to press START, built piece by piece over the backdrop.

The game draws title1 .. title10 and then title over the backdrop, each with
its transparent colour (its bottom-left pixel) left out and nothing cleared.
So each frame holds only the pixels its piece changes, and the transparent
colour everywhere else.
"""

import math
import subprocess

import sprites
from canvas import Canvas, polygon, grow, read_pgm, ramp, hexc

# Pure green appears nowhere in the title's art.
KEY = (0, 255, 0)


class Mask:
    def __init__(self, w, h, v):
        self.w, self.h, self.v = w, h, v

    def at(self, x, y):
        if 0 <= x < self.w and 0 <= y < self.h:
            return self.v[y * self.w + x]
        return 0.0

    def trimmed(self, pad):
        xs = [i % self.w for i, a in enumerate(self.v) if a > 0.02]
        ys = [i // self.w for i, a in enumerate(self.v) if a > 0.02]
        x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
        w, h = x1 - x0 + 1 + 2 * pad, y1 - y0 + 1 + 2 * pad
        v = [0.0] * (w * h)
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                v[(y - y0 + pad) * w + (x - x0 + pad)] = self.v[y * self.w + x]
        return Mask(w, h, v)

    def dilated(self, r):
        """Grow the coverage by r pixels (a round max filter)."""
        offs = [(dx, dy) for dy in range(-r, r + 1) for dx in range(-r, r + 1) if dx * dx + dy * dy <= r * r + r]
        v = [0.0] * (self.w * self.h)
        for y in range(self.h):
            for x in range(self.w):
                best = 0.0
                for dx, dy in offs:
                    a = self.at(x + dx, y + dy)
                    if a > best:
                        best = a
                        if best >= 1.0:
                            break
                v[y * self.w + x] = best
        return Mask(self.w, self.h, v)

    def blurred(self, r, passes=2):
        v = self.v[:]
        for _ in range(passes):
            for horizontal in (True, False):
                out = [0.0] * len(v)
                n = 2 * r + 1
                for y in range(self.h):
                    for x in range(self.w):
                        s = 0.0
                        for k in range(-r, r + 1):
                            xx, yy = (x + k, y) if horizontal else (x, y + k)
                            if 0 <= xx < self.w and 0 <= yy < self.h:
                                s += v[yy * self.w + xx]
                        out[y * self.w + x] = s / n
                v = out
        return Mask(self.w, self.h, v)


def text_mask(im, font, text, size, weight=0, rotate=0.0, pad=8):
    """The coverage of a text, rendered by ImageMagick with the given font."""
    cmd = [im, '-background', 'black', '-fill', 'white', '-font', font, '-pointsize', str(size)]
    if weight:
        cmd += ['-stroke', 'white', '-strokewidth', str(weight)]
    cmd += ['label:' + text]
    if rotate:
        cmd += ['-virtual-pixel', 'black', '-distort', 'SRT', str(rotate)]
    cmd += ['-colorspace', 'gray', '-depth', '8', 'pgm:-']
    w, h, v = read_pgm(subprocess.run(cmd, check=True, capture_output=True).stdout)
    return Mask(w, h, v).trimmed(pad)


def stamp(c, m, x0, y0, fill, outline=None, out_r=3, glow=None, glow_r=6, shadow=None):
    """Draw a text mask at (x0, y0): soft glow, drop shadow, outline, then the fill.
    fill is a function (u, v) -> colour with u, v from 0 to 1 across the mask."""
    if glow:
        g = m.dilated(2).blurred(glow_r // 2 + 1)
        for y in range(m.h):
            for x in range(m.w):
                c.add(x0 + x, y0 + y, glow, g.at(x, y))
    if outline:
        o = m.dilated(out_r)
        if shadow:
            for y in range(m.h):
                for x in range(m.w):
                    c.blend(x0 + x + 2, y0 + y + 3, shadow, o.at(x, y) * 0.8)
        for y in range(m.h):
            for x in range(m.w):
                c.blend(x0 + x, y0 + y, outline, o.at(x, y))
    for y in range(m.h):
        for x in range(m.w):
            a = m.at(x, y)
            if a > 0.0:
                c.blend(x0 + x, y0 + y, fill(x / m.w, y / m.h), a)


def star(c, cx, cy, r):
    """The logo's star: gold with a pale heart and a dark rim."""
    def pts(rad, inner):
        out = []
        for i in range(10):
            a = math.radians(-90 + 36 * i - 8)
            rr = rad if i % 2 == 0 else rad * inner
            out.append((cx + math.cos(a) * rr, cy + math.sin(a) * rr))
        return out
    c.glow(cx, cy, r * 2.0, (120, 80, 20), 0.9)
    c.fill(grow(polygon(pts(r, 0.47)), 3.0), hexc('4A1060'))
    c.fill(polygon(pts(r, 0.47)), lambda x, y: ramp(
        [(0.0, hexc('FFFFE0')), (0.5, hexc('FFE040')), (1.0, hexc('FF9A10'))],
        (y - (cy - r)) / (2 * r)))
    c.fill(polygon(pts(r * 0.55, 0.47)), hexc('FFFBD8'), alpha=0.75)


def logo_fill(u, v):
    return ramp([(0.0, hexc('FFFFFF')), (0.35, hexc('FFF27A')), (0.7, hexc('FFB838')), (1.0, hexc('FF6E9A'))], v)


def pieces(im, font):
    """Eleven drawing steps, one per title picture, in order."""
    steps = []
    glyphs = ['ぴ', 'よ', 'ら', 'っ', 'く']
    tilt = [-7.0, 5.0, -4.0, 6.0, -5.0]
    lift = [0, -7, 1, 4, -4]
    masks = [text_mask(im, font, g, 66, weight=3, rotate=tilt[i]) for i, g in enumerate(glyphs)]
    # lay the glyphs out so that the word and its star sit centred
    widths = [m.w - 16 for m in masks]
    star_w = 52
    gap = 1
    total = sum(widths) + gap * len(widths) + star_w
    x = (400 - total) // 2
    base = 112  # baseline of the word
    for i, m in enumerate(masks):
        gx, gy = x - 8, base - (m.h - 8) + lift[i] + (10 if glyphs[i] == 'っ' else 0)
        steps.append(lambda c, m=m, gx=gx, gy=gy: stamp(
            c, m, gx, gy, logo_fill, outline=hexc('3A0A52'), out_r=3,
            glow=(150, 30, 130), glow_r=8, shadow=(10, 0, 20)))
        x += widths[i] + gap
    sx, sy = x + star_w // 2 + 2, base - 36
    steps.append(lambda c: star(c, sx, sy, 27))

    # the heroine at the left, about to jump, and a mouse walking in from the right
    steps.append(lambda c: sprites.chick(c, 44, 250 - 24.2 * 2.2, 2.2))
    steps.append(lambda c: sprites.mouse(c, 262, 250 - 24.2 * 2.0, 2.0))

    # the invitation, pointing down at the START button below the field
    invite = text_mask(im, font, 'STARTを押してね！', 22, weight=1)

    def draw_invite(c):
        ix = (400 - invite.w) // 2
        stamp(c, invite, ix, 150, lambda u, v: ramp([(0.0, hexc('FFFFFF')), (1.0, hexc('FFC8F4'))], v),
              outline=hexc('5A0A6E'), out_r=2, glow=(120, 20, 120), glow_r=6)
        for ax in (ix - 6, ix + invite.w + 6):
            tri = polygon([(ax - 7, 164), (ax + 7, 164), (ax, 173)])
            c.fill(grow(tri, 1.5), hexc('5A0A6E'))
            c.fill(tri, hexc('FF66DD'))
    steps.append(draw_invite)

    # how to play, small, on the ground
    hint = text_mask(im, font, '左クリック：ジャンプ　　右クリック：ふんばり', 12, pad=3)
    steps.append(lambda c: stamp(c, hint, (400 - hint.w) // 2, 271,
                                 lambda u, v: hexc('E8C8F8'), outline=hexc('20062E'), out_r=1))

    # last: twinkles round the logo
    def twinkles(c):
        for (tx, ty, r) in ((36, 44, 6), (356, 34, 5), (210, 30, 4), (110, 128, 4), (318, 126, 5), (178, 128, 3)):
            c.glow(tx, ty, r * 2.2, (90, 60, 110), 0.9)
            c.sparkle(tx, ty, r, hexc('FFF6C0'))
    steps.append(twinkles)
    assert len(steps) == 11
    return steps


def frames(backdrop, steps):
    """The eleven pictures: each one the pixels its step changed, KEY elsewhere."""
    w, h = backdrop.w, backdrop.h
    c = Canvas(w, h)
    c.px = [p[:] for p in backdrop.px]
    before = c.rgb()
    out = []
    for step in steps:
        step(c)
        after = c.rgb()
        pic = []
        for a, b in zip(after, before):
            if a == b:
                pic.append(KEY)
            elif a == KEY:
                pic.append((0, 254, 0))
            else:
                pic.append(a)
        if pic[(h - 1) * w] != KEY:
            raise RuntimeError('a title step drew on the bottom-left pixel')
        out.append(pic)
        before = after
    return out, before
