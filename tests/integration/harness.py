'''Runs the real host on a throw-away desktop for the integration tests.

A `Desktop` is one Xvfb display (started by xvfb-run), one private session bus (started by
dbus-run-session) and openbox as window manager. A `Host` is one tockwheel process of the
test build on that desktop, with a HOME and XDG_DATA_HOME of its own: the test build
reports what it does on standard output, one line each, and evaluates every line written
to its standard input as JavaScript in the page, answering "result <json>" or
"error <message>".

Everything started here runs in a process group of its own and is stopped by that group's
id when the desktop closes, on every path (a failed assertion included), and when this
process is interrupted or told to stop (SIGINT, SIGTERM).

Environment: TOCKWHEEL_BINARY (the test build, default build-hooks/tockwheel),
TOCKWHEEL_SLOW_TESTS=0 (skip the 80-second hand-off test), TOCKWHEEL_INTEGRATION_JOBS (tests
run side by side, default half the processors, at least 2), TOCKWHEEL_TEST_TIME_SCALE (multiplies
every wait, default 1).
Screenshots go to test-output/.
'''

import atexit
import fcntl
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import warnings
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
BINARY = Path(os.environ.get('TOCKWHEEL_BINARY') or ROOT / 'build-hooks' / 'tockwheel')
OUTPUT = ROOT / 'test-output'
AWAKE_MOCKS = ROOT / 'tests' / 'awake'
PYTHON = '/usr/bin/python3'

# The machine may be busy (a load average of 20 on 8 cores, the host built with sanitizers): a
# page load can take minutes and any step many seconds. Waits are generous and end as soon as
# what they wait for has happened; only a host that never gets there runs into them.
SLOW = float(os.environ.get('TOCKWHEEL_TEST_TIME_SCALE', '1'))
READY_TIMEOUT = 300 * SLOW
STEP_TIMEOUT = 120 * SLOW
# D-Bus calls of the tests to the stand-ins (milliseconds): a busy Python stand-in answers late.
BUS_CALL_TIMEOUT_MS = int(STEP_TIMEOUT * 1000)

SCREEN_SIZE = (1280, 800)

# Serialises display-number allocation: xvfb-run -a picks the first free number, and two
# desktops starting at once could pick the same one.
_XVFB_LOCK = Path(tempfile.gettempdir()) / 'tockwheel-integration-xvfb.lock'


def slow_tests_enabled():
    return os.environ.get('TOCKWHEEL_SLOW_TESTS', '1') != '0'


def _stop_group(proc, grace=3.0):
    '''Stops a process group that this harness started, by its id.'''
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except (ProcessLookupError, PermissionError):
        pass
    deadline = time.monotonic() + grace
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            break
        time.sleep(0.05)
    # Helpers of the group (WebKit's processes, the bus daemon) may outlive the leader.
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        pass


def _gi():
    with warnings.catch_warnings():
        warnings.simplefilter('ignore', ImportWarning)  # PyGObject's importer is old-style
        from gi.repository import Gio, GLib
    return Gio, GLib


def reports(lines):
    '''The host's report lines among `lines`, without the answers to scripts and without "zoom"
    reports: the host applies the zoom on a timer after every map and page load, so a zoom
    report can fall between any two others.'''
    return [t for t in lines if not t.startswith(('result ', 'error ', 'zoom '))]


def web_processes(pgid, prefix='WebKitWebProces'):
    '''The WebKit web processes in the process group `pgid` (a host's own group); with `prefix`,
    the processes whose command name begins with it (the network process: 'WebKitNetworkP').'''
    found = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            stat = Path('/proc', entry, 'stat').read_text()
            comm = Path('/proc', entry, 'comm').read_text().strip()
        except OSError:
            continue
        if int(stat[stat.rindex(')') + 2:].split()[2]) == pgid and comm.startswith(prefix):
            found.append(int(entry))
    return found


def wait_until(predicate, timeout, interval=0.1, what='condition'):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError('timed out after %.0f s waiting for %s' % (timeout, what))
        time.sleep(interval)


# The desktops open now. Their processes run in sessions of their own, which a signal to this
# process's group (Ctrl-C, or scripts/test stopping its stages) does not reach; the handler
# below stops them. Once it has begun, no desktop starts another process (the tests' threads
# go on meanwhile).
_open_desktops = set()
_start_lock = threading.RLock()
_stopping = False


def _start(procs, argv, **kw):
    '''Starts a process in a session of its own and notes it in `procs` (a desktop's). Once
    this process is being stopped, the calling thread waits for the end instead.'''
    with _start_lock:
        if not _stopping:
            proc = subprocess.Popen(argv, start_new_session=True, **kw)
            procs.append(proc)
            return proc
    threading.Event().wait()


def _stop_on_signal(signum, frame):
    '''SIGINT or SIGTERM: stops every process group the open desktops started, removes their
    folders and ends this process at once. The tests' threads are not waited for: they would
    run on to the end of their tests.'''
    global _stopping
    with _start_lock:
        _stopping = True
    desktops = list(_open_desktops)
    procs = [proc for desktop in desktops for proc in list(desktop._procs)]
    for proc in procs:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except (ProcessLookupError, PermissionError):
            pass
    deadline = time.monotonic() + 3.0
    while time.monotonic() < deadline and any(proc.poll() is None for proc in procs):
        time.sleep(0.05)
    for proc in procs:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
    for desktop in desktops:
        shutil.rmtree(desktop.tmp, ignore_errors=True)
    os._exit(128 + signum)


# A SIGINT ignored from the start (a background job of a script) stays ignored, as Python leaves it.
if signal.getsignal(signal.SIGINT) is not signal.SIG_IGN:
    signal.signal(signal.SIGINT, _stop_on_signal)
signal.signal(signal.SIGTERM, _stop_on_signal)


class Desktop:
    '''One display, one session bus and a window manager; a context manager. The screen is
    `screen` (width, height) pixels; a window the size of a large monitor needs a larger one.'''

    def __init__(self, screen=SCREEN_SIZE):
        self.screen = tuple(screen)
        self.tmp = Path(tempfile.mkdtemp(prefix='tockwheel-it-'))
        self._procs = []
        _open_desktops.add(self)
        self._homes = 0
        self.display = self.xauthority = self.bus_address = None
        for attempt in range(3):
            try:
                self._start_session()
                self._start_window_manager()
                return
            except Exception:
                # Another program may have taken the same display number at the same moment.
                self._stop_all()
                if attempt == 2:
                    self.close()
                    raise
            except BaseException:
                self.close()
                raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # ---- start and stop ----

    def _start_session(self):
        env_file = self.tmp / 'session.env'
        env_file.unlink(missing_ok=True)
        keeper = ('printf "%s\\n%s\\n%s\\n" "$DISPLAY" "$XAUTHORITY" "$DBUS_SESSION_BUS_ADDRESS" >"$1.part"'
                  ' && mv "$1.part" "$1" && exec sleep 86400')
        argv = ['xvfb-run', '-a', '-s', '-screen 0 %dx%dx24' % self.screen, 'dbus-run-session', '--', 'sh', '-c', keeper,
                'sh', str(env_file)]
        last_error = ''
        for _attempt in range(4):
            with open(_XVFB_LOCK, 'w') as lock:
                fcntl.flock(lock, fcntl.LOCK_EX)
                err_path = self.tmp / 'session.err'
                with open(err_path, 'w') as err:
                    proc = _start(self._procs, argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
                                  env=self._base_env())
                deadline = time.monotonic() + STEP_TIMEOUT
                while not env_file.exists() and proc.poll() is None and time.monotonic() < deadline:
                    time.sleep(0.05)
            if env_file.exists():
                self.display, self.xauthority, self.bus_address = env_file.read_text().splitlines()[:3]
                return
            last_error = err_path.read_text(errors='replace')
            _stop_group(proc)
            time.sleep(0.5)
        raise RuntimeError('could not start Xvfb and a session bus: ' + last_error)

    def _start_window_manager(self):
        wm = self.spawn(['openbox', '--sm-disable', '--config-file', HERE / 'openbox-rc.xml'], log='openbox')

        def running():
            if wm.poll() is not None:
                raise RuntimeError('openbox ended: ' + (self.tmp / 'openbox.err').read_text(errors='replace'))
            return '_NET_SUPPORTING_WM_CHECK(WINDOW)' in self.run(['xprop', '-root', '_NET_SUPPORTING_WM_CHECK']).stdout
        wait_until(running, STEP_TIMEOUT, what='openbox')

    def close(self):
        self._stop_all()
        shutil.rmtree(self.tmp, ignore_errors=True)
        _open_desktops.discard(self)

    def _stop_all(self):
        for proc in reversed(self._procs):
            _stop_group(proc)
            for pipe in (proc.stdin, proc.stdout, proc.stderr):
                if pipe is not None:
                    try:
                        pipe.close()
                    except OSError:
                        pass
        self._procs.clear()

    # ---- environment and processes ----

    @staticmethod
    def _base_env():
        env = {
            'PATH': os.environ.get('PATH', '/usr/local/bin:/usr/bin:/bin'),
            'LANG': 'C.UTF-8',
            # No accessibility bus and no dconf service: neither is under test, both cost time.
            'NO_AT_BRIDGE': '1',
            'GSETTINGS_BACKEND': 'memory',
        }
        for name in ('TMPDIR', 'ASAN_OPTIONS', 'UBSAN_OPTIONS', 'LSAN_OPTIONS'):
            if name in os.environ:
                env[name] = os.environ[name]
        return env

    def env(self, home=None, **extra):
        env = self._base_env()
        env.update(DISPLAY=self.display, XAUTHORITY=self.xauthority, DBUS_SESSION_BUS_ADDRESS=self.bus_address)
        if home is not None:
            env.update(HOME=str(home), XDG_DATA_HOME=str(Path(home) / 'data'))
        for key, value in extra.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        return env

    def spawn(self, argv, env=None, log=None, stdout_path=None, stderr_path=None, **kw):
        '''Starts a process in a group of its own; it is stopped when the desktop closes.'''
        if log is not None and stderr_path is None:
            stderr_path = self.tmp / (log + '.err')
        files = []
        if stdout_path is not None:
            kw['stdout'] = open(stdout_path, 'w')
            files.append(kw['stdout'])
        if stderr_path is not None:
            kw['stderr'] = open(stderr_path, 'w')
            files.append(kw['stderr'])
        kw.setdefault('stdin', subprocess.DEVNULL)
        kw.setdefault('stdout', subprocess.DEVNULL)
        try:
            return _start(self._procs, [a if isinstance(a, bytes) else str(a) for a in argv], env=env or self.env(),
                          **kw)
        finally:
            for f in files:
                f.close()  # the child has its own copy

    def run(self, argv, timeout=None, env=None, check=False):
        return subprocess.run([str(a) for a in argv], env=env or self.env(), capture_output=True, text=True,
                              timeout=timeout or STEP_TIMEOUT, check=check, stdin=subprocess.DEVNULL,
                              start_new_session=True)

    def new_home(self):
        '''A fresh HOME whose default browser only records the addresses it is given.'''
        self._homes += 1
        home = self.tmp / ('home%d' % self._homes)
        (home / 'data' / 'applications').mkdir(parents=True)
        (home / '.config').mkdir()
        (home / 'bin').mkdir()
        recorder = home / 'bin' / 'record-url'
        recorder.write_text('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % (home / 'opened-urls'))
        recorder.chmod(0o755)
        (home / 'data' / 'applications' / 'tw-test-browser.desktop').write_text(
            '[Desktop Entry]\nType=Application\nName=Test browser\nExec=%s %%u\nNoDisplay=true\n'
            'MimeType=x-scheme-handler/https;x-scheme-handler/http;\n' % recorder)
        (home / '.config' / 'mimeapps.list').write_text(
            '[Default Applications]\nx-scheme-handler/https=tw-test-browser.desktop\n'
            'x-scheme-handler/http=tw-test-browser.desktop\n')
        return home

    # ---- the X display ----

    def visible_windows(self, name='^Tockwheel$', pid=None):
        '''Visible windows with that title (None: any) and, when given, of that process.'''
        argv = ['xdotool', 'search', '--all', '--onlyvisible']
        if pid is not None:
            argv += ['--pid', str(pid)]
        argv += ['--name', name if name is not None else '']
        out = self.run(argv).stdout.split()
        return [int(w) for w in out]

    def geometry(self, wid):
        out = self.run(['xwininfo', '-id', str(wid)]).stdout
        if 'Width:' not in out:
            return 0, 0, False  # the window is gone
        width = int(re.search(r'Width: (\d+)', out).group(1))
        height = int(re.search(r'Height: (\d+)', out).group(1))
        mapped = 'IsViewable' in out
        return width, height, mapped

    def net_wm_state(self, wid):
        return self.run(['xprop', '-id', str(wid), '_NET_WM_STATE']).stdout

    def is_fullscreen(self, wid):
        return '_NET_WM_STATE_FULLSCREEN' in self.net_wm_state(wid)

    def prop(self, wid, name):
        return self.run(['xprop', '-id', str(wid), name]).stdout.strip()

    def focus(self, wid):
        self.run(['xdotool', 'windowactivate', '--sync', str(wid)], timeout=STEP_TIMEOUT)

    def key(self, *keys, wid=None):
        if wid is not None:
            self.focus(wid)
        self.run(['xdotool', 'key', '--clearmodifiers', *keys], check=True)

    def send_delete_request(self, wid, times=1):
        '''Asks the window to close the way a window manager does (WM_DELETE_WINDOW), also when
        the window is hidden and no window manager would ask any more; `times` requests go out
        back to back, so that the host finds them all waiting at once.'''
        self.run([PYTHON, HERE / 'x_close.py', str(wid), str(times)], check=True)

    def grab(self, wid):
        '''The window's pixels now, as a `Picture` (one `import`, no files, no further
        ImageMagick runs: comparing and checking pictures is done here).'''
        out = subprocess.run(['import', '-window', str(wid), '-depth', '8', 'ppm:-'], env=self.env(),
                             capture_output=True, timeout=STEP_TIMEOUT, check=True, stdin=subprocess.DEVNULL,
                             start_new_session=True).stdout
        return Picture.from_ppm(out)

    def screenshot(self, name, wid=None):
        OUTPUT.mkdir(exist_ok=True)
        path = OUTPUT / name
        self.run(['import', '-window', str(wid) if wid is not None else 'root', path], check=True)
        return path

    # ---- the session bus ----

    def bus(self):
        '''A connection of our own to the private session bus (python3-gi).'''
        Gio, _ = _gi()
        flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        return Gio.DBusConnection.new_for_address_sync(self.bus_address, flags, None, None)

    def name_has_owner(self, name):
        _, GLib = _gi()
        reply = self.bus().call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
                                     'NameHasOwner', GLib.Variant('(s)', (name,)), None, 0, BUS_CALL_TIMEOUT_MS,
                                     None)
        return reply.unpack()[0]

    def start_mock(self, template, bus_name, parameters=None):
        '''Starts a python3-dbusmock stand-in from tests/awake on the private bus.'''
        proc = self.spawn([PYTHON, '-m', 'dbusmock', '--session', '-t', AWAKE_MOCKS / template,
                           '-p', json.dumps(parameters or {})], log='mock-' + bus_name)
        wait_until(lambda: proc.poll() is not None or self.name_has_owner(bus_name), STEP_TIMEOUT,
                   what=bus_name + ' on the bus')
        if proc.poll() is not None:
            raise RuntimeError('the mock for %s exited at start' % bus_name)
        return proc

    def mock_calls(self, bus_name, path, method=None):
        '''The calls a dbusmock object recorded: a list of (method, [arguments]).'''
        reply = self.bus().call_sync(bus_name, path, 'org.freedesktop.DBus.Mock', 'GetCalls', None, None, 0,
                                     BUS_CALL_TIMEOUT_MS, None)
        calls = [(m, list(args)) for _stamp, m, args in reply.unpack()[0]]
        return [c for c in calls if method is None or c[0] == method]


class Picture:
    '''A screenshot in memory: width, height and 8-bit RGB bytes, row by row.'''

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    @classmethod
    def from_ppm(cls, data):
        # P6, width, height, maxval, one whitespace byte, then the samples.
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b'#':
                pos = data.index(b'\n', pos)
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        if fields[0] != b'P6' or fields[3] != b'255':
            raise ValueError('not an 8-bit PPM picture: %r' % fields)
        width, height = int(fields[1]), int(fields[2])
        rgb = data[pos + 1:pos + 1 + 3 * width * height]
        if len(rgb) != 3 * width * height:
            raise ValueError('a short PPM picture')
        return cls(width, height, rgb)

    def __eq__(self, other):
        return isinstance(other, Picture) and (self.width, self.height, self.rgb) == (other.width, other.height, other.rgb)

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])

    def grey_deviation(self, step=7):
        '''The standard deviation of the grey levels (0..1) over every `step`-th pixel: 0 for one
        flat colour.'''
        r, g, b = self.rgb[0::3][::step], self.rgb[1::3][::step], self.rgb[2::3][::step]
        grey = [(0.2126 * x + 0.7152 * y + 0.0722 * z) / 255 for x, y, z in zip(r, g, b)]
        mean = sum(grey) / len(grey)
        return (sum((v - mean) ** 2 for v in grey) / len(grey)) ** 0.5

    def pixels_differing(self, other):
        '''How many pixels two pictures of the same size differ in.'''
        if (self.width, self.height) != (other.width, other.height):
            return self.width * self.height
        a, b = self.rgb, other.rgb
        if a == b:
            return 0
        return sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])

    def save_png(self, path):
        '''Writes the picture as a PNG file.'''
        import struct
        import zlib

        def chunk(kind, body):
            return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
        row = 3 * self.width
        raw = b''.join(b'\0' + self.rgb[y * row:(y + 1) * row] for y in range(self.height))
        Path(path).write_bytes(b'\x89PNG\r\n\x1a\n'
                               + chunk(b'IHDR', struct.pack('>IIBBBBB', self.width, self.height, 8, 2, 0, 0, 0))
                               + chunk(b'IDAT', zlib.compress(raw, 1)) + chunk(b'IEND', b''))
        return Path(path)


class Host:
    '''One tockwheel process of the test build, with its report lines collected.'''

    def __init__(self, desktop, args=(), home=None, env=None, binary=BINARY):
        self.desktop = desktop
        self.home = home if home is not None else desktop.new_home()
        self.started = time.monotonic()
        self.lines = []  # (monotonic time, text)
        self._cond = threading.Condition()
        self._eof = False
        self._eof_at = None
        self.answer_index = None  # where the answer to the latest script is
        self.stderr_path = desktop.tmp / ('host-%d.err' % id(self))
        environment = env if env is not None else desktop.env(home=self.home)
        self.proc = desktop.spawn([binary, *args], env=environment, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr_path=self.stderr_path)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            text = raw.decode('utf-8', 'replace').rstrip('\n')
            with self._cond:
                self.lines.append((time.monotonic(), text))
                self._cond.notify_all()
        with self._cond:
            self._eof = True
            self._eof_at = time.monotonic()
            self._cond.notify_all()

    # ---- report lines ----

    def texts(self, start=0):
        with self._cond:
            return [t for _, t in self.lines[start:]]

    def mark(self):
        with self._cond:
            return len(self.lines)

    def wait_for(self, match, timeout=STEP_TIMEOUT, start=0):
        '''Waits for a line at index >= start that equals `match` (a str), or matches it (a compiled
        pattern, with fullmatch), and returns its index.'''
        def hit(text):
            return text == match if isinstance(match, str) else match.fullmatch(text) is not None
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for i in range(start, len(self.lines)):
                    if hit(self.lines[i][1]):
                        return i
                left = deadline - time.monotonic()
                if left <= 0 or self._eof:
                    break
                self._cond.wait(min(left, 0.5))
        raise AssertionError('no line %r within %.0f s; the host said: %r\nstandard error: %s'
                             % (match if isinstance(match, str) else match.pattern, timeout, self.texts(start),
                                self.stderr()[-2000:]))

    def time_of(self, index):
        with self._cond:
            return self.lines[index][0]

    def text_of(self, index):
        with self._cond:
            return self.lines[index][1]

    def wait_ready(self):
        return self.wait_for('ready', READY_TIMEOUT)

    def stderr(self):
        try:
            return self.stderr_path.read_text(errors='replace')
        except OSError:
            return ''

    # ---- the page ----

    def eval(self, script, timeout=STEP_TIMEOUT):
        '''Evaluates one line of JavaScript in the page; returns the decoded result (None for
        undefined) or raises on a script error.'''
        if '\n' in script:
            raise ValueError('one line per script')
        start = self.mark()
        self.proc.stdin.write((script + '\n').encode())
        self.proc.stdin.flush()
        index = self.wait_for(re.compile(r'(result|error) .*', re.S), timeout, start)
        self.answer_index = index
        text = self.text_of(index)
        if text.startswith('error '):
            recent = [t for t in self.texts() if not t.startswith(('result ', 'error '))][-12:]
            raise AssertionError('script failed: %s: %s\nthe host said lately: %r' % (script, text[6:], recent))
        body = text[len('result '):]
        return None if body == 'undefined' else json.loads(body)

    def post(self, *messages):
        '''Posts messages to the host through the page's "flip" channel, each exactly as given: a
        dict or list is sent as its JSON text, a str as that text. Several messages go out from
        one script, so that they reach the host back to back. When this returns, the host has
        handled them: the script's answer travels behind them.'''
        texts = [m if isinstance(m, str) else json.dumps(m) for m in messages]
        self.eval(''.join('window.webkit.messageHandlers.flip.postMessage(%s), ' % json.dumps(t) for t in texts)
                  + '1')

    def settle(self, seconds=1.5, since=None):
        '''Lets the page and the host act on what was sent, then returns the host's lines (not the
        script results) from `since`, a mark taken before the action (by default: now).'''
        start = self.mark() if since is None else since
        time.sleep(seconds * SLOW)
        # A round trip through the page proves the host's main loop has run past earlier work.
        self.eval('1')
        return [t for t in self.texts(start) if not t.startswith('result ')]

    # ---- the process and its window ----

    def window(self, timeout=STEP_TIMEOUT):
        '''The host's visible main window.'''
        found = wait_until(lambda: self.desktop.visible_windows(pid=self.proc.pid), timeout,
                           what='a visible window of the host')
        return found[0]

    def visible_windows(self, name='^Tockwheel$'):
        return self.desktop.visible_windows(name=name, pid=self.proc.pid)

    def wait_exit(self, timeout=STEP_TIMEOUT):
        '''Waits for the process to end and for its last report line; returns its status.'''
        try:
            status = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError('the host did not exit within %.0f s; it said %r' % (timeout, self.texts()))
        # The web processes share the host's standard output: one still held stopped would keep
        # it open (and the reader waiting) until the desktop closes. Let it go now that its
        # host is gone, so that it ends.
        self.release_page()
        self._reader.join(timeout)
        return status

    def exit_time(self):
        '''When the end of standard output was seen (the process has ended).'''
        with self._cond:
            while not self._eof:
                self._cond.wait(0.5)
            return self._eof_at

    def hold_page(self):
        '''Stops the host's web processes (SIGSTOP) as soon as there are any, so that the page
        cannot finish loading until `release_page`: a page load that takes as long as the test
        needs. Returns the stopped processes.'''
        held = wait_until(lambda: web_processes(self.proc.pid), STEP_TIMEOUT, interval=0.01,
                          what='a web process of the host')
        for pid in held:
            os.kill(pid, signal.SIGSTOP)
        self._held = held
        return held

    def release_page(self):
        for pid in getattr(self, '_held', []):
            try:
                os.kill(pid, signal.SIGCONT)
            except ProcessLookupError:
                pass
        self._held = []

    def state_file(self):
        return Path(self.home) / 'data' / 'Tockwheel' / 'window'

    def opened_urls(self):
        path = Path(self.home) / 'opened-urls'
        return path.read_text().splitlines() if path.exists() else []


def start_class_host(cls, state='1280,720,0'):
    '''Gives a test class one desktop and one host whose window starts in `state`, closed when
    the class ends; returns the window id once the page is ready.'''
    cls.desktop = Desktop()
    cls.addClassCleanup(cls.desktop.close)
    home = cls.desktop.new_home()
    write_state(home, state)
    cls.host = Host(cls.desktop, home=home)
    wid = cls.host.window()
    cls.host.wait_ready()
    return wid


def resize_window(desktop, host, wid, size):
    '''Sizes the window to `size` and waits until the page is laid out for it (one CSS pixel to
    one screen pixel).'''
    desktop.run(['xdotool', 'windowsize', str(wid), str(size[0]), str(size[1])], check=True)
    wait_until(lambda: desktop.geometry(wid)[:2] == size, STEP_TIMEOUT, what='the window at %dx%d' % size)
    wait_until(lambda: host.eval('[innerWidth, innerHeight]') == list(size), STEP_TIMEOUT,
               what='the page laid out at %dx%d' % size)


def write_state(home, text):
    path = Path(home) / 'data' / 'Tockwheel' / 'window'
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)
    return path


# ---- running the tests side by side ----
#
# Each test starts its own desktop, so tests share nothing and can run at the same time; most
# of their time is spent waiting for a page to load. Every test module ends with
#     def load_tests(loader, tests, pattern): return harness.concurrent(tests)
# The first such suite to run starts the tests of all of them on one pool of threads (the
# long-running ones first); each suite then reports its own tests in their usual order, one
# after the other, as if they had run one by one.
#
# A class that sets `one_job = True` runs all its tests in one job, one after the other,
# between its setUpClass and tearDownClass: its tests share what setUpClass starts (one
# desktop and one host, say), which saves a page load per test.

# Half the processors: a host's start (a sanitizer build loading the page in WebKit) keeps about
# two of them busy, and the page tests run beside this stage; 4 on 8 processors, 2 on 2.
# The processors this process may run on, as `taskset` leaves them, not all the machine has.
JOBS = max(1, int(os.environ.get('TOCKWHEEL_INTEGRATION_JOBS') or max(2, len(os.sched_getaffinity(0)) // 2)))
_pool = None
_registered = []
_futures = {}
_pool_lock = threading.Lock()


def long_running(func):
    '''Marks a test that mostly waits, so that it starts first.'''
    func.tockwheel_long_running = True
    return func


def _flatten(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from _flatten(item)
        else:
            yield item


class _Recorder(unittest.TestResult):
    '''Keeps every outcome of one test to be replayed later on the runner's result.'''

    def __init__(self):
        super().__init__()
        self.events = []

    def addSuccess(self, test):
        self.events.append(('addSuccess', (test,)))

    def addFailure(self, test, err):
        self.events.append(('addFailure', (test, err)))

    def addError(self, test, err):
        self.events.append(('addError', (test, err)))

    def addSkip(self, test, reason):
        self.events.append(('addSkip', (test, reason)))

    def addExpectedFailure(self, test, err):
        self.events.append(('addExpectedFailure', (test, err)))

    def addUnexpectedSuccess(self, test):
        self.events.append(('addUnexpectedSuccess', (test,)))

    def addSubTest(self, test, subtest, err):
        self.events.append(('addSubTest', (test, subtest, err)))


_durations = []


def _run_one(test):
    recorder = _Recorder()
    started = time.monotonic()
    test(recorder)
    _durations.append((time.monotonic() - started, test.id()))
    return recorder


def _run_class(tests):
    '''Runs the tests of a `one_job` class in order between its class fixtures; returns each
    test's recorder by the test's id. A failed setUpClass fails every test of the class; a
    failed tearDownClass or class cleanup fails the last one.'''
    cls = type(tests[0])
    recorders = {}
    started = time.monotonic()
    try:
        cls.setUpClass()
    except Exception:
        err = sys.exc_info()
        for test in tests:
            recorders[id(test)] = recorder = _Recorder()
            recorder.events.append(('addError', (test, err)))
        cls.doClassCleanups()
        return recorders
    _durations.append((time.monotonic() - started, cls.__module__ + '.' + cls.__qualname__ + '.setUpClass'))
    try:
        for test in tests:
            recorders[id(test)] = _run_one(test)
    finally:
        errors = []
        try:
            cls.tearDownClass()
        except Exception:
            errors.append(sys.exc_info())
        cls.doClassCleanups()
        errors += getattr(cls, 'tearDown_exceptions', [])
        last = tests[-1]
        for err in errors:
            recorders.setdefault(id(last), _Recorder()).events.append(('addError', (last, err)))
    return recorders


def _report_slowest():
    '''Names the tests that took longest, so that a slow stage shows where its time goes.'''
    if not _durations:
        return
    print('\nslowest integration tests (wall seconds, %d side by side):' % JOBS, file=sys.stderr)
    for seconds, name in sorted(_durations, reverse=True)[:8]:
        print('  %6.1f  %s' % (seconds, name), file=sys.stderr)


atexit.register(_report_slowest)


def _start_all():
    global _pool
    with _pool_lock:
        if _pool is not None:
            return
        from concurrent.futures import ThreadPoolExecutor
        _pool = ThreadPoolExecutor(max_workers=JOBS, thread_name_prefix='tockwheel-it')
        tests = [t for suite in _registered for t in suite.tests]
        jobs, classes = [], {}
        for test in tests:
            if getattr(type(test), 'one_job', False):
                if type(test) not in classes:
                    classes[type(test)] = []
                    jobs.append(classes[type(test)])
                classes[type(test)].append(test)
            else:
                jobs.append([test])

        def long_running(job):
            return any(getattr(getattr(t, t._testMethodName, None), 'tockwheel_long_running', False) for t in job)
        first = [job for job in jobs if long_running(job)]
        for job in first + [job for job in jobs if not long_running(job)]:
            if getattr(type(job[0]), 'one_job', False):
                future = _pool.submit(_run_class, job)
                for test in job:
                    _futures[id(test)] = (future, id(test))
            else:
                _futures[id(job[0])] = (_pool.submit(_run_one, job[0]), None)


class ConcurrentSuite(unittest.BaseTestSuite):
    def __init__(self, tests):
        self.tests = list(_flatten(tests))
        super().__init__(self.tests)
        _registered.append(self)

    def run(self, result, debug=False):
        _start_all()
        for test in self.tests:
            future, key = _futures.pop(id(test))
            recorder = future.result() if key is None else future.result()[key]
            result.startTest(test)
            for name, args in recorder.events:
                getattr(result, name)(*args)
            result.stopTest(test)
        return result


def concurrent(tests):
    return ConcurrentSuite(tests)


def build_setting(name, default):
    '''A cache variable of the build that made the binary (its web domain, say).'''
    cache = BINARY.parent / 'CMakeCache.txt'
    if cache.exists():
        for line in cache.read_text(errors='replace').splitlines():
            if line.startswith(name + ':'):
                return line.split('=', 1)[1]
    return default


WEB_DOMAIN = build_setting('TOCKWHEEL_WEB_DOMAIN', 'tockwheel.example.com')
