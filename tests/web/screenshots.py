#!/usr/bin/python3
"""Screenshots of the browser build for a look by eye: the title, a round and
the end screen, at a desktop size and on a phone (390 x 844 CSS pixels at 3
device pixels each, touch), where START and the jumps are taps.

  screenshots.py --site build-web/site --out DIR
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser as web  # noqa: E402


def shoot(site, out, name, width, height, phone):
    page = web.Browser(width, height, phone=phone)
    try:
        page.open(site.url)
        time.sleep(1.5)
        page.screenshot(os.path.join(out, name + '-title.png'))
        page.tap(*web.START) if phone else page.click(*web.START)
        for _ in range(12):
            time.sleep(0.5)
            page.tap(200, 150) if phone else page.click(200, 150)
        page.tap(200, 150, fingers=2) if phone else page.click(200, 150, right=True)
        time.sleep(0.4)
        page.screenshot(os.path.join(out, name + '-round.png'))
        page.wait_for('the round\'s end', lambda: page.js('return Module.piyoPersisted > 0'), 90, 0.5)
        time.sleep(0.5)
        page.screenshot(os.path.join(out, name + '-end.png'))
        print(name, 'scale', page.js('return Module.piyoScale'), 'scrolled', page.js('return [scrollX, scrollY]'))
    finally:
        page.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--site', required=True)
    parser.add_argument('--out', required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    site = web.Site(args.site)
    try:
        shoot(site, args.out, 'desktop', 1280, 800, False)
        shoot(site, args.out, 'phone', 390, 844, True)
    finally:
        site.close()
    return 0


if __name__ == '__main__':
    sys.exit(main())
