'''The chime and the flap clicks in the real web view, from a fresh start and with no key press or
click that could count as the user's gesture. WebKit keeps an audio context that a page makes
outside a gesture suspended unless the host lets the page's media play by itself, and a chime
rings from a timer: at a countdown's end, or when a reminder falls due (right after a start, too).

The page is watched from its document's first moment: the host of the test build runs a script
given to it (TOCKWHEEL_TEST_INIT_SCRIPT) before the page's own, which stores the settings of an
earlier session and records every oscillator and clip the page starts, with the audio context's
state and whether a gesture was under way, and reports each start on the test build's own channel
(the host prints it). Until the sounds a step watches have started, the test only reads those
reports: the web view runs a test's script as if the user had acted, so a script run in the page
before then (even one that only looks) could make the page's sound start inside that act, or let
a suspended audio context run, and hide the fault. A note or clip counts as heard when the
context's clock passed its start: the context ran, and the output consumed it (on a desktop
without a sound server GStreamer's automatic sink plays into a null sink in real time).'''

import json
import re
import time
import unittest

import harness
from harness import wait_until

KEY = 'slatedeck.v32'
# The chime: two notes, each with its octave.
CHIME = [784, 1568, 1046.5, 2093]

# Run at the start of every document of the host: the settings record of an earlier session
# (when none is stored yet), and a log of what starts to sound, each start also reported to the
# host ("page sound <entry>"). The host itself calls the page as it finishes loading (it tells the
# page the window's mode), and that call too is a script the web view counts as the user's act;
# on a busy machine the activation it gives outlasts it, up to a second. Each start notes whether
# the activation under way is still that one, never lapsed since the call ("hostCall").
RECORDER = ("(() => { if (!localStorage.getItem(%(key)s)) localStorage.setItem(%(key)s, %(stored)s);"
            " const log = window.soundLog = []; const ctxs = window.soundCtxs = [];"
            " const active = () => !!(navigator.userActivation && navigator.userActivation.isActive);"
            " let hostCall = false; let mode = null;"
            " Object.defineProperty(window, 'tockWheelWindowMode', {configurable: true, set(f) { mode = f; },"
            " get() { return mode && function () { hostCall = true; return mode.apply(this, arguments); }; }});"
            " setInterval(() => { if (!active()) hostCall = false; }, 20);"
            " const note = (kind, node, when, extra) => { const c = node.context;"
            " if (!ctxs.includes(c)) ctxs.push(c);"
            " const ua = navigator.userActivation;"
            " const e = Object.assign({kind, i: log.length, ctx: ctxs.indexOf(c), state: c.state, now: c.currentTime,"
            " at: Math.max(Number(when) || 0, c.currentTime), gesture: ua ? ua.isActive : null,"
            " hostCall: hostCall && active()}, extra);"
            " log.push(e); window.webkit.messageHandlers.testReport.postMessage('sound ' + JSON.stringify(e)); };"
            " const osc = OscillatorNode.prototype.start; OscillatorNode.prototype.start = function (when) {"
            " note('osc', this, when, {f: this.frequency.value}); return osc.apply(this, arguments); };"
            " const clip = AudioBufferSourceNode.prototype.start; AudioBufferSourceNode.prototype.start ="
            " function (when) { note('clip', this, when, {}); return clip.apply(this, arguments); }; })();")

# A start the page reported by itself.
SOUND_REPORT = re.compile(r'page sound (.*)')
# Whether the context's clock has passed the start of each of the log's entries `indices`.
HEARD = "%s.map((i) => soundCtxs[soundLog[i].ctx].currentTime > soundLog[i].at)"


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

    def reported(self, want, since, what, after_load=False):
        '''Waits, reading only the host's report lines from index `since` (no script runs in the
        page meanwhile), until the page has reported the starts `want` asks for ({kind: count});
        returns the first `count` reported starts of each kind, in order, and checks that none
        began during a gesture: with `after_load`, none but the activation of the host's own call
        as the page finished loading.'''
        h = self.host
        found = {kind: [] for kind in want}
        deadline = time.monotonic() + harness.STEP_TIMEOUT
        i = since
        while any(len(found[k]) < n for k, n in want.items()):
            try:
                i = h.wait_for(SOUND_REPORT, max(0.0, deadline - time.monotonic()), start=i)
            except AssertionError:
                self.fail('%s: the page reported only %r' % (what, found))
            e = json.loads(SOUND_REPORT.fullmatch(h.text_of(i)).group(1))
            i += 1
            if e['kind'] in found and len(found[e['kind']]) < want[e['kind']]:
                found[e['kind']].append(e)
        for kind, starts in found.items():
            for e in starts:
                if after_load and e['hostCall']:
                    continue
                self.assertNotEqual(e['gesture'], True, '%s: started during a gesture: %r' % (what, e))
        return found

    def heard(self, starts, what):
        '''Waits until the context's clock has passed the start of each of `starts`.'''
        h = self.host
        indices = json.dumps([e['i'] for e in starts])
        try:
            wait_until(lambda: all(h.eval(HEARD % indices)), harness.STEP_TIMEOUT, interval=0.2, what=what)
        except AssertionError:
            self.fail('%s: not heard: %r' % (what, h.eval('soundCtxs.map((c) => [c.state, c.currentTime])')))

    def chime_at_load_and_at_a_countdowns_end(self, sound, since=0):
        '''The chime of the reminder that fell due as the page started, from report line `since`
        (with sound on, with the clicks of the first flips), then the chime at a countdown's end.'''
        h = self.host
        # The reminder that fell due as the page started rang at once, by itself.
        want = {'osc': 4, 'clip': 2} if sound == 'on' else {'osc': 4}
        found = self.reported(want, since, 'the reminder after a fresh start', after_load=True)
        notes = found['osc']
        self.assertEqual([e['f'] for e in notes], CHIME)
        self.assertEqual({e['state'] for e in notes}, {'running'})
        self.heard(notes, 'the reminder after a fresh start')
        if sound == 'on':
            # The first clicks the page ever asked for were heard.
            self.heard(found['clip'], 'the clicks of the first flips')
        self.assertEqual(h.eval('currentAlert() && currentAlert().rang && currentAlert().text'), 'SOUND CHECK')
        wait_until(lambda: h.eval("stripShown === currentAlert().text && !strip.some((m) => !!m.t)"),
                   harness.STEP_TIMEOUT, interval=0.2, what='the reminder on the strip')
        self.desktop.screenshot('chime-reminder-at-start-%s.png' % sound, self.wid)
        # The reminder put away (and its lines, so that the next minute's stays quiet).
        h.eval("ackAlert(), S.custom = '', commit(), 1")

        # A countdown started with a press of Start and brought close to its end, in one script,
        # ends by itself; until its chime has started the test only reads the page's reports.
        m = h.mark()
        self.assertTrue(h.eval("document.getElementById('oTimerGo').click(), count.end = Date.now() + 2500, count.on"))
        notes = self.reported({'osc': 4}, m, "the countdown's end")['osc']
        self.assertEqual([e['f'] for e in notes], CHIME)
        self.heard(notes, "the countdown's end")
        self.assertEqual(h.eval('count.done'), True)
        return notes

    def test_sound_off_the_chime_rings_for_a_reminder_at_start_and_at_a_countdowns_end(self):
        # Volume 0: the chime still sounds (at its floor).
        h = self.start({'custom': reminder_lines('SOUND CHECK'), 'pages': 'clock', 'volume': 0})
        self.chime_at_load_and_at_a_countdowns_end('off')
        self.assertFalse(h.eval('S.sound'))
        # No flap clicks with sound off; the context the chime used is let go once it has rung.
        self.assertEqual([e for e in h.eval('soundLog') if e['kind'] == 'clip'], [])
        wait_until(lambda: h.eval('actx === null'), harness.STEP_TIMEOUT, interval=0.2,
                   what='the audio context to be let go')

    def test_sound_stored_on_clicks_from_the_first_flip_and_the_chime_rings(self):
        # Seconds shown: the clock flips every second from the start, and the first flip is the
        # page's own, from its timer.
        h = self.start({'custom': reminder_lines('SOUND CHECK'), 'pages': 'clock',
                        'sound': True, 'seconds': True})
        self.chime_at_load_and_at_a_countdowns_end('on')
        # Sound on keeps its context: the same one clicked and chimed.
        self.assertEqual(h.eval('actx && actx.state'), 'running')
        self.assertEqual(h.eval('new Set(soundLog.map((e) => e.ctx)).size'), 1)


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)
