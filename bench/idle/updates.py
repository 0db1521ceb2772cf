#!/usr/bin/python3
'''CPU one script-driven change of the page costs in the real web view, by page and by what changes.

A drawn pack's loops either run freely as style-sheet animations, which WebKit's compositor
moves at the display's frame rate, or could be stepped from a script at the rate their speed
needs. Which is cheaper depends on what one change costs against one composited frame. This
measures both, one host at a time on its own throw-away desktop (run.py's cases and set-up):

  at rest      the page with nothing moving (a pack's loops held still where a pack is drawn)
  dot          a 4 x 4 px square in the page's corner changes colour RATE times a second
  sprites      (pack) the sample pack's eight sprites move a few pixels, RATE times a second
  layers       (pack) the sample pack's three layers move a few pixels, RATE times a second
  free         (pack) the pack's loops running as shipped

on the host's dark boot page (blank), bench/idle/floor.html (floor), the real page (real) and
the real page with bench/idle/sample_pack.js drawn (pack). Printed per renderer mode: CPU
seconds per minute (host and every WebKit process below it, from /proc), the animation frames
the page saw per second, and for the stepped cases the CPU milliseconds one change costs
above the page at rest. A change is cheaper than a composited frame of the free loops when
its ms per change is below (free CPU/min - at rest CPU/min) * 1000 / 60 / free frames per s.

Usage: bench/idle/updates.py [--host PATH] [--modes default,dmabuf-off] [--seconds N] [--rate R]
Defaults: build-hooks/tockwheel (a test-hooks build), both modes, 20 s per case, 2 changes a second.
'''

import argparse
import json
import threading
import time
from contextlib import ExitStack

import run  # the cases, their set-up and the CPU readings
from rotations import cpu_ticks

SETTLE_S = 3.0
FRAMES_S = 3.0
PACK_LOOPS = '.theme-pack-layer, .theme-pack-wind, .theme-pack-flow, .theme-pack-sprite, .theme-pack-sprite img, .theme-pack-card-print'
# Holds the pack's loops where they are (the picture stays as drawn).
HOLD = ("(() => { const st = document.createElement('style'); st.textContent = %s; document.head.appendChild(st);"
        " return 1; })()" % json.dumps(PACK_LOOPS + ' { animation-play-state: paused !important; }'))
# One change RATE times a second: a script of the page's own kind (a timer that writes styles).
STEP = {
    'dot': ("(() => { const d = document.createElement('div');"
            " d.style.cssText = 'position:fixed;left:8px;top:8px;width:4px;height:4px;background:red;z-index:99';"
            " document.body.appendChild(d); let k = 0;"
            " setInterval(() => { k++; d.style.background = k %% 2 ? 'red' : 'blue'; }, %d); return 1; })()"),
    'sprites': ("(() => { const els = [...document.querySelectorAll('.theme-pack-sprite')]; let k = 0;"
                " setInterval(() => { k++; els.forEach((e) => { e.style.translate = '0 ' + (k %% 2) * 3 + 'px'; }); }, %d);"
                " return els.length; })()"),
    'layers': ("(() => { const els = [...document.querySelectorAll('.theme-pack-layer')]; let k = 0;"
               " setInterval(() => { k++; els.forEach((e) => { e.style.translate = (k %% 2) * 3 + 'px 0'; }); }, %d);"
               " return els.length; })()"),
}
FRAMES = ("(() => { window.__frames = 0; const f = () => { window.__frames++; requestAnimationFrame(f); };"
          " requestAnimationFrame(f); return 1; })()")
PAGES = ['blank', 'floor', 'real', 'pack']
CHANGES = {'blank': ['at rest', 'dot'], 'floor': ['at rest', 'dot'], 'real': ['at rest', 'dot'],
           'pack': ['at rest', 'dot', 'sprites', 'layers', 'free']}


def measure(page, change, mode, host, seconds, rate):
    '''CPU seconds per minute and animation frames per second, for one page and change alone.'''
    with ExitStack() as stack:
        case = run.Case(page, mode, host)
        case.start(stack, threading.Lock())
        case.load()
        if page == 'pack' and change != 'free':
            case.host.eval(HOLD)
        if change in STEP:
            case.host.eval(' '.join((STEP[change] % round(1000 / rate)).split()))
        time.sleep(SETTLE_S)
        t0 = time.monotonic()
        before = cpu_ticks(case)
        time.sleep(seconds)
        cpu = (cpu_ticks(case) - before) / run.TICKS
        span = time.monotonic() - t0
        case.host.eval(FRAMES)
        time.sleep(FRAMES_S)
        return cpu * 60 / span, case.host.eval('window.__frames') / FRAMES_S


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--cases', default=','.join(PAGES), help='pages, comma-separated, of: ' + ', '.join(PAGES))
    ap.add_argument('--seconds', type=float, default=20.0)
    ap.add_argument('--rate', type=float, default=2.0)
    args, names, modes = run.checked_args(ap, PAGES)
    print('%-8s %-18s %-8s %8s %9s %14s' % ('page', 'renderer', 'change', 'CPU/min', 'frames/s', 'ms per change'))
    for mode in modes:
        for page in names:
            rest = None
            for change in CHANGES[page]:
                per_min, frames = measure(page, change, mode, args.host, args.seconds, args.rate)
                if change == 'at rest':
                    rest = per_min
                each = '%.0f' % ((per_min - rest) * 1000 / 60 / args.rate) if change in STEP else '-'
                print('%-8s %-18s %-8s %8.3f %9.1f %14s' % (page, run.MODE_LABEL[mode], change, per_min, frames, each),
                      flush=True)


if __name__ == '__main__':
    main()
