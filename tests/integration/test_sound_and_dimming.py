'''Flap sounds and dimming in the real web view. WebKitGTK renders Web Audio through GStreamer;
on a test desktop there is no sound server, so autoaudiosink falls back to a null sink that
still consumes the stream in real time. The test proves the audio runs: the context is
running, its clock advances, and the clicks the page schedules pass through the master gain
(an analyser on it hears them). Dimming: a brightness change sets the veil at once, and a
start shows no frame brighter than the stored brightness, the dark boot page included.'''

import subprocess
import tempfile
import unittest
from pathlib import Path

import harness
from harness import Desktop, Host, wait_until, write_state

# Listens to the master gain: window.heard keeps the loudest sample seen since it was installed.
LISTEN = ("(() => { const c = audio(); if (!c) return null; window.an = c.createAnalyser(); an.fftSize = 2048;"
          " master.connect(an); window.heard = 0; const d = new Float32Array(2048);"
          " window.listen = setInterval(() => { an.getFloatTimeDomainData(d);"
          " for (const v of d) heard = Math.max(heard, Math.abs(v)); }, 10);"
          " return {state: c.state, rate: c.sampleRate, time: c.currentTime}; })()")


class SoundInHost(unittest.TestCase):
    '''The tests share one host, one after the other (harness: one_job); each sets what it checks.'''
    one_job = True

    @classmethod
    def setUpClass(cls):
        cls.wid = harness.start_class_host(cls)

    def test_a_damaged_brightness_below_its_range_dims_the_boot_page_and_the_page_alike(self):
        # A stored brightness of 0 (the record holds 20 to 100): the boot page must not paint
        # black, and the page that follows it must show the same level.
        d, h, w = self.desktop, self.host, self.wid
        h.eval("localStorage.setItem('slatedeck.v32', JSON.stringify({ bright: 0, seen: true })), 1")
        night = h.eval('new Date().getHours() >= 23 || new Date().getHours() < 7')
        f = 0.2 * (0.72 if night else 1)
        want = tuple(round(c * f) for c in (9, 10, 11))
        h.eval("location.href = 'slatedeck://app/__boot', 1")
        seen = []

        def boot_shown():
            seen.append(d.grab(w))
            p = seen[-1]
            return p.grey_deviation() < 1e-6 and p.pixel(p.width // 2, p.height // 2) == want
        try:
            wait_until(boot_shown, harness.STEP_TIMEOUT, interval=0.1, what='the boot page at %r' % (want,))
        finally:
            harness.OUTPUT.mkdir(exist_ok=True)
            seen[-1].save_png(harness.OUTPUT / 'boot-page-brightness-0.png')
        m = h.mark()
        h.eval("location.href = 'slatedeck://app/slatedeck.html', 1")
        h.wait_for('ready', harness.READY_TIMEOUT, start=m)
        self.assertEqual(h.eval('S.bright'), 20)
        wait_until(lambda: abs(float(h.eval("getComputedStyle(document.getElementById('veil')).opacity")) - (1 - f))
                   < 0.002, harness.STEP_TIMEOUT, interval=0.1, what='the veil at the lowest brightness')
        h.eval('S.bright = 100, commit(), 1')

    def test_flap_clicks_play_through_the_audio_output(self):
        h = self.host
        h.eval('S.sound = true, S.volume = 100, commit(), 1')
        first = h.eval(LISTEN)
        self.assertIsNotNone(first, 'the web view built no audio context')
        wait_until(lambda: h.eval('actx.state') == 'running', harness.STEP_TIMEOUT, interval=0.2,
                   what='the audio context to run')
        t1 = h.eval('actx.currentTime')
        # A riffle of a second and a half: about fourteen clicks.
        h.eval('tick_sound(null, 0, 1500), 1')
        wait_until(lambda: h.eval('heard') > 0.05, harness.STEP_TIMEOUT, interval=0.2,
                   what='the clicks to reach the master gain')
        t2 = h.eval('actx.currentTime')
        self.assertGreater(t2, t1, 'the audio clock advances: the output consumes the stream')
        self.assertEqual(h.eval('clips.length'), 24)
        # Sound off closes the context.
        h.eval('clearInterval(listen), S.sound = false, commit(), 1')
        self.assertIsNone(h.eval('actx'))

    def test_brightness_sets_the_veil_at_once(self):
        h = self.host
        h.eval('S.bright = 60, commit(), 1')
        # By day 0.4; from 23:00 to 07:00 night dimming makes it 0.568.
        want = h.eval('new Date().getHours() >= 23 || new Date().getHours() < 7') and 0.568 or 0.4
        self.assertAlmostEqual(float(h.eval("document.documentElement.style.getPropertyValue('--veil')")), want)
        wait_until(lambda: abs(float(h.eval("getComputedStyle(document.getElementById('veil')).opacity")) - want)
                   < 0.002, harness.STEP_TIMEOUT, interval=0.1, what='the veil to show the brightness')


def grey(rgb):
    return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2]


def brightest(picture, box):
    '''The grey level of the brightest pixel in the box (left, top, right, bottom), every 4th.'''
    left, top, right, bottom = box
    return max(grey(picture.pixel(x, y)) for y in range(top, bottom, 4) for x in range(left, right, 4))


class BrightnessAtStart(unittest.TestCase):
    def test_a_start_shows_no_frame_brighter_than_the_stored_brightness(self):
        d = Desktop()
        self.addCleanup(d.close)
        home = d.new_home()
        # A first start stores brightness 50 (and a still clock without the first-run hint).
        write_state(home, '980,470,0')
        first = Host(d, home=home)
        w = first.window()
        first.wait_ready()
        first.eval("Object.assign(S, { bright: 50, seen: true, flipAll: 'off', ticker: false }), commit(), 1")
        d.send_delete_request(w)
        first.wait_exit()

        # The second start, fullscreen, serves the page with its main script held back until the
        # test runs it: a start on a machine so busy that the document is painted long before its
        # last script runs, for as long as the test needs.
        tmp = tempfile.TemporaryDirectory(prefix='tockwheel-bright-')
        self.addCleanup(tmp.cleanup)
        page = Path(tmp.name) / 'slatedeck.html'
        subprocess.run(['node', harness.ROOT / 'tools' / 'pack.mjs', page, '--door'], check=True, cwd=harness.ROOT,
                       stdout=subprocess.DEVNULL)
        text = page.read_text()
        main = text.rindex('<script>\n')
        page.write_text(text[:main] + '<script>\nwindow.startPage = function () {\n' + text[main + 9:].replace(
            '</script>\n</body>', '};</script>\n</body>'))
        write_state(home, '980,470,1')
        h = Host(d, home=home, env=d.env(home=home, TOCKWHEEL_TEST_PAGE=str(page)))
        w = h.window()
        frames = []
        # From the moment the window maps: the boot page, then the document without its script.
        while not h.texts().count('ready') or len(frames) < 3:
            frames.append(d.grab(w))
        ready = len(frames)
        for _ in range(3):
            frames.append(d.grab(w))
        held = len(frames)
        h.eval('startPage(), 1')
        # Then the clock, until two frames in a row agree once the page says its clock is on the
        # screen. Two frames can agree before that: on a busy machine the window goes on showing
        # the document as it was before the script ran (its colons part way through their pulse)
        # for longer than two pictures take.
        drawn = None
        while drawn is None or len(frames) < drawn + 2 or frames[-1] != frames[-2]:
            frames.append(d.grab(w))
            if drawn is None and h.eval('firstDrawn'):
                drawn = len(frames)
            self.assertLess(len(frames), 400, 'the picture settles')
        last = frames[-1]
        harness.OUTPUT.mkdir(exist_ok=True)
        frames[held - 1].save_png(harness.OUTPUT / 'start-brightness-50-before-script.png')
        last.save_png(harness.OUTPUT / 'start-brightness-50-settled.png')
        self.assertTrue(d.is_fullscreen(w))
        veil = float(h.eval("getComputedStyle(document.getElementById('veil')).opacity"))
        night = h.eval('new Date().getHours() >= 23 || new Date().getHours() < 7')
        self.assertAlmostEqual(veil, 1 - 0.5 * (0.72 if night else 1), places=3)

        # The clock's middle (the HUD in its corner stays out of it): no frame brighter than
        # the settled picture at the stored brightness, neither its centre nor its brightest
        # pixel, which on the settled picture is a digit's ink.
        cx, cy = last.width // 2, last.height // 2
        box = (last.width // 8, last.height // 6, last.width * 7 // 8, last.height * 5 // 6)
        centre, ink = grey(last.pixel(cx, cy)), brightest(last, box)
        too_bright = [(i, last.pixel(cx, cy), f.pixel(cx, cy), round(brightest(f, box)), round(ink))
                      for i, f in enumerate(frames)
                      if grey(f.pixel(cx, cy)) > centre + 2 or brightest(f, box) > ink + 4]
        self.assertEqual(too_bright, [], 'frames (of %d, %d before the page was ready, %d before its script ran, %d '
                         'before its clock was on the screen) brighter than the stored brightness'
                         % (len(frames), ready, held, drawn))

        # The boot page alone: its dark background at the same level.
        want = tuple(round(c * (1 - veil)) for c in (9, 10, 11))
        h.eval("location.href = 'slatedeck://app/__boot', 1")

        seen = []

        def boot_shown():
            seen.append(d.grab(w))
            f = seen[-1]
            return f.grey_deviation() < 1e-6 and all(abs(a - b) <= 1 for a, b in zip(f.pixel(cx, cy), want))
        try:
            wait_until(boot_shown, harness.STEP_TIMEOUT, interval=0.1, what='the boot page at %r' % (want,))
        finally:
            seen[-1].save_png(harness.OUTPUT / 'start-brightness-50-boot-page.png')


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)
