'''A theme pack drawn in the real window: the sample pack of bench/idle (a scene, swaying and
flowing overlays, falling sprites, decal prints) drawn by the packed page inside the real host
and web view, seen in a screenshot, its loops running in WebKit, resting and waking there, and
gone again with a built-in theme. Screenshots go to test-output/.'''

import json
import time

import harness
from harness import wait_until
from test_page_in_host import PageTestCase

SAMPLE = harness.ROOT / 'bench' / 'idle' / 'sample_pack.js'
PAGE_COLOUR = (0x1d, 0x31, 0x47)  # the sample pack's page colour, behind its pictures

# The pack's loops as WebKit runs them: name, play state and rate, once each.
LOOPS = ("(() => { const a = document.getAnimations().filter((x) => /^themePack/.test(x.animationName || '')"
         " && !x.effect.target.closest('.fold, .unfold'));"
         " return {names: [...new Set(a.map((x) => x.animationName))].sort(),"
         " states: [...new Set(a.map((x) => x.playState))], rates: [...new Set(a.map((x) => x.playbackRate))]}; })()")


def near(a, b, tolerance=12):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def draw_sample(host):
    '''Draws the sample pack of bench/idle in the page of `host` and waits until it is drawn.'''
    script = SAMPLE.read_text().split('*/', 1)[1]
    host.eval(' '.join(script.replace('__KIND__', json.dumps('sample')).split()))
    wait_until(lambda: host.eval('window.__packReady') is not False, harness.STEP_TIMEOUT, interval=0.3,
               what='the sample pack')
    return host.eval('window.__packReady')


class PackTest(PageTestCase):
    def capture(self, name):
        '''One screenshot of the window after the page has had time to paint (a drawn pack keeps
        moving, so the window never holds still for the settled screenshots of the other tests).'''
        harness.OUTPUT.mkdir(exist_ok=True)
        time.sleep(2.0 * harness.SLOW)
        picture = self.desktop.grab(self.wid)
        picture.save_png(harness.OUTPUT / name)
        return picture

    def draw_sample(self):
        self.assertIs(draw_sample(self.host), True)

    def test_a_pack_draws_moves_rests_and_goes(self):
        h = self.host
        # Flips land at once and the ticker stands still: the pack's own loops are what moves.
        self.still()
        self.clock_shows_now('at start')
        self.shot('pack-in-host-plain.png')
        self.draw_sample()
        drawn = h.eval("({id: appliedPackId, layers: document.querySelectorAll('#themeLayers > .theme-pack-layer').length,"
                       " sprites: document.querySelectorAll('.theme-pack-sprite').length,"
                       " planes: D.h[0].querySelectorAll('.theme-pack-card-print-plane').length,"
                       " k: getComputedStyle(document.getElementById('cabinet')).scale})")
        self.assertEqual(drawn, {'id': 'bench-sample', 'layers': 3, 'sprites': 8, 'planes': 4, 'k': '0.9'})

        # The window shows the pictures: the scene's sky fills the corners where the plain
        # page shows its own background, and the clock's middle is the pack's card.
        shot = self.capture('pack-in-host-drawn.png')
        corner = shot.pixel(4, 4)
        self.assertFalse(near(corner, PAGE_COLOUR), 'the page colour shows in the corner: %r' % (corner,))
        self.assertGreater(corner[2], corner[0], 'the sky is blue at the top: %r' % (corner,))

        # WebKit runs the loops, each on the element it moves.
        loops = h.eval(LOOPS)
        self.assertEqual(loops['names'], ['themePackDrift', 'themePackFall', 'themePackFlow', 'themePackFlutter',
                                          'themePackPrintBreathe', 'themePackWind'])
        self.assertEqual(loops['states'], ['running'])
        # ... with the numbers each element carries: the drift and the sprites' fall move.
        moving = ("[...document.querySelectorAll('.theme-pack-layer, .theme-pack-sprite')]"
                  ".map((e) => getComputedStyle(e).transform)")
        first = h.eval(moving)
        time.sleep(1.0)
        later = h.eval(moving)
        self.assertTrue(all(t not in ('none', '') for t in first), first)
        self.assertTrue(all(a != b for a, b in zip(first, later)), 'some loop stands still: %r %r' % (first, later))

        # Ten idle minutes rest every loop; input brings them back to full speed.
        h.eval('idleAt = Date.now() - 11 * 60000, 1')
        wait_until(lambda: h.eval("document.body.classList.contains('packrest')"), harness.STEP_TIMEOUT, interval=0.2,
                   what='the pack to rest')
        self.assertEqual(h.eval(LOOPS)['states'], ['paused'])
        h.eval('wake(), 1')
        self.assertFalse(h.eval("document.body.classList.contains('packrest')"))
        wait_until(lambda: h.eval(LOOPS)['rates'] == [1], harness.STEP_TIMEOUT, interval=0.2, what='full speed')
        self.assertEqual(h.eval(LOOPS)['states'], ['running'])

        # A built-in theme takes everything away again.
        h.eval("S.theme = 'classic', commit(), 1")
        gone = h.eval("({id: appliedPackId, layers: document.getElementById('themeLayers').childElementCount,"
                      " planes: document.querySelectorAll('.theme-pack-card-print-plane').length, loops: "
                      + LOOPS + ".names.length})")
        self.assertEqual(gone, {'id': '', 'layers': 0, 'planes': 0, 'loops': 0})
        back = self.shot('pack-in-host-cleared.png', unlike=shot)
        self.assertFalse(near(back.pixel(4, 4), corner))
        self.assertEqual(h.eval('twErrors'), [])


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)
