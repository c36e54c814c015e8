"""The browser build served on 127.0.0.1 and played in headless Chromium
through chromedriver: what the browser test and the browser benchmark share."""

import base64
import gzip
import http.server
import os
import shutil
import struct
import tempfile
import threading
import time
import urllib.parse

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains

CHROMIUM = '/usr/bin/chromium'
CHROMEDRIVER = '/usr/bin/chromedriver'
GAME_WIDTH, GAME_HEIGHT = 404, 333  # the game window's client area
FIELD_WIDTH, FIELD_HEIGHT = 400, 300  # the play field, at its top left
START = (200, 318)  # a client pixel on the START button


class Site:
    """A site folder on a local HTTP server; notes every request and the bytes sent.

    gzip=True compresses every answer for a browser that accepts it, as a
    static server set to compress does; otherwise the files go as they are.
    serve() changes the folder while the server runs: the next request is
    answered from the new folder, on the same origin. While `gone` is set,
    every connection is dropped unanswered, as by a server that went away;
    a file named in `refused` is refused so.

    shape() puts the server behind a link of a given speed and round trip,
    shared by every request. DevTools' network emulation holds back only the
    page's own requests, not those of its workers (which fetch the program
    and its data), so a link that every request crosses is made here."""

    TYPES = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
             '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.png': 'image/png',
             '.webmanifest': 'application/manifest+json', '.ttf': 'font/ttf', '.txt': 'text/plain; charset=utf-8'}

    def __init__(self, folder, gzip=False):
        self.gzip = gzip
        self._gzipped = {}  # path -> (modification time, compressed bytes)
        self.serve(folder)
        self.gone = False
        self.refused = set()  # file names, as in the site folder
        self.shape()
        self.requests = []  # (path, bytes of the body sent), or (path, -status) for an error
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = 'HTTP/1.1'

            def do_GET(self):
                site.answer(self)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
        self.server.daemon_threads = True
        self.url = 'http://127.0.0.1:%d/' % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def serve(self, folder):
        self.folder = os.path.realpath(folder)
        if self.gzip:
            # Compressed before the first request, as a static server keeps
            # them: a visit must not wait for the compression.
            for parent, _, names in os.walk(self.folder):
                for name in names:
                    file = os.path.join(parent, name)
                    with open(file, 'rb') as f:
                        self.gzipped(file, f.read())

    def shape(self, mbit=None, latency_ms=0):
        """From now on the answers cross a link of `mbit` Mbit/s (None: no limit)
        with `latency_ms` of round trip before each answer starts."""
        self._rate = mbit * 1e6 / 8 if mbit else None
        self._latency = latency_ms / 1000
        self._link_lock = threading.Lock()
        self._link_free_at = 0.0  # when the link has sent what it was given

    def _send(self, handler, body):
        """Writes `body` as fast as the link lets it through."""
        chunk = 16384
        for at in range(0, len(body), chunk):
            piece = body[at:at + chunk]
            if self._rate:
                with self._link_lock:
                    self._link_free_at = max(self._link_free_at, time.monotonic()) + len(piece) / self._rate
                    sent_at = self._link_free_at
                time.sleep(max(0.0, sent_at - time.monotonic()))
            handler.wfile.write(piece)

    def answer(self, handler):
        path = urllib.parse.unquote(urllib.parse.urlsplit(handler.path).path)
        if self.gone or os.path.basename(path) in self.refused:
            handler.close_connection = True
            return
        relative = path.lstrip('/') or 'index.html'
        if relative.endswith('/'):
            relative += 'index.html'
        file = os.path.realpath(os.path.join(self.folder, relative))
        if not file.startswith(self.folder + os.sep) or not os.path.isfile(file):
            self.requests.append((handler.path, -404))
            handler.send_error(404)
            return
        with open(file, 'rb') as f:
            body = f.read()
        encoded = self.gzip and 'gzip' in handler.headers.get('Accept-Encoding', '')
        if encoded:
            body = self.gzipped(file, body)
        handler.send_response(200)
        handler.send_header('Content-Type', self.TYPES.get(os.path.splitext(file)[1], 'application/octet-stream'))
        handler.send_header('Content-Length', str(len(body)))
        if encoded:
            handler.send_header('Content-Encoding', 'gzip')
            handler.send_header('Vary', 'Accept-Encoding')
        # Every load is a first load: nothing comes from the browser's HTTP cache.
        handler.send_header('Cache-Control', 'no-store')
        time.sleep(self._latency)
        handler.end_headers()
        try:
            self._send(handler, body)
        except (BrokenPipeError, ConnectionResetError):
            return
        self.requests.append((handler.path, len(body)))

    def gzipped(self, file, body):
        stamp = os.stat(file).st_mtime_ns
        if self._gzipped.get(file, (None,))[0] != stamp:
            self._gzipped[file] = (stamp, gzip.compress(body, 6, mtime=0))
        return self._gzipped[file][1]

    def sent(self):
        """Bytes of the bodies sent so far."""
        return sum(size for _, size in self.requests if size > 0)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Browser:
    """Headless Chromium with a fresh profile, at a desktop size or as a phone."""

    def __init__(self, width=1280, height=800, phone=False, autoplay=False):
        self.profile = tempfile.mkdtemp(prefix='piyo-chromium-')
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in ('--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
                     '--disable-background-networking', '--disable-component-update', '--disable-sync',
                     '--user-data-dir=' + self.profile, '--window-size=%d,%d' % (width, height)):
            options.add_argument(flag)
        if autoplay:  # a benchmark with no player to click first
            options.add_argument('--autoplay-policy=no-user-gesture-required')
        if phone:
            options.add_experimental_option('mobileEmulation', {
                'deviceMetrics': {'width': width, 'height': height, 'pixelRatio': 3, 'touch': True},
                'userAgent': 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) '
                             'Chrome/124.0 Mobile Safari/537.36'})
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        self.driver.set_script_timeout(60)

    def set_offline(self, offline):
        """DevTools network emulation: the page with no network at all, or back on it.
        (Links of a given speed are made at the server: Site.shape.)"""
        self.driver.execute_cdp_cmd('Network.enable', {})
        self.driver.execute_cdp_cmd('Network.emulateNetworkConditions', {
            'offline': offline, 'latency': 0, 'downloadThroughput': -1, 'uploadThroughput': -1})

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def js_promise(self, expression):
        """The value of a JavaScript expression that gives a promise, once it settles."""
        return self.driver.execute_async_script('''
            const done = arguments[arguments.length - 1];
            Promise.resolve().then(() => %s).then(done, error => done({error: String(error)}));''' % expression)

    def wait_for(self, what, condition, timeout=30, step=0.05):
        """Polls `condition` (a function) until it returns something true; fails naming `what`."""
        deadline = time.monotonic() + timeout
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError('waited %g s in vain for %s' % (timeout, what))
            time.sleep(step)

    def open(self, url):
        self.driver.get(url)
        self.wait_started()

    def wait_started(self, timeout=60):
        self.wait_for('the game to start', lambda: self.js('return !!Module.piyoStarted'), timeout)

    def canvas_rgba(self):
        """The canvas's pixels as (width, height, RGBA bytes)."""
        width, height, data = self.js('''
            const c = document.getElementById('canvas');
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let s = '';
            for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
            return [c.width, c.height, btoa(s)];''')
        return width, height, base64.b64decode(data)

    def client_offset(self, x, y):
        """The offset from the canvas's centre, in CSS pixels, of client pixel (x, y)'s middle."""
        w, h = self.js('''const r = document.getElementById('canvas').getBoundingClientRect();
                          return [r.width, r.height];''')
        return (x + 0.5) * w / GAME_WIDTH - w / 2, (y + 0.5) * h / GAME_HEIGHT - h / 2

    def click(self, x, y, right=False):
        canvas = self.driver.find_element('id', 'canvas')
        dx, dy = self.client_offset(x, y)
        chain = ActionChains(self.driver).move_to_element_with_offset(canvas, round(dx), round(dy))
        (chain.context_click() if right else chain.click()).perform()

    def tap(self, x, y, fingers=1):
        """A tap of one finger, or of two side by side landing one after the other, at client pixel (x, y)."""
        left, top, width, height = self.js('''
            const r = document.getElementById('canvas').getBoundingClientRect();
            return [r.left, r.top, r.width, r.height];''')
        px = left + (x + 0.5) * width / GAME_WIDTH
        py = top + (y + 0.5) * height / GAME_HEIGHT
        points = [{'x': px + 12 * i, 'y': py, 'id': i} for i in range(fingers)]
        for n in range(1, fingers + 1):
            self.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchStart', 'touchPoints': points[:n]})
        time.sleep(0.05)
        self.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchEnd', 'touchPoints': []})

    def key(self, key):
        ActionChains(self.driver).send_keys(key).perform()

    def screenshot(self, path):
        self.driver.save_screenshot(path)


def read_bmp(path):
    """A 24-bit bottom-up BMP as the game writes it: (width, height, rows of (r, g, b))."""
    with open(path, 'rb') as f:
        data = f.read()
    offset, = struct.unpack_from('<I', data, 10)
    width, height = struct.unpack_from('<ii', data, 18)
    bits, = struct.unpack_from('<H', data, 28)
    if bits != 24 or height <= 0:
        raise ValueError('%s: not a 24-bit bottom-up BMP' % path)
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height):
        row = data[offset + (height - 1 - y) * stride:][:width * 3]
        rows.append([(row[3 * x + 2], row[3 * x + 1], row[3 * x]) for x in range(width)])
    return width, height, rows


def rgb_rows(width, height, rgba, left=0, top=0, right=None, bottom=None):
    """Rows of (r, g, b) of a region of an RGBA picture."""
    right = width if right is None else right
    bottom = height if bottom is None else bottom
    return [[tuple(rgba[4 * (y * width + x):4 * (y * width + x) + 3]) for x in range(left, right)]
            for y in range(top, bottom)]
