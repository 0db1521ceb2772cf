#!/usr/bin/python3
'''CPU one strip rotation costs in the real web view, case by case, one host at a time.

run.py measures whole minutes of the real schedule with every case side by side; with
WebKit's default renderer on a machine without a GPU, two identical cases there differ by
up to a fifth from one run to the next, which hides a difference of that size between
two cases. This measures one event precisely instead: each case runs alone on its own
throw-away desktop (run.py's cases and set-up: the page, the sample pack, resting, away),
and the strip is turned over every 3 s onto a full row of new letters (26 modules, each
spinning 4 to 7 flaps), the page's own rotation method, for the given time. CPU is read
from /proc for the host and every WebKit process below it, before and after.

Printed per case, renderer mode and round: the rotations made and the CPU each cost, in ms. Between flips the page costs almost nothing, so the rotations carry
nearly all of it; a case is cheaper than another when its figure is lower, whatever the
machine's speed.

Usage: bench/idle/rotations.py [--host PATH] [--cases real-away,scare-away] [--modes default,dmabuf-off]
                               [--seconds N] [--rounds N]
Defaults: build-hooks/tockwheel (a test-hooks build), real-away and scare-away, both modes,
45 s per case, two rounds (the cases alternate, so that a change in the machine's load
shows as a difference between rounds rather than between cases).
'''

import argparse
import json
import sys
import threading
import time
from contextlib import ExitStack
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import run  # noqa: E402  (the cases, their set-up and the CPU readings)

EVERY_S = 3.0   # a rotation's flaps end within 2.5 s
SETTLE_S = 5.0
TEXTS = ['ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'ZYXWVUTSRQPONMLKJIHGFEDCBA']  # every module changes


def cpu_ticks(case):
    return sum(t for pid in case.pids() if (t := run.cpu_ticks(pid)) is not None)


def measure(name, mode, host, seconds):
    '''Rotations made and CPU seconds they cost, for one case alone.'''
    with ExitStack() as stack:
        case = run.Case(name, mode, host)
        case.start(stack, threading.Lock())
        case.load()
        time.sleep(SETTLE_S)
        made = 0
        t0 = time.monotonic()
        before = cpu_ticks(case)
        while time.monotonic() - t0 < seconds:
            case.host.eval('setStrip(%s, true), true' % json.dumps(TEXTS[made % 2]))
            made += 1
            time.sleep(max(0.0, t0 + made * EVERY_S - time.monotonic()))
        return made, (cpu_ticks(case) - before) / run.TICKS


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--cases', default='real-away,scare-away', help='comma-separated, of: ' + ', '.join(run.REAL_PAGE))
    ap.add_argument('--seconds', type=float, default=45.0)
    ap.add_argument('--rounds', type=int, default=2)
    args, names, modes = run.checked_args(ap, run.REAL_PAGE, " (the strip is turned by the real page's own method)")
    print('%-14s %-18s %5s %9s %14s' % ('case', 'renderer', 'round', 'rotations', 'CPU ms each'))
    for mode in modes:
        for r in range(1, args.rounds + 1):
            for name in names:
                made, cpu = measure(name, mode, args.host, args.seconds)
                print('%-14s %-18s %5d %9d %14.0f' % (name, run.MODE_LABEL[mode], r, made, cpu / made * 1000), flush=True)


if __name__ == '__main__':
    main()
