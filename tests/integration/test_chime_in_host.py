'''The chime and the flap clicks in the real web view, from a fresh start and with no key press or
click that could count as the user's gesture. WebKit keeps an audio context that a page makes
outside a gesture suspended unless the host lets the page's media play by itself, and a chime
rings from a timer: at a countdown's end, or when a reminder falls due (right after a start, too).

The page is watched from its document's first moment: the host of the test build runs a script
given to it (TOCKWHEEL_TEST_INIT_SCRIPT) before the page's own, which stores the settings of an
earlier session and records every oscillator and clip the page starts, with the audio context's
state and whether a gesture was under way. The test's own scripts never touch the page's audio:
the web view runs a test's script as if the user had acted, so a script that made or resumed the
audio context would hide the fault. A note or clip counts as heard when the context's clock
passed its start: the context ran, and the output consumed it (on a desktop without a sound
server GStreamer's automatic sink plays into a null sink in real time).'''

import json
import time
import unittest

import harness
from harness import wait_until

KEY = 'slatedeck.v32'
# The chime: two notes, each with its octave.
CHIME = [784, 1568, 1046.5, 2093]

# Run at the start of every document of the host: the settings record of an earlier session
# (when none is stored yet), and a log of what starts to sound.
RECORDER = ("(() => { if (!localStorage.getItem(%(key)s)) localStorage.setItem(%(key)s, %(stored)s);"
            " const log = window.soundLog = []; const ctxs = window.soundCtxs = [];"
            " const note = (kind, node, when, extra) => { const c = node.context;"
            " if (!ctxs.includes(c)) ctxs.push(c);"
            " const ua = navigator.userActivation;"
            " log.push(Object.assign({kind, ctx: ctxs.indexOf(c), state: c.state, now: c.currentTime,"
            " at: Math.max(Number(when) || 0, c.currentTime), gesture: ua ? ua.isActive : null}, extra)); };"
            " const osc = OscillatorNode.prototype.start; OscillatorNode.prototype.start = function (when) {"
            " note('osc', this, when, {f: this.frequency.value}); return osc.apply(this, arguments); };"
            " const clip = AudioBufferSourceNode.prototype.start; AudioBufferSourceNode.prototype.start ="
            " function (when) { note('clip', this, when, {}); return clip.apply(this, arguments); }; })();")

# What sounded since entry `since` of the log: each entry, and whether its context's clock has
# passed its start.
SOUNDED = ("soundLog.slice(%d).map((e) => Object.assign({}, e,"
           " {heard: soundCtxs[e.ctx].currentTime > e.at, ctxState: soundCtxs[e.ctx].state}))")


def reminder_lines(text):
    '''Reminders at this minute and the next: whichever minute the page starts in, one falls
    due as it starts.'''
    now = time.time()
    return '\n'.join('%s %s' % (time.strftime('%H:%M', time.localtime(now + 60 * i)), text) for i in (0, 1))


class ChimeAfterAFreshStart(unittest.TestCase):
    '''Each test starts its own host on settings stored by an earlier session.'''

    def start(self, stored):
        self.desktop = harness.Desktop()
        self.addCleanup(self.desktop.close)
        home = self.desktop.new_home()
        harness.write_state(home, '1280,720,0')
        script = RECORDER % {'key': json.dumps(KEY), 'stored': json.dumps(json.dumps(stored))}
        self.host = harness.Host(self.desktop, home=home,
                                 env=self.desktop.env(home=home, TOCKWHEEL_TEST_INIT_SCRIPT=script))
        self.wid = self.host.window()
        self.host.wait_ready()
        return self.host

    def sounded(self, kind, since=0, count=1, what=''):
        '''Waits until `count` entries of `kind` were started since `since` and all of them were
        heard; returns them.'''
        h = self.host
        last = []

        def done():
            last[:] = [e for e in h.eval(SOUNDED % since) if e['kind'] == kind]
            return len(last) >= count and all(e['heard'] for e in last[:count])
        try:
            wait_until(done, harness.STEP_TIMEOUT, interval=0.2, what=what)
        except AssertionError:
            self.fail('%s: %s started %r' % (what, kind, last))
        for e in last:
            self.assertNotEqual(e['gesture'], True, '%s: started during a gesture: %r' % (what, e))
        return last

    def chime_at_load_and_at_a_countdowns_end(self, sound):
        h = self.host
        # The reminder that fell due as the page started rang at once, by itself.
        alert = wait_until(lambda: h.eval('currentAlert() && currentAlert().rang && currentAlert().text'),
                           harness.STEP_TIMEOUT, interval=0.2, what='the reminder to ring')
        self.assertEqual(alert, 'SOUND CHECK')
        notes = self.sounded('osc', count=4, what='the reminder after a fresh start')
        self.assertEqual([e['f'] for e in notes[:4]], CHIME)
        self.assertEqual({e['state'] for e in notes[:4]}, {'running'})
        wait_until(lambda: h.eval("stripShown === currentAlert().text && !strip.some((m) => !!m.t)"),
                   harness.STEP_TIMEOUT, interval=0.2, what='the reminder on the strip')
        self.desktop.screenshot('chime-reminder-at-start-%s.png' % sound, self.wid)
        # The reminder put away (and its lines, so that the next minute's stays quiet).
        h.eval("ackAlert(), S.custom = '', commit(), 1")

        # A countdown started with a press of Start, brought close to its end, ends by itself.
        since = len(h.eval('soundLog'))
        h.eval("document.getElementById('oTimerGo').click(), 1")
        wait_until(lambda: h.eval('count.on'), harness.STEP_TIMEOUT, what='the countdown to run')
        h.eval('count.end = Date.now() + 2500, 1')
        wait_until(lambda: h.eval('count.done'), harness.STEP_TIMEOUT, interval=0.2, what='the countdown to end')
        notes = self.sounded('osc', since=since, count=4, what="the countdown's end")
        self.assertEqual([e['f'] for e in notes[:4]], CHIME)
        return notes

    def test_sound_off_the_chime_rings_for_a_reminder_at_start_and_at_a_countdowns_end(self):
        # Volume 0: the chime still sounds (at its floor).
        h = self.start({'custom': reminder_lines('SOUND CHECK'), 'pages': 'clock', 'volume': 0})
        self.assertFalse(h.eval('S.sound'))
        self.chime_at_load_and_at_a_countdowns_end('off')
        # No flap clicks with sound off; the context the chime used is let go once it has rung.
        self.assertEqual([e for e in h.eval('soundLog') if e['kind'] == 'clip'], [])
        wait_until(lambda: h.eval('actx === null'), harness.STEP_TIMEOUT, interval=0.2,
                   what='the audio context to be let go')

    def test_sound_stored_on_clicks_from_the_first_flip_and_the_chime_rings(self):
        # Seconds shown: the clock flips every second from the start, and the first flip is the
        # page's own, from its timer.
        h = self.start({'custom': reminder_lines('SOUND CHECK'), 'pages': 'clock',
                        'sound': True, 'seconds': True})
        # The first clicks the page ever asked for were heard.
        self.sounded('clip', count=2, what='the clicks of the first flips')
        self.chime_at_load_and_at_a_countdowns_end('on')
        # Sound on keeps its context: the same one clicked and chimed.
        self.assertEqual(h.eval('actx && actx.state'), 'running')
        self.assertEqual(h.eval('new Set(soundLog.map((e) => e.ctx)).size'), 1)


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)
