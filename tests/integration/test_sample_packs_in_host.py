'''Sample packs (tests/fixtures/packs) drawn in the real window: the pictures of "Harbour at
night" cover the window at every moment of its motion, at three window sizes, and the
size-limit pack "Deep field" leaves the time readable. Screenshots go to test-output/.'''

import json
import re

import harness
from harness import Desktop, Host, wait_until, write_state
from test_page_in_host import INSTALL_ERRORS, PageTestCase

PACKS = harness.ROOT / 'tests' / 'fixtures' / 'packs'
SIZES = ((1920, 1080), (420, 260), (500, 900))
# Points of the motion looked at per window size, spread over the longest loop's period.
POINTS = 24

# Each layer's art painted one flat colour of its own in place of its picture (the pictures
# cover their boxes), so that a layer missing anywhere changes the window's colour there: an
# opaque colour for the scene, half-transparent ones above it, each layer keeping its own
# opacity and motion.
FLAT = ("(() => { const colours = %s; document.querySelectorAll('#themeLayers > .theme-pack-layer').forEach((layer, i) =>"
        " layer.querySelectorAll('.theme-pack-art').forEach((art) => { art.style.backgroundImage = 'none';"
        " art.style.backgroundColor = colours[Math.min(i, colours.length - 1)]; }));"
        " return document.querySelectorAll('#themeLayers > .theme-pack-layer').length; })()"
        % json.dumps(['rgb(0, 200, 0)', 'rgba(0, 0, 255, .5)', 'rgba(255, 0, 0, .5)']))

# Only the layers and their pictures: the housing, the corner buttons and the sprites go.
LAYERS_ONLY = ("(() => { for (const id of ['cabinet', 'hud']) document.getElementById(id).style.visibility = 'hidden';"
               " document.querySelectorAll('.theme-pack-sprite').forEach((s) => { s.style.display = 'none'; }); return 1; })()")

# The layers' loops: their animations and the longest period (ms).
LOOPS = ("document.getAnimations().filter((a) => /^themePack(Drift|Wind|Flow)$/.test(a.animationName))")
LONGEST = "Math.max(...%s.map((a) => a.effect.getTiming().duration))" % LOOPS

# Screen protection drifts the whole stage, the layers with it, along a closed path (in units of
# its amplitude; its corners are its extremes), as the page's drift rules give it.
DRIFT_PATH = json.loads('[%s]' % re.search(r'DRIFT_PATH = Object\.freeze\(\[(.*?)\]\.map',
                                            (harness.ROOT / 'page' / 'js' / 'rules' / 'drift.js').read_text()).group(1))
AMPLITUDE = ("parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--amp')) / 100"
             " * Math.min(innerWidth, innerHeight)")

# Holds every loop at time t (ms) of its timeline, the stage at one corner of its drift, and
# shows the marker colour of point i in the middle of the window: the window shows that point
# once the marker's colour is there.
SEEK = ("(() => { for (const a of LOOPS) { a.pause(); a.currentTime = TIME; }"
        " const st = document.getElementById('stage').style; const amp = AMPLITUDE;"
        " st.setProperty('--stage-dx', STAGE_X * amp + 'px'); st.setProperty('--stage-dy', STAGE_Y * amp + 'px');"
        " let m = document.getElementById('seekMark'); if (!m) { m = document.createElement('div'); m.id = 'seekMark';"
        " m.style.cssText = 'position:fixed;left:calc(50% - 6px);top:calc(50% - 6px);width:12px;height:12px;z-index:99';"
        " document.body.appendChild(m); } m.style.background = COLOUR; return 1; })()").replace('LOOPS', LOOPS).replace('AMPLITUDE', AMPLITUDE)


def marker(i):
    return (40 + (i * 37) % 200, 255 - (i * 53) % 200, (i * 91) % 256)


def near(a, b, tolerance):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


class SamplePacksInWindowTest(PageTestCase):
    '''One host on a desktop large enough for a 1920x1080 window (harness: one_job).'''

    @classmethod
    def setUpClass(cls):
        cls.desktop = d = Desktop(screen=SIZES[0])
        cls.addClassCleanup(d.close)
        home = d.new_home()
        write_state(home, '1280,720,0')
        cls.host = h = Host(d, home=home)
        cls.wid = h.window()
        h.wait_ready()
        h.eval(INSTALL_ERRORS)
        h.eval("(typeof hintDismiss === 'function' && hintDismiss(), 1)")

    def install(self, pack_id):
        text = (PACKS / (pack_id + '.sdpack')).read_text().strip()
        self.host.eval('installThemePackText(%s, "", false).catch((e) => twErrors.push(String(e))), 1' % json.dumps(text))
        wait_until(lambda: self.host.eval('appliedPackId') == pack_id, harness.STEP_TIMEOUT, interval=0.3,
                   what='the pack %s to be drawn' % pack_id)

    def seek(self, t, i):
        '''The window once it shows the layers' loops held at time `t` (ms), and the stage at the
        corner i of its drift path.'''
        colour = marker(i)
        x, y = DRIFT_PATH[i % len(DRIFT_PATH)]
        self.host.eval(SEEK.replace('TIME', '%.1f' % t).replace('STAGE_X', repr(x)).replace('STAGE_Y', repr(y))
                       .replace('COLOUR', json.dumps('rgb(%d, %d, %d)' % colour)))

        def shown():
            picture = self.desktop.grab(self.wid)
            centre = picture.pixel(picture.width // 2, picture.height // 2)
            # The veil of night dims everything alike: compare the marker's hue, not its level.
            return picture if near(scaled(centre), scaled(colour), 6) else None
        return wait_until(shown, harness.STEP_TIMEOUT, interval=0.05, what='the window at point %d' % i)

    def test_harbour_pictures_cover_the_window_through_its_motion(self):
        h = self.host
        # The page's own drift steps off: the test puts the stage where the drift can take it.
        self.still(drift=False)
        self.install('harbour-night')
        self.assertEqual(h.eval(FLAT), 3)
        h.eval(LAYERS_ONLY)
        longest = h.eval(LONGEST)
        self.assertEqual(longest, 41000)
        bands = []
        for size in SIZES:
            harness.resize_window(self.desktop, h, self.wid, size)
            w, hgt = size
            for i in range(POINTS):
                t = longest * i / POINTS
                picture = self.seek(t, i)
                if i == 0:
                    moved = h.eval("getComputedStyle(document.getElementById('stage')).transform")
                    self.assertNotIn(moved, ('none', 'matrix(1, 0, 0, 1, 0, 0)'), 'the stage stands at a drift corner')
                # Every layer drawn over a point a quarter down the middle: the colour the whole
                # window has where every layer reaches.
                full = picture.pixel(w // 2, hgt // 4)
                edges = [(x, y) for x in (0, 1, w - 2, w - 1) for y in range(0, hgt, 2)] + \
                        [(x, y) for y in (0, 1, hgt - 2, hgt - 1) for x in range(0, w, 2)]
                missing = [(x, y) for x, y in edges if not near(picture.pixel(x, y), full, 10)]
                if missing:
                    name = 'harbour-band-%dx%d-%02d.png' % (w, hgt, i)
                    harness.OUTPUT.mkdir(exist_ok=True)
                    picture.save_png(harness.OUTPUT / name)
                    bands.append('%dx%d at %.2f s: %d edge pixels without every layer, e.g. %r (%s)'
                                 % (w, hgt, t / 1000, len(missing), missing[:3], name))
        self.assertEqual(bands, [])
        self.assertEqual(h.eval('twErrors'), [])

    def test_deep_field_leaves_the_time_readable(self):
        h = self.host
        harness.resize_window(self.desktop, h, self.wid, (1280, 720))
        self.still()
        self.clock_shows_now('at start')
        self.install('deep-field')
        # Everything held still (the sprites hidden), so that two pictures compare.
        h.eval("(() => { for (const a of document.getAnimations()) a.pause();"
               " document.querySelectorAll('.theme-pack-sprite').forEach((s) => { s.style.display = 'none'; }); return 1; })()")
        box = h.eval("(() => { const r = document.getElementById('clock').getBoundingClientRect();"
                     " return [r.left, r.top, r.right, r.bottom].map(Math.round); })()")
        drawn = self.shot('deep-field-drawn.png')
        front = h.eval("[...document.querySelectorAll('#themeLayers > .theme-pack-layer')]"
                       ".filter((l) => Number(l.style.zIndex) > 5).map((l) => (l.style.display = 'none', l.style.zIndex))")
        self.assertEqual(front, ['8', '9', '12'])
        behind = self.shot('deep-field-front-hidden.png', unlike=drawn)
        # The clock seen through the layers in front of it is the clock seen without them,
        # at most tinted: the two pictures of its area go together.
        r = correlation(drawn, behind, box)
        self.assertGreater(r, 0.9, 'the layers in front of the clock hide it (correlation %.3f)' % r)
        self.assertEqual(h.eval('twErrors'), [])


def scaled(colour):
    '''A colour brought to a brightest channel of 255, so that a uniform dimming drops out.'''
    top = max(colour) or 1
    return tuple(round(c * 255 / top) for c in colour)


def correlation(a, b, box, step=2):
    '''The correlation of the grey levels of two pictures over a box (left, top, right, bottom).'''
    left, top, right, bottom = box
    xs, ys = [], []
    for y in range(max(0, top), min(a.height, bottom), step):
        for x in range(max(0, left), min(a.width, right), step):
            p, q = a.pixel(x, y), b.pixel(x, y)
            xs.append(0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2])
            ys.append(0.2126 * q[0] + 0.7152 * q[1] + 0.0722 * q[2])
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    cov = sum((x - mx) * (y - my) for x, y in zip(xs, ys))
    vx = sum((x - mx) ** 2 for x in xs)
    vy = sum((y - my) ** 2 for y in ys)
    return cov / ((vx * vy) ** 0.5 or 1)


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)
