'''Scares in the real window: sample scare packs (tests/fixtures/packs) installed through the
page's own install road (validated, stored in IndexedDB, drawn) inside the real host and web
view, their scare armed, a run set off by the remote's trigger and held in a chosen phase, the
window seen in screenshots mid-run, and the overlay gone with a built-in theme. Screenshots go
to test-output/.'''

import json
import time

import harness
from harness import wait_until
from test_page_in_host import PageTestCase

PACKS = harness.ROOT / 'tests' / 'fixtures' / 'packs'

# The three runs looked at: pack id, the phase to hold the run in, and the phase's animation.
RUNS = [
    ('harvest-pumpkin', 'pumpkin-gape', 'themeScarePumpkinGape'),
    ('catacomb-watcher', 'watcher-cross', 'themeScareCross'),
    ('storm-window', 'lightning-near', 'themeScareFlicker'),
]

# Holds the run in one phase: the moment the overlay enters it, the scare's pending timers are
# dropped, so the phase's animation plays to its end and stays there for the screenshot.
HOLD = ("(() => { const root = document.getElementById('themeScare');"
        " const seen = new MutationObserver(() => { if (root.dataset.phase === %s) { clearThemePackScareTimers();"
        " seen.disconnect(); window.__scareHeld = true; } });"
        " window.__scareHeld = false; seen.observe(root, { attributes: true, attributeFilter: ['data-phase'] });"
        " return runThemePackScareNow(); })()")

OVERLAY = ("(() => { const root = document.getElementById('themeScare'); const img = root.querySelector('img');"
           " const box = img.getBoundingClientRect(); const look = getComputedStyle(root);"
           " return { cls: root.className, mode: root.dataset.mode || null, visible: look.visibility,"
           " display: look.display, width: Math.round(box.width), height: Math.round(box.height),"
           " onScreen: box.right > 0 && box.bottom > 0 && box.left < innerWidth && box.top < innerHeight,"
           " animations: img.getAnimations().map((a) => a.animationName) }; })()")


class ScareTest(PageTestCase):
    def capture(self, name):
        '''One screenshot of the window after its phase animation has played out (a drawn pack's
        layers keep drifting, so the window never holds still for a settled screenshot).'''
        harness.OUTPUT.mkdir(exist_ok=True)
        time.sleep(2.5 * harness.SLOW)
        picture = self.desktop.grab(self.wid)
        picture.save_png(harness.OUTPUT / name)
        return picture

    def install(self, pack_id):
        text = (PACKS / (pack_id + '.sdpack')).read_text().strip()
        self.host.eval('installThemePackText(%s, "", false).catch((e) => twErrors.push(String(e))), 1' % json.dumps(text))
        wait_until(lambda: self.host.eval('appliedPackId') == pack_id, harness.STEP_TIMEOUT, interval=0.3,
                   what='the pack %s to be drawn' % pack_id)

    def test_scares_run_in_the_real_window(self):
        h = self.host
        # Flips land at once and the ticker stands still: the scare is what changes the window.
        self.still()
        self.clock_shows_now('at start')
        for pack_id, phase, animation in RUNS:
            self.install(pack_id)
            armed = h.eval("({ id: packScare && packScare.id, phase: document.getElementById('themeScare').dataset.phase,"
                           " stored: customThemes[appliedPackId] !== undefined })")
            self.assertEqual(armed, {'id': pack_id, 'phase': 'waiting', 'stored': True})
            calm = self.capture('scare-%s-waiting.png' % pack_id)

            self.assertIs(h.eval(HOLD % json.dumps(phase)), True, 'the run starts at once')
            wait_until(lambda: h.eval('window.__scareHeld') is True, harness.STEP_TIMEOUT, interval=0.1,
                       what='the %s phase' % phase)
            seen = h.eval(OVERLAY)
            self.assertEqual(seen['cls'], 'on ' + phase)
            self.assertEqual((seen['visible'], seen['display']), ('visible', 'flex'))
            self.assertTrue(seen['onScreen'] and seen['width'] > 40 and seen['height'] > 40, seen)
            self.assertIn(animation, seen['animations'], 'WebKit runs the phase animation')
            shot = self.capture('scare-%s-%s.png' % (pack_id, phase))
            # The figure shows: far more of the window changes than the layers' drift moves.
            self.assertGreater(shot.pixels_differing(calm), 20000, '%s shows nothing of its scare' % pack_id)

        # A built-in theme disarms the scare and empties the overlay.
        h.eval("S.theme = 'classic', commit(), 1")
        gone = h.eval("({ armed: packScare, cls: document.getElementById('themeScare').className,"
                      " src: document.querySelector('#themeScare img').hasAttribute('src') })")
        self.assertEqual(gone, {'armed': None, 'cls': '', 'src': False})
        self.assertEqual(h.eval('twErrors'), [])

    def test_a_scare_clip_decodes_and_plays_through_the_audio_output(self):
        # The clips are MP3: WebKit decodes them through GStreamer, whose decoder is a plugin
        # package of its own. Listening on the master gain alone would also hear the flap
        # clicks, so the analyser is fed by the scare clip's own sources only.
        h = self.host
        self.install('harvest-pumpkin')
        h.eval('S.sound = true, S.volume = 100, commit(), 1')
        wait_until(lambda: h.eval('audio() && audio().state') == 'running', harness.STEP_TIMEOUT, interval=0.2,
                   what='the audio context to run')
        h.eval("(() => { const c = audio(); const key = THEME_SCARE_AUDIO['harvest-pumpkin'].phases['pumpkin-gape'];"
               " window.scareClip = null; window.heardClip = 0; window.an = c.createAnalyser(); an.fftSize = 2048;"
               " const start = AudioBufferSourceNode.prototype.start;"
               " AudioBufferSourceNode.prototype.start = function (...a) {"
               "   if (window.scareClip && this.buffer === scareClip.buffer) this.connect(an); return start.apply(this, a); };"
               " const d = new Float32Array(2048);"
               " window.listen = setInterval(() => { an.getFloatTimeDomainData(d); for (const v of d) heardClip = Math.max(heardClip, Math.abs(v)); }, 10);"
               " themeScareDecoded(c, 'harvest-pumpkin', key, THEME_SCARE_AUDIO['harvest-pumpkin'].clips[key]).then((b) => {"
               "   let peak = 0; for (const v of b.getChannelData(0)) peak = Math.max(peak, Math.abs(v));"
               "   window.scareClip = { buffer: b, seconds: b.duration, peak }; }, (e) => { window.scareClip = { error: String(e) }; });"
               " return 1; })()")
        wait_until(lambda: h.eval('window.scareClip !== null'), harness.STEP_TIMEOUT, interval=0.2,
                   what='the roar to be decoded')
        clip = h.eval('({ error: scareClip.error || null, seconds: scareClip.seconds, peak: scareClip.peak })')
        self.assertIsNone(clip['error'], 'WebKit decodes the MP3 clip')
        self.assertGreater(clip['seconds'], 0.5)
        self.assertGreater(clip['peak'], 0.3, 'the decoded clip is not silence')

        h.eval('window.__themeScareAudioEvents = [], 1')
        self.assertIs(h.eval("playThemeScareClip(THEME_SCARE_AUDIO['harvest-pumpkin'].phases['pumpkin-gape'], 'pumpkin-gape')"),
                      True)
        wait_until(lambda: h.eval('heardClip') > 0.05, harness.STEP_TIMEOUT, interval=0.2,
                   what='the roar to reach the audio output')
        self.assertEqual(h.eval('__themeScareAudioEvents.map((e) => [e.pack, e.phase])'),
                         [['harvest-pumpkin', 'pumpkin-gape']])
        # Sound off stops it and closes the context.
        h.eval('clearInterval(listen), S.sound = false, commit(), 1')
        self.assertIsNone(h.eval('actx'))
        self.assertEqual(h.eval('twErrors'), [])


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)
