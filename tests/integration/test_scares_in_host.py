'''Scares in the real window: sample scare packs (tests/fixtures/packs) installed through the
page's own install road (validated, stored in IndexedDB, drawn) inside the real host and web
view, their scare armed, a run set off by the remote's trigger and held in a chosen phase, the
window seen in screenshots mid-run, and the overlay gone with a built-in theme. Screenshots go
to test-output/.'''

import json
import time

import harness
from harness import wait_until
from test_page_in_host import PageTestCase, pixels_differing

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
        path = harness.OUTPUT / name
        time.sleep(2.5 * harness.SLOW)
        self.desktop.run(['import', '-window', str(self.wid), path], check=True)
        return path

    def install(self, pack_id):
        text = (PACKS / (pack_id + '.sdpack')).read_text().strip()
        self.host.eval('installThemePackText(%s, "", false).catch((e) => twErrors.push(String(e))), 1' % json.dumps(text))
        wait_until(lambda: self.host.eval('appliedPackId') == pack_id, harness.STEP_TIMEOUT, interval=0.3,
                   what='the pack %s to be drawn' % pack_id)

    def test_scares_run_in_the_real_window(self):
        h = self.host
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
            self.assertGreater(pixels_differing(shot, calm), 20000, '%s shows nothing of its scare' % pack_id)

        # A built-in theme disarms the scare and empties the overlay.
        h.eval("S.theme = 'classic', change(), 1")
        gone = h.eval("({ armed: packScare, cls: document.getElementById('themeScare').className,"
                      " src: document.querySelector('#themeScare img').hasAttribute('src') })")
        self.assertEqual(gone, {'armed': None, 'cls': '', 'src': False})
        self.assertEqual(h.eval('twErrors'), [])


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)
