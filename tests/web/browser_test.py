#!/usr/bin/python3
"""The browser build played in headless Chromium, as a player plays it.

  browser_test.py --site build-web/site --native build [--shots DIR]

Checks, against the desktop build's own headless driver (piyorakku-sim in the
native build folder) where the desktop has an answer:
- the page makes no request outside its folder;
- the program folder the data package unpacks to holds the desktop's
  pictures and sounds, byte for byte;
- the title's play field is the desktop's title frame, pixel for pixel;
- START starts a round: the tab's title becomes the frame clock's caption,
  and the "残り" status line counts down from 60 (each capture's ink matches
  the desktop's rendering of that second best, at least 80 % of it);
- the bottom status line (lives and dark bombs, a fixed colour) is the
  desktop's to a few pixels: text tolerance 2 % of its ink pixels;
- a click makes the heroine jump, a right click fires the dark bomb (the
  bombs line turns to the desktop's "0" rendering);
- the mixer's blocks reach the browser's audio, and no callback runs dry
  while a sound plays (no underrun);
- a first visit whose download fails says so with a Retry button, and Retry
  starts the game; while the download runs, its bar counts the megabytes
  left;
- the record survives a reload (play count 0 -> 1 -> 2), the results report
  offered below the game is the bytes the desktop writes for that record;
- the reset question is a modal page dialog, No focused: Enter and Escape
  keep the bests (nothing is saved, and the game saves at every change of
  them), Yes resets them, and the reset survives a reload;
- a record file the game cannot read gives the desktop's error text in a
  page dialog;
- the round played is kept as a replay, offered below the game, that
  piyorakku-sim --verify verifies; the desktop's golden replay, opened from
  a file, jumped to near its end and played four times faster, verifies in
  the page and ends on the desktop's end screen; the last round plays from
  its button and verifies;
- with no network, a second visit shows the title from the service worker's
  copy and plays a round; Chrome finds the site installable; a new build
  served on the same origin replaces the old one whole at the next visit;
- on a phone (390 x 844, 3 device pixels a CSS pixel) the canvas takes a
  whole factor of device pixels, a tap starts a round and a two-finger tap
  fires the dark bomb, and the page does not scroll.
Exits 77 (skipped) when the site or the browser is missing.
"""

import argparse
import base64
import contextlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

try:
    import browser as web
    from selenium.webdriver.common.keys import Keys
except ImportError as e:  # no python3-selenium
    print('skipped: %s' % e)
    sys.exit(77)

TITLE_WAIT = 1.5  # s after start: the title animation (11 steps of 60 ms) is over
START_CAPTION = 'ver1.0  ぴよらっく工房がお届けします'
QUESTION = '初期化しますがよろしいですか？'
TIME_REGION = (300, 8, 400, 30)  # the "残り:NN秒" line, right-aligned at x 390
BOTTOM_REGION = (0, 285, 400, 300)  # lives at the left, dark bombs at the right
HEROINE_REGION = (60, 150, 140, 285)  # where she stands (x 100, ground 250) and jumps
TEXT_TOLERANCE = 0.02
INK_MATCH = 0.80
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def region_of(picture, region):
    width, height, rgba = picture
    left, top, right, bottom = region
    return web.rgb_rows(width, height, rgba, left, top, right, bottom)


def bmp_region(bmp, region):
    left, top, right, bottom = region
    return [row[left:right] for row in bmp[2][top:bottom]]


def differing(a, b, level=0):
    """Pixels whose channels differ by more than `level`."""
    return sum(1 for ra, rb in zip(a, b) for pa, pb in zip(ra, rb)
               if max(abs(x - y) for x, y in zip(pa, pb)) > level)


def ink(rows, background):
    """The pixels that are not the background: text and sprites."""
    return {(x, y) for y, (row, brow) in enumerate(zip(rows, background))
            for x, (p, q) in enumerate(zip(row, brow)) if max(abs(a - b) for a, b in zip(p, q)) > 40}


def overlap(a, b):
    return len(a & b) / max(len(a | b), 1)


class Desktop:
    """The desktop build's answers: piyorakku-sim runs in a copy of its program folder."""

    def __init__(self, native, work):
        self.sim = os.path.join(native, 'piyorakku-sim')
        self.folder = os.path.join(work, 'desktop')
        os.makedirs(os.path.join(self.folder, 'dat'))
        shutil.copytree(os.path.join(native, 'cg'), os.path.join(self.folder, 'cg'))
        for f in os.listdir(os.path.join(native, 'dat')):
            if f.endswith('.wav'):
                shutil.copy(os.path.join(native, 'dat', f), os.path.join(self.folder, 'dat'))
        shutil.copy(os.path.join(native, 'dat', 'my.dat'), os.path.join(self.folder, 'dat'))
        shutil.copy(os.path.join(native, 'mixer.ini'), self.folder)
        self.work = work

    def run(self, script, ms, frames):
        """Runs `script`; returns the JSON lines and the play field after each of `frames`."""
        script_file = os.path.join(self.work, 'run.script')
        with open(script_file, 'w') as f:
            f.write(script)
        args = [self.sim, '--folder', self.folder, '--ms', str(ms), '--script', script_file]
        files = {}
        for n in frames:
            files[n] = os.path.join(self.work, 'frame%d.bmp' % n)
            args += ['--bmp', str(n), files[n]]
        run = subprocess.run(args, capture_output=True, text=True, timeout=120)
        return run, {n: web.read_bmp(p) for n, p in files.items() if os.path.exists(p)}

    def files_after_close(self, record):
        """The record file and results report the desktop writes when it closes with `record`."""
        with open(os.path.join(self.folder, 'dat', 'my.dat'), 'wb') as f:
            f.write(record)
        run, _ = self.run('0 close\n', 100, [])
        check(run.returncode == 0, 'the desktop could not close with the browser\'s record: ' + run.stderr)
        with open(os.path.join(self.folder, 'dat', 'my.dat'), 'rb') as f:
            saved = f.read()
        with open(os.path.join(self.folder, '成績.txt'), 'rb') as f:
            return saved, f.read()

    def watch_end(self, replay):
        """The play field at the end of `replay`, as piyorakku-sim --watch shows it four times faster."""
        end = os.path.join(self.work, 'watched.bmp')
        run = subprocess.run([self.sim, '--folder', self.folder, '--watch', replay, '--speed', '4', '--ms', '20000',
                              '--bmp', '0', end], capture_output=True, text=True, timeout=120)
        check(run.returncode == 0, 'the desktop could not watch %s: %s' % (replay, run.stderr))
        return web.read_bmp(end)

    def verify(self, replay):
        """piyorakku-sim --verify's status and JSON line for the replay file `replay`."""
        run = subprocess.run([self.sim, '--verify', replay], capture_output=True, text=True, timeout=60)
        return run.returncode, run.stdout.strip()

    def error_text(self, record):
        """The error box's text for a record file the game cannot read; the record it had stays."""
        path = os.path.join(self.folder, 'dat', 'my.dat')
        with open(path, 'rb') as f:
            kept = f.read()
        with open(path, 'wb') as f:
            f.write(record)
        try:
            run, _ = self.run('', 100, [])
        finally:
            with open(path, 'wb') as f:
                f.write(kept)
        marker = 'piyorakku-sim: error box: '
        lines = [l[len(marker):] for l in run.stderr.splitlines() if l.startswith(marker)]
        check(lines, 'the desktop showed no error box for a bad record: ' + run.stderr)
        # The text names the file: the desktop's path is the browser's /record/my.dat.
        return lines[0].replace(os.path.join(self.folder, 'dat', 'my.dat'), '/record/my.dat')


class Game:
    """The page in the browser."""

    def __init__(self, page, url):
        self.page = page
        self.url = url

    def picture(self):
        return self.page.canvas_rgba()

    def title(self):
        return self.page.js('return document.title')

    def counters(self):
        return self.page.js('return piyoSoundCounters()')

    def persisted(self):
        return self.page.js('return Module.piyoPersisted')

    def report(self):
        """The results report behind the download link, or None when there is none."""
        data = self.page.driver.execute_async_script('''
            const done = arguments[arguments.length - 1];
            const link = document.getElementById('report');
            if (link.hidden || !link.href) { done(null); return; }
            fetch(link.href).then(r => r.arrayBuffer()).then(b => {
              let s = '';
              for (const v of new Uint8Array(b)) s += String.fromCharCode(v);
              done([link.getAttribute('download'), btoa(s)]);
            });''')
        if data is None:
            return None
        check(data[0] == '成績.txt', 'the report link downloads as %r, not 成績.txt' % data[0])
        return base64.b64decode(data[1])

    def record_file(self):
        data = self.page.js('''const b = Module.FS.readFile('/record/my.dat'); let s = '';
                               for (const v of b) s += String.fromCharCode(v); return btoa(s);''')
        return base64.b64decode(data)

    def play_count(self):
        # The game offers the report once it has read the browser's storage,
        # a moment after it starts.
        try:
            report = self.page.wait_for('the results report below the game', self.report, 10, 0.2)
        except AssertionError:
            report = None
        check(report is not None, 'no results report is offered below the game')
        line = report.decode('cp932').splitlines()[1]
        return int(line.split(':')[1].strip().rstrip('回'))

    def dialog(self):
        """(caption, text, buttons, focused button) of the open dialog, or None."""
        return self.page.js('''
            const box = document.getElementById('box');
            if (!box.open) return null;
            return [document.getElementById('box-caption').textContent,
                    document.getElementById('box-text').textContent,
                    [...box.querySelectorAll('button')].map(b => b.textContent),
                    document.activeElement ? document.activeElement.textContent : ''];''')

    def wait_round_end(self, persisted_before, timeout=90):
        self.page.wait_for('the round to end and its record to be kept',
                           lambda: self.persisted() > persisted_before, timeout, 0.5)


def test_title(game, site, desktop):
    requests = [path for path, _ in site.requests]
    # The program runs from the bytes download.js fetched: a blob of this origin.
    outside = game.page.js('''return performance.getEntriesByType('resource').map(e => e.name)
                              .filter(n => !n.startsWith(location.origin + '/')
                                           && !n.startsWith('blob:' + location.origin + '/'));''')
    check(not outside, 'the page asked outside its folder: %s' % outside)
    missing = [p for p, size in site.requests if size < 0]
    check(not missing, 'the page asked for files the site lacks: %s' % missing)
    print('first load: %d requests, %d bytes (%s)' % (len(requests), sum(s for _, s in site.requests),
                                                         ', '.join(sorted(set(requests)))))
    shown = check_title(game, desktop)
    print('title: the play field equals the desktop\'s title frame (0 of 120000 pixels differ)')
    return shown


def test_program_folder(game):
    "The program folder the data package unpacks to holds the desktop's pictures and sounds byte for byte."
    assets = os.path.join(SOURCE, 'assets')
    names = [folder + '/' + name for folder in ('cg', 'dat') for name in sorted(os.listdir(os.path.join(assets, folder)))]
    differ = []
    for name in names:
        with open(os.path.join(assets, name), 'rb') as f:
            desktop = f.read()
        shown = base64.b64decode(game.page.js('''
            const b = Module.FS.readFile('/game/' + arguments[0]);
            let s = '';
            for (let i = 0; i < b.length; i += 0x8000) s += String.fromCharCode.apply(null, b.subarray(i, i + 0x8000));
            return btoa(s);''', name))
        if shown != desktop:
            differ.append(name)
    check(not differ, "the browser's program folder differs from the desktop's in %s" % differ)
    print("program folder: its %d pictures and sounds are the desktop's bytes" % len(names))


def check_title(game, desktop):
    """The start caption in the tab title, and the title's play field as the desktop draws it."""
    # A document's title collapses runs of white space.
    game.page.wait_for('the start caption in the tab title (it is %r)' % game.title(),
                       lambda: game.title() == ' '.join(START_CAPTION.split()), 10)
    time.sleep(TITLE_WAIT)
    run, frames = desktop.run('', 1000, [0])
    check(run.returncode == 0 and 0 in frames, 'the desktop made no title frame: ' + run.stderr)
    shown = game.picture()
    check(shown[:2] == (web.GAME_WIDTH, web.GAME_HEIGHT), 'the canvas is %dx%d' % shown[:2])
    field = (0, 0, web.FIELD_WIDTH, web.FIELD_HEIGHT)
    diff = differing(region_of(shown, field), bmp_region(frames[0], field))
    check(diff == 0, 'the title differs from the desktop\'s title frame in %d pixels' % diff)
    return shown


def test_round(game, desktop, shots):
    """START, the countdown, a jump, the dark bomb; the round then runs to its end."""
    # The desktop's first seconds of a round: every frame's status lines.
    run, frames = desktop.run('0 start\n', 4500, range(1, 45))
    check(run.returncode == 0, 'the desktop round failed: ' + run.stderr)
    import json
    seconds_of = {i + 1: 60 - json.loads(l)['round_seconds'] for i, l in enumerate(run.stdout.splitlines())}
    background = web.read_bmp(os.path.join(desktop.folder, 'cg', 'bak.bmp'))
    bg_time = bmp_region(background, TIME_REGION)
    desktop_time = {}
    for n, bmp in frames.items():
        desktop_time.setdefault(seconds_of[n], []).append(ink(bmp_region(bmp, TIME_REGION), bg_time))
    _, bomb_frames = desktop.run('0 start\n300 click right\n', 1500, [12])
    check(12 in bomb_frames, 'the desktop made no frame after the dark bomb')

    counters_before = game.counters()
    persisted = game.persisted()
    game.page.click(*web.START)
    started = time.monotonic()

    # The countdown, and the bottom line against the desktop's first frame.
    seen = []
    bottom_diff = None
    while time.monotonic() - started < 3.8:
        shown = game.picture()
        web_ink = ink(region_of(shown, TIME_REGION), bg_time)
        best = max(((max(overlap(web_ink, d) for d in masks), s) for s, masks in desktop_time.items()))
        if best[0] < INK_MATCH:
            continue  # no frame of the round drawn yet
        if not seen or seen[-1] != best[1]:
            seen.append(best[1])
        if bottom_diff is None:
            bottom_web = region_of(shown, BOTTOM_REGION)
            bottom_desktop = bmp_region(frames[1], BOTTOM_REGION)
            ink_pixels = len(ink(bottom_desktop, bmp_region(background, BOTTOM_REGION)))
            bottom_diff = differing(bottom_web, bottom_desktop, 16)
            check(ink_pixels > 100, 'the desktop\'s bottom line shows no text')
            check(bottom_diff <= TEXT_TOLERANCE * ink_pixels,
                  'the bottom status line differs from the desktop\'s in %d of its %d ink pixels'
                  % (bottom_diff, ink_pixels))
            print('text: the bottom status line differs from the desktop\'s in %d pixels (%d ink pixels)'
                  % (bottom_diff, ink_pixels))
        time.sleep(0.15)
    check(bottom_diff is not None, 'START drew no frame of a round in 3.8 s')
    # The frame clock's caption comes once a second.
    caption = game.title()
    check(re.fullmatch(r'FLM:\d+ 1F@\d+ms\.', caption), 'the tab title is %r, not the frame clock\'s caption'
          % caption)
    print('caption: %r; countdown seen: %s' % (caption, seen))
    # The count starts at 60 for the round's first frame only, then shows 59 for its first second.
    count = seen[1:] if seen[:1] == [60] else seen
    check(count[:3] == [59, 58, 57], 'the "残り" line did not count down from 60: %s' % seen)
    if shots:
        game.page.screenshot(os.path.join(shots, 'round.png'))

    # A click: the heroine leaves the ground.
    standing = region_of(game.picture(), HEROINE_REGION)
    game.page.click(200, 150)
    time.sleep(0.35)
    jumping = region_of(game.picture(), HEROINE_REGION)
    moved = differing(standing, jumping, 40)
    check(moved > 300, 'a click did not make the heroine jump (%d pixels changed where she stands)' % moved)
    print('jump: %d pixels changed where she stands' % moved)

    # A right click: the dark bomb, and the bombs line turns to the desktop's "0".
    time.sleep(1.2)  # back on the ground
    game.page.click(200, 150, right=True)
    time.sleep(0.5)
    bottom_after = region_of(game.picture(), (300, 285, 400, 300))
    desktop_after = bmp_region(bomb_frames[12], (300, 285, 400, 300))
    desktop_before = bmp_region(frames[1], (300, 285, 400, 300))
    check(differing(desktop_after, desktop_before, 16) > 0, 'the desktop\'s bombs line did not change')
    diff = differing(bottom_after, desktop_after, 16)
    check(diff <= TEXT_TOLERANCE * 300, 'after a right click the bombs line is not the desktop\'s "0" line '
                                         '(%d pixels differ)' % diff)
    print('dark bomb: the bombs line is the desktop\'s "0" line (%d pixels differ)' % diff)

    # Sound during the round.
    time.sleep(1.0)
    counters = game.counters()
    check(counters['audioState'] == 'running', 'the browser\'s audio is %s after START' % counters['audioState'])
    check(counters['blocksWritten'] > counters_before['blocksWritten'] + 10,
          'the mixer wrote no blocks: %s' % counters)
    check(counters['bytesHanded'] > counters_before['bytesHanded'] + 4096,
          'no block bytes reached the browser\'s audio: %s' % counters)
    game.wait_round_end(persisted)
    counters = game.counters()
    check(counters['underruns'] == 0, 'the browser\'s audio ran dry while a sound played: %s' % counters)
    print('sound: %d blocks written, %d callbacks, %d block bytes handed, %d dry callbacks, %d underruns'
          % (counters['blocksWritten'], counters['callbacks'], counters['bytesHanded'], counters['dry'],
             counters['underruns']))
    if shots:
        time.sleep(0.5)
        game.page.screenshot(os.path.join(shots, 'end.png'))


def watch_verdict(game, what, timeout=30):
    return game.page.wait_for(what, lambda: game.page.js('return Module.piyoWatchVerdict'), timeout, 0.2)


def seek_near_end(game):
    """Moves the slider to two seconds before the end, as a player's drag does."""
    game.page.wait_for('the watch controls', lambda: game.page.js(
        'return !document.getElementById("watching").hidden && document.getElementById("watch-second").max > 2'), 10)
    game.page.js('''const slider = document.getElementById('watch-second');
                    slider.value = slider.max - 2;
                    slider.dispatchEvent(new Event('input'));
                    slider.dispatchEvent(new Event('change'));''')


def read_link(page, link_id):
    """The bytes behind a download link below the game."""
    return base64.b64decode(page.driver.execute_async_script('''
        const done = arguments[arguments.length - 1];
        fetch(document.getElementById(arguments[0]).href).then(r => r.arrayBuffer()).then(b => {
          let s = '';
          for (const v of new Uint8Array(b)) s += String.fromCharCode(v);
          done(btoa(s));
        });''', link_id))


def test_replays(game, desktop, work):
    """The round just played is kept as a replay that verifies natively; the desktop's
    replay plays in the page to the desktop's end screen and verifies there too."""
    page = game.page
    page.wait_for('the kept rounds offered below the game', lambda: page.js('''
        return ['best-round', 'last-round'].every(id => !document.getElementById(id).hidden)
            && !document.getElementById('watch-best').disabled && !document.getElementById('watch-last').disabled;'''), 10)
    kept = base64.b64decode(page.js('''const b = Module.FS.readFile('/record/last-round.replay'); let s = '';
                                       for (const v of b) s += String.fromCharCode(v); return btoa(s);'''))
    check(read_link(page, 'last-round') == kept, 'the last round\'s download is not the replay the game kept')
    browser_replay = os.path.join(work, 'browser-round.replay')
    with open(browser_replay, 'wb') as f:
        f.write(kept)
    status, line = desktop.verify(browser_replay)
    check(status == 0 and '"verdict":"verified"' in line,
          'the browser\'s round does not verify natively (status %d): %s' % (status, line))
    print('replay: the browser\'s round (%d bytes) verifies natively: %s' % (len(kept), line))

    # The desktop's golden round, opened as a player opens a file, at four times its pace.
    golden = os.path.join(SOURCE, 'tests', 'world', 'golden', 'dark-bomb.replay')
    page.driver.find_element('id', 'open-replay').send_keys(golden)
    seek_near_end(game)
    page.driver.find_element('css selector', '#speeds [data-speed="4"]').click()
    verdict = watch_verdict(game, 'the desktop\'s replay to play to its end')
    check(verdict == 'verified', 'the desktop\'s replay does not verify in the browser: %s' % verdict)
    check(game.title().startswith('リプレイ dark-bomb.replay'), 'the tab title is %r while watching' % game.title())
    time.sleep(0.3)
    field = (0, 0, web.FIELD_WIDTH, web.FIELD_HEIGHT)
    diff = differing(region_of(game.picture(), field), bmp_region(desktop.watch_end(golden), field), 16)
    check(diff <= 0.01 * web.FIELD_WIDTH * web.FIELD_HEIGHT,
          'the replay\'s end screen differs from the desktop\'s in %d pixels' % diff)
    print('replay: the desktop\'s round verifies in the browser and ends on the desktop\'s end screen '
          '(%d pixels differ)' % diff)

    # Back to the game, then the last round watched from its button.
    page.driver.find_element('id', 'watch-stop').click()
    page.wait_for('the watch to stop', lambda: page.js('return document.getElementById("watching").hidden'), 5)
    check(page.js('return Module._piyo_watch_state(0)') == 0, 'the game still watches after "Back to the game"')
    page.js('Module.piyoWatchVerdict = ""')
    page.driver.find_element('id', 'watch-last').click()
    seek_near_end(game)
    check(watch_verdict(game, 'the last round to play to its end') == 'verified',
          'the browser\'s own last round does not verify in the browser')
    page.driver.find_element('id', 'watch-stop').click()
    page.wait_for('the watch to stop', lambda: page.js('return document.getElementById("watching").hidden'), 5)
    print('replay: the last round watched from its button verifies; back to the game')


def test_phone(site, desktop):
    """A phone: the canvas at a whole factor of its pixels, a tap starts a round,
    a two-finger tap fires the dark bomb, and touches do not scroll the page."""
    bombs_line = (300, 285, 400, 300)
    _, frames = desktop.run('0 start\n300 click right\n', 1500, [1, 12])
    before, after = (bmp_region(frames[n], bombs_line) for n in (1, 12))
    page = web.Browser(390, 844, phone=True)
    try:
        game = Game(page, site.url)
        page.open(site.url)
        time.sleep(TITLE_WAIT)
        factor, ratio, width = page.js(
            "return [Module.piyoScale, devicePixelRatio, document.getElementById('canvas').offsetWidth];")
        check(factor == int(factor) and factor >= 1 and abs(width * ratio - web.GAME_WIDTH * factor) < 2,
              'on a phone the canvas is %g CSS pixels wide at %g device pixels each, factor %g'
              % (width, ratio, factor))
        page.tap(*web.START)
        page.wait_for('a tap on START to start a round', lambda: game.title().startswith('FLM:'), 5)
        diff = differing(region_of(game.picture(), bombs_line), before, 16)
        check(diff <= TEXT_TOLERANCE * 300, 'after START the bombs line is not the desktop\'s (%d pixels)' % diff)
        page.tap(200, 150, fingers=2)
        time.sleep(0.5)
        diff = differing(region_of(game.picture(), bombs_line), after, 16)
        check(diff <= TEXT_TOLERANCE * 300, 'a two-finger tap did not fire the dark bomb (%d pixels differ '
              'from the desktop\'s "0" line)' % diff)
        check(page.js('return [scrollX, scrollY]') == [0, 0], 'the touches scrolled the page')
        print('phone: factor %d at %g device pixels a CSS pixel; a tap starts a round, a two-finger tap '
              'fires the dark bomb' % (factor, ratio))
    finally:
        page.close()


def test_reset(game, desktop):
    """The reset question: No keeps the bests, Yes resets them, for good."""
    check(game.play_count() == 2, 'the report says %d rounds before the reset question' % game.play_count())
    for answer in ('enter', 'escape', 'yes'):
        persisted = game.persisted()
        game.page.key(Keys.ENTER)
        box = game.page.wait_for('the reset question', game.dialog, 5)
        caption, text, buttons, focused = box
        check((caption, text, buttons) == ('ぴよらっく☆', QUESTION, ['Yes', 'No']),
              'the reset question is %r' % (box,))
        check(focused == 'No', 'the question opens with %r focused, not No' % focused)
        time.sleep(0.3)
        check(game.dialog() is not None, 'the question went away by itself')
        if answer == 'yes':
            game.page.driver.find_element('xpath', '//dialog[@id="box"]//button[text()="Yes"]').click()
        else:
            game.page.key(Keys.ENTER if answer == 'enter' else Keys.ESCAPE)
        game.page.wait_for('the question to close', lambda: game.dialog() is None, 5)
        if answer != 'yes':
            # The game saves whenever a best changes: no save, no change.
            time.sleep(0.5)
            check(game.persisted() == persisted, '%s on the question changed the record' % answer)
        else:
            game.page.wait_for('the reset record to be kept', lambda: game.persisted() > persisted, 5)
            check(game.play_count() == 0, 'Yes on the question left the play count at %d' % game.play_count())
    print('reset question: Enter and Escape keep the bests, Yes resets them')


def build_of(page):
    return page.js('return document.documentElement.dataset.build')


def wait_kept(page, build):
    """Waits until this build's service worker controls the page and its cache is the only one."""
    page.wait_for('the service worker to control the page', lambda: page.js('return !!navigator.serviceWorker.controller'),
                  30, 0.2)
    page.wait_for('the caches to be this build\'s alone',
                  lambda: page.js_promise('caches.keys()') == ['piyorakku-' + build], 30, 0.2)


def test_download_failure(site):
    """A first visit whose program cannot be fetched: the bar counts the megabytes
    left, the failure is said with a Retry button, and Retry starts the game."""
    page = web.Browser(1280, 800)
    try:
        site.shape(2, 20)  # slow enough for the bar to be seen moving
        site.refused = {'piyorakku.wasm'}
        page.driver.get(site.url)
        left_text = "return document.getElementById('download-left').textContent"
        left = page.wait_for('the megabytes left under the bar', lambda: re.fullmatch(
            r'\d+\.\d MB left of \d+\.\d MB', page.js(left_text)), 20, 0.01)
        page.wait_for('the Retry button', lambda: page.js("return !document.getElementById('download-retry').hidden"),
                      20)
        message = page.js("return document.getElementById('download-text').textContent")
        check(message.startswith('The game could not be loaded. No connection to the server'),
              'a failed download says %r' % message)
        check(page.js("return !document.getElementById('download').hidden"), 'the download panel went away')
        site.refused = set()
        page.driver.find_element('id', 'download-retry').click()
        page.wait_started()
        check(page.js("return document.getElementById('download').hidden"), 'the download panel stays over the game')
        print('download: %r under the bar; a failure says %r; Retry starts the game' % (left.group(0), message))
    finally:
        site.refused = set()
        site.shape()
        page.close()


@contextlib.contextmanager
def offline_visit(page, site):
    """A visit with no network and the server gone; both come back after it."""
    site.gone = True
    page.set_offline(True)
    try:
        page.driver.get(site.url)
        page.wait_started()
        yield
    finally:
        site.gone = False
        page.set_offline(False)


def test_offline(game, site, desktop):
    """The second visit with no network: the title from the service worker's copy, and a whole round."""
    page = game.page
    build = build_of(page)
    wait_kept(page, build)
    with offline_visit(page, site):
        check(build_of(page) == build, 'offline, the page of build %s came, not %s' % (build_of(page), build))
        check_title(game, desktop)
        rounds = game.play_count() if game.report() is not None else 0
        persisted = game.persisted()
        game.page.click(*web.START)
        game.wait_round_end(persisted)
        check(game.play_count() == rounds + 1, 'offline, a round took the count from %d to %d'
              % (rounds, game.play_count()))
    print('offline: the second visit shows the title (0 pixels differ) and plays a round')


def test_installable(game):
    errors = game.page.driver.execute_cdp_cmd('Page.getInstallabilityErrors', {})['installabilityErrors']
    check(errors == [], 'Chrome finds the site not installable: %s' % errors)
    print('install: Chrome reports no installability errors')


def test_new_build(game, site, work):
    """A new build on the same origin: the next visit is that build's, whole, and the old one's cache goes."""
    page = game.page
    old = build_of(page)
    new_site = os.path.join(work, 'next-build')
    shutil.copytree(site.folder, new_site)
    with open(os.path.join(new_site, 'page.css'), 'a') as f:
        f.write('\n/* the next build */\n')
    subprocess.run(['cmake', '-DSITE=' + new_site, '-DTEMPLATES=' + os.path.join(SOURCE, 'web'),
                    '-P', os.path.join(SOURCE, 'scripts', 'stamp-web-site.cmake')], check=True)
    site.serve(new_site)
    page.driver.get(site.url)
    page.wait_started()
    new = build_of(page)
    check(new != old, 'the next visit after a new build is still build %s' % old)
    versions = page.js(r"""return performance.getEntriesByType('resource').map(e => e.name)
                            .filter(n => n.includes('?v=')).map(n => n.split('?v=')[1]);""")
    check(versions and set(versions) == {new}, 'the new build\'s page fetched files of builds %s' % set(versions))
    wait_kept(page, new)
    # And with no network, the new build is what stays.
    with offline_visit(page, site):
        check(build_of(page) == new, 'offline after the new build, build %s came' % build_of(page))
    print('new build: the next visit is build %s, not %s, and only its files are kept' % (new, old))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--site', required=True)
    parser.add_argument('--native', required=True, help='the native build folder (piyorakku-sim, cg/, dat/)')
    parser.add_argument('--shots', help='a folder for screenshots')
    args = parser.parse_args()
    if not os.path.exists(os.path.join(args.site, 'index.html')):
        print('skipped: no site at %s (make web builds it)' % args.site)
        return 77
    for tool in (web.CHROMIUM, web.CHROMEDRIVER):
        if not os.access(tool, os.X_OK):
            print('skipped: %s is missing' % tool)
            return 77
    work = tempfile.mkdtemp(prefix='piyo-browser-test-')
    site = web.Site(args.site)
    page = None
    try:
        desktop = Desktop(args.native, work)
        page = web.Browser(1280, 800)
        game = Game(page, site.url)
        page.open(site.url)
        test_title(game, site, desktop)
        test_program_folder(game)
        check(game.report() is None, 'a fresh browser offers a results report before any round')
        if args.shots:
            page.screenshot(os.path.join(args.shots, 'title.png'))

        test_round(game, desktop, args.shots)
        check(game.play_count() == 1, 'after one round the report says %d rounds' % game.play_count())
        web_record, web_report = game.record_file(), game.report()
        desktop_record, desktop_report = desktop.files_after_close(web_record)
        check(web_report == desktop_report, 'the report differs from the desktop\'s for the same record:\n%r\n%r'
              % (web_report, desktop_report))
        check(web_record == desktop_record, 'the record file differs from what the desktop writes for it')
        print('record: the report and record file are the desktop\'s bytes (%d and %d bytes)'
              % (len(web_report), len(web_record)))
        test_replays(game, desktop, work)

        page.driver.refresh()
        page.wait_started()
        check(game.play_count() == 1, 'after a reload the report says %d rounds' % game.play_count())
        time.sleep(TITLE_WAIT)
        persisted = game.persisted()
        game.page.click(*web.START)
        game.wait_round_end(persisted)
        check(game.play_count() == 2, 'after a reload and a second round the report says %d rounds'
              % game.play_count())
        print('record: play count 0 -> 1 -> 2 over two rounds and a reload')

        # Enter asks the question while no control has the focus: on the title,
        # before START was clicked, as on the desktop.
        page.driver.refresh()
        page.wait_started()
        time.sleep(TITLE_WAIT)
        test_reset(game, desktop)
        page.driver.refresh()
        page.wait_started()
        check(game.play_count() == 0, 'the reset did not survive a reload (%d rounds)' % game.play_count())

        # A record file the game cannot read: the desktop's error text, in a page dialog.
        bad = b'x\r\n12z\r\n'
        page.js('''Module.FS.writeFile('/record/my.dat', new Uint8Array(arguments[0]));
                   Module.FS.syncfs(false, () => { Module.piyoBadRecordKept = true; });''', list(bad))
        page.wait_for('the bad record to be kept', lambda: page.js('return !!Module.piyoBadRecordKept'), 5)
        page.driver.refresh()
        box = page.wait_for('the error box', game.dialog, 30)
        expected = desktop.error_text(bad)
        check(box[0] == 'ぴよらっく☆' and box[1] == expected and box[2] == ['OK'],
              'the error box is %r, the desktop\'s text %r' % (box, expected))
        print('error box: %r' % box[1])
        page.driver.find_element('xpath', '//dialog[@id="box"]//button[text()="OK"]').click()
        # A record the next visits can read again.
        page.js('''Module.FS.unlink('/record/my.dat');
                   Module.FS.syncfs(false, () => { Module.piyoRecordRemoved = true; });''')
        page.wait_for('the bad record to be removed', lambda: page.js('return !!Module.piyoRecordRemoved'), 5)

        test_offline(game, site, desktop)
        test_installable(game)
        test_new_build(game, site, work)
        test_download_failure(site)
        test_phone(site, desktop)
    except (Failure, AssertionError) as e:
        print('FAILED: %s' % e)
        if page and args.shots:
            page.screenshot(os.path.join(args.shots, 'failure.png'))
        return 1
    finally:
        if page:
            page.close()
        site.close()
        shutil.rmtree(work, ignore_errors=True)
    print('browser test passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
