#!/usr/bin/python3
"""The browser build measured in the same headless Chromium as its test.

  web_bench.py --web build-web --native build

- the busy frame's step in the browser against the native build's, the same
  program (bench/web/web_bench.cpp): RATIO web_frame_vs_native;
- from the page's load to the finished title, and the bytes of a first load;
- the cue latency with the shipped mixer.ini: from the play call to the
  moment the play's first byte is handed to the browser's audio callback
  (median and worst), beside the native build's on SDL's dummy driver.
Asserts nothing: the machine is shared.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser as web  # noqa: E402


def parse(lines):
    figures = {}
    for line in lines:
        words = line.split()
        if words and words[0] in ('busy_frame_us', 'cue_latency_ms'):
            figures[words[0]] = [float(w) for w in words[1:]]
    return figures


def native_figures(native):
    env = dict(os.environ, SDL_AUDIODRIVER='dummy', SDL_VIDEODRIVER='dummy')
    with tempfile.TemporaryDirectory() as scratch:
        run = subprocess.run([os.path.join(native, 'bench', 'web', 'web_bench'), native + '/', scratch],
                             capture_output=True, text=True, env=env, timeout=120)
    if run.returncode != 0:
        raise SystemExit('web_bench (native) failed: ' + run.stderr)
    return parse(run.stdout.splitlines())


def browser_figures(bench_site):
    site = web.Site(bench_site)
    page = web.Browser(1280, 800, autoplay=True)
    try:
        page.driver.get(site.url)
        page.wait_for('the benchmark to end', lambda: page.js('return Module.piyoExit !== undefined'), 120, 0.5)
        lines = page.js('return Module.piyoLines')
    finally:
        page.close()
        site.close()
    return parse(lines)


def load_figures(game_site, native):
    """Milliseconds from navigation to the program's start and to the finished title; the requests."""
    with tempfile.TemporaryDirectory() as scratch:
        frame = os.path.join(scratch, 'title.bmp')
        subprocess.run([os.path.join(native, 'piyorakku-sim'), '--folder', native, '--ms', '1000',
                        '--bmp', '0', frame], check=True, capture_output=True, timeout=60)
        _, _, rows = web.read_bmp(frame)
    samples = [(x, y, rows[y][x]) for x in range(7, 400, 49) for y in range(11, 300, 37)]
    site = web.Site(game_site)
    page = web.Browser(1280, 800)
    try:
        # Watches every animation frame for the title's pixels, from the page's very start.
        page.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': '''
            window.piyoTitleAt = null;
            const samples = %s;
            const look = () => {
              const c = document.getElementById('canvas');
              if (c && window.Module && Module.piyoStarted) {
                const d = c.getContext('2d').getImageData(0, 0, 400, 300).data;
                if (samples.every(([x, y, p]) => d[4 * (y * 400 + x)] === p[0] && d[4 * (y * 400 + x) + 1] === p[1]
                                                 && d[4 * (y * 400 + x) + 2] === p[2])) {
                  window.piyoTitleAt = performance.now();
                  return;
                }
              }
              requestAnimationFrame(look);
            };
            requestAnimationFrame(look);''' % [[x, y, list(p)] for x, y, p in samples]})
        page.driver.get(site.url)
        page.wait_for('the title', lambda: page.js('return window.piyoTitleAt'), 60)
        started, title = page.js('return [Module.piyoStarted, window.piyoTitleAt]')
        time.sleep(0.5)
    finally:
        page.close()
        site.close()
    return started, title, list(site.requests)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--web', required=True, help='the browser build folder (site/, bench-site/)')
    parser.add_argument('--native', required=True, help='the native build folder')
    args = parser.parse_args()

    native = native_figures(args.native)
    browser = browser_figures(os.path.join(args.web, 'bench-site'))
    started, title, requests = load_figures(os.path.join(args.web, 'site'), args.native)

    n_frame, w_frame = native['busy_frame_us'][0], browser['busy_frame_us'][0]
    print('busy frame step: browser %.1f us, native %.1f us' % (w_frame, n_frame))
    print('load: the program runs %.0f ms after navigation, the title is finished at %.0f ms' % (started, title))
    total = sum(size for _, size in requests)
    print('first load: %d bytes in %d requests' % (total, len(requests)))
    for path, size in sorted(requests, key=lambda r: -r[1]):
        print('  %10d  %s' % (size, path))
    for name, figures in (('browser (WebAudio)', browser), ('native (SDL dummy driver)', native)):
        if 'cue_latency_ms' in figures:
            median, worst, found, plays = figures['cue_latency_ms']
            print('cue latency, shipped mixer.ini, %s: median %.1f ms, worst %.1f ms (%d of %d plays found)'
                  % (name, median, worst, found, plays))
    print('RATIO web_frame_vs_native %.2f' % (w_frame / n_frame if n_frame > 0 else 0))
    return 0


if __name__ == '__main__':
    sys.exit(main())
