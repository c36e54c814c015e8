#!/usr/bin/python3
"""The browser build measured in the same headless Chromium as its test.

  web_bench.py --web build-web --native build [--lighthouse DIR]

- the busy frame's step in the browser against the native build's, the same
  program (bench/web/web_bench.cpp): RATIO web_frame_vs_native;
- a first visit as a new player meets it: the bytes sent up to the finished
  title by a server that compresses nothing and by one that gzips, and the
  time to the title over a link of 9 Mbit/s with 40 ms, and the 1.6 Mbit/s
  with 150 ms of a phone's slow 4G (made at the server: DevTools' network
  emulation does not hold back the requests of the page's workers);
- Lighthouse's mobile report of the page served with gzip (its scores and
  metrics), when --lighthouse names a folder with Lighthouse installed;
- the cue latency with the shipped mixer.ini: from the play call to the
  moment the play's first byte is handed to the browser's audio callback
  (median and worst), beside the native build's on SDL's dummy driver.
Asserts nothing: the machine is shared.
"""

import argparse
import json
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


# The links a first visit is measured on: (name, gzip server, Mbit/s, round trip in ms).
LINKS = [('plain server, no limit', False, None, 0),
         ('gzip server, no limit', True, None, 0),
         ('gzip server, 9 Mbit/s 40 ms', True, 9, 40),
         ('gzip server, 1.6 Mbit/s 150 ms', True, 1.6, 150),
         ('plain server, 1.6 Mbit/s 150 ms', False, 1.6, 150)]


def title_samples(native):
    """Pixels of the desktop's finished title: (x, y, (r, g, b))."""
    with tempfile.TemporaryDirectory() as scratch:
        frame = os.path.join(scratch, 'title.bmp')
        subprocess.run([os.path.join(native, 'piyorakku-sim'), '--folder', native, '--ms', '1000',
                        '--bmp', '0', frame], check=True, capture_output=True, timeout=60)
        _, _, rows = web.read_bmp(frame)
    return [(x, y, rows[y][x]) for x in range(7, 400, 49) for y in range(11, 300, 37)]


def first_visit(game_site, samples, gzip, mbit, latency_ms):
    """Milliseconds from navigation to the program's start and to the finished title,
    and the requests answered up to the title."""
    site = web.Site(game_site, gzip=gzip)
    site.shape(mbit, latency_ms)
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
        page.wait_for('the title', lambda: page.js('return window.piyoTitleAt'), 180, 0.1)
        requests = list(site.requests)
        started, title = page.js('return [Module.piyoStarted, window.piyoTitleAt]')
    finally:
        page.close()
        site.close()
    return started, title, requests


def lighthouse_figures(game_site, folder):
    """Lighthouse's mobile report of the page served with gzip: scores and metrics."""
    site = web.Site(game_site, gzip=True)
    try:
        with tempfile.TemporaryDirectory() as scratch:
            report = os.path.join(scratch, 'report.json')
            flags = ' '.join(['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
                              '--disable-background-networking', '--disable-component-update', '--disable-sync',
                              '--user-data-dir=' + os.path.join(scratch, 'profile')])
            run = subprocess.run([os.path.join(folder, 'node_modules', '.bin', 'lighthouse'), site.url,
                                  '--output=json', '--output-path=' + report, '--quiet',
                                  '--only-categories=performance,accessibility,best-practices,seo',
                                  '--chrome-flags=' + flags],
                                 capture_output=True, text=True, timeout=300,
                                 env=dict(os.environ, CHROME_PATH=web.CHROMIUM))
            if run.returncode != 0 or not os.path.exists(report):
                raise SystemExit('lighthouse failed: ' + run.stderr[-2000:])
            with open(report) as f:
                result = json.load(f)
    finally:
        site.close()
    scores = {name: round(category['score'] * 100) for name, category in result['categories'].items()}
    audits = result['audits']
    metrics = {name: audits[name].get('displayValue', '') for name in
               ('first-contentful-paint', 'largest-contentful-paint', 'total-blocking-time',
                'cumulative-layout-shift', 'speed-index', 'interactive')}
    failing = sorted('%s (%s)' % (name, audit['title']) for name, audit in audits.items()
                     if audit.get('score') is not None and audit['score'] < 1
                     and audit.get('scoreDisplayMode') in ('binary', 'metricSavings'))
    return scores, metrics, failing


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--web', required=True, help='the browser build folder (site/, bench-site/)')
    parser.add_argument('--native', required=True, help='the native build folder')
    parser.add_argument('--lighthouse', help='a folder with Lighthouse installed (npm ci)')
    args = parser.parse_args()
    game_site = os.path.join(args.web, 'site')

    native = native_figures(args.native)
    browser = browser_figures(os.path.join(args.web, 'bench-site'))
    samples = title_samples(args.native)
    visits = [(name,) + first_visit(game_site, samples, gzip, mbit, latency) for name, gzip, mbit, latency in LINKS]

    n_frame, w_frame = native['busy_frame_us'][0], browser['busy_frame_us'][0]
    print('busy frame step: browser %.1f us, native %.1f us' % (w_frame, n_frame))
    for name, started, title, requests in visits:
        print('first visit, %s: the program runs at %.0f ms, the title is finished at %.2f s; '
              '%d bytes in %d requests' % (name, started, title / 1000, sum(max(size, 0) for _, size in requests),
                                           len(requests)))
        if 'no limit' in name:
            for path, size in sorted(requests, key=lambda r: -r[1]):
                print('  %10d  %s' % (size, path))
    if args.lighthouse:
        scores, metrics, failing = lighthouse_figures(game_site, args.lighthouse)
        print('lighthouse (mobile, gzip server): ' + ', '.join('%s %d' % s for s in sorted(scores.items())))
        print('  ' + ', '.join('%s %s' % m for m in metrics.items()))
        for audit in failing:
            print('  not passed: ' + audit)
    for name, figures in (('browser (WebAudio)', browser), ('native (SDL dummy driver)', native)):
        if 'cue_latency_ms' in figures:
            median, worst, found, plays = figures['cue_latency_ms']
            print('cue latency, shipped mixer.ini, %s: median %.1f ms, worst %.1f ms (%d of %d plays found)'
                  % (name, median, worst, found, plays))
    print('RATIO web_frame_vs_native %.2f' % (w_frame / n_frame if n_frame > 0 else 0))
    return 0


if __name__ == '__main__':
    sys.exit(main())
