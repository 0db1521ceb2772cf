'''Escape in the fullscreen window: the page gets the key first and closes what is open on it
(the settings panel, the theme library, the Reset question) or acknowledges an alert, and the
window stays fullscreen, also when closing takes the page longer than the host waits for its
answer (a busy machine); only an Escape that nothing on the page uses, one pressed before the
page is ready, or one the page does not answer leaves fullscreen. Screenshots go to
test-output/.'''

import re
import time
import unittest

import harness
from harness import Desktop, Host, wait_until

# What is open on the page.
OPEN = ("[panelIsOpen(), libraryOpen(), askNow !== null, currentAlert() !== null,"
        " document.getElementById('oFind').value]")
NOTHING_OPEN = [False, False, False, False, '']

# The page's work on the next Escape takes longer than the host waits for the page's answer
# (3 s), as on a machine too busy to close a panel quickly: the work after the key has reached
# the page, or the Reset question's answer when the question is open.
SLOW_CLOSE = ("(() => { const slow = () => { const t = performance.now(); while (performance.now() - t < 4000); };"
              " if (askNow) { const done = askNow.done; askNow.done = (a) => { slow(); done(a); }; }"
              " else window.addEventListener('keydown', (e) => { if (e.key === 'Escape') slow(); },"
              " { capture: true, once: true }); return 1; })()")

# The host's lines once it has decided what an Escape in fullscreen does.
DECIDED = re.compile('escape (used|unused|late)')


def settled_shot(desktop, wid, name):
    '''The window's picture once two captures in a row agree, written to test-output/.'''
    deadline = time.monotonic() + harness.STEP_TIMEOUT
    earlier = None
    while True:
        now = desktop.grab(wid)
        if now == earlier or time.monotonic() > deadline:
            harness.OUTPUT.mkdir(exist_ok=True)
            return now.save_png(harness.OUTPUT / name)
        earlier = now
        time.sleep(0.3)


class EscapeInFullscreenTest(unittest.TestCase):
    def start(self, hold=False, **env):
        '''A host on a desktop of its own, started fullscreen (no window-state file); with `hold`
        its page is kept from loading.'''
        d = Desktop()
        self.addCleanup(d.close)
        home = d.new_home()
        h = Host(d, home=home, env=d.env(home=home, **env))
        if hold:
            h.hold_page()
            self.addCleanup(h.release_page)
        w = h.window()
        wait_until(lambda: d.is_fullscreen(w), harness.STEP_TIMEOUT, what='fullscreen')
        return d, h, w

    def escape(self, d, h, w, answer):
        '''Presses Escape and waits for the host to decide on it: the page's answer, or no answer
        in time ("escape late"); that must be `answer`.'''
        m = h.mark()
        d.key('Escape', wid=w)
        decided = h.wait_for(DECIDED, start=h.wait_for('escape ask', start=m))
        self.assertEqual(h.text_of(decided), answer)
        return m

    def test_escape_closes_what_is_open_on_the_page_and_leaves_fullscreen_only_when_nothing_is(self):
        d, h, w = self.start()
        h.wait_ready()
        h.eval("S.flipAll = 'off'; S.ticker = false; commit(); document.getElementById('hintX').click(), 1")

        # The full-screen button follows a change of language at once.
        h.eval("(() => { const s = document.getElementById('oLang'); s.value = 'de';"
               " s.dispatchEvent(new Event('change')); })(), 1")
        self.assertEqual(h.eval("document.getElementById('bFull').textContent"), 'Vollbild beenden')
        h.eval("S.lang = 'en'; commit(); 1")

        panel_only = [True, False, False, False, '']
        # What is opened, and what is still open after one Escape.
        rows = [
            ('the settings panel', "panelOpen(true), 1", NOTHING_OPEN),
            ('the theme library', "openThemeLibrary(), 1", NOTHING_OPEN),
            ('the Reset question over the panel', "panelOpen(true), showPane('clock'),"
             " document.getElementById('oReset').click(), 1", panel_only),
            ('a search text', "document.getElementById('oFind').value = 'sound', runFind(), 1", panel_only),
            ('the panel after its search', "1", NOTHING_OPEN),
            ('an alert', "startAlert('TEA', '', false, '10:01 TEA', 0), 1", NOTHING_OPEN),
        ]
        for name, script, after in rows:
            h.eval(script)
            self.assertNotEqual(h.eval(OPEN), after, name + ' is open')
            if name == 'the settings panel':
                settled_shot(d, w, 'escape-fullscreen-panel-open.png')
            h.eval(SLOW_CLOSE)
            m = self.escape(d, h, w, 'escape used')
            self.assertEqual(h.eval(OPEN), after, name)
            if name == 'the settings panel':
                # Once the panel has faded out.
                wait_until(lambda: h.eval("getComputedStyle(document.getElementById('panel')).visibility") == 'hidden',
                           harness.STEP_TIMEOUT, what='the panel to fade out')
                settled_shot(d, w, 'escape-fullscreen-panel-closed.png')
            self.assertTrue(d.is_fullscreen(w), name + ': the window stays fullscreen')
            self.assertEqual([t for t in h.texts(m) if t.startswith(('cover ', 'state ', 'escape late'))], [], name)
        self.assertEqual(h.eval("S.flipAll"), 'off', 'the Reset question was answered No')

        # Nothing open: the page does not use the key and the window leaves fullscreen.
        m = self.escape(d, h, w, 'escape unused')
        h.wait_for('state 980,470,0', start=m)
        wait_until(lambda: not d.is_fullscreen(w), harness.STEP_TIMEOUT, what='windowed')
        self.assertEqual(h.texts(m).count('escape ask'), 1, 'the key the page did not use is asked about once')

        # In a window Escape is the page's alone: nobody waits for its answer.
        m = h.mark()
        h.eval("panelOpen(true), 1")
        d.key('Escape', wid=w)
        wait_until(lambda: not h.eval('panelIsOpen()'), harness.STEP_TIMEOUT, what='the panel to close')
        self.assertEqual([t for t in h.settle(since=m) if t.startswith(('escape ', 'state ', 'cover '))], [])
        self.assertFalse(d.is_fullscreen(w))

    def test_before_the_page_is_ready_escape_leaves_fullscreen_at_once(self):
        d, h, w = self.start(hold=True)
        m = h.mark()
        d.key('Escape', wid=w)
        h.wait_for('state 980,470,0', start=m)
        wait_until(lambda: not d.is_fullscreen(w), harness.STEP_TIMEOUT, what='windowed')
        self.assertNotIn('ready', h.texts())
        self.assertNotIn('escape ask', h.texts(m))

    def test_a_page_that_does_not_answer_leaves_fullscreen_after_a_short_wait(self):
        d, h, w = self.start()
        h.wait_ready()
        h.eval("panelOpen(true), 1")
        # The page stops: it neither closes its panel nor answers.
        h.hold_page()
        self.addCleanup(h.release_page)
        m = self.escape(d, h, w, 'escape late')
        h.wait_for('state 980,470,0', start=m)
        wait_until(lambda: not d.is_fullscreen(w), harness.STEP_TIMEOUT, what='windowed')


if __name__ == '__main__':
    unittest.main()
