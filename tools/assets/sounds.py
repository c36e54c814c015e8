"""The game's sound cues, synthesised sample by sample.

Everything is made at the mixer's own format, 8-bit mono at 11025 Hz, so the
game plays the files without converting them. Every partial stays below the
Nyquist frequency (5512 Hz). Noise comes from a fixed generator, so the files
are the same on every run.
"""

import math
import struct

RATE = 11025
NYQ = RATE / 2.0


class Noise:
    def __init__(self, seed):
        self.s = seed & 0xFFFFFFFF

    def next(self):
        """Uniform in -1 .. 1."""
        self.s = (self.s * 1664525 + 1013904223) & 0xFFFFFFFF
        return (self.s >> 8) / float(1 << 23) - 1.0


def nsamp(sec):
    return int(round(sec * RATE))


def silence(sec):
    return [0.0] * nsamp(sec)


def mix_into(dst, src, at=0.0, gain=1.0):
    i0 = int(round(at * RATE))
    if len(dst) < i0 + len(src):
        dst.extend([0.0] * (i0 + len(src) - len(dst)))
    for i, v in enumerate(src):
        dst[i0 + i] += v * gain
    return dst


def env_adsr(n, attack, decay, sustain, release):
    """Attack/decay/sustain/release envelope over n samples (times in seconds)."""
    a, d, r = int(attack * RATE), int(decay * RATE), int(release * RATE)
    out = []
    for i in range(n):
        if i < a:
            e = i / a
        elif i < a + d:
            e = 1.0 - (1.0 - sustain) * (i - a) / d
        else:
            e = sustain
        if i >= n - r:
            e *= (n - i) / r
        out.append(e)
    return out


def harmonic_tone(freq_fn, sec, partials, env, vibrato=(0.0, 0.0)):
    """A tone from the given harmonic weights, its pitch a function of time.
    Partials at or above the Nyquist frequency are left out."""
    n = nsamp(sec)
    out = []
    phase = 0.0
    vr, vd = vibrato
    for i in range(n):
        t = i / RATE
        f = freq_fn(t) * (1.0 + vd * math.sin(2 * math.pi * vr * t))
        phase += 2 * math.pi * f / RATE
        s = 0.0
        for k, w in enumerate(partials, 1):
            room = (NYQ * 0.92 - f * k) / 400.0    # fade partials out before the Nyquist frequency
            if room > 0.0:
                s += w * min(1.0, room) * math.sin(k * phase)
        out.append(s * env[i])
    return out


def bell(freq, sec, decay, bright=1.0):
    """A struck metal tone: inharmonic partials, the higher ones dying sooner."""
    ratios = [(1.0, 1.0), (2.0, 0.5 * bright), (2.76, 0.35 * bright), (5.4, 0.18 * bright)]
    n = nsamp(sec)
    out = [0.0] * n
    for ratio, w in ratios:
        f = freq * ratio
        if f >= NYQ * 0.95:
            continue
        k = 2 * math.pi * f / RATE
        tau = decay / ratio ** 0.7
        for i in range(n):
            t = i / RATE
            attack = min(1.0, t / 0.004)
            out[i] += w * math.sin(k * i) * math.exp(-t / tau) * attack
    return out


def note(name):
    """Frequency of a note such as 'C5' or 'G#4' (A4 = 440 Hz)."""
    names = {'C': -9, 'D': -7, 'E': -5, 'F': -4, 'G': -2, 'A': 0, 'B': 2}
    semis = names[name[0]]
    rest = name[1:]
    if rest.startswith('#'):
        semis += 1
        rest = rest[1:]
    return 440.0 * 2 ** ((semis + 12 * (int(rest) - 4)) / 12.0)


SQUAREISH = [1.0, 0.0, 0.33, 0.0, 0.2, 0.0, 0.14, 0.0, 0.11]
BRASS = [1.0, 0.7, 0.5, 0.35, 0.25, 0.18, 0.12, 0.08]
FLUTE = [1.0, 0.25, 0.1, 0.05]


class Resonator:
    """Two-pole band-pass filter; its centre and width may change per sample."""

    def __init__(self):
        self.y1 = self.y2 = 0.0

    def step(self, x, freq, bw):
        r = math.exp(-math.pi * bw / RATE)
        c = 2 * r * math.cos(2 * math.pi * freq / RATE)
        y = (1 - r) * x + c * self.y1 - r * r * self.y2
        self.y2, self.y1 = self.y1, y
        return y


def lowpass(xs, cutoff_fn):
    out = []
    y = 0.0
    for i, x in enumerate(xs):
        a = 1.0 - math.exp(-2 * math.pi * cutoff_fn(i / RATE) / RATE)
        y += a * (x - y)
        out.append(y)
    return out


# ---- the cues -------------------------------------------------------------

def jump():
    """1.wav: a short rising blip."""
    sec = 0.13
    n = nsamp(sec)
    env = env_adsr(n, 0.004, 0.05, 0.5, 0.06)
    return harmonic_tone(lambda t: 380 + 5200 * t, sec, SQUAREISH, env)


def pop():
    """pan.wav: the stomp, a falling pop with a click of noise on top."""
    sec = 0.12
    n = nsamp(sec)
    env = [math.exp(-i / RATE / 0.035) for i in range(n)]
    body = harmonic_tone(lambda t: 180 + 900 * math.exp(-t / 0.018), sec, [1.0, 0.35, 0.12], env)
    rnd = Noise(11)
    click = lowpass([rnd.next() * math.exp(-i / RATE / 0.008) for i in range(n)], lambda t: 2500)
    return mix_into(body, click, 0, 1.4)


def start_jingle():
    """start.wav: a bright rising arpeggio that lands on a held chord."""
    out = []
    seq = ['C5', 'E5', 'G5', 'C6', 'E6']
    for i, nm in enumerate(seq):
        f = note(nm)
        sec = 0.14
        env = env_adsr(nsamp(sec), 0.005, 0.06, 0.55, 0.05)
        mix_into(out, harmonic_tone(lambda t, f=f: f, sec, SQUAREISH[:5], env), i * 0.085, 0.8)
    tail_at = len(seq) * 0.085
    for nm, g in (('C6', 0.7), ('G5', 0.45), ('E6', 0.45)):
        f = note(nm)
        sec = 0.5
        env = env_adsr(nsamp(sec), 0.01, 0.12, 0.6, 0.3)
        mix_into(out, harmonic_tone(lambda t, f=f: f, sec, SQUAREISH[:5], env, (6.0, 0.006)), tail_at, g)
    return out


def chime(seq, spacing, decay, sparkle=0, seed=3):
    out = []
    for i, nm in enumerate(seq):
        mix_into(out, bell(note(nm), decay * 3.0, decay), i * spacing, 0.8)
    if sparkle:
        rnd = Noise(seed)
        for k in range(sparkle):
            f = 2600 + 2400 * (rnd.next() * 0.5 + 0.5)
            at = 0.04 + k * spacing * len(seq) / sparkle
            mix_into(out, bell(f, 0.18, 0.05, 0.0), at, 0.25)
    return out


def rare():
    """rare.wav: a sparkling chime running up."""
    return chime(['E6', 'G#6', 'B6', 'E7'], 0.07, 0.22, sparkle=8, seed=5)


def kantu(level):
    """kantu*.wav: chain chimes, longer and higher as the chain grows."""
    if level == 1:
        return chime(['G5', 'C6'], 0.09, 0.16)
    if level == 2:
        return chime(['C6', 'E6', 'G6'], 0.075, 0.18, sparkle=3, seed=9)
    return chime(['C6', 'E6', 'G6', 'C7', 'E7', 'G7'], 0.06, 0.2, sparkle=10, seed=13)


def fanfare():
    """crap.wav: the end-of-round fanfare, ta-ta-ta-taaa."""
    out = []
    seq = [('G4', 0.0, 0.11), ('G4', 0.13, 0.11), ('G4', 0.26, 0.11), ('C5', 0.39, 0.75)]
    for nm, at, sec in seq:
        for f, g in ((note(nm), 0.6), (note(nm) * 1.2599, 0.35), (note(nm) * 1.4983, 0.3)):
            env = env_adsr(nsamp(sec), 0.012, 0.08, 0.7, 0.05 if sec < 0.2 else 0.35)
            vib = (5.5, 0.008) if sec > 0.2 else (0.0, 0.0)
            mix_into(out, harmonic_tone(lambda t, f=f: f, sec, BRASS, env, vib), at, g)
    return out


def blast():
    """crap3.wav: the dark bomb's blast, a thump under a roar of noise."""
    sec = 0.95
    n = nsamp(sec)
    rnd = Noise(2026)
    raw = [rnd.next() for _ in range(n)]
    roar = lowpass(raw, lambda t: 2400 * math.exp(-t / 0.25) + 180)
    roar = [v * (min(1.0, (i / RATE) / 0.006)) * math.exp(-(i / RATE) / 0.28) for i, v in enumerate(roar)]
    thump = harmonic_tone(lambda t: 38 + 90 * math.exp(-t / 0.06), sec, [1.0, 0.3],
                          [math.exp(-(i / RATE) / 0.2) for i in range(n)])
    return mix_into(mix_into([], roar, 0, 2.2), thump, 0, 0.9)


def whoosh():
    """ankoku.wav: the dark bomb rising, a swelling whoosh that sweeps upwards."""
    sec = 1.1
    n = nsamp(sec)
    rnd = Noise(77)
    res1, res2 = Resonator(), Resonator()
    out = []
    phase = 0.0
    for i in range(n):
        t = i / RATE
        u = t / sec
        centre = 180 * (14.0 ** u)            # 180 Hz up to about 2.5 kHz
        x = rnd.next()
        y = res1.step(x, centre, 60 + centre * 0.5) * 6 + res2.step(x, centre * 1.9, 120 + centre * 0.6) * 3
        swell = math.sin(math.pi * min(1.0, u / 0.8) * 0.5) ** 2 * (1.0 if u < 0.8 else (1.0 - (u - 0.8) / 0.2) ** 1.5)
        phase += 2 * math.pi * (70 + 260 * u * u) / RATE
        hum = 0.35 * math.sin(phase) * swell
        out.append((y + hum) * swell)
    return out


def meow():
    """nya.wav: a cat's "nya": a nasal onset opening into a bright vowel,
    its pitch rising then falling."""
    sec = 0.52
    n = nsamp(sec)
    out = []
    phase = 0.0
    f1, f2, f3 = Resonator(), Resonator(), Resonator()
    rnd = Noise(31)
    prev = 0.0
    for i in range(n):
        t = i / RATE
        u = t / sec
        pitch = 470 + 330 * math.sin(math.pi * u ** 0.7) ** 1.3
        pitch *= 1.0 + 0.012 * math.sin(2 * math.pi * 7 * t)
        phase += 2 * math.pi * pitch / RATE
        # a bright source: harmonics up to the Nyquist frequency
        src = 0.0
        k = 1
        while pitch * k < NYQ * 0.92:
            src += min(1.0, (NYQ * 0.92 - pitch * k) / 400.0) * math.sin(k * phase) / k ** 0.8
            k += 1
        src += 0.08 * rnd.next()
        o = min(1.0, u / 0.16)                   # the mouth opens: "n" to "ya" to "a"
        a1 = 320 + 560 * o
        a2 = 2300 - 700 * o
        a3 = 3200
        y = f1.step(src, a1, 140) * 1.0 + f2.step(src, a2, 200) * 1.5 + f3.step(src, a3, 280) * 0.7
        # tilt towards the upper harmonics: a cat's cry is thin, not round
        hp, prev = y - prev, y
        y = hp * 0.8 + y * 0.35
        nasal = 0.35 + 0.65 * min(1.0, u / 0.1)
        fade = 1.0 if u < 0.7 else max(0.0, 1.0 - (u - 0.7) / 0.3) ** 1.5
        out.append(y * nasal * fade)
    return out


def finish(xs, peak=0.92, fade_in=0.004, fade_out=0.012):
    """Normalise to the given peak and fade both ends to silence."""
    m = max(abs(v) for v in xs) or 1.0
    n = len(xs)
    a, b = int(fade_in * RATE), int(fade_out * RATE)
    out = []
    for i, v in enumerate(xs):
        g = peak / m
        if i < a:
            g *= i / a
        if i >= n - b:
            g *= (n - 1 - i) / b
        out.append(v * g)
    return out


def to_u8(xs):
    return bytes(max(0, min(255, int(round(128 + 127 * v)))) for v in xs)


def write_wav(path, data, rate=RATE):
    """RIFF WAVE, PCM, 8-bit mono: a 44-byte header and the samples."""
    body = data + (b'\x80' if len(data) % 2 else b'')
    hdr = b'RIFF' + struct.pack('<I', 36 + len(body)) + b'WAVE'
    hdr += b'fmt ' + struct.pack('<IHHIIHH', 16, 1, 1, rate, rate, 1, 8)
    hdr += b'data' + struct.pack('<I', len(data))
    with open(path, 'wb') as f:
        f.write(hdr + body)


# Peak levels: a little headroom, since the mixer adds channels and clips.
PEAKS = {'crap3.wav': 0.9, 'ankoku.wav': 0.85, 'yahoo.wav': 0.85}
DEFAULT_PEAK = 0.8

CUES = {
    'start.wav': start_jingle,
    '1.wav': jump,
    'pan.wav': pop,
    'nya.wav': meow,
    'rare.wav': rare,
    'kantu.wav': lambda: kantu(1),
    'kantu2.wav': lambda: kantu(2),
    'kantu3.wav': lambda: kantu(3),
    'crap.wav': fanfare,
    'crap3.wav': blast,
    'ankoku.wav': whoosh,
}
