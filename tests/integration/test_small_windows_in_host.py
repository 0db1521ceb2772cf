'''The settings panel, its list editor's forms and the theme library in small windows, in the
real window and in all 43 languages, measured as WebKit lays them out:

- the panel hides the clock behind it (its picture is the same with the clock shown and hidden);
- in every language (the checks of tests/page/panel_check.js): the footer buttons and tab names
  whole and apart, the language picker's name and the search box's example whole, three whole
  setting rows on every tab at 640 x 360 and one at the smallest window (420 x 260), every
  example in the list editor's fields whole, the library's tab names whole and a whole card
  on each tab that has cards.

One desktop and one host; the window is resized between sizes and the language switched on
it. Screenshots in Tamil (the panel, a form of the list editor, the library's favourites) go
to test-output/small-windows/.'''

import json
import unittest
from pathlib import Path

import harness
from harness import Desktop, Host, wait_until, write_state
from test_page_in_host import INSTALL_ERRORS, PageTestCase

# Window size, and the setting rows each tab of the panel shows whole.
SIZES = (((640, 360), 3), ((420, 260), 1))
SHOTS = harness.OUTPUT / 'small-windows'


def check_script():
    '''The page tests' check as the one line the host evaluates (its head of line comments left out).'''
    text = (Path(__file__).resolve().parents[1] / 'page' / 'panel_check.js').read_text()
    body = [line.strip() for line in text.splitlines() if line.strip() and not line.startswith('//')]
    return '((arg) => %s)' % ' '.join(body)


# The panel's inner box (clear of its rounded corners and shadow), in window pixels.
PANEL_BOX = ("(() => { const r = document.getElementById('panel').getBoundingClientRect();"
             " return [Math.ceil(r.left + 16), Math.ceil(r.top + 16), Math.floor(r.right - 16), Math.floor(r.bottom - 16)]; })()")


class SmallWindowsInWindowTest(PageTestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.desktop = d = Desktop(screen=(1280, 720))
        cls.addClassCleanup(d.close)
        home = d.new_home()
        write_state(home, '640,360,0')
        cls.host = h = Host(d, home=home)
        cls.wid = h.window()
        h.wait_ready()
        h.eval(INSTALL_ERRORS)
        # The first-run hint goes; flips land at once, the ticker and the board hold still, the
        # picture rests (no drift); two reminders and phrases fill the list, two favourites the library.
        h.eval("(typeof hintDismiss === 'function' && hintDismiss(), S.flipAll = 'off', S.pages = 'clock', S.drift = false,"
               " S.custom = '08:00 PILLS\\nONE\\nTWO\\nTHREE', S.favs = ['classic', 'paper'], S.stripEvery = 300,"
               " S.boardEvery = 1800, commit(), applyPages(), 1)")
        SHOTS.mkdir(parents=True, exist_ok=True)
        print('\nsmall-window screenshots in %s' % SHOTS, flush=True)

    def resize(self, size):
        harness.resize_window(self.desktop, self.host, self.wid, size)

    def open_panel(self):
        h = self.host
        if not h.eval("document.body.classList.contains('panel-open')"):
            h.eval("(document.getElementById('gear').click(), 1)")
        wait_until(lambda: h.eval("document.body.classList.contains('panel-open')"
                                  " && document.getElementById('panel').getAnimations().length === 0"),
                   harness.STEP_TIMEOUT, what='the panel to open')

    def panel_shows_through(self):
        '''The share of the panel's pixels that change when the clock behind it is hidden.'''
        h = self.host
        left, top, right, bottom = h.eval(PANEL_BOX)
        with_clock = self.picture()
        h.eval("(document.getElementById('stage').style.visibility = 'hidden', 1)")
        try:
            without_clock = self.picture(unlike=with_clock)
        finally:
            h.eval("(document.getElementById('stage').style.visibility = '', 1)")
        changed = total = 0
        for y in range(top, bottom, 2):
            for x in range(left, right, 2):
                a, b = with_clock.pixel(x, y), without_clock.pixel(x, y)
                total += 1
                if max(abs(p - q) for p, q in zip(a, b)) > 3:
                    changed += 1
        return changed / total

    def test_every_language_in_small_windows(self):
        h = self.host
        check = check_script()
        codes = h.eval("[...document.getElementById('oLang').options].map((o) => o.value).filter((v) => v)")
        self.assertEqual(len(codes), 43)
        for size, rows in SIZES:
            where = '%dx%d' % size
            self.resize(size)
            h.eval("(S.lang = 'ta', commit(), 1)")
            self.open_panel()
            with self.subTest(size=where, check='the panel over the clock'):
                share = self.panel_shows_through()
                self.assertLess(share, 0.002, '%s: %.1f %% of the panel change with the clock behind it'
                                % (where, share * 100))
            faults = []
            for code in codes:
                faults += ['%s %s: %s' % (where, code, m) for m in h.eval('%s(%s)' % (check, json.dumps({'code': code, 'rows': rows})))]
            with self.subTest(size=where, check='every language'):
                self.assertEqual(faults, [])
            # Tamil as a user sees it: the Clock tab, the reminder form, the library's favourites.
            h.eval("(S.lang = 'ta', commit(), document.querySelector('.tab[data-pane=\"clock\"]').click(),"
                   " document.getElementById('panes').scrollTop = 0, 1)")
            self.picture(SHOTS / ('ta-%s-panel.png' % where))
            # The reminder form as it opens (scrolled to show the field that takes the typing).
            h.eval("(document.querySelector('.tab[data-pane=\"list\"]').click(), openForm({kind: 'reminder', idx: null}),"
                   " document.activeElement.blur(), 1)")
            self.picture(SHOTS / ('ta-%s-reminder-form.png' % where))
            # The first favourite scrolled up to the head, as a user would see it.
            h.eval("(closeForm(), openThemeLibrary('fav'), document.activeElement.blur(), (() => {"
                   " const lib = document.getElementById('themeLibrary'); lib.scrollTop = 0;"
                   " const card = lib.querySelector('#themeViewFav .app-theme-card');"
                   " const head = lib.querySelector('.theme-library-head').getBoundingClientRect();"
                   " if (getComputedStyle(lib).overflowY !== 'hidden') lib.scrollTop += card.getBoundingClientRect().top - head.bottom;"
                   " return 1; })())")
            self.picture(SHOTS / ('ta-%s-library-favourites.png' % where))
            h.eval("(closeThemeLibrary(), document.querySelector('.tab[data-pane=\"clock\"]').click(), 1)")
        self.assertEqual(h.eval('twErrors'), [])


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)


if __name__ == '__main__':
    unittest.main()
