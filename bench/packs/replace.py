#!/usr/bin/python3
'''Memory of a pack installed again and again in the real window.

Starts the test build of the host on a throw-away desktop (Xvfb, a private session bus,
openbox: the integration tests' harness) in a 1280 x 720 window, and installs the same
12 MiB pack (tests/fixtures/packs/deep-field.sdpack) N times (default 20) through the
host's drop road: the page function tockWheelDroppedPack(name, text) that the host calls
with a dropped file's text. The text is read once from the host's own scheme (the file is
put where the host keeps its downloads), so every install gets the same string. Each
install is awaited and drawn before the next starts.

After the first install and after the last, the page rests (default 20 s), then the
resident memory (VmRSS) and the proportional set size (Pss, from smaps_rollup) of the
WebKit web process and the network process are read. Printed: both readings per
process and the difference, last - first, in MiB. A pack installed again gives back the
object URLs of the pictures it replaces; a URL never given back keeps its picture's bytes
in the network process (about 9 MiB per install of this pack) for as long as the page runs.
The web process keeps about one and a half times a picture's size for every picture
address it drew and that was then given back (about 25 MiB per install of this pack), so
a picture installed again is shown through the address it had: pictures with the same
bytes share one URL. Both readings also hold garbage the page's script has not collected
yet (Blobs of an install, in the network process too), more of it on a busy machine.

A benchmark, not a test: scripts/test does not run it.

Usage: bench/packs/replace.py [--host PATH] [--installs N] [--rest S]
Default host: build-hooks/tockwheel (a build with -DTOCKWHEEL_TEST_HOOKS=ON: the script
reads its "ready" line and evaluates scripts in its page).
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

PACK = ROOT / 'tests' / 'fixtures' / 'packs' / 'deep-field.sdpack'
PACK_ID = 'deep-field'
INSTALL_TIMEOUT = 300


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
    '''Memory of the web process and the network process, by name.'''
    out = {}
    for name, prefix in (('web', 'WebKitWebProces'), ('network', 'WebKitNetworkP')):
        pids = harness.web_processes(host.proc.pid, prefix)
        if len(pids) != 1:
            raise RuntimeError('expected one %s process, found %r' % (name, pids))
        out[name] = memory_kib(pids[0])
    return out


def install(host, n):
    '''Installs the pack through the drop road and waits until it is stored, registered and drawn.'''
    host.eval('window.benchDone = 0, tockWheelDroppedPack(%s, window.benchText).then('
              '(p) => { window.benchDone = p ? 1 : -1; }), 1' % json.dumps(PACK.name))
    done = harness.wait_until(lambda: host.eval('window.benchDone'), INSTALL_TIMEOUT, interval=0.25,
                              what='install %d' % n)
    if done != 1:
        raise RuntimeError('install %d failed: %s' % (n, host.eval("document.getElementById('themePackStatus').textContent")))
    # Drawn: every layer of the pack has its picture decoded.
    harness.wait_until(lambda: host.eval(
        "appliedPackId === %s && [...document.querySelectorAll('#themeLayers .theme-pack-art')].length > 0"
        % json.dumps(PACK_ID)), harness.STEP_TIMEOUT, interval=0.25, what='the pack drawn')


def mib(kib):
    return '%8.1f' % (kib / 1024) if kib is not None else '     n/a'


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--host', default=str(ROOT / 'build-hooks' / 'tockwheel'))
    ap.add_argument('--installs', type=int, default=20)
    ap.add_argument('--rest', type=float, default=20.0)
    args = ap.parse_args()
    if args.installs < 2:
        ap.error('--installs takes at least 2')

    with harness.Desktop() as desktop:
        home = desktop.new_home()
        harness.write_state(home, '1280,720,0')
        downloads = home / 'data' / 'Tockwheel' / 'store' / 'downloads'
        downloads.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(PACK, downloads / PACK.name)
        host = harness.Host(desktop, home=home, binary=args.host)
        host.window()
        host.wait_ready()
        harness.wait_until(lambda: host.eval("typeof tockWheelDroppedPack === 'function'"), harness.STEP_TIMEOUT,
                           what='the page')
        host.eval("window.benchText = null, fetch('store/downloads/%s', { cache: 'no-store' }).then((r) => r.text())"
                  ".then((t) => { window.benchText = t; }), 1" % PACK.name)
        size = harness.wait_until(lambda: host.eval('window.benchText && window.benchText.length'),
                                  harness.STEP_TIMEOUT, interval=0.25, what='the pack text')
        print('pack: %s, %d characters; %d installs, %.0f s rest before each reading'
              % (PACK.name, size, args.installs, args.rest))

        readings = {}
        for n in range(1, args.installs + 1):
            started = time.monotonic()
            install(host, n)
            print('install %2d: %5.1f s' % (n, time.monotonic() - started), flush=True)
            if n in (1, args.installs):
                time.sleep(args.rest)
                readings[n] = reading(host)

        first, last = readings[1], readings[args.installs]
        print()
        print('MiB                 after install 1   after install %-3d   difference' % args.installs)
        for name in ('web', 'network'):
            for k, kind in ((0, 'RSS'), (1, 'PSS')):
                a, b = first[name][k], last[name][k]
                diff = mib(b - a) if a is not None and b is not None else '     n/a'
                print('%-8s %-4s       %s          %s          %s' % (name, kind, mib(a), mib(b), diff))


if __name__ == '__main__':
    main()
