#!/usr/bin/python3
'''CPU the running clock costs per minute in the real web view, side by side in one run.

For each case the host runs on its own throw-away desktop (Xvfb, a private session bus,
openbox; the integration tests' harness) in a 1280 x 720 window. After the page has
loaded and settled, the CPU time (user + system, from /proc/<pid>/stat) of the host and
of every process it started (the WebKit web, network and GPU processes) is read, the
host is left alone for the chosen number of minutes, and read again. Reported: CPU
seconds per minute of the host alone and of the host with its WebKit processes, and for
the clock page the time from navigation start to its first contentful paint (the first
render draws the clock before the first paint).

Cases: every page variant with WebKit's default renderer and with
WEBKIT_DISABLE_DMABUF_RENDERER=1.
  clock   the page as it ships
  blank   the same host showing a blank page (it navigates to its dark boot page once
          the clock has loaded, so the host, the view and the WebKit processes are the same)

Usage: bench/idle/run.py [--host PATH] [--page clock|blank|both] [--minutes N] [--settle S]
Defaults: build-hooks/tockwheel (a build with TOCKWHEEL_TEST_HOOKS: the script reads its
"ready" line and evaluates scripts in its page), both variants, 5 minutes, 20 s.
'''

import argparse
import os
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(ROOT / 'tests' / 'integration'))
import harness  # noqa: E402  (Xvfb, session bus, window manager, the host under test)

TICKS = os.sysconf('SC_CLK_TCK')


def cpu_ticks(pid):
    '''User + system CPU ticks of one process, or None when it is gone.'''
    try:
        text = Path('/proc/%d/stat' % pid).read_text()
    except OSError:
        return None
    fields = text[text.rindex(')') + 2:].split()
    return int(fields[11]) + int(fields[12])


def parent_of(pid):
    try:
        text = Path('/proc/%d/stat' % pid).read_text()
    except OSError:
        return None
    return int(text[text.rindex(')') + 2:].split()[1])


def descendants(root):
    '''Every live process below root (WebKit starts its helpers as children of the host).'''
    parents = {}
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            ppid = parent_of(int(entry))
            if ppid is not None:
                parents.setdefault(ppid, []).append(int(entry))
    out, todo = [], [root]
    while todo:
        for child in parents.get(todo.pop(), []):
            out.append(child)
            todo.append(child)
    return out


def sample(host_pid):
    '''CPU ticks by pid for the host and its descendants.'''
    pids = [host_pid] + descendants(host_pid)
    return {pid: t for pid in pids if (t := cpu_ticks(pid)) is not None}


def spent(before, after, pids):
    '''CPU seconds spent between two samples by the given pids (a process that started
    in between counts from zero; one that ended is not counted after its last sample).'''
    total = 0
    for pid in pids:
        if pid in after:
            total += after[pid] - before.get(pid, 0)
    return total / TICKS


def run_case(host_binary, variant, dmabuf_off, minutes, settle):
    with harness.Desktop() as desktop:
        home = desktop.new_home()
        harness.write_state(home, '1280,720,0')
        env = desktop.env(home=home, WEBKIT_DISABLE_DMABUF_RENDERER='1' if dmabuf_off else None)
        host = harness.Host(desktop, home=home, env=env, binary=host_binary)
        host.wait_ready()
        first_paint = None
        if variant == 'clock':
            first_paint = host.eval("(() => { const p = performance.getEntriesByName('first-contentful-paint')[0];"
                                    " return p ? p.startTime : null; })()")
        else:
            host.eval("location.replace('slatedeck://app/__boot'), true")
        time.sleep(settle)
        pid = host.proc.pid
        before = sample(pid)
        time.sleep(minutes * 60)
        after = sample(pid)
        helpers = [p for p in after if p != pid]
        return {
            'host': spent(before, after, [pid]) / minutes,
            'all': spent(before, after, [pid] + helpers) / minutes,
            'helpers': len(helpers),
            'first_paint_ms': first_paint,
        }


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--host', default=str(ROOT / 'build-hooks' / 'tockwheel'))
    ap.add_argument('--page', choices=['clock', 'blank', 'both'], default='both')
    ap.add_argument('--minutes', type=float, default=5.0)
    ap.add_argument('--settle', type=float, default=20.0)
    args = ap.parse_args()
    if not Path(args.host).is_file():
        sys.exit('no host binary at %s (build it with -DTOCKWHEEL_TEST_HOOKS=ON)' % args.host)
    variants = ['clock', 'blank'] if args.page == 'both' else [args.page]
    results = {}
    for dmabuf_off in (False, True):
        for variant in variants:
            label = '%s, %s' % (variant, 'DMA-BUF renderer off' if dmabuf_off else 'default renderer')
            print('running %s for %.2f min ...' % (label, args.minutes), file=sys.stderr, flush=True)
            results[(variant, dmabuf_off)] = run_case(args.host, variant, dmabuf_off, args.minutes, args.settle)

    print('CPU seconds per minute over %.2f min (user + system, from /proc)' % args.minutes)
    print('%-34s %10s %12s %8s %16s' % ('case', 'host', 'host+WebKit', 'helpers', 'first paint ms'))
    for (variant, dmabuf_off), r in results.items():
        label = '%s, %s' % (variant, 'DMA-BUF off' if dmabuf_off else 'default renderer')
        paint = '-' if r['first_paint_ms'] is None else '%.0f' % r['first_paint_ms']
        print('%-34s %10.3f %12.3f %8d %16s' % (label, r['host'], r['all'], r['helpers'], paint))
    if 'blank' in variants and 'clock' in variants:
        for dmabuf_off in (False, True):
            clock, blank = results[('clock', dmabuf_off)], results[('blank', dmabuf_off)]
            ratio = clock['all'] / blank['all'] if blank['all'] > 0 else float('inf')
            print('clock / blank, %s: %.2f x (%+.3f CPU s per minute)' % (
                'DMA-BUF off' if dmabuf_off else 'default renderer', ratio, clock['all'] - blank['all']))


if __name__ == '__main__':
    main()
