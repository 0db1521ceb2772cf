#!/usr/bin/python3
'''Start-up of the clock against a bare web-view window, side by side in one run.

For each program: the time from process start to the page's finished load ("ready" on its
standard output) and to its first frame on the screen (the first moment the middle of its
window shows anything but the background), and its resident memory once started (from
/proc: the process alone, and with the WebKit processes it started).

Programs, all in a 1280 x 720 window on the same Xvfb display with openbox and a private
session bus, started in turn, each round in a shuffled order, after one warm-up round:
  tockwheel        the test build of the clock (it reports "ready"), with a windowed state file
  bare+same page   startup_baseline serving the same page document the clock embeds
  bare+small page  startup_baseline serving a small page that only shows "12:34"

With --compare PATH a second build of the clock (say, one from before a change) takes its turn
in every round beside the first, so that both are measured on the same busy machine.

Goal: the clock's first frame at most 1.3 times, and its "ready" at most 1.5 times, the bare
web view's showing the small page.

Usage: bench/startup/run.py [--rounds N] [--clock PATH] [--compare PATH] [--baseline PATH] [--page PATH]
Defaults: build-hooks/tockwheel, build/bench/startup/startup_baseline (compiled into a
temporary folder with cc and pkg-config when missing), build-hooks/page/slatedeck.html.
'''

import argparse
import ctypes
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(ROOT / 'tests' / 'integration'))
import harness  # noqa: E402  (the integration tests' desktop: Xvfb, session bus, openbox)

BACKGROUND = 0x090A0B  # rgb(9, 10, 11) as a 24-bit pixel value
REGION = (340, 210, 600, 300)  # x, y, width, height: the middle of a 1280 x 720 window at 0, 0
TIMEOUT = 180


class XImage(ctypes.Structure):
    _fields_ = [('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int),
                ('format', ctypes.c_int), ('data', ctypes.c_void_p), ('byte_order', ctypes.c_int),
                ('bitmap_unit', ctypes.c_int), ('bitmap_bit_order', ctypes.c_int), ('bitmap_pad', ctypes.c_int),
                ('depth', ctypes.c_int), ('bytes_per_line', ctypes.c_int), ('bits_per_pixel', ctypes.c_int)]


class Screen:
    '''Reads the middle of the screen straight from the X server.'''

    def __init__(self, display):
        self.x = ctypes.CDLL('libX11.so.6')
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.POINTER(XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError('cannot open the display ' + display)
        self.root = self.x.XDefaultRootWindow(self.dpy)

    def shows_content(self):
        '''True when the region holds a pixel that is neither black nor the background.'''
        x, y, w, h = REGION
        image = self.x.XGetImage(self.dpy, self.root, x, y, w, h, 0xFFFFFFFF, 2)  # AllPlanes, ZPixmap
        if not image:
            return False
        try:
            img = image.contents
            data = ctypes.string_at(img.data, img.bytes_per_line * img.height)
        finally:
            self.x.XDestroyImage(image)
        if img.bits_per_pixel != 32:
            raise RuntimeError('expected a 24-bit screen stored in 32 bits per pixel')
        colours = {v & 0xFFFFFF for v in set(memoryview(data).cast('I'))}
        return bool(colours - {BACKGROUND, 0})


def group_rss_kib(pgid):
    '''Resident memory of the leader, and of every process in its group, in KiB.'''
    leader = total = 0
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            stat = Path('/proc', entry, 'stat').read_text()
            fields = stat[stat.rindex(')') + 2:].split()
            if int(fields[2]) != pgid:
                continue
            status = Path('/proc', entry, 'status').read_text()
        except (OSError, ValueError):
            continue
        for line in status.splitlines():
            if line.startswith('VmRSS:'):
                kib = int(line.split()[1])
                total += kib
                if int(entry) == pgid:
                    leader = kib
    return leader, total


def measure(desktop, screen, argv, home):
    '''One start: seconds to "ready" and to the first frame, and memory once both are seen.'''
    env = desktop.env(home=home)
    lines = []
    started = time.monotonic()
    proc = subprocess.Popen([str(a) for a in argv], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    ready = threading.Event()

    def read():
        for raw in proc.stdout:
            if raw.strip() == b'ready' and not ready.is_set():
                lines.append(time.monotonic() - started)
                ready.set()
    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    frame = None
    try:
        while time.monotonic() - started < TIMEOUT:
            if frame is None and screen.shows_content():
                frame = time.monotonic() - started
            if frame is not None and ready.is_set():
                break
            if proc.poll() is not None:
                raise RuntimeError('%s ended with status %s' % (argv[0], proc.returncode))
            time.sleep(0.002)
        else:
            raise RuntimeError('%s: no page and frame within %d s' % (argv[0], TIMEOUT))
        time.sleep(1.0)  # let the start settle before reading memory
        rss = group_rss_kib(proc.pid)
    finally:
        harness._stop_group(proc)
        proc.stdout.close()
        proc.stdin.close()
    # The screen must be clear again before the next program starts.
    harness.wait_until(lambda: not screen.shows_content(), 30, what='the screen to clear')
    return lines[0], frame, rss


def find_baseline(path):
    if path:
        return Path(path), None
    built = ROOT / 'build' / 'bench' / 'startup' / 'startup_baseline'
    if built.exists():
        return built, None
    tmp = Path(tempfile.mkdtemp(prefix='tockwheel-bench-'))
    flags = subprocess.run(['pkg-config', '--cflags', '--libs', 'gtk+-3.0', 'webkit2gtk-4.1'], check=True,
                           capture_output=True, text=True).stdout.split()
    subprocess.run(['cc', '-O2', '-o', str(tmp / 'startup_baseline'), str(HERE / 'baseline.c'), *flags], check=True)
    return tmp / 'startup_baseline', tmp


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--rounds', type=int, default=5)
    parser.add_argument('--clock', default=str(harness.BINARY))
    parser.add_argument('--compare', help='a second clock build measured beside the first')
    parser.add_argument('--baseline')
    parser.add_argument('--page', default=str(ROOT / 'build-hooks' / 'page' / 'slatedeck.html'))
    args = parser.parse_args()
    baseline, tmp = find_baseline(args.baseline)
    programs = {
        'tockwheel': [args.clock],
        'bare+same page': [baseline, args.page],
        'bare+small page': [baseline],
    }
    clocks = ['tockwheel']
    if args.compare:
        programs['compared'] = [args.compare]
        clocks.append('compared')
    results = {name: [] for name in programs}
    try:
        with harness.Desktop() as desktop:
            os.environ['XAUTHORITY'] = desktop.xauthority
            screen = Screen(desktop.display)
            homes = {}
            for name in programs:
                homes[name] = desktop.new_home()
                harness.write_state(homes[name], '1280,720,0')
            for round_ in range(args.rounds + 1):
                order = list(programs)
                random.shuffle(order)
                for name in order:
                    sample = measure(desktop, screen, programs[name], homes[name])
                    if round_ > 0:  # the first round only warms the caches
                        results[name].append(sample)
                print('round %d of %d done' % (round_, args.rounds), file=sys.stderr)
    finally:
        if tmp:
            shutil.rmtree(tmp, ignore_errors=True)

    def median(name, i):
        return statistics.median(s[i] for s in results[name])

    print('start-up, median (fastest) of %d rounds, seconds from process start; load average %.1f'
          % (args.rounds, os.getloadavg()[0]))
    print('%-16s %16s %16s %10s %15s' % ('program', 'ready', 'first frame', 'RSS (MiB)', 'with web (MiB)'))
    for name in programs:
        rss = statistics.median(s[2][0] for s in results[name]) / 1024
        tree = statistics.median(s[2][1] for s in results[name]) / 1024
        fastest = [min(s[i] for s in results[name]) for i in (0, 1)]
        print('%-16s %7.3f (%6.3f) %7.3f (%6.3f) %10.1f %15.1f'
              % (name, median(name, 0), fastest[0], median(name, 1), fastest[1], rss, tree))
    for clock in clocks:
        for other in ('bare+same page', 'bare+small page'):
            print('ratio %s / %-15s ready %.2fx  first frame %.2fx' % (
                clock, other, median(clock, 0) / median(other, 0), median(clock, 1) / median(other, 1)))
    if args.compare:
        print('ratio tockwheel / compared        ready %.2fx  first frame %.2fx' % (
            median('tockwheel', 0) / median('compared', 0), median('tockwheel', 1) / median('compared', 1)))
    print('goal: tockwheel / bare+small page: first frame at most 1.30x, ready at most 1.50x')

if __name__ == '__main__':
    main()
