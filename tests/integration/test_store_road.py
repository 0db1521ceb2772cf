'''The store road inside the real host: an "install-theme" message from the page, a download
from a loopback HTTPS store with a certificate authority and signing key made for the test,
the pack saved in the data directory and served back through the app scheme, and the page
told the outcome.'''

import base64
import hashlib
import json
import re
import subprocess
import tempfile
import unittest
from pathlib import Path

import harness
from harness import Desktop, Host

STORE_SERVER = harness.ROOT / 'tests' / 'core' / 'store_server.py'
SAMPLE_PACKS = harness.ROOT / 'tests' / 'fixtures' / 'packs'


def openssl(*args, input=None):
    return subprocess.run(['openssl', *args], check=True, capture_output=True, input=input).stdout


class Store:
    '''Two loopback listeners (primary and fallback) serving signed packs.'''

    def __init__(self, folder):
        self.folder = Path(folder)
        f = self.folder
        openssl('req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-days', '1',
                '-subj', '/CN=Tockwheel test CA', '-keyout', f / 'ca.key', '-out', f / 'ca.pem')
        openssl('req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-subj', '/CN=127.0.0.1',
                '-keyout', f / 'server.key', '-out', f / 'server.csr')
        (f / 'san.cnf').write_text('subjectAltName=IP:127.0.0.1\n')
        openssl('x509', '-req', '-in', f / 'server.csr', '-CA', f / 'ca.pem', '-CAkey', f / 'ca.key',
                '-CAcreateserial', '-days', '1', '-extfile', f / 'san.cnf', '-out', f / 'server.pem')
        # The signing key pair lives only for this test.
        openssl('genpkey', '-algorithm', 'EC', '-pkeyopt', 'ec_paramgen_curve:P-256', '-out', f / 'sign.key')
        spki = openssl('pkey', '-in', f / 'sign.key', '-pubout', '-outform', 'DER')
        self.key_spki = base64.b64encode(spki).decode()
        self.key_id = hashlib.sha256(spki).hexdigest()[:8]
        for name in ('primary', 'fallback'):
            (f / 'root' / name).mkdir(parents=True)
        self.proc = subprocess.Popen(['/usr/bin/python3', STORE_SERVER, f / 'server.pem', f / 'server.key',
                                      f / 'root', 'primary', 'fallback'], stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().split()
        assert line[0] == 'PORTS', line
        self.ports = [int(p) for p in line[1:]]

    def put(self, where, pack_id, payload):
        '''Serves a signed pack whose payload is the given bytes.'''
        signature = openssl('dgst', '-sha256', '-sign', self.folder / 'sign.key', input=payload)
        line = 'TOCKWHEEL-SIG/1 ES256 %s %s\n' % (self.key_id, base64.b64encode(signature).decode())
        (self.folder / 'root' / where / (pack_id + '.body')).write_bytes(line.encode() + payload)

    def hold(self, pack_id):
        '''The primary address answers a request for the id with a head and then nothing, until
        release(); the fallback has no such pack.'''
        folder = self.folder / 'root' / 'primary'
        (folder / (pack_id + '.head')).write_bytes(b'HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close')
        (folder / (pack_id + '.stall')).write_text('0')

    def release(self, pack_id):
        (self.folder / 'root' / 'primary' / (pack_id + '.stall')).unlink()

    def host_env(self, desktop, home):
        return desktop.env(home=home,
                           TOCKWHEEL_TEST_STORE_PRIMARY='https://127.0.0.1:%d' % self.ports[0],
                           TOCKWHEEL_TEST_STORE_FALLBACK='https://127.0.0.1:%d' % self.ports[1],
                           TOCKWHEEL_TEST_STORE_CA=str(self.folder / 'ca.pem'),
                           TOCKWHEEL_TEST_STORE_KEY_ID=self.key_id,
                           TOCKWHEEL_TEST_STORE_KEY_SPKI=self.key_spki)

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        self.proc.stdout.close()


# A small pack of the page's format: one scene picture (a 1 x 1 PNG) and a palette.
PIXEL = ('data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQ'
         'AAAABJRU5ErkJggg==')


def sample_pack(pack_id, name):
    return {
        'format': 'slatedeck-themepack/1', 'id': pack_id, 'name': name,
        'layers': [{'src': 'scene', 'role': 'scene', 'z': 0, 'drift': {'amp': 10, 'period': 60}}],
        'palette': {'page': '#0b1d33', 'card': ['#1d3552', '#16304a'], 'cardBottom': ['#183049', '#122a42'],
                    'ink': '#e8eef5', 'inkAlt': '#c8d4e0', 'hinge': ['#3a506a', '#24384f'],
                    'gloss': 'rgba(255,255,255,.08)', 'shadow': 'rgba(0,0,0,.6)', 'strip': '#06101c',
                    'stripCell': '#10223a', 'stripCellInset': 'rgba(255,255,255,.06)', 'stripInk': '#e8eef5'},
        'assets': {'scene': PIXEL},
    }


# What the theme library shows, read in the page in one line.
LIBRARY = ("(function(){var d=document.getElementById('themeLibrary'),a=document.activeElement;"
           "return {open:!d.hidden,view:d.dataset.view,theme:S.theme,"
           "status:document.getElementById('themeLibraryStatus').textContent,"
           "cards:[].map.call(document.querySelectorAll('#themeInstalledGrid article'),function(c){"
           "var n=c.querySelector('.theme-card-note');return [c.dataset.value,c.className,"
           "c.querySelector('.app-theme-action').textContent,n?n.textContent:null];}),"
           "focused:!!(a&&a.closest&&a.closest('.app-theme-card.linked'))};})()")


def call_line(function, *args):
    return 'call %s && %s(%s)' % (function, function, ','.join(json.dumps(a) for a in args))


class StoreRoadTest(unittest.TestCase):
    '''Downloads asked for by "install-theme" messages, on one store and one host (harness:
    one_job): each test asks for packs of its own and looks only at what changed since its start.'''
    one_job = True

    @classmethod
    def setUpClass(cls):
        tmp = tempfile.TemporaryDirectory()
        cls.addClassCleanup(tmp.cleanup)
        cls.store = Store(tmp.name)
        cls.addClassCleanup(cls.store.close)
        cls.desktop = d = Desktop()
        cls.addClassCleanup(d.close)
        cls.home = d.new_home()
        cls.host = Host(d, home=cls.home, env=cls.store.host_env(d, cls.home))
        cls.host.wait_ready()
        cls.downloads = Path(cls.home) / 'data' / 'Tockwheel' / 'store' / 'downloads'

    def downloaded(self):
        return sorted(p.name for p in self.downloads.iterdir()) if self.downloads.exists() else []

    def test_a_downloaded_pack_is_saved_served_and_announced(self):
        payload = json.dumps({'format': 'slatedeck-themepack/1', 'id': 'sunny-day', 'name': 'Sunny day',
                              'assets': {'a': 'data:image/png;base64,iVBORw0KGgo='}}).encode()
        # The primary store fails; the fallback has the pack.
        self.store.put('fallback', 'sunny-day', payload)
        h = self.host
        earlier = self.downloaded()
        m = h.mark()
        h.post({'type': 'install-theme', 'id': 'sunny-day'})
        url = 'slatedeck://app/store/downloads/sunny-day.sdpack'
        h.wait_for(call_line('window.tockWheelThemeDownloadReady', 'sunny-day', url), start=m)
        saved = self.downloads / 'sunny-day.sdpack'
        self.assertEqual(saved.read_bytes(), payload)
        # The page reads it back through the app scheme, unchanged.
        served = h.eval("(function(){var x=new XMLHttpRequest();x.open('GET','%s',false);x.send();"
                        "return [x.status,x.getResponseHeader('Content-Type'),x.responseText];})()" % url)
        self.assertEqual(served, [200, 'application/json', payload.decode()])
        # No temporary file is left behind.
        self.assertEqual(self.downloaded(), sorted(set(earlier) | {'sunny-day.sdpack'}))

    def test_a_sample_pack_is_converted_installed_and_applied_by_the_page(self):
        # The harbour sample carries AVIF, WebP and PNG pictures; it is signed here with the
        # store's throw-away key, like every pack of this store.
        payload = (SAMPLE_PACKS / 'harbour-night.sdpack').read_bytes()
        sent = json.loads(payload)
        self.assertTrue(any(v.startswith('data:image/avif;') for v in sent['assets'].values()))
        self.store.put('primary', 'harbour-night', payload)
        h = self.host
        m = h.mark()
        h.post({'type': 'install-theme', 'id': 'harbour-night'})
        url = 'slatedeck://app/store/downloads/harbour-night.sdpack'
        h.wait_for(call_line('window.tockWheelThemeDownloadReady', 'harbour-night', url), start=m)
        saved = json.loads((self.downloads / 'harbour-night.sdpack').read_bytes())
        # The AVIF pictures were turned into PNG; the others are as they were sent.
        for name, picture in sent['assets'].items():
            if picture.startswith('data:image/avif;'):
                self.assertTrue(saved['assets'][name].startswith('data:image/png;base64,iVBORw0KGgo'), name)
            else:
                self.assertEqual(saved['assets'][name], picture, name)
        # The page fetched, validated, stored and applied it.
        status = "document.getElementById('themePackStatus').textContent"
        harness.wait_until(lambda: h.eval(status) == 'Theme installed: Harbour at night', harness.STEP_TIMEOUT,
                           what='the installed status')
        self.assertEqual(h.eval("JSON.parse(localStorage.getItem('slatedeck.v32')).theme"), 'pack:harbour-night')
        self.assertEqual(h.eval("document.body.dataset.theme"), 'pack:harbour-night')
        # The web view's storage keeps the record, its pictures as Blobs, across a reload.
        h.eval('window.beforeReload = 1, location.reload(), 1')
        read = ("(function(){var r=indexedDB.open('slatedeck-theme-packs-v1',1);r.onsuccess=function(){"
                "var q=r.result.transaction('packs').objectStore('packs').getAll();q.onsuccess=function(){"
                "window.packRecords=q.result.map(function(p){return [p.id,Object.keys(p.assets).map(function(k){"
                "return p.assets[k] instanceof Blob?p.assets[k].type:typeof p.assets[k];}).sort()];});r.result.close();};};"
                "return 1;})()")
        def reloaded():
            try:
                return h.eval("!window.beforeReload && document.readyState === 'complete'")
            except AssertionError:  # a script that meets the navigation half way fails
                return False
        harness.wait_until(reloaded, harness.STEP_TIMEOUT, what='the reloaded page')
        h.eval(read)
        records = harness.wait_until(lambda: h.eval('window.packRecords || null'), harness.STEP_TIMEOUT,
                                     what='the stored records')
        types = sorted(('image/png' if v.startswith('data:image/avif') else v[5:v.index(';')])
                       for v in sent['assets'].values())
        self.assertEqual(records, [['harbour-night', types]])

    def test_failures_reach_the_page_with_the_reason(self):
        # Signed with the right key but for another id: refused on both addresses.
        other = json.dumps({'id': 'someone-else'}).encode()
        self.store.put('primary', 'wrong-one', other)
        self.store.put('fallback', 'wrong-one', other)
        h = self.host
        earlier = self.downloaded()
        m = h.mark()
        h.post({'type': 'install-theme', 'id': 'missing'})
        h.wait_for(call_line('window.tockWheelThemeDownloadFailed',
                             'Theme download failed: The store answered 404.', 'missing'), start=m)
        h.post({'type': 'install-theme', 'id': 'wrong-one'})
        h.wait_for(call_line('window.tockWheelThemeDownloadFailed',
                             'Theme download failed: The downloaded theme is not the one that was asked for.',
                             'wrong-one'), start=m)
        h.post({'type': 'install-theme', 'id': 'Not An Id'})
        h.wait_for(call_line('window.tockWheelThemeDownloadFailed',
                             'Theme download failed: This theme is not in the store.', 'Not An Id'), start=m)
        # While the store holds its answers, two downloads run and eight wait; one more is
        # refused at once. Let go, each held one fails on its own (the fallback has no such pack).
        held = ['held-%d' % i for i in range(10)]
        for pack_id in held:
            self.store.hold(pack_id)
            h.post({'type': 'install-theme', 'id': pack_id})
        h.post({'type': 'install-theme', 'id': 'one-too-many'})
        h.wait_for(call_line('window.tockWheelThemeDownloadFailed',
                             'Theme download failed: Too many theme downloads are waiting.', 'one-too-many'), start=m)
        for pack_id in held:
            self.store.release(pack_id)
        for pack_id in held:
            h.wait_for(call_line('window.tockWheelThemeDownloadFailed',
                                 'Theme download failed: The store answered 404.', pack_id), start=m)
        self.assertEqual(self.downloaded(), earlier)


class ThemeLinkTest(unittest.TestCase):
    '''A link given at the start and one handed over by a second start: a host of its own.'''
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.store = Store(self.tmp.name)
        self.addCleanup(self.tmp.cleanup)
        self.addCleanup(self.store.close)

    def test_a_theme_link_in_the_window_installs_the_pack_or_shows_why_not(self):
        payload = json.dumps(sample_pack('harbour-night', 'Harbour Night')).encode()
        self.store.put('primary', 'harbour-night', payload)
        with Desktop() as d:
            home = d.new_home()
            env = self.store.host_env(d, home)
            h = Host(d, home=home, env=env, args=['tockwheel://theme/harbour-night'])
            h.wait_ready()
            h.wait_for(call_line('window.tockWheelOpenStoreTheme', 'harbour-night'))
            wid = h.window()
            # The library opens on the linked card, its Install button focused.
            shown = h.eval(LIBRARY)
            self.assertEqual((shown['open'], shown['view'], shown['focused']), (True, 'installed', True))
            self.assertEqual(shown['cards'], [['pack:harbour-night', 'app-theme-card linked', 'Install', None]])
            h.settle(0.5)
            d.screenshot('store-road-linked.png', wid)

            # The user presses Install with the keyboard: the host downloads, the page installs and applies.
            m = h.mark()
            d.key('Return', wid=wid)
            h.wait_for('install-theme harbour-night', start=m)
            url = 'slatedeck://app/store/downloads/harbour-night.sdpack'
            h.wait_for(call_line('window.tockWheelThemeDownloadReady', 'harbour-night', url), start=m)
            shown = harness.wait_until(lambda: (lambda s: s if s['theme'] == 'pack:harbour-night' else None)(h.eval(LIBRARY)),
                               harness.STEP_TIMEOUT, what='the pack as the theme')
            self.assertEqual(shown['cards'], [['pack:harbour-night', 'app-theme-card current has-fav', 'Current', None]])
            self.assertEqual(shown['status'], 'Theme installed: Harbour Night')
            self.assertEqual(h.eval("document.body.dataset.theme"), 'pack:harbour-night')
            h.settle(0.5)
            d.screenshot('store-road-installed.png', wid)

            # A second start hands over a link for a theme the store does not have: the card shows why.
            m = h.mark()
            second = Host(d, home=home, env=env, args=['tockwheel://theme/misty-moor'])
            self.assertEqual(second.wait_exit(), 0)
            h.wait_for(call_line('window.tockWheelOpenStoreTheme', 'misty-moor'), start=m)
            shown = h.eval(LIBRARY)
            self.assertEqual(shown['cards'][0], ['pack:misty-moor', 'app-theme-card linked', 'Install', None])
            self.assertTrue(shown['focused'])
            d.key('Return', wid=wid)
            h.wait_for('install-theme misty-moor', start=m)
            message = 'Theme download failed: The store answered 404.'
            h.wait_for(call_line('window.tockWheelThemeDownloadFailed', message, 'misty-moor'), start=m)
            # The page says it in its own words, with the host's reason after them.
            shown_text = 'The theme could not be downloaded. The store answered 404.'
            shown = h.eval(LIBRARY)
            self.assertEqual(shown['cards'][0], ['pack:misty-moor', 'app-theme-card linked failed', 'Install', shown_text])
            self.assertEqual(shown['status'], shown_text)
            self.assertEqual(shown['theme'], 'pack:harbour-night')
            h.settle(0.5)
            d.screenshot('store-road-failed.png', wid)


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)


if __name__ == '__main__':
    unittest.main()
