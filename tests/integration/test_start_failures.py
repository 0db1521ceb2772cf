'''Starts that cannot go on: no display at all, and a page that cannot load.'''

import subprocess
import tempfile
import unittest
from pathlib import Path

import harness
from harness import Desktop, Host, wait_until


class NoDisplayTest(unittest.TestCase):
    def test_without_a_display_the_host_says_so_and_fails_writing_nothing(self):
        for with_bus in (False, True):
            with self.subTest(session_bus=with_bus), tempfile.TemporaryDirectory() as tmp:
                home = Path(tmp) / 'home'
                home.mkdir()
                env = dict(harness.Desktop._base_env(), HOME=str(home), XDG_DATA_HOME=str(home / 'data'))
                desktop = Desktop() if with_bus else None
                try:
                    if desktop:
                        env['DBUS_SESSION_BUS_ADDRESS'] = desktop.bus_address
                    proc = subprocess.Popen([str(harness.BINARY)], env=env, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
                    try:
                        out, err = proc.communicate(timeout=harness.STEP_TIMEOUT)
                    finally:
                        harness._stop_group(proc)
                finally:
                    if desktop:
                        desktop.close()
                self.assertNotEqual(proc.returncode, 0)
                self.assertTrue(err.strip(), 'no message on standard error')
                self.assertEqual(out, b'')
                self.assertFalse((home / 'data' / 'Tockwheel').exists())


class PageFailureTest(unittest.TestCase):
    def test_a_page_that_cannot_load_shows_the_start_failure_dialog_and_exits_1(self):
        with Desktop() as d:
            home = d.new_home()
            h = Host(d, home=home, env=d.env(home=home, TOCKWHEEL_TEST_FAIL_PAGE='1'))
            h.wait_for('dialog', timeout=harness.READY_TIMEOUT)  # after a page load that fails
            main = h.window()
            dialogs = wait_until(lambda: [w for w in h.visible_windows(name='') if w != main],
                                 harness.STEP_TIMEOUT, what='the dialog window')
            self.assertEqual(len(dialogs), 1)
            dialog = dialogs[0]
            self.assertIn(hex(main), d.prop(dialog, 'WM_TRANSIENT_FOR'))
            self.assertIn('_NET_WM_WINDOW_TYPE_DIALOG', d.prop(dialog, '_NET_WM_WINDOW_TYPE'))
            self.assertIn('_NET_WM_STATE_MODAL', d.net_wm_state(dialog))
            d.screenshot('start-failure-dialog.png', wid=dialog)
            d.screenshot('start-failure-screen.png')
            self.assertIsNone(h.proc.poll())
            self.assertNotIn('ready', h.texts())

            d.key('Return', wid=dialog)
            self.assertEqual(h.wait_exit(), 1)


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)


if __name__ == '__main__':
    unittest.main()
