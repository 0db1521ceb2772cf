#!/usr/bin/python3
'''CPU the running clock costs per minute in the real web view, against its floor, side by side.

Every case runs at the same time, each on its own throw-away desktop (Xvfb, a private
session bus, openbox; the integration tests' harness) with its own host in a 1280 x 720
window, and all are measured over the same minutes. On a busy machine the absolute
numbers move with the load, but every case sees the same load at the same moments, so
the ratios between them hold.

Cases (each with WebKit's default renderer and with WEBKIT_DISABLE_DMABUF_RENDERER=1):
  real         the page as it ships, default settings
  floor        bench/idle/floor.html: the same modules (4 clock, 26 strip, 16 x 4 board)
               flapping on the same schedule with the plainest look that still flaps;
               the page's own overhead is real / floor
  real-away    the real page, visible, with the last input more than ten minutes ago, as in
               scare-away: the idle dimming is on; the fair reference for a resting pack
  real-clock   the page with the ticker off and the clock page only (stored settings)
  floor-clock  the floor with its four clock modules only
  blank        the host showing its dark boot page (host and WebKit at rest)
  pack         the real page with a sample theme pack drawn (bench/idle/sample_pack.js: a scene,
               two swaying and flowing overlays, eight falling sprites, two decals); what a drawn
               pack costs is pack / real
  pack-large   the real page with the largest pack the format allows drawn (six 2560 x 1440
               layers with wind and flow, 24 sprites, four decals); its web process's resident
               memory against the plain page's is what the pictures of a pack cost
  pack-away, pack-large-away
               the same packs drawn, visible, with the last input more than ten minutes ago: the
               pack rests, so each may cost no more than the plain clock dimmed alike (real-away)
  scare        the sample pack with a pumpkin scare armed, awake (its endless idle loop runs);
               its first run falls due two minutes after drawing, so a measurement of more than
               about 1.75 min sees one run (scare - pack is about what that run costs)
  scare-hidden the same pack with the window minimised: the page is hidden and the pack rests
  scare-away   the same pack, visible, with the last input more than ten minutes ago: the pack
               rests (and the idle dimming is on); a resting pack may cost no more than the
               plain clock, here the plain clock dimmed alike (real-away)
               In both resting cases the scare's first run is an hour away: a run keeps its
               schedule while the user is away (one an hour with this pack) and is an event
               like a board turn, not what the resting pack costs from minute to minute.
The floor is written into the host's boot page, so it runs in the same host and web view
as the real page. All pages (re)load together just before the settle time, so that
their schedules (ticker every 30 s, the board 300 s after load for 20 s) line up and a
run of 5.5 minutes sees every kind of event.

Measured: CPU time (user + system, /proc/<pid>/stat) of the host and every process below
it (WebKit's web, network and GPU processes), sampled every 0.2 s.
  CPU/min     CPU seconds per minute, host + WebKit
  host/min    the host process alone
  busy s/min  seconds per minute in samples that used at least 20 % of one core
  busy %      share of the CPU spent in those samples
  quiet/min   CPU seconds per minute spent outside them
  web RSS     the web process's resident memory (VmRSS of WebKitWebProcess), median of the
              readings taken every 5 s, in MiB
  per event   CPU milliseconds each kind of event costs, above the quiet rate: a clock
              flip, a strip rotation, a board turn in and a board turn out. The page
              notes when each starts (an observer of the modules' "flipping" class and
              of the body's "turning" class, installed alike in every page); events whose
              CPU windows overlap are split by the costs of events of the kinds seen alone.
Then the ratios real / floor and real-clock / floor-clock per renderer mode, against the
goal: the page costs at most 1.25 times its floor; pack / real (CPU) and pack-large / real
(CPU and web RSS) per renderer mode; and each resting case against real and against real-away
(the plain page in the same state, dimming included): a resting pack may cost no more than either.

For one event measured without the spread of side-by-side minutes (the CPU one strip rotation
costs, each case alone): bench/idle/rotations.py. For what one change made by a script costs
the web view against one frame of the pack's loops as they run (each page alone): bench/idle/updates.py.

Usage: bench/idle/run.py [--host PATH] [--cases real,floor,...] [--modes default,dmabuf-off]
                         [--minutes N] [--settle S]
Defaults: build-hooks/tockwheel (a build with -DTOCKWHEEL_TEST_HOOKS=ON: the script reads its
"ready" line and evaluates scripts in its page), every case, both modes, 5.5 minutes, 15 s.
'''

import argparse
import json
import os
import statistics
import sys
import threading
import time
from contextlib import ExitStack
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(ROOT / 'tests' / 'integration'))
import harness  # noqa: E402  (Xvfb, session bus, window manager, the host under test)

TICKS = os.sysconf('SC_CLK_TCK')
CASES = ['real', 'real-away', 'floor', 'real-clock', 'floor-clock', 'blank', 'pack', 'pack-away', 'pack-large',
         'pack-large-away', 'scare', 'scare-hidden', 'scare-away']
# The cases that show the real page (the others write their own document into the boot page).
REAL_PAGE = [n for n in CASES if n.startswith(('real', 'pack', 'scare'))]
PACK_KIND = {'pack': 'sample', 'pack-away': 'sample', 'pack-large': 'large', 'pack-large-away': 'large', 'scare': 'scare',
             'scare-hidden': 'scare', 'scare-away': 'scare'}
# Seconds from drawing to the scare's first run (scare packs only).
FIRST_RUN_S = {'scare': 120, 'scare-hidden': 3600, 'scare-away': 3600}
# Cases whose pack rests while measured: each may cost at most the plain clock (real), and
# scare-away at most the plain clock dimmed alike (real-away).
RESTING = ['pack-away', 'pack-large-away', 'scare-hidden', 'scare-away']
# Cases whose last input is moved more than ten minutes back once the page is shown.
AWAY = ['real-away', 'pack-away', 'pack-large-away', 'scare-away']
MODES = ['default', 'dmabuf-off']
MODE_LABEL = {'default': 'default renderer', 'dmabuf-off': 'DMA-BUF off'}
SAMPLE_S = 0.2
# The page may cost at most this much more than its floor, in every renderer mode and
# with the clock alone as with everything on.
GOAL_RATIO = 1.25
# A drawn pack, the user present, may cost at most this much of the plain clock (real) in CPU;
# the largest pack at most PACK_LARGE_GOAL, and its web process at most PACK_RSS_GOAL of the
# plain clock's resident memory.
PACK_GOAL = 1.5
PACK_LARGE_GOAL = 2.0
PACK_RSS_GOAL = 1.3
BUSY_SHARE = 0.20          # of one core, within one sample
DESCENDANTS_EVERY_S = 5.0  # WebKit may start a helper late
SETTINGS_KEY = 'slatedeck.v32'
CLOCK_ONLY_SETTINGS = {'ticker': False, 'pages': 'clock'}
# How long after its start an event keeps the processes busy (s); the flaps of a strip
# spin end within 2.5 s, a board turn starts its 64 modules over 1.4 s and spins them.
EVENT_KINDS = ['clock', 'strip', 'board in', 'board out']
EVENT_SPAN_S = {'clock': 3.0, 'strip': 4.0, 'board in': 6.0, 'board out': 6.0}
EVENT_LEAD_S = 0.3  # a sample that began just before the start still holds part of it
PACK_TIMEOUT_S = 120.0  # painting and drawing the large pack on a busy machine
WEB_PROCESS = 'WebKitWebProces'  # /proc/<pid>/comm keeps 15 characters

# Notes the start of each event in window.__idleEvents as [kind, Date.now()]: the first
# flap of a clock or strip module after 4 s without one (not during a page turn), and
# each page turn as it starts. Flaps are told by the "flipping" class, turns by "turning".
RECORDER = ' '.join('''
(() => {
  const log = window.__idleEvents = [];
  const last = {};
  const note = (kind) => { const t = Date.now(); if (!(last[kind] > t - 4000)) log.push([kind, t]); last[kind] = t; };
  const body = document.body;
  let was = body.classList.contains('turning');
  new MutationObserver(() => {
    const turning = body.classList.contains('turning');
    if (turning && !was) note(body.classList.contains('page-board') ? 'board out' : 'board in');
    was = turning;
  }).observe(body, { attributes: true, attributeFilter: ['class'] });
  for (const id of ['clock', 'strip']) {
    const el = document.getElementById(id);
    if (!el) continue;
    const seen = new MutationObserver((records) => {
      if (body.classList.contains('turning')) return;
      for (const r of records) if (r.target.classList.contains('flipping')) { note(id); return; }
    });
    for (const m of el.querySelectorAll('.digit')) seen.observe(m, { attributes: true, attributeFilter: ['class'] });
  }
  return true;
})()
'''.split())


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


class Case:
    '''One host on its own desktop, showing one page in one renderer mode.'''

    def __init__(self, name, mode, host_binary):
        self.name, self.mode, self.binary = name, mode, host_binary
        self.label = '%s, %s' % (name, MODE_LABEL[mode])
        self.host = None
        self.error = None
        self.samples = []  # (wall time, host ticks, all ticks), cumulative from the first
        self.events = []
        self.rss = []  # resident memory of the web process (KiB), one reading every DESCENDANTS_EVERY_S

    # ---- set-up, on a thread of its own ----

    def start(self, stack, lock):
        desktop = harness.Desktop()
        with lock:
            stack.enter_context(desktop)
        home = desktop.new_home()
        harness.write_state(home, '1280,720,0')
        # "0" asks for the default renderer outright: without it the host would turn the
        # DMA-BUF renderer off by itself on a machine without a GPU render node.
        env = desktop.env(home=home, WEBKIT_DISABLE_DMABUF_RENDERER='1' if self.mode == 'dmabuf-off' else '0')
        self.host = harness.Host(desktop, home=home, env=env, binary=self.binary)
        self.host.wait_ready()
        if self.name == 'real-clock':
            # Merged into what the first start stored, as a user would set them: written
            # over it, the record would lose that the first-run hint was seen, and the
            # hint would come up and go (moving the whole stage) while measured.
            self.host.eval('localStorage.setItem(%s, JSON.stringify(Object.assign(JSON.parse(localStorage.getItem(%s) || "{}"), %s))), true' % (
                json.dumps(SETTINGS_KEY), json.dumps(SETTINGS_KEY), json.dumps(CLOCK_ONLY_SETTINGS)))

    def load(self):
        '''Shows the case's page afresh, so that its schedule starts now.'''
        host = self.host
        if self.name in REAL_PAGE:
            mark = host.mark()
            host.eval('location.reload(), true')
            host.wait_for('ready', harness.READY_TIMEOUT, start=mark)
            if self.name in PACK_KIND:
                script = (HERE / 'sample_pack.js').read_text().split('*/', 1)[1]
                script = script.replace('__KIND__', json.dumps(PACK_KIND[self.name]))
                script = ' '.join(script.replace('__FIRST_RUN_S__', str(FIRST_RUN_S.get(self.name, 120))).split())
                harness.wait_until(lambda: host.eval("typeof commit === 'function' && !!D.h[0] && D.h[0].val !== null"),
                                   harness.STEP_TIMEOUT, interval=0.2, what='the clock')
                host.eval(script)
                harness.wait_until(lambda: host.eval('window.__packReady') is not False, PACK_TIMEOUT_S, interval=0.5,
                                   what='the sample pack')
                ready = host.eval('window.__packReady')
                if ready is not True:
                    raise AssertionError('the sample pack was not drawn: %s' % ready)
                if self.name in RESTING:
                    self.rest()
            elif self.name in AWAY:
                self.away()
        else:
            host.eval("location.replace('slatedeck://app/__boot'), true")
            harness.wait_until(lambda: host.eval("location.pathname === '/__boot' && document.readyState === 'complete'"),
                               harness.STEP_TIMEOUT, interval=0.2, what='the boot page')
            if self.name.startswith('floor'):
                page = (HERE / 'floor.html').read_text()
                if self.name == 'floor-clock':
                    page = page.replace('<html lang="en">', '<html lang="en" data-only="clock">', 1)
                host.eval('document.open(), document.write(%s), document.close(), true' % json.dumps(page))
        host.eval(RECORDER)

    def rest(self):
        '''Puts the drawn pack to rest the way a user does: the window minimised, or no input
        for more than ten minutes (the page's last-input time moved back).'''
        host = self.host
        if self.name == 'scare-hidden':
            host.desktop.run(['xdotool', 'windowminimize', '--sync', str(host.window())], check=True)
            harness.wait_until(lambda: host.eval('document.visibilityState') == 'hidden', harness.STEP_TIMEOUT,
                               interval=0.2, what='the page to be hidden')
        else:
            self.away()
        harness.wait_until(lambda: host.eval("document.body.classList.contains('packrest')"), harness.STEP_TIMEOUT,
                           interval=0.2, what='the pack to rest')

    def away(self):
        '''Moves the page's last-input time more than ten minutes back and waits for the idle
        dimming that follows (the dimming task runs every 5 s).'''
        host = self.host
        host.eval('idleAt = Date.now() - 11 * 60000, 1')
        harness.wait_until(lambda: host.eval("document.body.classList.contains('dimmed')"), harness.STEP_TIMEOUT,
                           interval=0.2, what='the idle dimming')

    # ---- measuring ----

    def pids(self):
        root = self.host.proc.pid
        return [root] + descendants(root)

    def web_rss(self, pids):
        '''Resident memory (KiB) of the case's web processes, or None when there is none.'''
        total = None
        for pid in pids:
            try:
                if Path('/proc/%d/comm' % pid).read_text().strip() != WEB_PROCESS:
                    continue
                for line in Path('/proc/%d/status' % pid).read_text().splitlines():
                    if line.startswith('VmRSS:'):
                        total = (total or 0) + int(line.split()[1])
            except OSError:
                continue
        return total

    def read_events(self):
        self.events = [(kind, t / 1000.0) for kind, t in self.host.eval('window.__idleEvents')]


def sample_all(cases, seconds):
    '''Samples every case's CPU ticks each SAMPLE_S for `seconds`, all in one loop.'''
    pid_lists = {}
    refreshed = 0.0
    start = time.monotonic()
    next_at = start
    while True:
        now = time.monotonic()
        if now - refreshed >= DESCENDANTS_EVERY_S:
            pid_lists = {id(c): c.pids() for c in cases}
            refreshed = now
            for c in cases:
                kib = c.web_rss(pid_lists[id(c)])
                if kib is not None:
                    c.rss.append(kib)
        wall = time.time()
        for c in cases:
            root, *helpers = pid_lists[id(c)]
            ticks = {pid: t for pid in [root, *helpers] if (t := cpu_ticks(pid)) is not None}
            c.samples.append((wall, ticks))
        if now - start >= seconds:
            return
        next_at += SAMPLE_S
        time.sleep(max(0.0, next_at - time.monotonic()))


def series(case):
    '''Per-sample (start, end, host CPU s, all CPU s) from the cumulative readings; a process
    that appears counts from zero, one that ends is not counted after its last reading.'''
    out = []
    root = case.host.proc.pid
    for (t0, a), (t1, b) in zip(case.samples, case.samples[1:]):
        all_ticks = sum(b[p] - a.get(p, 0) for p in b)
        host_ticks = b.get(root, 0) - a.get(root, 0) if root in b else 0
        out.append((t0, t1, host_ticks / TICKS, all_ticks / TICKS))
    return out


def event_costs(rows, events, quiet_rate):
    '''CPU ms per event kind above the quiet rate. Events whose windows overlap form one
    cluster; a cluster of one kind measures that kind, and a mixed cluster is split by
    taking the known kinds' costs off its total.'''
    spans = sorted((t - EVENT_LEAD_S, t + EVENT_SPAN_S[kind], kind) for kind, t in events)
    clusters = []
    for lo, hi, kind in spans:
        if clusters and lo < clusters[-1][1]:
            c = clusters[-1]
            c[1] = max(c[1], hi)
            c[2].append(kind)
        else:
            clusters.append([lo, hi, [kind]])
    t_first, t_last = rows[0][0], rows[-1][1]
    totals = []
    for lo, hi, kinds in clusters:
        if lo < t_first or hi > t_last:
            continue  # cut by the measuring window
        cpu = 0.0
        for t0, t1, _host, allc in rows:
            overlap = min(t1, hi) - max(t0, lo)
            if overlap > 0:
                cpu += allc * overlap / (t1 - t0)
        totals.append((kinds, max(0.0, cpu - quiet_rate * (hi - lo))))
    alone = {k: [cpu for kinds, cpu in totals if kinds == [k]] for k in EVENT_KINDS}
    known = {k: statistics.median(v) for k, v in alone.items() if v}
    mixed = {k: [] for k in EVENT_KINDS}
    for kinds, cpu in totals:
        unknown = [k for k in kinds if k not in known]
        if len(kinds) > 1 and len(set(unknown)) == 1:
            rest = sum(known[k] for k in kinds if k in known)
            mixed[unknown[0]].append(max(0.0, cpu - rest) / len(unknown))
    out = {}
    for k in EVENT_KINDS:
        if k in known:
            out[k] = (known[k] * 1000, len(alone[k]), '')
        elif mixed[k]:
            out[k] = (statistics.median(mixed[k]) * 1000, len(mixed[k]), '*')
    return out


def summarise(case):
    rows = series(case)
    span = rows[-1][1] - rows[0][0]
    per_min = 60.0 / span
    total = sum(r[3] for r in rows)
    busy_rows = [r for r in rows if r[3] >= BUSY_SHARE * (r[1] - r[0])]
    busy_cpu = sum(r[3] for r in busy_rows)
    busy_s = sum(r[1] - r[0] for r in busy_rows)
    quiet_cpu = total - busy_cpu
    quiet_rate = quiet_cpu / max(1e-9, span - busy_s)
    return {
        'all': total * per_min,
        'host': sum(r[2] for r in rows) * per_min,
        'busy_s': busy_s * per_min,
        'busy_share': busy_cpu / total if total > 0 else 0.0,
        'quiet': quiet_cpu * per_min,
        'events': event_costs(rows, case.events, quiet_rate),
        'rss': statistics.median(case.rss) / 1024.0 if case.rss else None,
        'counts': {k: sum(1 for kind, _ in case.events if kind == k) for k in EVENT_KINDS},
    }


def run_each(cases, step, what):
    '''Runs step(case) for every case at once; a case that fails is dropped with its reason.'''
    def one(c):
        try:
            step(c)
        except Exception as e:  # noqa: BLE001  (reported below, the other cases go on)
            c.error = '%s: %s' % (what, str(e).splitlines()[0] if str(e) else type(e).__name__)
    threads = [threading.Thread(target=one, args=(c,)) for c in cases]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for c in cases:
        if c.error:
            print('%s dropped: %s' % (c.label, c.error), file=sys.stderr, flush=True)
    return [c for c in cases if not c.error]


def fmt_event(cost):
    if cost is None:
        return '-'
    ms, n, split = cost
    return '%.0f%s (%d)' % (ms, split, n)


def print_table(results, minutes, cases, modes):
    print('Over the same %.2f min for every case (user + system CPU from /proc, sampled every %.1f s)'
          % (minutes, SAMPLE_S))
    head = ('case', 'CPU/min', 'host/min', 'busy s/min', 'busy %', 'quiet/min', 'web RSS') + tuple(EVENT_KINDS)
    widths = (30, 8, 9, 11, 7, 10, 8, 12, 12, 12, 12)
    print(' '.join(h.rjust(w) if i else h.ljust(w) for i, (h, w) in enumerate(zip(head, widths))))
    for mode in modes:
        for name in cases:
            r = results.get((name, mode))
            if r is None:
                continue
            cells = ['%.3f' % r['all'], '%.3f' % r['host'], '%.1f' % r['busy_s'], '%.0f' % (100 * r['busy_share']),
                     '%.3f' % r['quiet'], '-' if r['rss'] is None else '%.0f' % r['rss']] + [fmt_event(r['events'].get(k)) for k in EVENT_KINDS]
            print(' '.join([('%s, %s' % (name, MODE_LABEL[mode])).ljust(widths[0])]
                           + [c.rjust(w) for c, w in zip(cells, widths[1:])]))
    print('per event: CPU ms above the quiet rate, median (events measured); * split from a mixed cluster')
    for mode in modes:
        for real, floor in (('real', 'floor'), ('real-clock', 'floor-clock')):
            a, b = results.get((real, mode)), results.get((floor, mode))
            if not a or not b:
                continue
            parts = ['CPU %s' % ratio(a['all'], b['all']), 'busy s %s' % ratio(a['busy_s'], b['busy_s'])]
            for k in EVENT_KINDS:
                ea, eb = a['events'].get(k), b['events'].get(k)
                if ea and eb:
                    parts.append('%s %s' % (k, ratio(ea[0], eb[0])))
            verdict = 'within' if a['all'] <= GOAL_RATIO * b['all'] else 'over'
            print('%s / %s, %s: %s; CPU %s the %.2fx goal'
                  % (real, floor, MODE_LABEL[mode], ', '.join(parts), verdict, GOAL_RATIO))
    for mode in modes:
        plain = results.get(('real', mode))
        for name in ('pack', 'pack-away', 'pack-large', 'pack-large-away', 'scare', 'scare-hidden', 'scare-away'):
            r = results.get((name, mode))
            if not r or not plain:
                continue
            parts = ['CPU %s (%+.3f s/min)' % (ratio(r['all'], plain['all']), r['all'] - plain['all'])]
            goal = {'pack': PACK_GOAL, 'pack-large': PACK_LARGE_GOAL}.get(name)
            if goal:
                parts.append('%s the %.2fx goal' % ('within' if r['all'] <= goal * plain['all'] else 'over', goal))
            if r['rss'] is not None and plain['rss'] is not None:
                parts.append('web RSS %s (%+.0f MiB)' % (ratio(r['rss'], plain['rss']), r['rss'] - plain['rss']))
                if name == 'pack-large':
                    parts.append('RSS %s the %.2fx goal' % ('within' if r['rss'] <= PACK_RSS_GOAL * plain['rss'] else 'over',
                                                             PACK_RSS_GOAL))
            if name in RESTING:
                parts.append('resting %s the plain clock' % ('within' if r['all'] <= plain['all'] else 'over'))
            print('%s / real, %s: %s' % (name, MODE_LABEL[mode], ', '.join(parts)))
        dimmed = results.get(('real-away', mode))
        if dimmed and plain:
            print('real-away / real, %s: CPU %s (%+.3f s/min)'
                  % (MODE_LABEL[mode], ratio(dimmed['all'], plain['all']), dimmed['all'] - plain['all']))
        for name in RESTING:
            r = results.get((name, mode))
            if name not in AWAY or not r or not dimmed:
                continue
            print('%s / real-away, %s: CPU %s (%+.3f s/min), resting %s the plain clock dimmed alike'
                  % (name, MODE_LABEL[mode], ratio(r['all'], dimmed['all']), r['all'] - dimmed['all'],
                     'within' if r['all'] <= dimmed['all'] else 'over'))


def ratio(a, b):
    return '%.2fx' % (a / b) if b > 0 else 'inf'


def checked_args(ap, cases, why=''):
    '''Adds the options both drivers share (--host, --modes), parses the command line and
    checks the host binary, the cases (of `cases`) and the renderer modes it names.'''
    ap.add_argument('--host', default=str(ROOT / 'build-hooks' / 'tockwheel'))
    ap.add_argument('--modes', default=','.join(MODES), help='comma-separated, of: ' + ', '.join(MODES))
    args = ap.parse_args()
    if not Path(args.host).is_file():
        sys.exit('no host binary at %s (build it with -DTOCKWHEEL_TEST_HOOKS=ON)' % args.host)
    names = [n for n in args.cases.split(',') if n]
    modes = [m for m in args.modes.split(',') if m]
    for n in names:
        if n not in cases:
            sys.exit('unknown case %r%s' % (n, why))
    for m in modes:
        if m not in MODES:
            sys.exit('unknown mode %r' % m)
    return args, names, modes


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--cases', default=','.join(CASES), help='comma-separated, of: ' + ', '.join(CASES))
    ap.add_argument('--minutes', type=float, default=5.5)
    ap.add_argument('--settle', type=float, default=15.0)
    args, names, modes = checked_args(ap, CASES)

    with ExitStack() as stack:
        cases = [Case(n, m, args.host) for m in modes for n in names]
        print('starting %d hosts ...' % len(cases), file=sys.stderr, flush=True)
        lock = threading.Lock()
        cases = run_each(cases, lambda c: c.start(stack, lock), 'start')
        print('loading the pages together ...', file=sys.stderr, flush=True)
        cases = run_each(cases, Case.load, 'load')
        if not cases:
            sys.exit('no case left to measure')
        time.sleep(args.settle)
        print('measuring %d cases side by side for %.2f min ...' % (len(cases), args.minutes),
              file=sys.stderr, flush=True)
        sample_all(cases, args.minutes * 60)
        cases = run_each(cases, Case.read_events, 'events')
        results = {(c.name, c.mode): summarise(c) for c in cases}
    print_table(results, args.minutes, names, modes)


if __name__ == '__main__':
    main()
