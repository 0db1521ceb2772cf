'''Closing: the host refuses the close, saves the window state, hides the window, gives a
loaded page a second to send its statistics, and exits with status 0.'''

import unittest

import harness
from harness import Desktop, Host, wait_until, write_state


class ClosingTest(unittest.TestCase):
    def close_and_check(self, d, how, fullscreen, second_close=False):
        home = d.new_home()
        path = write_state(home, '1024,600,%d' % fullscreen)
        h = Host(d, home=home)
        w = h.window()
        h.wait_ready()
        wait_until(lambda: d.is_fullscreen(w) == bool(fullscreen), harness.STEP_TIMEOUT, what='the start mode')

        m = h.mark()
        if how == 'wmctrl':
            d.run(['wmctrl', '-i', '-c', hex(w)], check=True)
        elif how == 'alt+F4':
            d.key('alt+F4', wid=w)
        else:
            d.send_delete_request(w)
        flush = h.wait_for('flush', start=m)
        self.assertEqual(h.texts(m)[:flush - m], ['close', 'state 1024,600,%d' % fullscreen])
        flushed_at = h.time_of(flush)
        wait_until(lambda: h.proc.poll() is not None or not d.geometry(w)[2], harness.STEP_TIMEOUT,
                   what='the window hidden')
        if second_close:
            self.assertIsNone(h.proc.poll(), 'the host ended before the second close')
            d.send_delete_request(w)
            h.wait_for('close', start=flush)
        self.assertEqual(h.wait_exit(), 0)
        exited_at = h.exit_time()
        lines = h.texts(m)
        self.assertEqual([t for t in lines if t != 'close'], ['state 1024,600,%d' % fullscreen, 'flush', 'exit'])
        self.assertEqual(lines.count('close'), 2 if second_close else 1)
        self.assertEqual(path.read_text(), '1024,600,%d' % fullscreen)
        # The page is given one second, and no more than a moment beyond it.
        self.assertGreaterEqual(exited_at - flushed_at, 0.9)
        self.assertLess(exited_at - flushed_at, 10 * harness.SLOW)
        return home

    def test_closing_through_the_window_manager(self):
        with Desktop() as d:
            self.close_and_check(d, 'wmctrl', 0)

    def test_a_second_close_during_the_wait_changes_nothing(self):
        with Desktop() as d:
            # The window is hidden by then: this is how a desktop would still ask.
            self.close_and_check(d, 'delete-request', 0, second_close=True)

    def test_closing_in_fullscreen_with_alt_f4_keeps_fullscreen_for_the_next_start(self):
        with Desktop() as d:
            home = self.close_and_check(d, 'alt+F4', 1)
            h = Host(d, home=home)
            w = h.window()
            self.assertEqual(h.texts()[0], 'state 1024,600,1')
            wait_until(lambda: d.is_fullscreen(w), harness.STEP_TIMEOUT, what='fullscreen')

    def test_closing_before_the_page_is_ready_exits_at_once_without_a_flush(self):
        with Desktop() as d:
            h = Host(d)
            w = h.window()
            m = h.mark()
            d.send_delete_request(w)
            self.assertEqual(h.wait_exit(), 0)
            lines = h.texts()
            self.assertNotIn('ready', lines[:m], 'the page loaded before the close; nothing was tested')
            self.assertEqual([t for t in lines[m:] if not t.startswith('zoom ')], ['close', 'state 980,470,1', 'exit'])
            self.assertEqual(h.state_file().read_text(), '980,470,1')


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)


if __name__ == '__main__':
    unittest.main()
