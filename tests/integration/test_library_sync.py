'''Library sync inside the real host: a library link starts the clock, the user connects, the
page reads the library document from a loopback document store, the host downloads both listed
themes from the loopback store, and both arrive quietly in the theme library with the note. Also
the prank remote's card with its QR code in the real window.'''

import http.server
import json
import ssl
import tempfile
import threading
import unittest
from pathlib import Path

import harness
from harness import Desktop, Host
from test_store_road import Store, call_line, openssl, sample_pack

# The documents root the sanitizer test build is configured with, whatever its project path:
# the host of the test build swaps the address's origin for the loopback stand-in's.
DOC_STORE_ORIGIN = 'https://firestore.example.com'
KEY = 'Sync_test-key_0123456789abcdefghijklmnopqrstuv'


class DocStore:
    '''A loopback stand-in of the document store's REST read: GET .../links/<key> answers the
    library document of that key (404 for others); every request is recorded.'''

    def __init__(self, folder, docs):
        folder = Path(folder)
        (folder / 'doc.cnf').write_text('[req]\ndistinguished_name=dn\n[dn]\n[ext]\nsubjectAltName=IP:127.0.0.1\n')
        openssl('req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-days', '1',
                '-subj', '/CN=127.0.0.1', '-config', folder / 'doc.cnf', '-extensions', 'ext',
                '-keyout', folder / 'doc.key', '-out', folder / 'doc.pem')
        self.cert = folder / 'doc.pem'
        self.requests = []
        store = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                store.requests.append((self.command, self.path, self.headers.get('Origin')))
                key = self.path.rsplit('/links/', 1)[-1] if '/links/' in self.path else None
                doc = docs.get(key)
                body = json.dumps(doc if doc is not None else {'error': {'code': 404}}).encode()
                self.send_response(200 if doc is not None else 404)
                self.send_header('Content-Type', 'application/json')
                self.send_header('Content-Length', str(len(body)))
                self.send_header('Access-Control-Allow-Origin', '*')
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(folder / 'doc.pem', folder / 'doc.key')
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.origin = 'https://127.0.0.1:%d' % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(timeout=10)


def library(ids):
    return {'name': 'projects/test/databases/(default)/documents/links/' + KEY,
            'fields': {'ids': {'arrayValue': {'values': [{'stringValue': i} for i in ids]}}}}


# What the library shows, read in the page in one line.
SHOWN = ("(function(){var d=document.getElementById('themeLibrary');"
         "return {open:!d.hidden,view:d.dataset.view,theme:S.theme,link:S.link===%s,"
         "status:document.getElementById('themeLibraryStatus').textContent,"
         "sync:document.getElementById('themeSync').dataset.state,"
         "cards:[].map.call(document.querySelectorAll('#themeInstalledGrid article'),function(c){"
         "return c.dataset.value;})};})()" % json.dumps(KEY))


class LibrarySyncTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.store = Store(self.tmp.name)
        self.addCleanup(self.store.close)
        self.docs = DocStore(self.tmp.name, {KEY: library(['autumn-grove', 'classic', 'Not an id', 'deep-sea'])})
        self.addCleanup(self.docs.close)

    def host_env(self, d, home):
        env = self.store.host_env(d, home)
        env.update(TOCKWHEEL_TEST_PAGE_ADDRESSES='%s %s' % (DOC_STORE_ORIGIN, self.docs.origin),
                   TOCKWHEEL_TEST_PAGE_CERT=str(self.docs.cert))
        return env

    def test_a_library_link_connects_and_both_listed_themes_arrive_quietly(self):
        for pack_id, name in (('autumn-grove', 'Autumn grove'), ('deep-sea', 'Deep sea')):
            self.store.put('primary', pack_id, json.dumps(sample_pack(pack_id, name)).encode())
        with Desktop() as d:
            home = d.new_home()
            h = Host(d, home=home, env=self.host_env(d, home), args=['tockwheel://link?k=' + KEY])
            h.wait_ready()
            h.wait_for(call_line('window.tockWheelLink', KEY))
            wid = h.window()
            # The library opens on the Installed tab and asks first.
            shown = harness.wait_until(lambda: (lambda s: s if s['open'] else None)(h.eval(SHOWN)), harness.STEP_TIMEOUT,
                                       what='the library asking')
            self.assertEqual((shown['view'], shown['sync'], shown['link']), ('installed', 'ask', False))
            self.assertEqual(h.eval('document.activeElement.id'), 'bThemeSyncNo')
            # The key is not in the document; the website's check is not needed for a link.
            self.assertFalse(h.eval('document.documentElement.outerHTML.indexOf(%s) >= 0' % json.dumps(KEY)))

            # The user presses Connect.
            m = h.mark()
            h.eval("document.getElementById('bThemeSyncGo').focus(), 1")
            d.key('Return', wid=wid)
            # The document is read, then each listed store theme that is missing is downloaded, one at a time.
            h.wait_for('install-theme autumn-grove', start=m)
            h.wait_for(call_line('window.tockWheelThemeDownloadReady', 'autumn-grove',
                                 'slatedeck://app/store/downloads/autumn-grove.sdpack'), start=m)
            h.wait_for('install-theme deep-sea', start=m)
            h.wait_for(call_line('window.tockWheelThemeDownloadReady', 'deep-sea',
                                 'slatedeck://app/store/downloads/deep-sea.sdpack'), start=m)
            shown = harness.wait_until(
                lambda: (lambda s: s if s['status'] else None)(h.eval(SHOWN)), harness.STEP_TIMEOUT, what='the note')
            self.assertEqual(shown['status'], '2 new themes from your library')
            self.assertEqual(shown['cards'], ['pack:autumn-grove', 'pack:deep-sea'])
            self.assertEqual((shown['theme'], shown['sync'], shown['link']), ('classic', 'connected', True))
            self.assertEqual([r[1].rsplit('/', 1)[-1] for r in self.docs.requests], [KEY])
            # Nothing else was asked of the host.
            installs = [t for t in h.texts(m) if t.startswith('install-theme ')]
            self.assertEqual(installs, ['install-theme autumn-grove', 'install-theme deep-sea'])
            h.settle(0.5)
            shot = d.screenshot('library-sync-arrived.png', wid)
            self.assertTrue(shot.exists())

    def test_the_prank_card_shows_its_qr_code_in_the_window(self):
        with Desktop() as d:
            home = d.new_home()
            h = Host(d, home=home, env=d.env(home=home))
            h.wait_ready()
            wid = h.window()
            # A pack with a scare armed (the scares themselves are not under test here).
            h.eval("installThemePackText(%s, 'haunt').then(function(){ packScare = {id: 'haunt'}; prankSync(); }), 1"
                   % json.dumps(json.dumps(sample_pack('haunt', 'Haunt'))))
            harness.wait_until(lambda: h.eval("!document.getElementById('bHudPrank').hidden"), harness.STEP_TIMEOUT,
                               what='the prank button')
            h.eval("document.getElementById('bHudPrank').click(), 1")
            shown = harness.wait_until(lambda: h.eval(
                "(function(){var q=document.getElementById('prankQr');return !document.getElementById('prank').hidden"
                " && q.dataset.modules ? {modules:+q.dataset.modules,w:q.getBoundingClientRect().width,"
                "focus:document.activeElement.id} : null;})()"), harness.STEP_TIMEOUT, what='the card')
            self.assertGreaterEqual(shown['modules'], 21)
            self.assertGreaterEqual(shown['w'], 160)
            self.assertEqual(shown['focus'], 'bPrankHide')
            h.settle(0.5)
            d.screenshot('prank-card.png', wid)


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)


if __name__ == '__main__':
    unittest.main()
