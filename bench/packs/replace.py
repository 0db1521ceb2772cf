#!/usr/bin/python3
'''Memory of a pack installed again and again in the real window.

Starts the test build of the host on a throw-away desktop (Xvfb, a private session bus,
openbox: the integration tests' harness) in a 1280 x 720 window, and installs the same pack
N times (default 60) through the host's drop road: the page function
tockWheelDroppedPack(name, text) that the host calls with a dropped file's text. The text is
read once from the host's own scheme (the file is put where the host keeps its downloads), so
every install gets the same string. Each install is awaited and drawn before the next starts.
Two samples by default, each in a host of its own: a small pack (harbour-night, 146 KB: three
layers, 24 picture sprites) and the large one (deep-field, 12 MiB: twelve pictures, one with
an 8 MiB body, decals).

After the installs named by --readings (default the 1st, the 20th and the 60th) the page
rests (default 45 s), then the resident memory (VmRSS) and the proportional set size (Pss,
from smaps_rollup) of the WebKit web process and the network process are read, together with
what the page holds: its elements, its running animations, its style rules, its live object
URLs (counted by a script the benchmark adds before the page's own) and its registered packs.
Then the page's garbage is collected in full (an idle page's rest does not bring a full
collection: the readings at rest may hold several installs' garbage, tens of MiB of the large
pack's text and pictures) and the resident memory is read again. Printed: the readings in
MiB, and the growth from the second reading to the last against the goal (GOAL_MIB: an
install of the same pack again costs the web process next to nothing once the first ones are
done).

What the web view keeps, measured with this benchmark in the real window:
- a picture address: a URL never given back keeps its picture's bytes in the network process
  for as long as the page runs; the web process keeps about one and a half times a picture's
  size for every picture address it drew and that was then given back, so a picture
  installed again is shown through the address it had (pictures with the same bytes share
  one URL); elements made anew that show addresses already drawn cost nothing (the redraw
  control);
- a Blob or a File the page makes holds its bytes in the blob storage of both processes until
  the page's garbage is collected, which its size does not hasten: an install again makes
  none of the pictures the page holds, nor of a dropped pack's text;
- a write of a property of the root restyles the whole page, and the web process keeps about
  a quarter of a MiB for each such restyle (the restyle control: about 22 MiB for 40 rounds of
  a write and its removal, on the plain clock): a settings change that leaves the veil as it
  is writes nothing there;
- an element with custom properties of its own in its style, drawn and then taken away: some
  7 KiB each (the styled control: about 7 MiB for 40 rounds of two dozen such elements; a
  pack's layers and sprites cost about a third of a MiB a drawing): a pack installed again
  that draws as the one drawn now is kept as it is drawn.

--control NAME replaces the install by one operation of the web platform that an install
does, on the plain clock with the pack's pictures (CONTROLS below): what grows then is the
web view's own.

A benchmark, not a test: scripts/test does not run it. It takes about 20 minutes.

Usage: bench/packs/replace.py [--host PATH] [--packs NAME,...] [--installs N] [--readings A,B,...]
                              [--rest S] [--page PATH] [--control restyle|redraw|styled]
Default host: build-hooks/tockwheel (a build with -DTOCKWHEEL_TEST_HOOKS=ON: the script
reads its "ready" line and evaluates scripts in its page). --page serves another packed page
(TOCKWHEEL_TEST_PAGE), e.g. one with a part of the install left out.
'''

import argparse
import json
import shutil
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(ROOT / 'tests' / 'integration'))
import harness  # noqa: E402  (the integration tests' desktop: Xvfb, session bus, openbox)

PACKS = ROOT / 'tests' / 'fixtures' / 'packs'
INSTALL_TIMEOUT = 300
# From the second reading to the last, the web process may grow by less than this in all.
GOAL_MIB = 40

# Added before the page's own scripts: counts the object URLs made and not yet given back.
COUNT_URLS = ('(() => { const live = new Set(); const make = URL.createObjectURL.bind(URL);'
              ' const drop = URL.revokeObjectURL.bind(URL);'
              ' URL.createObjectURL = (o) => { const u = make(o); live.add(u); return u; };'
              ' URL.revokeObjectURL = (u) => { live.delete(u); drop(u); };'
              ' Object.defineProperty(window, "benchLiveUrls", { get: () => live.size }); })();')

# What the page holds, read at each reading.
PAGE_COUNTS = ('(() => { let rules = 0; for (const s of document.styleSheets) { try { rules += s.cssRules.length; }'
               ' catch (e) {} } return { elements: document.getElementsByTagName("*").length,'
               ' animations: document.getAnimations().length, rules, urls: window.benchLiveUrls,'
               ' packs: Object.keys(customThemes).length }; })()')

# The controls: a page that does, in place of an install, only one operation of the web
# platform that an install does, with the pack's pictures (its text is in window.benchText).
#   restyle: a property of the root written and taken away again 400 ms later, as the veil
#            did on every change of the settings: each restyles the whole page.
#   redraw:  the stage's picture elements taken away and made anew, showing the same picture
#            addresses (object URLs made once), as drawing a pack again does: per picture a
#            full-window element with the picture as its background, and a picture element.
#   styled:  24 small fixed elements taken away and made anew, each with eleven custom
#            properties of its own in its style, as a pack's two dozen sprites are drawn.
CONTROLS = {
    'restyle': ('window.benchDone = 0, document.documentElement.style.setProperty("--bench-fade", "0s"),'
                ' setTimeout(() => { document.documentElement.style.removeProperty("--bench-fade");'
                ' window.benchDone = 1; }, 400), 1'),
    'redraw': ('window.benchDone = 0, (async () => {'
               ' if (!window.benchUrls) window.benchUrls = Object.values(JSON.parse(window.benchText).assets).map((pic) => {'
               '  const bin = atob(pic.slice(pic.indexOf(",") + 1)); const bytes = new Uint8Array(bin.length);'
               '  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);'
               '  return URL.createObjectURL(new Blob([bytes], { type: pic.slice(5, pic.indexOf(";")) })); });'
               ' document.getElementById("themeLayers").replaceChildren(...window.benchUrls.flatMap((url) => {'
               '  const el = document.createElement("div");'
               '  el.style.cssText = "position:fixed;inset:0;pointer-events:none;background:center/cover no-repeat";'
               '  el.style.backgroundImage = "url(\\"" + url + "\\")";'
               '  const img = new Image(); img.src = url; img.style.cssText = "position:fixed;width:40px;height:40px";'
               '  return [el, img]; }));'
               ' await new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok)));'
               ' window.benchDone = 1; })().catch(() => { window.benchDone = -1; }), 1'),
    'styled': ('window.benchDone = 0, document.getElementById("themeLayers").replaceChildren(...Array.from({ length: 24 },'
               ' (_, i) => { const el = document.createElement("span");'
               '  el.style.cssText = "position:fixed;top:10vh;width:20px;height:28px;opacity:.8;z-index:7;background:#c84";'
               '  el.style.left = i * 4 + "vw";'
               '  for (let k = 0; k < 11; k++) el.style.setProperty("--bench-" + k, i * 11 + k + "deg");'
               '  return el; })),'
               ' requestAnimationFrame(() => requestAnimationFrame(() => { window.benchDone = 1; })), 1'),
}


def memory_kib(pid):
    '''(VmRSS, Pss) of a process in KiB; Pss is None where smaps_rollup cannot be read.'''
    rss = pss = None
    for line in Path('/proc', str(pid), 'status').read_text().splitlines():
        if line.startswith('VmRSS:'):
            rss = int(line.split()[1])
    try:
        for line in Path('/proc', str(pid), 'smaps_rollup').read_text().splitlines():
            if line.startswith('Pss:'):
                pss = int(line.split()[1])
    except OSError:
        pass
    return rss, pss


def reading(host):
    '''Memory of the web process and the network process, by name, and the page's counts.'''
    out = {}
    for name, prefix in (('web', 'WebKitWebProces'), ('network', 'WebKitNetworkP')):
        pids = harness.web_processes(host.proc.pid, prefix)
        if len(pids) != 1:
            raise RuntimeError('expected one %s process, found %r' % (name, pids))
        out[name] = memory_kib(pids[0])
    out['page'] = host.eval(PAGE_COUNTS)
    return out


# A full collection of the page's garbage: an object that has lived through a collection of
# the young ones (so that only a full one takes it) is let go, and short-lived objects are
# made until it is gone. Answers the rounds it took (negative when it never went).
COLLECT = ('window.benchCollected = 0, (async () => {'
           ' const tick = () => new Promise((ok) => setTimeout(ok, 0));'
           ' const churn = () => { let junk = []; for (let k = 0; k < 200000; k++) junk.push({ k }); junk = null; };'
           ' let old = { old: true }; const oldRef = new WeakRef(old); let young = {};'
           ' const youngRef = new WeakRef(young); young = null; let rounds = 0; await tick();'
           ' while (youngRef.deref() && rounds < 1000) { rounds++; churn(); await tick(); }'
           ' old = null; await tick();'
           ' while (oldRef.deref() && rounds < 3000) { rounds++; churn(); await tick(); }'
           ' window.benchCollected = oldRef.deref() ? -rounds : rounds; })(), 1')
# After the collection, the web process is given this long to hand the freed memory back.
COLLECTED_REST = 10


def collect(host):
    '''Runs a full collection in the page; false when it could not be seen to happen.'''
    host.eval(COLLECT)
    return harness.wait_until(lambda: host.eval('window.benchCollected'), INSTALL_TIMEOUT, interval=0.5,
                              what='a full collection') > 0


def install(host, pack, n):
    '''Installs the pack through the drop road and waits until it is stored, registered and drawn.'''
    host.eval('window.benchDone = 0, tockWheelDroppedPack(%s, window.benchText).then('
              '(p) => { window.benchDone = p ? 1 : -1; }), 1' % json.dumps(pack.name))
    done = harness.wait_until(lambda: host.eval('window.benchDone'), INSTALL_TIMEOUT, interval=0.25,
                              what='install %d' % n)
    if done != 1:
        raise RuntimeError('install %d failed: %s' % (n, host.eval("document.getElementById('themePackStatus').textContent")))
    # Drawn: the layers are on the stage, and two frames have been painted since.
    harness.wait_until(lambda: host.eval(
        "appliedPackId === %s && document.querySelectorAll('#themeLayers .theme-pack-art').length > 0"
        % json.dumps(pack.stem)), harness.STEP_TIMEOUT, interval=0.25, what='the pack drawn')
    painted(host)


def control(host, name, n):
    '''A control's stand-in for an install.'''
    host.eval(CONTROLS[name])
    if harness.wait_until(lambda: host.eval('window.benchDone'), INSTALL_TIMEOUT, interval=0.25,
                          what='control %d' % n) != 1:
        raise RuntimeError('control %d failed' % n)


def painted(host):
    host.eval('window.benchPainted = false, requestAnimationFrame(() => requestAnimationFrame(() => '
              '{ window.benchPainted = true; })), 1')
    harness.wait_until(lambda: host.eval('window.benchPainted'), harness.STEP_TIMEOUT, interval=0.1,
                       what='two frames')


def mib(kib):
    return '%7.1f' % (kib / 1024) if kib is not None else '    n/a'


def run_pack(desktop, args, pack):
    '''Installs one pack again and again in a host of its own; returns the readings by install.'''
    home = desktop.new_home()
    harness.write_state(home, '1280,720,0')
    downloads = home / 'data' / 'Tockwheel' / 'store' / 'downloads'
    downloads.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(pack, downloads / pack.name)
    extra = {'TOCKWHEEL_TEST_INIT_SCRIPT': COUNT_URLS}
    if args.page:
        extra['TOCKWHEEL_TEST_PAGE'] = str(Path(args.page).resolve())
    host = harness.Host(desktop, home=home, binary=args.host, env=desktop.env(home=home, **extra))
    wid = None
    try:
        wid = host.window()
        host.wait_ready()
        harness.wait_until(lambda: host.eval("typeof tockWheelDroppedPack === 'function'"), harness.STEP_TIMEOUT,
                           what='the page')
        # The clock stands still: only the pack moves.
        host.eval("Object.assign(S, { seen: true, flipAll: 'off', ticker: false, pages: 'clock' }), commit(), 1")
        host.eval("window.benchText = null, fetch('store/downloads/%s', { cache: 'no-store' }).then((r) => r.text())"
                  ".then((t) => { window.benchText = t; }), 1" % pack.name)
        size = harness.wait_until(lambda: host.eval('window.benchText && window.benchText.length'),
                                  harness.STEP_TIMEOUT, interval=0.25, what='the pack text')
        print('\n%s: %d characters; %d %s, %.0f s rest before each reading'
              % (pack.name, size, args.installs, args.control + ' rounds' if args.control else 'installs', args.rest),
              flush=True)
        readings = {}
        started = time.monotonic()
        for n in range(1, args.installs + 1):
            if args.control:
                control(host, args.control, n)
            else:
                install(host, pack, n)
            if n in args.readings:
                print('  %2d done after %5.0f s' % (n, time.monotonic() - started), flush=True)
                time.sleep(args.rest)
                rest = reading(host)
                if not collect(host):
                    print('  (no full collection could be seen)', flush=True)
                time.sleep(COLLECTED_REST)
                readings[n] = {'rest': rest, 'collected': reading(host)}
        return readings
    finally:
        # The next sample starts in a host of its own; this one closes as the user closes it.
        if wid is not None and host.proc.poll() is None:
            desktop.send_delete_request(wid)
            host.wait_exit()


def report(pack, readings, what):
    marks = sorted(readings)
    print('\n%s, MiB after %s' % (pack.name, what))
    head = '                      ' + ''.join('%9d' % n for n in marks)
    print(head + ('   %d..%d' % (marks[1], marks[-1]) if len(marks) > 2 else ''))
    for name in ('web', 'network'):
        for when, k, kind in (('rest', 0, 'RSS'), ('rest', 1, 'PSS'), ('collected', 0, 'RSS collected')):
            values = [readings[n][when][name][k] for n in marks]
            line = '%-8s %-13s' % (name, kind) + ''.join('  ' + mib(v) for v in values)
            if len(marks) > 2 and None not in values:
                line += '  %+8.1f' % ((values[-1] - values[1]) / 1024)
            print(line)
    print('page holds')
    for key in ('elements', 'animations', 'rules', 'urls', 'packs'):
        print('  %-19s ' % key + ''.join('%9s' % readings[n]['rest']['page'][key] for n in marks))
    if len(marks) > 2:
        for when, label in (('rest', 'at rest'), ('collected', 'after a full collection')):
            grew = (readings[marks[-1]][when]['web'][0] - readings[marks[1]][when]['web'][0]) / 1024
            print('web process from %s %d to %d, %s: %+.1f MiB (goal: under %d MiB) %s'
                  % (what, marks[1], marks[-1], label, grew, GOAL_MIB, 'met' if grew < GOAL_MIB else 'NOT MET'))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--host', default=str(ROOT / 'build-hooks' / 'tockwheel'))
    ap.add_argument('--packs', default='harbour-night,deep-field', help='sample packs by name, comma-separated')
    ap.add_argument('--installs', type=int, default=60)
    ap.add_argument('--readings', default='1,20,60', help='installs after which memory is read')
    ap.add_argument('--rest', type=float, default=45.0)
    ap.add_argument('--page', help='a packed page (door open) to serve instead of the built-in one')
    ap.add_argument('--control', choices=sorted(CONTROLS), help='one operation of the web platform, not the install')
    args = ap.parse_args()
    args.readings = sorted({int(x) for x in args.readings.split(',')})
    if not args.readings or args.readings[0] < 1 or args.readings[-1] != args.installs:
        ap.error('--readings: installs from 1 to --installs, the last one --installs')
    packs = [PACKS / (name.strip() + '.sdpack') for name in args.packs.split(',') if name.strip()]
    for pack in packs:
        if not pack.is_file():
            ap.error('no sample pack %s' % pack)

    results = []
    with harness.Desktop() as desktop:
        for pack in packs:
            results.append((pack, run_pack(desktop, args, pack)))
    for pack, readings in results:
        report(pack, readings, args.control + ' round' if args.control else 'install')


if __name__ == '__main__':
    main()
