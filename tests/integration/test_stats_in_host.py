'''Usage statistics and the update check in the real window: closing the window sends the
queued statistics to a loopback stand-in of the statistics service before the host exits, and
a newer version named by a stand-in's version file shows the update line in the panel.

The page is packed for each test with the stand-ins' addresses and a test key, and the test
build serves it in place of the embedded page (TOCKWHEEL_TEST_PAGE); the stand-ins speak
HTTPS with a certificate made for the test, which the test build accepts for 127.0.0.1
(TOCKWHEEL_TEST_TLS_CERT).'''

import json
import ssl
import subprocess
import tempfile
import threading
import time
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

import harness
from harness import Desktop, Host, reports, wait_until

TEST_KEY = 'tst_' + 'A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8S9t0U1v2'
NEWER = {'linux': {'version': '1.0.2', 'url': 'https://%s/download' % harness.build_setting(
    'TOCKWHEEL_WEB_DOMAIN', 'tockwheel.example.com')}}


class Service:
    '''A loopback HTTPS stand-in for the statistics service and the version file's host: it
    records every request with the time it arrived.'''

    def __init__(self, folder, version_file):
        self.folder = Path(folder)
        self.requests = []
        self.lock = threading.Lock()
        self.version_file = version_file
        subprocess.run(['openssl', 'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes',
                        '-days', '1', '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
                        '-keyout', self.folder / 'key.pem', '-out', self.folder / 'cert.pem'],
                       check=True, capture_output=True)
        service = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def cors(self):
                self.send_header('Access-Control-Allow-Origin', self.headers.get('Origin') or '*')
                self.send_header('Access-Control-Allow-Methods', 'GET, POST')
                self.send_header('Access-Control-Allow-Headers', 'content-type')

            def answer(self, status, body):
                data = json.dumps(body).encode()
                self.send_response(status)
                self.cors()
                self.send_header('Content-Type', 'application/json')
                self.send_header('Content-Length', str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def record(self, body=b''):
                with service.lock:
                    service.requests.append({'at': time.monotonic(), 'method': self.command, 'path': self.path,
                                             'headers': dict(self.headers), 'body': body.decode('utf-8', 'replace')})

            def do_OPTIONS(self):
                self.record()
                self.send_response(204)
                self.cors()
                self.end_headers()

            def do_GET(self):
                self.record()
                if self.path == '/api/version.json':
                    self.answer(200, service.version_file)
                else:
                    self.answer(404, {})

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get('Content-Length') or 0))
                self.record(body)
                self.answer(200 if self.path == '/batch/' else 404, {'status': 1})

        self.server = ThreadingHTTPServer(('127.0.0.1', 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.folder / 'cert.pem', self.folder / 'key.pem')
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.origin = 'https://127.0.0.1:%d' % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def batches(self):
        with self.lock:
            return [r for r in self.requests if r['method'] == 'POST' and r['path'] == '/batch/']

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class StatsInHostTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix='tockwheel-stats-')
        self.addCleanup(self.tmp.cleanup)

    def start(self, d, version_file):
        service = Service(self.tmp.name, version_file)
        self.addCleanup(service.close)
        page = Path(self.tmp.name) / 'slatedeck.html'
        subprocess.run(['node', harness.ROOT / 'tools' / 'pack.mjs', page, '--door',
                        '--service', 'stats=' + service.origin, '--service', 'update=' + service.origin,
                        '--service', 'updateFallback=' + service.origin, '--stats-key=' + TEST_KEY],
                       check=True, cwd=harness.ROOT)
        home = d.new_home()
        env = d.env(home=home, TOCKWHEEL_TEST_PAGE=str(page), TOCKWHEEL_TEST_TLS_CERT=str(Path(self.tmp.name) / 'cert.pem'))
        h = Host(d, home=home, env=env)
        w = h.window()
        h.wait_ready()
        return service, h, w

    def test_closing_sends_the_queued_statistics_before_the_host_exits(self):
        with Desktop() as d:
            current = {'linux': {'version': '1.0.1', 'url': NEWER['linux']['url']}}
            service, h, w = self.start(d, current)
            self.assertEqual(h.eval('statsPossible()'), True)
            # The launch is counted 4 s after load, and the update check runs; the first batch
            # would leave 10 s after that. The web view's first connection to a host costs it
            # seconds on a busy machine (a new network process, TLS), far more than the host's
            # one second; the version file's request has made it by the time it arrives.
            wait_until(lambda: h.eval('queue.length') >= 1, harness.STEP_TIMEOUT, what='the launch event queued')
            wait_until(lambda: any(r['path'] == '/api/version.json' for r in service.requests), harness.STEP_TIMEOUT,
                       what='the update check')
            self.assertEqual(service.batches(), [])
            m = h.mark()
            closing = time.monotonic()
            d.run(['wmctrl', '-i', '-c', hex(w)], check=True)
            flush = h.wait_for('flush', start=m)
            h.wait_for('exit', start=flush)
            self.assertEqual(h.wait_exit(), 0)
            self.assertEqual([t for t in reports(h.texts(m)) if t.startswith(('flush', 'exit'))], ['flush', 'exit'])
            batches = service.batches()
            self.assertEqual(len(batches), 1, 'one batch, sent on closing')
            sent = batches[0]
            # The whole batch reached the service: a host that left without waiting for the flush
            # takes its web process with it, and nothing arrives. It left on closing: none had
            # left before the window was asked to close. (When the service's thread or the
            # reader of the host's reports got round to their lines is no measure of the host:
            # on a loaded machine either can run late.)
            self.assertGreaterEqual(sent['at'], closing)
            body = json.loads(sent['body'])
            self.assertEqual(body['api_key'], TEST_KEY)
            self.assertEqual(body['historical_migration'], False)
            events = [e['event'] for e in body['batch']]
            self.assertEqual(events[0], 'app_opened')
            props = body['batch'][0]['properties']
            self.assertEqual(props['platform'], 'linux')
            self.assertEqual(props['app_version'], '1.0.1')
            self.assertRegex(props['distinct_id'], r'^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$')
            self.assertTrue(sent['headers'].get('Content-Type', '').startswith('application/json'))
            self.assertNotIn('Cookie', sent['headers'])

    def test_a_newer_version_shows_the_update_line(self):
        with Desktop() as d:
            service, h, w = self.start(d, NEWER)
            wait_until(lambda: h.eval('!document.getElementById("updLine").hidden'), harness.STEP_TIMEOUT,
                       what='the update line')
            self.assertEqual(h.eval('document.getElementById("updText").textContent'), 'Tockwheel 1.0.2 is available')
            self.assertEqual(h.eval('document.getElementById("gear").classList.contains("upd")'), True)
            self.assertEqual([r['path'] for r in service.requests if r['method'] == 'GET'], ['/api/version.json'])
            h.eval('document.getElementById("gear").click(), 1')
            wait_until(lambda: h.eval('document.getElementById("panel").classList.contains("open")'),
                       harness.STEP_TIMEOUT, what='the panel open')
            time.sleep(1.0 * harness.SLOW)  # the panel's slide
            h.eval('1')
            shot = d.screenshot('update-line.png', w)
            self.assertTrue(shot.exists())
            # Download asks the host to open the page in the browser.
            m = h.mark()
            h.eval('document.getElementById("bUpdGet").click(), 1')
            opened = h.home / 'opened-urls'
            wait_until(lambda: opened.exists() and opened.read_text().strip(), harness.STEP_TIMEOUT,
                       what='the download page opened')
            self.assertEqual(opened.read_text().split(), [NEWER['linux']['url']])


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)


if __name__ == '__main__':
    unittest.main()
