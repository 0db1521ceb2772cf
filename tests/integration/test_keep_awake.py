'''Keep-awake against stand-ins for the desktop portal and the ScreenSaver service on the
private session bus: the page's "awake" messages hold one inhibition, which is released
when the page asks, when it reloads, and when the clock closes.'''

import unittest

import harness
from harness import Desktop, Host, wait_until

PORTAL = 'org.freedesktop.portal.Desktop'
PORTAL_PATH = '/org/freedesktop/portal/desktop'
REQUEST = '/org/freedesktop/portal/desktop/request/1_1/t%d'  # the stand-in's request objects
SAVER = 'org.freedesktop.ScreenSaver'
SAVER_PATH = '/org/freedesktop/ScreenSaver'

PORTAL_INHIBIT = ['', 8, {'reason': 'Showing the time'}]
SAVER_INHIBIT = ['Tockwheel', 'Showing the time']


def awake(on):
    return {'type': 'awake', 'on': on}


class KeepAwakeTest(unittest.TestCase):
    def wait_calls(self, d, name, path, method, count):
        return wait_until(lambda: (lambda c: c if len(c) == count else None)(d.mock_calls(name, path, method)),
                          harness.STEP_TIMEOUT, what='%d %s call(s) on %s' % (count, method, path))

    def test_the_portal_is_asked_once_and_released_on_request_on_reload_and_on_exit(self):
        with Desktop() as d:
            d.start_mock('portal_mock.py', PORTAL, {'mode': 'ok'})
            d.start_mock('screensaver_mock.py', SAVER, {'mode': 'ok'})
            h = Host(d)
            w = h.window()
            h.wait_ready()

            # Two requests, one inhibition.
            h.post(awake(True))
            h.post(awake(True))
            inhibits = self.wait_calls(d, PORTAL, PORTAL_PATH, 'Inhibit', 1)
            self.assertEqual(inhibits[0][1], PORTAL_INHIBIT)

            # The page lets go. The worker takes its commands in order, so once the release has
            # arrived the second request has been dealt with as well.
            h.post(awake(False))
            self.wait_calls(d, PORTAL, REQUEST % 1, 'Close', 1)
            self.assertEqual(len(d.mock_calls(PORTAL, PORTAL_PATH, 'Inhibit')), 1)
            self.assertEqual(d.mock_calls(SAVER, SAVER_PATH), [])
            h.post(awake(False))  # nothing held: nothing to release

            # A reload lets go of what the old page asked for.
            h.post(awake(True))
            self.wait_calls(d, PORTAL, PORTAL_PATH, 'Inhibit', 2)
            m = h.mark()
            h.eval('location.reload(), 1')
            h.wait_for('ready', timeout=harness.READY_TIMEOUT, start=m)
            self.wait_calls(d, PORTAL, REQUEST % 2, 'Close', 1)

            # Closing lets go as well, once.
            h.post(awake(True))
            self.wait_calls(d, PORTAL, PORTAL_PATH, 'Inhibit', 3)
            d.send_delete_request(w)
            self.assertEqual(h.wait_exit(), 0)
            self.wait_calls(d, PORTAL, REQUEST % 3, 'Close', 1)
            self.assertEqual([len(d.mock_calls(PORTAL, REQUEST % n, 'Close')) for n in (1, 2, 3)], [1, 1, 1])
            self.assertEqual(len(d.mock_calls(PORTAL, PORTAL_PATH, 'Inhibit')), 3)
            self.assertEqual(d.mock_calls(SAVER, SAVER_PATH), [])

    def test_when_the_portal_refuses_the_screensaver_cookie_is_held_and_given_back(self):
        with Desktop() as d:
            d.start_mock('portal_mock.py', PORTAL, {'mode': 'error'})
            d.start_mock('screensaver_mock.py', SAVER, {'mode': 'ok', 'cookie': 31337})
            h = Host(d)
            h.wait_ready()

            h.post(awake(True))
            inhibits = self.wait_calls(d, SAVER, SAVER_PATH, 'Inhibit', 1)
            self.assertEqual(inhibits[0][1], SAVER_INHIBIT)
            self.assertEqual(len(d.mock_calls(PORTAL, PORTAL_PATH, 'Inhibit')), 1)
            h.post(awake(True))

            # Commands are taken in order: by the time the cookie comes back, the second
            # request has been dealt with, and it asked nobody again.
            h.post(awake(False))
            uninhibits = self.wait_calls(d, SAVER, SAVER_PATH, 'UnInhibit', 1)
            self.assertEqual(uninhibits[0][1], [31337])
            self.assertEqual(len(d.mock_calls(SAVER, SAVER_PATH, 'Inhibit')), 1)
            self.assertEqual(len(d.mock_calls(PORTAL, PORTAL_PATH, 'Inhibit')), 1)


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)


if __name__ == '__main__':
    unittest.main()
