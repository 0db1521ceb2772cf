'''Flap sounds and dimming in the real web view. WebKitGTK renders Web Audio through GStreamer;
on a test desktop there is no sound server, so autoaudiosink falls back to a null sink that
still consumes the stream in real time. The test proves the audio runs: the context is
running, its clock advances, and the clicks the page schedules pass through the master gain
(an analyser on it hears them). Dimming: a brightness change sets the veil at once.'''

import unittest

import harness
from harness import wait_until

# Listens to the master gain: window.heard keeps the loudest sample seen since it was installed.
LISTEN = ("(() => { const c = audio(); if (!c) return null; window.an = c.createAnalyser(); an.fftSize = 2048;"
          " master.connect(an); window.heard = 0; const d = new Float32Array(2048);"
          " window.listen = setInterval(() => { an.getFloatTimeDomainData(d);"
          " for (const v of d) heard = Math.max(heard, Math.abs(v)); }, 10);"
          " return {state: c.state, rate: c.sampleRate, time: c.currentTime}; })()")


class SoundInHost(unittest.TestCase):
    '''Both tests on one host, one after the other (harness: one_job); each sets what it checks.'''
    one_job = True

    @classmethod
    def setUpClass(cls):
        harness.start_class_host(cls)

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


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)
