'''The page's window controls and keep-awake request in the real window: the HUD's full-screen
button, a double-click on the display, a window drag, and keep-awake following the setting and
the window being minimised, as the ScreenSaver and portal stand-ins see it. Screenshots of the
confirmation dialog and the first-run hint go to test-output/.'''

import json
import re
import unittest

import harness
from harness import Desktop, Host, wait_until, write_state

PORTAL = 'org.freedesktop.portal.Desktop'
PORTAL_PATH = '/org/freedesktop/portal/desktop'
REQUEST = '/org/freedesktop/portal/desktop/request/1_1/t%d'
SAVER = 'org.freedesktop.ScreenSaver'
SAVER_PATH = '/org/freedesktop/ScreenSaver'


def window_origin(desktop, wid):
    '''The screen position of the window's client area.'''
    out = desktop.run(['xdotool', 'getwindowgeometry', '--shell', str(wid)], check=True).stdout
    values = dict(line.split('=', 1) for line in out.split() if '=' in line)
    return int(values['X']), int(values['Y'])


def page_zoom(host):
    '''The zoom level the host gave the page (CSS px to screen px).'''
    zooms = [t for t in host.texts() if t.startswith('zoom ')]
    return float(zooms[-1].split()[1]) if zooms else 1.0


def screen_point(desktop, host, wid, x, y):
    ox, oy = window_origin(desktop, wid)
    z = page_zoom(host)
    return ox + round(x * z), oy + round(y * z)


def centre_of(host, selector):
    return host.eval('(() => { const r = document.querySelector(%s).getBoundingClientRect();'
                     ' return [r.left + r.width / 2, r.top + r.height / 2]; })()' % json.dumps(selector))


class WindowPageTest(unittest.TestCase):
    '''The window controls and the pictures of the dialog and the hint, on one host whose window
    starts at 1024 x 600 (harness: one_job). The controls test starts from a window that is not
    fullscreen, and the pictures test puts the page's language back when it ends.'''
    one_job = True

    @classmethod
    def setUpClass(cls):
        cls.wid = harness.start_class_host(cls, '1024,600,0')

    def test_hud_button_double_click_and_drag_reach_the_window(self):
        d, h, w = self.desktop, self.host, self.wid
        self.assertFalse(d.is_fullscreen(w))
        wait_until(lambda: h.eval("!!document.getElementById('bHudFull') && !document.getElementById('bHudFull').hidden"),
                   harness.STEP_TIMEOUT, what='the full-screen button')
        self.assertEqual(h.eval("document.getElementById('bHudFull').getAttribute('aria-label')"), 'Full screen')

        # The HUD's button: the pointer shows it, a click asks the host for full screen.
        x, y = screen_point(d, h, w, *centre_of(h, '#bHudFull'))
        d.focus(w)
        d.run(['xdotool', 'mousemove', '--sync', str(x), str(y)], check=True)
        wait_until(lambda: not h.eval("document.body.classList.contains('idle')"), harness.STEP_TIMEOUT,
                   what='the HUD to show')
        m = h.mark()
        d.run(['xdotool', 'click', '1'], check=True)
        h.wait_for('state 1024,600,1', start=h.wait_for(re.compile(r'cover \d+'), start=m))
        wait_until(lambda: d.is_fullscreen(w), harness.STEP_TIMEOUT, what='fullscreen')
        wait_until(lambda: h.eval("document.getElementById('bHudFull').getAttribute('aria-label')") == 'Exit full screen',
                   harness.STEP_TIMEOUT, what='the button to offer the way back')

        # A double-click on the clock does nothing; on the empty background it switches back.
        h.wait_for(re.compile(r'uncover \d+'), start=m)
        cx, cy = screen_point(d, h, w, *centre_of(h, '#clock'))
        m = h.mark()
        d.run(['xdotool', 'mousemove', '--sync', str(cx), str(cy), 'click', '--repeat', '2', '--delay', '80', '1'],
              check=True)
        self.assertEqual([t for t in h.settle(since=m) if t.startswith('state ')], [])
        bx, by = screen_point(d, h, w, 30, 30)
        # The two clicks must come within the double-click time. On a starved machine xdotool's
        # pause between them can run past it, and the page then gets two single clicks: the
        # page's own count of each click (its detail) says so, and only then is the pair tried
        # again. A click whose count is 2 made the double-click, whichever pair it ended.
        h.eval("window.twClicks = [], document.addEventListener('click', (e) => twClicks.push(e.detail), true), 1")
        for _attempt in range(5):
            h.eval('twClicks.length = 0, 1')
            d.run(['xdotool', 'mousemove', '--sync', str(bx), str(by), 'click', '--repeat', '2', '--delay', '80', '1'],
                  check=True)
            counts = wait_until(lambda: (lambda c: c if len(c) >= 2 else None)(h.eval('twClicks')),
                                harness.STEP_TIMEOUT, what='the two clicks on the background')
            if 2 in counts:
                break
        else:
            self.fail('no two clicks on the background made a double-click')
        back = h.wait_for('state 1024,600,0', start=m)
        wait_until(lambda: not d.is_fullscreen(w), harness.STEP_TIMEOUT, what='windowed')
        wait_until(lambda: d.geometry(w)[:2] == (1024, 600), harness.STEP_TIMEOUT, what='1024 x 600 again')
        # The cover that hides the switch is gone before the next press: a press on
        # the cover never reaches the page.
        h.wait_for(re.compile(r'uncover \d+'), start=back)

        # A drag on the empty background moves the window by as much as the pointer moved.
        before = window_origin(d, w)
        sx, sy = screen_point(d, h, w, 30, 30)
        d.run(['xdotool', 'mousemove', '--sync', str(sx), str(sy), 'mousedown', '1'], check=True)
        for step in range(1, 3):
            d.run(['xdotool', 'mousemove', '--sync', str(sx + 5 * step), str(sy + 3 * step)], check=True)
        # The page asks the host once the press has moved 4 px; the window manager
        # takes the pointer when the host starts the move, which on a busy machine
        # comes after a while. The pointer keeps moving with the button held until
        # the window follows it.
        wait_until(lambda: h.eval('dragFrom === null'), harness.STEP_TIMEOUT, what='the page to ask for the drag')
        step = 2

        def moved():
            nonlocal step
            step += 1
            d.run(['xdotool', 'mousemove', '--sync', str(sx + 5 * step), str(sy + 3 * step)], check=True)
            return window_origin(d, w) != before
        wait_until(moved, harness.STEP_TIMEOUT, interval=0.2, what='the window to move')
        d.run(['xdotool', 'mouseup', '1'], check=True)
        after = window_origin(d, w)
        self.assertGreater(after[0], before[0])
        self.assertGreater(after[1], before[1])

        # A drag that starts on the clock moves nothing.
        before = window_origin(d, w)
        cx, cy = screen_point(d, h, w, *centre_of(h, '#clock'))
        d.run(['xdotool', 'mousemove', '--sync', str(cx), str(cy), 'mousedown', '1'], check=True)
        for step in range(1, 5):
            d.run(['xdotool', 'mousemove', '--sync', str(cx + 6 * step), str(cy)], check=True)
        d.run(['xdotool', 'mouseup', '1'], check=True)
        h.settle()
        self.assertEqual(window_origin(d, w), before)

        # A window exactly as large as the screen (this desktop has no panels and draws no title
        # bars) is not full screen: the button says so, and pressing it enters full screen.
        harness.resize_window(d, h, w, d.screen)
        wait_until(lambda: h.eval("document.getElementById('bHudFull').getAttribute('aria-label')") == 'Full screen',
                   harness.STEP_TIMEOUT, what='the button to offer full screen')
        self.assertEqual(h.eval("document.getElementById('bFull').textContent"), 'Full screen')
        x, y = screen_point(d, h, w, *centre_of(h, '#bHudFull'))
        d.run(['xdotool', 'mousemove', '--sync', str(x - 1), str(y), 'mousemove', '--sync', str(x), str(y)], check=True)
        wait_until(lambda: not h.eval("document.body.classList.contains('idle')"), harness.STEP_TIMEOUT,
                   what='the HUD to show')
        m = h.mark()
        d.run(['xdotool', 'click', '1'], check=True)
        h.wait_for('state %d,%d,1' % d.screen, start=m)
        wait_until(lambda: d.is_fullscreen(w), harness.STEP_TIMEOUT, what='fullscreen')
        wait_until(lambda: h.eval("document.getElementById('bHudFull').getAttribute('aria-label')") == 'Exit full screen',
                   harness.STEP_TIMEOUT, what='the button to offer the way back')
        h.wait_for(re.compile(r'uncover \d+'), start=m)
        # Back to a window, and to the size the class started with.
        m = h.mark()
        h.post({'type': 'window-mode', 'mode': 'window'})
        h.wait_for('state %d,%d,0' % d.screen, start=m)
        wait_until(lambda: not d.is_fullscreen(w), harness.STEP_TIMEOUT, what='windowed')
        wait_until(lambda: h.eval("document.getElementById('bHudFull').getAttribute('aria-label')") == 'Full screen',
                   harness.STEP_TIMEOUT, what='the button to offer full screen again')
        h.wait_for(re.compile(r'uncover \d+'), start=m)
        harness.resize_window(d, h, w, (1024, 600))

    def test_dialog_and_hint_in_english_arabic_and_japanese(self):
        '''Pictures to look at; the test checks that nothing of the dialog or the hint lies
        outside the window or under another of its parts.'''
        d, h, w = self.desktop, self.host, self.wid
        lang = h.eval('S.lang')
        self.addCleanup(h.eval, '(S.lang = %s, commit(), 1)' % json.dumps(lang))
        samples = {
            'en': 'Reset every setting?\n\n12 lines you wrote will be deleted.',
            'ar': '\u0647\u0644 \u062a\u0631\u064a\u062f \u0625\u0639\u0627\u062f\u0629 \u0636\u0628\u0637 '
                  '\u0643\u0644 \u0627\u0644\u0625\u0639\u062f\u0627\u062f\u0627\u062a\u061f',
            'ja': '\u3059\u3079\u3066\u306e\u8a2d\u5b9a\u3092\u30ea\u30bb\u30c3\u30c8\u3057\u307e\u3059\u304b\uff1f',
        }
        for lang, message in samples.items():
            with self.subTest(lang=lang):
                h.eval('(S.lang = %s, commit(), 1)' % json.dumps(lang))
                # The hint, shown as at a first start.
                h.eval("(S.seen = false, firstRun(), 1)")
                wait_until(lambda: h.eval("document.getElementById('hint').getAnimations().length === 0"
                                          " && document.getElementById('stage').getAnimations().length === 0"),
                           harness.STEP_TIMEOUT, what='the hint to settle')
                box = h.eval("(() => { const r = document.getElementById('hint').getBoundingClientRect();"
                             " const t = document.getElementById('hintText').getBoundingClientRect();"
                             " const b = document.getElementById('hintX').getBoundingClientRect();"
                             " return {l: r.left, r: r.right, t: r.top, b: r.bottom, w: innerWidth, h: innerHeight,"
                             " textRight: t.right, textLeft: t.left, xLeft: b.left, xRight: b.right,"
                             " dir: document.getElementById('hint').dir}; })()")
                self.assertGreaterEqual(box['l'], 0)
                self.assertLessEqual(box['r'], box['w'])
                self.assertLessEqual(box['b'], box['h'])
                if lang == 'ar':
                    self.assertEqual(box['dir'], 'rtl')
                    self.assertLessEqual(box['xRight'], box['textLeft'] + 0.5, 'the button stands left of the text')
                else:
                    self.assertLessEqual(box['textRight'], box['xLeft'] + 0.5)
                d.screenshot('hint-%s.png' % lang, w)
                if lang == 'en':
                    # A store link opens the library (no press takes the hint away): the hint
                    # steps aside while the sheet is open and comes back when it closes.
                    h.eval("(tockWheelOpenStoreTheme('night-owl'), 1)")
                    wait_until(lambda: h.eval("getComputedStyle(document.getElementById('hint')).visibility === 'hidden'"
                                              " && !document.body.classList.contains('hint-room')"
                                              " && document.getElementById('cabinet').getAnimations().length === 0"
                                              " && document.getElementById('stage').getAnimations().length === 0"),
                               harness.STEP_TIMEOUT, what='the hint to step aside')
                    d.screenshot('hint-en-library.png', w)
                    h.eval('(closeThemeLibrary(), 1)')
                    wait_until(lambda: h.eval("getComputedStyle(document.getElementById('hint')).visibility === 'visible'"),
                               harness.STEP_TIMEOUT, what='the hint back')
                h.eval('(hintDismiss(), 1)')

                # The dialog.
                h.eval('(askFirst(%s, T(%s)), 1)' % (json.dumps(message), json.dumps('misc.114')))
                wait_until(lambda: not h.eval("document.getElementById('ask').hidden"), harness.STEP_TIMEOUT,
                           what='the dialog')
                card = h.eval("(() => { const c = document.querySelector('#ask .card').getBoundingClientRect();"
                              " const t = document.getElementById('askText'); const y = document.getElementById('bAskYes').getBoundingClientRect();"
                              " const n = document.getElementById('bAskNo').getBoundingClientRect();"
                              " return {l: c.left, r: c.right, t: c.top, b: c.bottom, w: innerWidth, h: innerHeight,"
                              " clipped: t.scrollWidth > t.clientWidth, noLeft: n.left, yesLeft: y.left,"
                              " apart: y.right <= n.left + 0.5 || n.right <= y.left + 0.5,"
                              " dir: document.getElementById('ask').dir}; })()")
                self.assertGreaterEqual(card['l'], 0)
                self.assertLessEqual(card['r'], card['w'])
                self.assertFalse(card['clipped'])
                self.assertTrue(card['apart'], 'the buttons do not overlap')
                if lang == 'ar':
                    self.assertEqual(card['dir'], 'rtl')
                    self.assertGreater(card['noLeft'], card['yesLeft'], 'mirrored: No stands right of Yes')
                else:
                    self.assertLess(card['noLeft'], card['yesLeft'])
                d.screenshot('dialog-%s.png' % lang, w)
                h.eval('(askDone(false), 1)')


class KeepAwakeRequestTest(unittest.TestCase):
    def wait_calls(self, d, path, method, count):
        return wait_until(lambda: (lambda c: c if len(c) == count else None)(d.mock_calls(PORTAL, path, method)),
                          harness.STEP_TIMEOUT, what='%d %s call(s) on %s' % (count, method, path))

    def test_keep_awake_follows_the_setting_and_the_window_being_shown(self):
        with Desktop() as d:
            d.start_mock('portal_mock.py', PORTAL, {'mode': 'ok'})
            d.start_mock('screensaver_mock.py', SAVER, {'mode': 'ok'})
            home = d.new_home()
            write_state(home, '1024,600,0')
            h = Host(d, home=home)
            w = h.window()
            h.wait_ready()

            # On a desktop keep-awake is on from the first start: the page asks at once.
            self.wait_calls(d, PORTAL_PATH, 'Inhibit', 1)
            self.assertEqual(h.eval('[S.awake, S.awakeDesk]'), [True, True])

            # Switched off in the settings: released; on again: held again.
            h.eval('(S.awake = false, commit(), 1)')
            self.wait_calls(d, REQUEST % 1, 'Close', 1)
            h.eval('(S.awake = true, commit(), 1)')
            self.wait_calls(d, PORTAL_PATH, 'Inhibit', 2)

            # The window minimised hides the page: released; shown again: held again.
            d.run(['xdotool', 'windowminimize', '--sync', str(w)], check=True)
            wait_until(lambda: h.eval('document.visibilityState') == 'hidden', harness.STEP_TIMEOUT,
                       what='the page to be hidden')
            self.wait_calls(d, REQUEST % 2, 'Close', 1)
            d.run(['xdotool', 'windowactivate', '--sync', str(w)], check=True)
            wait_until(lambda: h.eval('document.visibilityState') == 'visible', harness.STEP_TIMEOUT,
                       what='the page to be shown')
            self.wait_calls(d, PORTAL_PATH, 'Inhibit', 3)
            h.settle()
            self.assertEqual(len(d.mock_calls(PORTAL, PORTAL_PATH, 'Inhibit')), 3)
            self.assertEqual(d.mock_calls(SAVER, SAVER_PATH), [])


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)


if __name__ == '__main__':
    unittest.main()
