'''The weather in the real window: the page asks the forecast service (a loopback stand-in
reached as the web view's proxy, under a certificate made for the test) for the chosen city,
names the program in its user agent, and the ticker strip lands on the condition and the
temperature. A screenshot goes to test-output/.'''

import subprocess
import tempfile
import threading
import time
import unittest
from urllib.parse import parse_qs, urlsplit

import harness
from harness import Desktop, Host

WEATHER_SERVER = harness.ROOT / 'tests' / 'integration' / 'weather_server.py'
SERVICE_HOST = 'api.met.no'

# The strip's text as it stands, and whether every module has landed.
STRIP = ("(() => ({shown: stripShown, faces: strip.map((m) => m.val === null ? '' : m.val).join(''),"
         " landed: strip.every((m) => !m.classList.contains('flipping') && !m.t && !m.st),"
         " hidden: document.body.classList.contains('nostrip')}))()")


class WeatherService:
    '''The stand-in, with the forecast requests it has seen.'''

    def __init__(self, folder):
        cert, key = folder + '/service.pem', folder + '/service.key'
        subprocess.run(['openssl', 'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes',
                        '-days', '1', '-subj', '/CN=' + SERVICE_HOST, '-addext', 'subjectAltName=DNS:' + SERVICE_HOST,
                        '-keyout', key, '-out', cert], check=True, capture_output=True)
        self.cert = cert
        self.proc = subprocess.Popen(['/usr/bin/python3', str(WEATHER_SERVER), cert, key], stdout=subprocess.PIPE,
                                     text=True)
        line = self.proc.stdout.readline().split()
        assert line and line[0] == 'PORT', line
        self.port = int(line[1])
        self.requests = []
        self._cond = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            if line.startswith('REQUEST '):
                path, _, agent = line[len('REQUEST '):].rstrip('\n').partition(' ')
                with self._cond:
                    self.requests.append((path, agent))
                    self._cond.notify_all()

    def wait_request(self, timeout=harness.STEP_TIMEOUT):
        deadline = time.monotonic() + timeout
        with self._cond:
            while not self.requests:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError('the page never asked for the forecast')
                self._cond.wait(min(left, 0.5))
            return self.requests[0]

    def host_env(self, desktop, home):
        return desktop.env(home=home, TOCKWHEEL_TEST_PROXY='http://127.0.0.1:%d' % self.port,
                           TOCKWHEEL_TEST_TLS_CERT=self.cert, TOCKWHEEL_TEST_TLS_HOST=SERVICE_HOST)

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        self.proc.stdout.close()


class WeatherInWindowTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.service = WeatherService(self.tmp.name)
        self.addCleanup(self.service.close)

    def test_the_strip_shows_the_weather_of_the_chosen_city(self):
        with Desktop() as d:
            home = d.new_home()
            h = Host(d, home=home, env=self.service.host_env(d, home))
            h.wait_ready()
            wid = h.window()
            # Only the weather on the ticker; switching it on asks at once and shows the
            # answer as soon as it comes.
            h.eval("(S.lang = 'en', S.city = 'Oslo, NO', S.stripDate = false, S.stripPhrases = false,"
                   " S.weather = true, commit(), wxSwitched(), 1)")
            path, agent = self.service.wait_request()
            parts = urlsplit(path)
            self.assertEqual(parts.path, '/weatherapi/locationforecast/2.0/compact')
            self.assertEqual(parse_qs(parts.query), {'lat': ['59.913'], 'lon': ['10.746']})
            self.assertIn('Tockwheel/', agent, 'the request names the program')

            def landed():
                s = h.eval(STRIP)
                return s if s['shown'] == 'CLOUDY 8°C' and s['landed'] else None
            state = harness.wait_until(landed, harness.STEP_TIMEOUT, what='the strip to land on the weather')
            self.assertEqual(state['faces'].strip(), 'CLOUDY 8°C')
            self.assertFalse(state['hidden'])
            shot = d.screenshot('weather_strip.png', wid)
            self.assertTrue(shot.exists())
            self.assertEqual(len(self.service.requests), 1, 'one request, not one per minute')

    def test_a_location_from_before_a_rename_finds_its_city_and_one_that_names_none_says_so(self):
        with Desktop() as d:
            home = d.new_home()
            h = Host(d, home=home, env=self.service.host_env(d, home))
            h.wait_ready()
            # A label the list gave the city before it showed its own name.
            h.eval("(S.lang = 'en', S.city = 'Caloocan City, PH', S.weather = true, commit(), wxMoved(), 1)")
            path, _ = self.service.wait_request()
            self.assertEqual(parse_qs(urlsplit(path).query), {'lat': ['14.650'], 'lon': ['120.968']})
            # A location that names no city: the panel says so when it opens.
            sign = "document.getElementById('cityNone').hidden"
            h.eval("(S.city = 'Atlantis, XX', commit(), 1)")
            self.assertTrue(h.eval(sign), 'nothing is looked up while the panel is closed')
            h.eval('(panelOpen(true), 1)')
            self.assertFalse(h.eval(sign))
            self.assertEqual(h.eval("document.getElementById('oCity').value"), 'Atlantis, XX')
            self.assertEqual(len(self.service.requests), 1, 'no request for a place that is not in the list')


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)


if __name__ == '__main__':
    unittest.main()
