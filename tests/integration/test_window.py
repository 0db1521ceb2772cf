'''The main window: its remembered size and mode, F11 and Escape, and the cover that hides
a fullscreen switch until the page has painted at the new size.'''

import os
import re
import time
import unittest

import harness
from harness import Desktop, Host, wait_until, write_state

# Records every "painted" report the page is about to post: the host's injected script
# builds it with JSON.stringify.
PAINTED_SPY = ("window.__painted = []; (function (s) { JSON.stringify = function (v) {"
               " if (v && v.type === 'painted') __painted.push(v.n); return s.apply(JSON, arguments); };"
               " })(JSON.stringify), 1")
KEY_SPY = ("window.__keys = []; addEventListener('keydown', function (e) {"
           " if (['Shift', 'Control', 'Alt', 'Meta'].indexOf(e.key) < 0)"
           " __keys.push((e.shiftKey ? 'Shift+' : '') + e.key); }), 1")
# The page never sees its size change, so it never reports "painted".
DEAF_TO_RESIZE = ("(function (add) { window.addEventListener = function (t) {"
                  " if (t === 'resize') return; return add.apply(this, arguments); }; })(window.addEventListener), 1")


def distinct_colours(desktop, png):
    return int(desktop.run(['identify', '-format', '%k', png], check=True).stdout)


def screenshot_of_the_clock(desktop, name):
    '''Waits until the page has drawn more than its dark background, and keeps that picture.'''
    return wait_until(lambda: (lambda shot: shot if distinct_colours(desktop, shot) > 50 else None)(
        desktop.screenshot(name)), harness.STEP_TIMEOUT, interval=1, what='the clock on the screen')


class StartTest(unittest.TestCase):
    def test_first_start_is_fullscreen_and_saves_the_default_state_before_the_page_loads(self):
        with Desktop() as d:
            h = Host(d)
            first = h.wait_for('state 980,470,1')
            self.assertNotIn('ready', h.texts()[:first])
            self.assertEqual(h.state_file().read_text(), '980,470,1')

            w = h.window()
            self.assertEqual(d.prop(w, 'WM_NAME'), 'WM_NAME(STRING) = "Tockwheel"')
            wait_until(lambda: d.is_fullscreen(w), harness.STEP_TIMEOUT, what='fullscreen')
            wait_until(lambda: d.geometry(w)[:2] == harness.SCREEN_SIZE, harness.STEP_TIMEOUT,
                       what='the window to fill the screen')

            h.wait_ready()
            # The start-up switch happens before the page exists: nothing to cover.
            self.assertFalse([t for t in h.texts() if t.startswith('cover ')])
            self.assertEqual(h.eval('location.href'), 'slatedeck://app/slatedeck.html')
            self.assertEqual(h.eval('window.TOCKWHEEL_PLATFORM'), 'linux')
            # Only the app page counts as loaded, not the boot page before it.
            h.settle()
            self.assertEqual(h.texts().count('ready'), 1)

            # The clock page draws more than the dark boot colour.
            screenshot_of_the_clock(d, 'clock-fullscreen.png')

    def test_a_windowed_state_file_opens_that_window_and_is_not_rewritten(self):
        with Desktop() as d:
            home = d.new_home()
            path = write_state(home, '1280,720,0')
            os.utime(path, (1_000_000_000, 1_000_000_000))
            h = Host(d, home=home)
            w = h.window()
            wait_until(lambda: d.geometry(w)[:2] == (1280, 720), harness.STEP_TIMEOUT, what='a 1280 x 720 window')
            h.wait_ready()
            self.assertFalse(d.is_fullscreen(w))
            self.assertFalse([t for t in h.texts() if t.startswith('state ')])
            self.assertEqual(path.read_text(), '1280,720,0')
            self.assertEqual(path.stat().st_mtime, 1_000_000_000)
            screenshot_of_the_clock(d, 'clock-windowed.png')


class StateFileTest(unittest.TestCase):
    def test_a_state_file_that_is_no_small_regular_file_gives_the_defaults(self):
        def link_to_a_fifo(path):
            fifo = path.parent / 'pipe'
            os.mkfifo(fifo)
            path.unlink()
            path.symlink_to(fifo)

        def over_four_kib(path):
            # Valid once trimmed, but longer than any state file the host writes.
            path.write_text('1280,720,0' + ' ' * 4096)

        with Desktop() as d:
            hosts = {}
            for name, make in (('link to a FIFO', link_to_a_fifo), ('over 4 KiB', over_four_kib)):
                home = d.new_home()
                path = write_state(home, '1280,720,0')
                make(path)
                # Without a bus, so that each runs alone in the one desktop.
                env = d.env(home=home, DBUS_SESSION_BUS_ADDRESS='unix:path=' + str(d.tmp / 'no-bus-here'))
                hosts[name] = (Host(d, home=home, env=env), path)
            for name, (h, path) in hosts.items():
                with self.subTest(name):
                    # The defaults: a fullscreen start, which saves its state over whatever was there.
                    first = h.wait_for(re.compile(r'state .*'))
                    self.assertEqual(h.text_of(first), 'state 980,470,1')
                    self.assertFalse(path.is_symlink())
                    self.assertEqual(path.read_text(), '980,470,1')
                    h.window()


class WindowedHostTest(unittest.TestCase):
    '''Keys and sizes of a window that starts at 1280 x 720, on one host (harness: one_job).
    Each test starts with the window shown at 1280 x 720, not fullscreen, and no switch under way;
    tearDown puts that back, so that the tests may run in any order. A switch's generation
    counts on from the earlier tests' switches.'''
    one_job = True

    @classmethod
    def setUpClass(cls):
        cls.wid = harness.start_class_host(cls, '1280,720,0')
        cls.path = cls.host.state_file()

    def tearDown(self):
        d, h, w = self.desktop, self.host, self.wid
        if d.is_fullscreen(w) or self.path.read_text().endswith(',1'):
            m = h.mark()
            h.post({'type': 'window-mode', 'mode': 'window'})
            h.wait_for(re.compile(r'state \d+,\d+,0'), start=m)
            wait_until(lambda: not d.is_fullscreen(w), harness.STEP_TIMEOUT, what='windowed')
        covers = [t for t in h.texts() if t.startswith('cover ')]
        if covers:
            h.wait_for('un' + covers[-1])
        if d.geometry(w)[:2] != (1280, 720):
            d.run(['xdotool', 'windowsize', str(w), '1280', '720'], check=True)
            wait_until(lambda: d.geometry(w)[:2] == (1280, 720), harness.STEP_TIMEOUT, what='1280 x 720 again')

    def test_the_window_keeps_its_minimum_size_and_saves_what_it_has(self):
        d, h, w, path = self.desktop, self.host, self.wid, self.path
        d.run(['xdotool', 'windowsize', str(w), '300', '100'], check=True)
        wait_until(lambda: d.geometry(w)[:2] == (420, 260), harness.STEP_TIMEOUT, what='the minimum size')
        m = h.mark()
        d.key('F11', wid=w)
        h.wait_for('state 420,260,1', start=m)
        self.assertEqual(path.read_text(), '420,260,1')

    def test_f11_and_escape_switch_behind_a_cover_and_other_keys_reach_the_page(self):
        d, h, w, path = self.desktop, self.host, self.wid, self.path
        h.eval(PAINTED_SPY)
        h.eval(KEY_SPY)

        # F11: covered switch to fullscreen; the page's script reports this generation.
        m = h.mark()
        d.key('F11', wid=w)
        cover = h.wait_for(re.compile(r'cover \d+'), start=m)
        first = int(h.text_of(cover).split()[1])
        h.wait_for('uncover %d' % first, start=h.wait_for('state 1280,720,1', start=cover))
        wait_until(lambda: d.is_fullscreen(w), harness.STEP_TIMEOUT, what='fullscreen')
        wait_until(lambda: first in h.eval('__painted'), harness.STEP_TIMEOUT,
                   what='the page to report painted %d' % first)
        self.assertEqual(path.read_text(), '1280,720,1')
        # The page is told the mode the window manager applied, and its button offers the way back.
        h.wait_for(WINDOW_MODE % 'full', start=cover)
        self.assertEqual(h.eval("document.getElementById('bHudFull').getAttribute('aria-label')"), 'Exit full screen')

        # Escape in fullscreen, with nothing open on the page: back to the remembered size, not
        # the fullscreen size; the next generation.
        second = first + 1
        m = h.mark()
        d.key('Escape', wid=w)
        h.wait_for('uncover %d' % second,
                   start=h.wait_for('state 1280,720,0', start=h.wait_for('cover %d' % second, start=m)))
        wait_until(lambda: not d.is_fullscreen(w), harness.STEP_TIMEOUT, what='windowed')
        wait_until(lambda: d.geometry(w)[:2] == (1280, 720), harness.STEP_TIMEOUT, what='1280 x 720 again')
        wait_until(lambda: second in h.eval('__painted'), harness.STEP_TIMEOUT,
                   what='the page to report painted %d' % second)
        self.assertEqual(path.read_text(), '1280,720,0')
        h.wait_for(WINDOW_MODE % 'window', start=m)
        self.assertEqual(h.eval("document.getElementById('bHudFull').getAttribute('aria-label')"), 'Full screen')

        # The window uses F11 itself; Escape went to the page first, and only once.
        self.assertEqual(h.eval('__keys'), ['Escape'])

        # Shift+F11, and Escape while windowed, pass to the page and switch nothing.
        m = h.mark()
        d.key('shift+F11', wid=w)
        d.key('Escape', wid=w)
        wait_until(lambda: len(h.eval('__keys')) >= 3, harness.STEP_TIMEOUT, what='the keys in the page')
        self.assertEqual(h.eval('__keys'), ['Escape', 'Shift+F11', 'Escape'])
        self.assertEqual([t for t in h.settle(since=m) if not t.startswith('zoom ')], [])
        self.assertEqual([t for t in h.texts(m) if t.startswith(('state ', 'cover '))], [])
        self.assertFalse(d.is_fullscreen(w))
        self.assertEqual(path.read_text(), '1280,720,0')


# The host's call that tells the page the window's mode.
WINDOW_MODE = 'call window.tockWheelWindowMode && window.tockWheelWindowMode("%s")'


def painted(n):
    # Written out, not built with JSON.stringify, so that the spy does not count it.
    return 'window.webkit.messageHandlers.flip.postMessage(\'{"type":"painted","n":%d}\')' % n


class CoverTest(unittest.TestCase):
    def test_only_the_latest_switch_is_uncovered_by_its_report_or_after_the_wait(self):
        with Desktop() as d:
            home = d.new_home()
            write_state(home, '1024,600,0')
            h = Host(d, home=home)
            w = h.window()
            h.wait_ready()
            h.eval(PAINTED_SPY)

            # Two quick F11 (sent without a pause, so that the host has both before the first
            # switch can end): generations 1 and 2. The first one's report or wait never lifts
            # the second cover.
            quick = h.mark()
            d.run(['xdotool', 'windowactivate', '--sync', str(w)])
            d.run(['xdotool', 'key', '--delay', '0', 'F11', 'F11'], check=True)
            c1 = h.wait_for('cover 1', start=quick)
            s1 = h.wait_for('state 1024,600,1', start=c1)
            c2 = h.wait_for('cover 2', start=s1)
            h.wait_for('state 1024,600,0', start=c2)
            h.wait_for('uncover 2', start=c2)
            wait_until(lambda: not d.is_fullscreen(w), harness.STEP_TIMEOUT, what='windowed')

            # From here on the page never sees its size change, so it never reports by itself.
            h.eval(DEAF_TO_RESIZE)
            h.eval('__painted = [], 1')

            # Reports of other generations leave the cover up for the whole wait of 2.5 s. The
            # host starts that wait after the key was sent and reports its end before the line
            # is read, so a busy moment cannot make it look shorter.
            d.focus(w)
            m = h.mark()
            keyed = time.monotonic()
            d.key('F11')
            c3 = h.wait_for('cover 3', start=m)
            h.eval(painted(2) + ', ' + painted(4) + ', ' + painted(4294967295) + ', 1')
            u3 = h.wait_for('uncover 3', start=c3)
            self.assertGreaterEqual(h.time_of(u3) - keyed, 2.49)  # (the host counts whole microseconds)
            # (Scripts of the first two switches may still be waiting and report now: too late.)
            self.assertNotIn(3, h.eval('__painted'))
            # The waits of the first two switches started before this one's and ended before it:
            # neither lifted a cover.
            self.assertNotIn('uncover 1', h.texts(quick))
            self.assertEqual(h.texts(quick).count('uncover 2'), 1)
            wait_until(lambda: d.is_fullscreen(w), harness.STEP_TIMEOUT, what='fullscreen')

            # The report of the current generation lifts the cover at once: it is lifted after
            # the report was sent and before the answer to the script that sent it. That holds
            # only where the report reached the host within the wait, which is certain when the
            # answer came well within 2.5 s of the key; on a machine too busy for that, the next
            # switch tries again.
            for generation in range(4, 20):
                d.focus(w)
                m = h.mark()
                keyed = time.monotonic()
                d.key('F11')
                cover = h.wait_for('cover %d' % generation, start=m)
                sent = h.mark()
                h.eval(painted(generation) + ', 1')
                answered = h.answer_index
                lifted = h.wait_for('uncover %d' % generation, start=cover)
                if h.time_of(answered) - keyed >= 2.4:
                    continue
                self.assertGreaterEqual(lifted, sent)
                self.assertLess(lifted, answered)
                break
            else:
                self.fail('the page channel never answered within 2.5 s of a switch')


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)


if __name__ == '__main__':
    unittest.main()
