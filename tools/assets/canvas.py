"""A tiny anti-aliased painter for the game's pictures (standard library only).

Shapes are signed distance functions in pixel units: negative inside, positive
outside. Coverage of a pixel is taken from the distance at its centre, which
gives a one-pixel soft edge without supersampling. Everything is plain float
arithmetic, so the same input always gives the same bytes.
"""

import math
import struct
import zlib


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def ramp(stops, t):
    """Colour from a list of (position, colour) stops, positions ascending."""
    t = clamp(t)
    for i in range(1, len(stops)):
        p1, c1 = stops[i]
        if t <= p1:
            p0, c0 = stops[i - 1]
            return mix(c0, c1, (t - p0) / (p1 - p0) if p1 > p0 else 0.0)
    return stops[-1][1]


def hexc(s):
    s = s.lstrip('#')
    return (int(s[0:2], 16), int(s[2:4], 16), int(s[4:6], 16))


# ---- distance functions -------------------------------------------------

def ellipse(cx, cy, rx, ry, angle=0.0):
    ca, sa = math.cos(math.radians(angle)), math.sin(math.radians(angle))

    def d(x, y):
        dx, dy = x - cx, y - cy
        u, v = dx * ca + dy * sa, -dx * sa + dy * ca
        f = (u / rx) ** 2 + (v / ry) ** 2 - 1.0
        g = 2.0 * math.hypot(u / (rx * rx), v / (ry * ry))
        return f / g if g > 1e-9 else -min(rx, ry)
    d.box = (cx - max(rx, ry), cy - max(rx, ry), cx + max(rx, ry), cy + max(rx, ry))
    return d


def circle(cx, cy, r):
    def d(x, y):
        return math.hypot(x - cx, y - cy) - r
    d.box = (cx - r, cy - r, cx + r, cy + r)
    return d


def _seg_dist(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    wx, wy = px - ax, py - ay
    ll = vx * vx + vy * vy
    t = clamp((wx * vx + wy * vy) / ll) if ll > 0 else 0.0
    return math.hypot(wx - vx * t, wy - vy * t)


def polygon(pts):
    n = len(pts)

    def d(x, y):
        best = 1e9
        inside = False
        for i in range(n):
            ax, ay = pts[i]
            bx, by = pts[(i + 1) % n]
            best = min(best, _seg_dist(x, y, ax, ay, bx, by))
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                inside = not inside
        return -best if inside else best
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    d.box = (min(xs), min(ys), max(xs), max(ys))
    return d


def polyline(pts, width):
    """A stroke of the given width along the points, with round ends."""
    h = width / 2.0

    def d(x, y):
        best = 1e9
        for i in range(len(pts) - 1):
            best = min(best, _seg_dist(x, y, *pts[i], *pts[i + 1]))
        return best - h
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    d.box = (min(xs) - h, min(ys) - h, max(xs) + h, max(ys) + h)
    return d


def bezier(p0, p1, p2, steps=16):
    """Points along a quadratic curve, for polyline and polygon."""
    out = []
    for i in range(steps + 1):
        t = i / steps
        a, b, c = (1 - t) ** 2, 2 * (1 - t) * t, t * t
        out.append((a * p0[0] + b * p1[0] + c * p2[0], a * p0[1] + b * p1[1] + c * p2[1]))
    return out


def union(*ds):
    def d(x, y):
        return min(f(x, y) for f in ds)
    d.box = (min(f.box[0] for f in ds), min(f.box[1] for f in ds),
             max(f.box[2] for f in ds), max(f.box[3] for f in ds))
    return d


def grow(f, w):
    """The shape made larger (w > 0) or smaller (w < 0) by w pixels."""
    def d(x, y):
        return f(x, y) - w
    d.box = (f.box[0] - w, f.box[1] - w, f.box[2] + w, f.box[3] + w)
    return d


def invert(f):
    """Everything outside the shape; use it inside intersect()."""
    def d(x, y):
        return -f(x, y)
    d.box = f.box
    return d


def intersect(f, g):
    def d(x, y):
        return max(f(x, y), g(x, y))
    d.box = f.box
    return d


# ---- the canvas ---------------------------------------------------------

class Canvas:
    def __init__(self, w, h, colour=(0, 0, 0)):
        self.w, self.h = w, h
        self.px = [[float(colour[0]), float(colour[1]), float(colour[2])] for _ in range(w * h)]

    def get(self, x, y):
        return self.px[y * self.w + x]

    def blend(self, x, y, colour, a):
        if a <= 0.0 or x < 0 or y < 0 or x >= self.w or y >= self.h:
            return
        p = self.px[y * self.w + x]
        if a >= 1.0:
            p[0], p[1], p[2] = float(colour[0]), float(colour[1]), float(colour[2])
        else:
            for i in range(3):
                p[i] += (colour[i] - p[i]) * a

    def add(self, x, y, colour, a=1.0):
        if a <= 0.0 or x < 0 or y < 0 or x >= self.w or y >= self.h:
            return
        p = self.px[y * self.w + x]
        for i in range(3):
            p[i] = min(255.0, p[i] + colour[i] * a)

    def fill(self, shape, colour, alpha=1.0, soft=1.0, mode='blend'):
        """Paint a shape. colour is an (r, g, b) or a function (x, y) -> (r, g, b).
        soft widens the edge for glows."""
        x0, y0, x1, y1 = shape.box
        pad = soft + 1
        for y in range(max(0, int(math.floor(y0 - pad))), min(self.h, int(math.ceil(y1 + pad)) + 1)):
            for x in range(max(0, int(math.floor(x0 - pad))), min(self.w, int(math.ceil(x1 + pad)) + 1)):
                cx, cy = x + 0.5, y + 0.5
                d = shape(cx, cy)
                cov = clamp(0.5 - d / soft)
                if cov <= 0.0:
                    continue
                c = colour(cx, cy) if callable(colour) else colour
                if mode == 'add':
                    self.add(x, y, c, cov * alpha)
                else:
                    self.blend(x, y, c, cov * alpha)

    def outlined(self, shape, colour, line, width=1.0):
        """A filled shape with an outline of the given width around it."""
        self.fill(grow(shape, width), line)
        self.fill(shape, colour)

    def glow(self, cx, cy, radius, colour, strength=1.0, power=2.0):
        """An additive round glow that fades to nothing at radius."""
        for y in range(max(0, int(cy - radius)), min(self.h, int(cy + radius) + 2)):
            for x in range(max(0, int(cx - radius)), min(self.w, int(cx + radius) + 2)):
                r = math.hypot(x + 0.5 - cx, y + 0.5 - cy) / radius
                if r < 1.0:
                    self.add(x, y, colour, strength * (1.0 - r) ** power)

    def sparkle(self, cx, cy, size, colour, core=(255, 255, 255)):
        """A four-pointed twinkle."""
        arm = size
        thin = max(0.6, size * 0.14)
        self.fill(polygon([(cx - arm, cy), (cx - thin, cy - thin), (cx, cy - arm), (cx + thin, cy - thin),
                           (cx + arm, cy), (cx + thin, cy + thin), (cx, cy + arm), (cx - thin, cy + thin)]),
                  colour)
        self.fill(circle(cx, cy, max(0.45, size * 0.18)), core)

    def rgb(self):
        """Rounded 8-bit pixels, top row first."""
        out = []
        for p in self.px:
            out.append(tuple(int(clamp(round(v), 0, 255)) for v in p))
        return out


def write_bmp(path, w, h, pixels):
    """24-bit uncompressed bottom-up BMP (BITMAPINFOHEADER), no metadata."""
    row = (w * 3 + 3) & ~3
    size = 54 + row * h
    out = bytearray()
    out += b'BM' + struct.pack('<IHHI', size, 0, 0, 54)
    out += struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, row * h, 2835, 2835, 0, 0)
    pad = b'\0' * (row - w * 3)
    for y in range(h - 1, -1, -1):
        for x in range(w):
            r, g, b = pixels[y * w + x]
            out += bytes((b, g, r))
        out += pad
    with open(path, 'wb') as f:
        f.write(out)


def read_pgm(data):
    """Grey levels 0..1 from a binary PGM (P5, maxval 255)."""
    parts = []
    pos = 0
    while len(parts) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b'#':
            while data[pos:pos + 1] not in (b'\n', b''):
                pos += 1
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        parts.append(data[start:pos])
    pos += 1
    if parts[0] != b'P5' or int(parts[3]) != 255:
        raise ValueError('expected an 8-bit binary PGM')
    w, h = int(parts[1]), int(parts[2])
    raw = data[pos:pos + w * h]
    return w, h, [v / 255.0 for v in raw]


def write_png(path, w, h, pixels):
    """8-bit RGBA PNG, no filter, no metadata, so the bytes depend on the pixels only."""
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for r, g, b, a in pixels[y * w:(y + 1) * w]:
            raw += bytes((r, g, b, a))
    out = b'\x89PNG\r\n\x1a\n'
    out += chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
    out += chunk(b'IDAT', zlib.compress(bytes(raw), 9))
    out += chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(out)


def _unfilter(raw, w, h, bpp):
    """The pixel bytes of a PNG's decompressed rows, each row's filter undone."""
    stride = w * bpp
    out = bytearray()
    prev = bytearray(stride)
    for y in range(h):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
            elif kind != 0:
                raise ValueError('unknown row filter %d' % kind)
        out += row
        prev = row
    return out


def read_png(path):
    """Width, height and RGBA pixels of an 8-bit RGBA PNG, or a reason it is not one."""
    with open(path, 'rb') as f:
        d = f.read()
    if d[:8] != b'\x89PNG\r\n\x1a\n':
        return 'not a PNG file'
    pos, idat, head = 8, b'', None
    while pos + 8 <= len(d):
        n, = struct.unpack_from('>I', d, pos)
        kind, data = d[pos + 4:pos + 8], d[pos + 8:pos + 8 + n]
        if kind == b'IHDR' and n == 13:
            head = struct.unpack('>IIBBBBB', data)
        elif kind == b'IDAT':
            idat += data
        pos += 12 + n
    if head is None:
        return 'no header'
    w, h, depth, colour, _, _, interlace = head
    if (depth, colour, interlace) != (8, 6, 0):
        return 'not 8-bit RGBA without interlacing'
    try:
        raw = zlib.decompress(idat)
    except zlib.error:
        return 'pixel data does not unpack'
    if len(raw) != (1 + 4 * w) * h:
        return 'pixel data cut short'
    try:
        pixels = _unfilter(raw, w, h, 4)
    except ValueError as e:
        return str(e)
    return w, h, [tuple(pixels[i:i + 4]) for i in range(0, len(pixels), 4)]
