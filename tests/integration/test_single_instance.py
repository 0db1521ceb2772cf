'''One clock per desktop session: a second start hands its arguments to the running clock
over the session bus and ends; links given at the first start wait for the page.'''

import json
import time
import unittest

import harness
from harness import PYTHON, Desktop, Host, wait_until

TOKEN_A = 'A' * 32
TOKEN_B = 'b-_9' * 10  # 40 characters


def theme_call(theme_id):
    return 'call window.tockWheelOpenStoreTheme && window.tockWheelOpenStoreTheme(%s)' % json.dumps(theme_id)


def link_call(token):
    return 'call window.tockWheelLink && window.tockWheelLink(%s)' % json.dumps(token)


def calls(lines):
    '''The host's calls that hand links to the page (not the window's mode, told at every load).'''
    return [t for t in lines if t.startswith(('call window.tockWheelOpenStoreTheme', 'call window.tockWheelLink'))]


class HandOffTest(unittest.TestCase):
    '''Hand-offs to one running clock of a first start (harness: one_job): each test counts only
    the lines after its own mark, and tearDown shows the window again if a test left it hidden.'''
    one_job = True

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop()
        cls.addClassCleanup(cls.desktop.close)
        cls.first = Host(cls.desktop)
        cls.wid = cls.first.window()
        cls.first.wait_ready()

    def tearDown(self):
        if self.desktop.visible_windows() != [self.wid]:
            self.desktop.run(['xdotool', 'windowactivate', '--sync', self.wid], check=True)
            wait_until(lambda: self.desktop.visible_windows() == [self.wid], harness.STEP_TIMEOUT,
                       what='the window shown again')

    def test_a_second_start_hands_over_its_links_and_brings_the_clock_to_the_front(self):
        d, first, w = self.desktop, self.first, self.wid

        # With links: the second start ends with status 0 without a window of its own; the
        # first delivers the last link of each kind, token first, skips the rest, and raises.
        m = first.mark()
        second = Host(d, home=first.home, args=[
            'tockwheel://theme/abc', 'some-file.txt', 'tockwheel://link?k=' + TOKEN_A,
            'TockWheel://THEME/def/', 'tockwheel://theme/Bad'])
        self.assertEqual(second.wait_exit(), 0)
        self.assertEqual(second.texts(), [])
        raised = first.wait_for('raised', start=m)
        self.assertEqual(calls(first.texts(m)[:raised - m]), [link_call(TOKEN_A), theme_call('def')])
        self.assertEqual(len(d.visible_windows()), 1)

        # Without arguments: nothing is delivered, and a minimised clock comes back.
        d.run(['xdotool', 'windowminimize', '--sync', w], check=True)
        wait_until(lambda: not d.visible_windows(), harness.STEP_TIMEOUT, what='the window minimised')
        m = first.mark()
        second = Host(d, home=first.home)
        self.assertEqual(second.wait_exit(), 0)
        self.assertEqual(second.texts(), [])
        first.wait_for('raised', start=m)
        self.assertEqual(calls(first.texts(m)), [])
        wait_until(lambda: d.visible_windows() == [w], harness.STEP_TIMEOUT, what='the window shown again')
        self.assertNotIn('_NET_WM_STATE_HIDDEN', d.net_wm_state(w))

    def test_a_hand_off_of_many_links_costs_the_page_one_call_of_each_kind(self):
        def links(count):
            for i in range(count):
                yield 'tockwheel://theme/t%d' % i
                yield 'tockwheel://link?k=' + 'K' * 26 + '%06d' % i

        d, first = self.desktop, self.first

        # A second start with thousands of links.
        m = first.mark()
        second = Host(d, home=first.home, args=list(links(3000)))
        self.assertEqual(second.wait_exit(), 0)
        raised = first.wait_for('raised', start=m)
        self.assertEqual(calls(first.texts(m)[:raised - m]), [link_call('K' * 26 + '002999'), theme_call('t2999')])

        # A hundred thousand links in one Open call on the bus.
        _, GLib = harness._gi()
        m = first.mark()
        d.bus().call_sync('app.tockwheel.clock.Link', '/app/tockwheel/clock/Link', 'app.tockwheel.clock.Link',
                          'Open', GLib.Variant('(as)', (list(links(100000)),)), None, 0,
                          int(harness.STEP_TIMEOUT * 1000), None)
        raised = first.wait_for('raised', start=m)
        self.assertEqual(calls(first.texts(m)[:raised - m]), [link_call('K' * 26 + '099999'), theme_call('t99999')])
        # The page still answers.
        self.assertEqual(first.eval('1 + 1'), 2)


class StartLinksTest(unittest.TestCase):
    '''Links that meet a page still loading: each test starts a clock of its own.'''

    def test_links_handed_over_before_the_page_is_ready_wait_for_it_and_the_later_one_wins(self):
        with Desktop() as d:
            first = Host(d)
            first.window()
            # The page cannot finish loading while its web process is held.
            first.hold_page()
            for theme in ('early', 'later'):
                second = Host(d, home=first.home, args=['tockwheel://theme/' + theme])
                self.assertEqual(second.wait_exit(), 0)
            raised = first.wait_for('raised', start=first.wait_for('raised') + 1)
            first.release_page()
            ready = first.wait_ready()
            if raised > ready:
                # The page had loaded before it was held; the links were then delivered at once,
                # which other tests cover.
                self.skipTest('the page loaded before the hand-offs')
            first.wait_for(theme_call('later'), start=ready)
            first.settle()
            self.assertEqual(calls(first.texts()), [theme_call('later')])
            self.assertEqual(first.texts().count('raised'), 2)

    def test_links_of_the_first_start_reach_the_page_once_it_is_ready_last_of_each_kind_token_first(self):
        with Desktop() as d:
            # Arguments that are not UTF-8 cannot be links and stop nothing.
            h = Host(d, args=['tockwheel://theme/first', 'tockwheel://link?k=' + TOKEN_A, 'notes.txt',
                              b'tockwheel://theme/\xff', b'\xc3(', 'tockwheel://theme/second',
                              'tockwheel://link?k=' + TOKEN_B])
            ready = h.wait_ready()
            self.assertEqual(calls(h.texts()[:ready]), [])
            h.wait_for(theme_call('second'), start=ready)
            h.settle()
            self.assertEqual(calls(h.texts(ready)), [link_call(TOKEN_B), theme_call('second')])


def start_owner(desktop, mode):
    out = desktop.tmp / ('owner-%s.out' % mode)
    desktop.spawn([PYTHON, harness.HERE / 'link_owner.py', mode], stdout_path=out, log='owner-' + mode)
    wait_until(lambda: out.exists() and 'owned' in out.read_text(), harness.STEP_TIMEOUT, what='the stand-in owner')
    return lambda: [json.loads(t[5:]) for t in out.read_text().splitlines() if t.startswith('open ')]


def send_marker(desktop, marker):
    '''Calls the stand-in owner's Open with [marker], expecting no answer. The bus delivers it
    after every call that reached it earlier, so once the owner has noted the marker it has
    noted all of those.'''
    Gio, GLib = harness._gi()
    bus = desktop.bus()
    message = Gio.DBusMessage.new_method_call('app.tockwheel.clock.Link', '/app/tockwheel/clock/Link',
                                              'app.tockwheel.clock.Link', 'Open')
    message.set_body(GLib.Variant('(as)', ([marker],)))
    message.set_flags(Gio.DBusMessageFlags.NO_REPLY_EXPECTED)
    bus.send_message(message, Gio.DBusSendMessageFlags.NONE)
    bus.flush_sync(None)


class NoBusTest(unittest.TestCase):
    def test_without_a_session_bus_the_clock_runs_alone_and_exits_cleanly(self):
        with Desktop() as d:
            home = d.new_home()
            env = d.env(home=home, DBUS_SESSION_BUS_ADDRESS='unix:path=' + str(d.tmp / 'no-bus-here'))
            h = Host(d, home=home, env=env, args=['tockwheel://theme/abc'])
            w = h.window()
            ready = h.wait_ready()
            h.wait_for(theme_call('abc'), start=ready)
            h.post({'type': 'awake', 'on': True})  # nobody to ask: nothing happens
            self.assertFalse(d.name_has_owner('app.tockwheel.clock.Link'))
            d.send_delete_request(w)
            self.assertEqual(h.wait_exit(), 0)
            self.assertEqual(h.texts()[-1], 'exit')


class UnansweredOwnerTest(unittest.TestCase):
    def check_gives_up_and_opens_its_own_window(self, mode, least_seconds):
        with Desktop() as d:
            opens = start_owner(d, mode)
            started = time.monotonic()
            h = Host(d, args=['tockwheel://theme/abc'])
            first_line = h.wait_for('state 980,470,1', timeout=harness.READY_TIMEOUT)
            self.assertGreaterEqual(h.time_of(first_line) - started, least_seconds)
            # A busy owner may note the last tries late: a marker sent now comes after them all.
            send_marker(d, 'marker')
            wait_until(lambda: ['marker'] in opens(), harness.STEP_TIMEOUT, what='the owner to note the marker')
            self.assertEqual(opens(), [['tockwheel://theme/abc']] * 25 + [['marker']])
            h.window()
            ready = h.wait_ready()
            # Running alone, it keeps its own link for its page.
            h.wait_for(theme_call('abc'), start=ready)
            self.assertIsNone(h.proc.poll())

    def test_an_owner_that_refuses_is_tried_25_times_then_the_clock_starts_alone(self):
        # 25 tries, 200 ms apart.
        self.check_gives_up_and_opens_its_own_window('refuse', 25 * 0.2)

    @harness.long_running
    @unittest.skipUnless(harness.slow_tests_enabled(), 'slow test (TOCKWHEEL_SLOW_TESTS=0)')
    def test_an_owner_that_never_answers_is_tried_25_times_then_the_clock_starts_alone(self):
        # 25 tries of up to 3 s each, 200 ms apart: about 80 s.
        self.check_gives_up_and_opens_its_own_window('silent', 25 * 3.2 - 1)


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)


if __name__ == '__main__':
    unittest.main()
