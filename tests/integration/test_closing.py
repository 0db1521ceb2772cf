'''Closing: the host refuses the close, saves the window state, hides the window, gives a
loaded page a second to send its statistics, and exits with status 0.'''

import re
import time
import unittest

import harness
from harness import Desktop, Host, reports, wait_until, write_state

# From the page's one second to the "exit" report the host only runs its exit path; a host that
# waited for anything else (the page's answer, a second timer) would take far longer or never
# end. The bound is one that a busy machine does not reach.
EXIT_BOUND = 20 * harness.SLOW


class ClosingTest(unittest.TestCase):
    def close_and_check(self, d, how, fullscreen, second_close=False):
        home = d.new_home()
        path = write_state(home, '1024,600,%d' % fullscreen)
        state = 'state 1024,600,%d' % fullscreen
        h = Host(d, home=home)
        w = h.window()
        h.wait_ready()
        wait_until(lambda: d.is_fullscreen(w) == bool(fullscreen), harness.STEP_TIMEOUT, what='the start mode')
        # The host tells the loaded page the window's mode; on a busy machine that can come after
        # the page said it was ready.
        h.wait_for(re.compile(r'call window\.tockWheelWindowMode .*\("%s"\)$' % ('full' if fullscreen else 'window')))

        m = h.mark()
        asked_at = time.monotonic()
        if how == 'wmctrl':
            d.run(['wmctrl', '-i', '-c', hex(w)], check=True)
        elif how == 'alt+F4':
            d.key('alt+F4', wid=w)
        else:
            # With a second request right behind the first, the host finds it waiting when it has
            # handled the first: it arrives during the wait, with the window hidden, which is
            # how a desktop would still ask.
            d.send_delete_request(w, times=2 if second_close else 1)
        flush = h.wait_for('flush', start=m)
        self.assertEqual(reports(h.texts(m)[:flush - m]), ['close', state])
        wait_until(lambda: h.proc.poll() is not None or not d.geometry(w)[2], harness.STEP_TIMEOUT,
                   what='the window hidden')
        exit_line = h.wait_for('exit', start=flush)
        self.assertEqual(h.wait_exit(), 0)
        lines = reports(h.texts(m))
        self.assertEqual([t for t in lines if t != 'close'], [state, 'flush', 'exit'])
        closes = [i for i, t in enumerate(lines) if t == 'close']
        self.assertEqual(len(closes), 2 if second_close else 1)
        if second_close:
            self.assertTrue(lines.index('flush') < closes[1] < lines.index('exit'),
                            'the second close did not come during the wait: %r' % lines)
        self.assertEqual(path.read_text(), '1024,600,%d' % fullscreen)
        # The page is given one second: the host's timer starts after the request was sent and
        # ends before "exit" is read, so no busy moment can make this shorter.
        exited_at = h.time_of(exit_line)
        self.assertGreaterEqual(exited_at - asked_at, 0.99)  # (the host counts whole microseconds)
        # ... and no more than a moment beyond it.
        self.assertLess(exited_at - h.time_of(flush), EXIT_BOUND)
        return home

    def test_closing_through_the_window_manager(self):
        with Desktop() as d:
            self.close_and_check(d, 'wmctrl', 0)

    def test_a_second_close_during_the_wait_changes_nothing(self):
        with Desktop() as d:
            self.close_and_check(d, 'delete-request', 0, second_close=True)

    def test_closing_in_fullscreen_with_alt_f4_keeps_fullscreen_for_the_next_start(self):
        with Desktop() as d:
            home = self.close_and_check(d, 'alt+F4', 1)
            h = Host(d, home=home)
            w = h.window()
            first = h.wait_for(re.compile(r'state .*'))
            self.assertEqual((first, h.text_of(first)), (0, 'state 1024,600,1'))
            wait_until(lambda: d.is_fullscreen(w), harness.STEP_TIMEOUT, what='fullscreen')

    def test_closing_before_the_page_is_ready_exits_at_once_without_a_flush(self):
        with Desktop() as d:
            # The web process is held stopped as soon as it exists (before the window shows,
            # which on a busy machine can come after the page has loaded), so the page cannot
            # load before the close arrives. (Should it have loaded already when it was held,
            # the next host tries again.)
            for _attempt in range(3):
                h = Host(d)
                h.hold_page()
                w = h.window()
                # The start's own switch to fullscreen writes the state first; on a busy machine
                # that can come after the window shows.
                h.wait_for(re.compile(r'state .*'))
                m = h.mark()
                d.send_delete_request(w)
                self.assertEqual(h.wait_exit(), 0)
                lines = h.texts()
                if 'ready' in lines[:lines.index('close')]:
                    continue
                self.assertEqual(reports(lines[m:]), ['close', 'state 980,470,1', 'exit'])
                self.assertEqual(h.state_file().read_text(), '980,470,1')
                break
            else:
                self.fail('the page loaded before every close: nothing was tested')


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)


if __name__ == '__main__':
    unittest.main()
