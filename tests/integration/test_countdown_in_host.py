'''The countdown timer in the real window: started from the panel's controls, its tag above the
clock and its chip in the HUD are drawn; brought close to its end (the test build can reach
the page's state), it ends by itself in WebKit with the two-note chime built in the web view's
audio context and "time is up" on the board, which a real key press acknowledges. Screenshots
go to test-output/.'''

import time
import unittest

import harness
from harness import wait_until
from test_page_in_host import PageTestCase

# What the user sees of the countdown: the tag, the chip, the board's alert and the page shown.
VIEW = ("(() => { const el = (id) => document.getElementById(id);"
        " const shown = (e) => !!e && !e.hidden && e.getClientRects().length > 0;"
        " const a = currentAlert();"
        " return {on: count.on, done: count.done, tag: shown(el('timerTag')) ? el('timerTag').textContent : null,"
        " chip: shown(el('bHudTimer')) ? el('bHudTimer').textContent : null,"
        " alert: a && a.text, page, turning}; })()")

# Records the frequency of every oscillator the page starts from now on, with its context's state.
# The page's audio context is left alone: the web view counts a test's script as the user's
# gesture, and a context made or resumed in one would run where the page's own would not.
RECORD_NOTES = ("(() => { window.notes = []; const start = OscillatorNode.prototype.start;"
                " OscillatorNode.prototype.start = function (when) {"
                " notes.push([this.frequency.value, this.context.state]); return start.apply(this, arguments); };"
                " return 1; })()")


class CountdownInWindowTest(PageTestCase):
    def wake_chrome(self):
        '''Pointer movement over the window brings back the chrome, which rests while idle.'''
        self.desktop.run(['xdotool', 'mousemove', '--window', str(self.wid), '640', '420'], check=True)
        self.desktop.run(['xdotool', 'mousemove', '--window', str(self.wid), '650', '430'], check=True)
        wait_until(lambda: not self.host.eval("document.body.classList.contains('idle')"), harness.STEP_TIMEOUT,
                   interval=0.1, what='the chrome to show')

    def test_a_countdown_runs_to_its_alarm_and_a_key_acknowledges_it(self):
        h = self.host
        # Flips land at once (what is checked is where the clock and the board end up).
        self.still()
        # Sound on at volume 0: the chime still sounds, at its floor of 25 %.
        h.eval("S.pages = 'auto'; S.sound = true; S.volume = 0; commit(); 1")
        h.eval("(() => { const box = document.getElementById('oTimerMin'); box.value = '2';"
               " box.dispatchEvent(new Event('change', {bubbles: true}));"
               " document.getElementById('oTimerGo').click(); return 1; })()")
        self.assertEqual(h.eval('S.timerMin'), 2)
        state = wait_until(lambda: (lambda v: v if v['tag'] else None)(h.eval(VIEW)), harness.STEP_TIMEOUT,
                           interval=0.2, what='the timer tag')
        self.assertTrue(state['on'])
        self.assertRegex(state['tag'], r'^Timer · ends at (\d\d:\d\d|1?\d:\d\d [AP]M)$')
        self.assertEqual(h.eval("document.getElementById('oTimerGo').textContent"), 'Pause')
        # The clock counts down from 2:00.
        faces = h.eval("[D.m[0], D.m[1]].map((m) => m.want).join('')")
        self.assertRegex(faces, r'^[0-5]\d$')
        self.assertIn(h.eval("D.h[0].want + D.h[1].want"), ('01', '02'))

        self.wake_chrome()
        state = h.eval(VIEW)
        self.assertRegex(state['chip'] or '', r'^[12]:\d\d$')
        time.sleep(0.6 * harness.SLOW)
        self.desktop.screenshot('countdown-running.png', self.wid)

        h.eval(RECORD_NOTES)
        # Close to its end: three seconds left, then the page's own tick ends it.
        h.eval('count.end = Date.now() + 3000, 1')
        wait_until(lambda: h.eval('count.done'), harness.STEP_TIMEOUT, interval=0.2, what='the countdown to end')
        wait_until(lambda: (lambda v: v['page'] == 'board' and not v['turning'] and v['alert'] == 'TIME IS UP')
                   (h.eval(VIEW)), harness.STEP_TIMEOUT, interval=0.2, what='"time is up" on the board')
        self.assertEqual(h.eval('notes'), [[f, 'running'] for f in (784, 1568, 1046.5, 2093)],
                         "the chime: two notes, each with its octave, in the web view's running audio context")
        self.assertEqual(h.eval("D.m.map((m) => m.want).join('') + D.h.map((m) => m.want).join('')"), '0000')
        # The tag waits with the clock behind the board.
        self.assertEqual(h.eval("[document.getElementById('timerTag').hidden, document.getElementById('timerTag').textContent]"),
                         [False, 'Timer · time is up'])
        self.shot('countdown-time-is-up.png')

        # A key acknowledges it; the clock comes back with the time.
        self.desktop.key('x', wid=self.wid)
        wait_until(lambda: (lambda v: not v['done'] and v['alert'] is None and v['page'] == 'clock'
                            and not v['turning'])(h.eval(VIEW)),
                   harness.STEP_TIMEOUT, interval=0.2, what='the acknowledgement')
        state = h.eval(VIEW)
        self.assertIsNone(state['tag'])
        self.assertIsNone(state['chip'])
        self.clock_shows_now('after the acknowledgement')
        self.assertEqual(h.eval("document.getElementById('oTimerGo').textContent"), 'Start')
        self.assertEqual(h.eval('twErrors'), [])

    def test_return_or_space_that_acknowledges_does_not_press_the_gear_and_tab_moves_the_focus_on(self):
        h = self.host
        self.still()
        h.eval("S.pages = 'auto'; S.sound = false; commit(); 1")
        # The last key released, seen before the page acts on it: once it is there, whatever the
        # press and its release did (a button is pressed on Return's press, on Space's release)
        # has happened.
        h.eval("window.lastUp = null; addEventListener('keyup', (e) => { lastUp = e.key; }, true); 1")
        for key, name in (('Return', 'Enter'), ('space', ' ')):
            h.eval("countStop(); panelOpen(false); document.getElementById('gear').focus(); lastUp = null; 1")
            # The key presses the gear that has the focus: the panel opens; Escape closes it and the
            # gear keeps the focus.
            self.desktop.key(key, wid=self.wid)
            wait_until(lambda: h.eval('lastUp') == name, harness.STEP_TIMEOUT, interval=0.1, what=key + ' released')
            self.assertTrue(h.eval('panelIsOpen()'), key + ' on the gear opens the panel')
            self.desktop.key('Escape', wid=self.wid)
            wait_until(lambda: h.eval('!panelIsOpen()'), harness.STEP_TIMEOUT, interval=0.1, what='the panel to close')
            self.assertEqual(h.eval('document.activeElement.id'), 'gear')
            # Time is up on the board.
            h.eval("S.timerMin = 1; countStart(); count.end = Date.now() + 1000; 1")
            wait_until(lambda: (lambda v: v['page'] == 'board' and not v['turning'] and v['alert'] == 'TIME IS UP')
                       (h.eval(VIEW)), harness.STEP_TIMEOUT, interval=0.2, what='"time is up" on the board')
            self.assertEqual(h.eval('document.activeElement.id'), 'gear')
            h.eval('lastUp = null, 1')
            self.desktop.key(key, wid=self.wid)
            wait_until(lambda: h.eval('lastUp') == name, harness.STEP_TIMEOUT, interval=0.1, what=key + ' released')
            state = h.eval(VIEW)
            self.assertEqual([state['done'], state['alert']], [False, None], key + ' acknowledges')
            self.assertFalse(h.eval('panelIsOpen()'), key + ' that acknowledged did not open the panel again')
        # Tab, with time up on the board, moves the focus on from the gear and acknowledges nothing.
        h.eval("countStop(); panelOpen(false); document.getElementById('gear').focus(); 1")
        h.eval("S.timerMin = 1; countStart(); count.end = Date.now() + 1000; 1")
        wait_until(lambda: (lambda v: v['page'] == 'board' and not v['turning'] and v['alert'] == 'TIME IS UP')
                   (h.eval(VIEW)), harness.STEP_TIMEOUT, interval=0.2, what='"time is up" on the board')
        self.assertEqual(h.eval('document.activeElement.id'), 'gear')
        h.eval('lastUp = null, 1')
        self.desktop.key('Tab', wid=self.wid)
        wait_until(lambda: h.eval('lastUp') == 'Tab', harness.STEP_TIMEOUT, interval=0.1, what='Tab released')
        self.assertNotEqual(h.eval('document.activeElement.id'), 'gear', 'Tab moves the focus on')
        state = h.eval(VIEW)
        self.assertEqual([state['done'], state['alert']], [True, 'TIME IS UP'], 'Tab acknowledges nothing')
        h.eval('countStop(), 1')
        self.assertEqual(h.eval('twErrors'), [])

    def test_a_key_while_the_board_turns_in_sends_it_back_as_the_turn_ends(self):
        h = self.host
        self.still()
        h.eval("S.pages = 'auto'; S.sound = false; commit(); 1")
        # From now on: whether the board ever stands with nothing to show, and whether the page
        # was turning when a key came.
        h.eval("window.boardRested = false; window.keyTurning = null;"
               " setInterval(() => { if (page === 'board' && !turning) boardRested = true; }, 20);"
               " addEventListener('keydown', () => { keyTurning = turning; }, true); 1")
        # The key must come while the board turns in (a few seconds); a machine too busy for
        # that gets another countdown.
        for _ in range(3):
            h.eval("keyTurning = null; (() => { const box = document.getElementById('oTimerMin'); box.value = '1';"
                   " box.dispatchEvent(new Event('change', {bubbles: true}));"
                   " document.getElementById('oTimerGo').click(); count.end = Date.now() + 1000; return 1; })()")
            wait_until(lambda: (lambda v: v['turning'] and v['page'] == 'clock' and v['alert'] == 'TIME IS UP')
                       (h.eval(VIEW)), harness.STEP_TIMEOUT, interval=0.05, what='the board turning in')
            self.desktop.key('x', wid=self.wid)
            wait_until(lambda: (lambda v: v['alert'] is None and v['page'] == 'clock' and not v['turning'])
                       (h.eval(VIEW)), harness.STEP_TIMEOUT, interval=0.2, what='the clock back')
            if h.eval('keyTurning') is True:
                break
        else:
            self.fail('the key never came while the board turned in')
        # Acknowledged, "time is up" never stood on the board: its turn in led straight back.
        self.assertIs(h.eval('boardRested'), False)
        self.clock_shows_now('after the acknowledgement')
        self.assertEqual(h.eval('twErrors'), [])


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)
