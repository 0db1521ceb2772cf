'''The web view as the page meets it: the app scheme answered through WebKit, permissions,
links that ask for a new window, and a web process that dies.'''

import json
import os
import re
import signal
import unittest

import harness
from harness import Desktop, Host, reports, wait_until, web_processes, write_state

DOMAIN = harness.WEB_DOMAIN
PORTAL = 'org.freedesktop.portal.Desktop'
PORTAL_PATH = '/org/freedesktop/portal/desktop'

FETCH_PROBE = (
    "window.__fetched = {}; window.probe = function (u) { fetch(u, {cache: 'no-store'}).then(function (r) {"
    " return r.arrayBuffer().then(function (b) { __fetched[u] = {status: r.status,"
    " type: r.headers.get('content-type'), cache: r.headers.get('cache-control'),"
    " length: r.headers.get('content-length'), bytes: b.byteLength, body: new TextDecoder().decode(b)}; }); })"
    ".catch(function (e) { __fetched[u] = {error: String(e)}; }); }, 1")


class PlainPageTest(unittest.TestCase):
    '''Independent checks on one plain page: the tests run one after the other on one host
    (harness: one_job), each touching only what it sets up itself. The killed web process
    leaves the page loaded again, as the others need it.'''
    one_job = True

    @classmethod
    def setUpClass(cls):
        cls.desktop = d = Desktop()
        cls.addClassCleanup(d.close)
        cls.home = home = d.new_home()
        write_state(home, '1024,600,0')
        cls.pack = pack = home / 'data' / 'Tockwheel' / 'store' / 'downloads' / 'saved-1.sdpack'
        pack.parent.mkdir(parents=True)
        pack.write_text('{"format":"slatedeck-themepack/1","id":"saved"}')
        # A stand-in portal, for the keep-awake request that a dying web process must give back.
        d.start_mock('portal_mock.py', PORTAL, {'mode': 'ok'})
        cls.host = Host(d, home=home)
        cls.wid = cls.host.window()
        cls.host.wait_ready()

    def test_a_killed_web_process_releases_keep_awake_and_the_page_loads_again(self):
        d, h = self.desktop, self.host
        h.post({'type': 'awake', 'on': True})
        inhibits = wait_until(lambda: d.mock_calls(PORTAL, PORTAL_PATH, 'Inhibit'), harness.STEP_TIMEOUT,
                              what='Inhibit')
        # The host holds one request at a time, the latest one made (the stand-in numbers them
        # t1, t2, ... in order).
        held = PORTAL_PATH + '/request/1_1/t%d' % len(inhibits)
        victims = web_processes(h.proc.pid)
        self.assertTrue(victims, 'no web process found')
        m = h.mark()
        for pid in victims:
            os.kill(pid, signal.SIGKILL)
        h.wait_for('ready', timeout=harness.READY_TIMEOUT, start=m)
        wait_until(lambda: d.mock_calls(PORTAL, held, 'Close'), harness.STEP_TIMEOUT, what='Close after the crash')
        self.assertEqual(h.eval('location.href'), 'slatedeck://app/slatedeck.html')
        self.assertIsNone(h.proc.poll())

    def test_the_app_scheme_answers_the_page_with_status_type_and_headers(self):
        h, pack = self.host, self.pack
        h.eval(FETCH_PROBE)
        html = 'text/html; charset=utf-8'
        preview = sorted((harness.ROOT / 'store' / 'assets').glob('*.webp'))[0].name
        cases = {
            # address: (status, content type, cache-control, content-length is sent)
            'slatedeck://app/__boot': (200, html, None, False),
            'slatedeck://app/__boot?x=1': (200, html, None, False),
            'slatedeck://app/slatedeck.html': (200, html, None, True),
            'slatedeck://app/': (200, html, None, True),
            'slatedeck://app///slatedeck.html': (200, html, None, True),
            'slatedeck://app/slatedeck': (200, 'application/octet-stream', None, True),
            'slatedeck://app/store/assets/' + preview: (200, 'image/webp', None, True),
            'slatedeck://app/store/assets/' + preview.replace('.webp', '.WEBP'): (404, 'text/plain', None, False),
            'slatedeck://app/store/downloads/saved-1.sdpack': (200, 'application/json', 'no-store', True),
            'slatedeck://app/store/downloads/absent.sdpack': (404, 'text/plain', None, False),
            'slatedeck://app/store/downloads/Saved-1.sdpack': (403, 'text/plain', None, False),
            'slatedeck://app/store/downloads/saved-1.json': (403, 'text/plain', None, False),
            'slatedeck://app/store/downloads/': (403, 'text/plain', None, False),
            'slatedeck://app/a//slatedeck.html': (403, 'text/plain', None, False),
            'slatedeck://app/.hidden': (403, 'text/plain', None, False),
            'slatedeck://app/a%5Cb': (403, 'text/plain', None, False),
            'slatedeck://app/nothing.css': (404, 'text/plain', None, False),
        }
        for url in cases:
            h.eval('probe(%s), 1' % json.dumps(url))
        fetched = wait_until(lambda: (lambda f: f if len(f) == len(cases) else None)(h.eval('__fetched')),
                             harness.STEP_TIMEOUT, what='every fetch to finish')
        for url, (status, ctype, cache, has_length) in cases.items():
            with self.subTest(url=url):
                got = fetched[url]
                self.assertNotIn('error', got)
                self.assertEqual((got['status'], got['type'], got['cache']), (status, ctype, cache))
                if has_length:
                    self.assertEqual(got['length'], str(got['bytes']))
                if status != 200:
                    self.assertEqual(got['body'], '')
        boot = fetched['slatedeck://app/__boot']['body']
        self.assertTrue(boot.startswith('<!doctype html><html style=background:#090a0b>') and boot.endswith('</html>'),
                        boot)
        self.assertEqual(fetched['slatedeck://app/store/downloads/saved-1.sdpack']['body'], pack.read_text())
        self.assertEqual(fetched['slatedeck://app/']['body'], fetched['slatedeck://app/slatedeck.html']['body'])
        self.assertEqual(fetched['slatedeck://app/store/assets/' + preview]['bytes'],
                         (harness.ROOT / 'store' / 'assets' / preview).stat().st_size)

    def test_geolocation_is_allowed_and_notifications_are_denied(self):
        h = self.host
        h.eval("window.__geo = null; navigator.geolocation.getCurrentPosition("
               "function () { __geo = 'position'; }, function (e) { __geo = e.code; }, {timeout: 5000}), 1")
        h.eval("window.__note = null; Notification.requestPermission().then(function (p) { __note = p; }), 1")
        geo = wait_until(lambda: h.eval('__geo'), harness.STEP_TIMEOUT, what='the position answer')
        note = wait_until(lambda: h.eval('__note'), harness.STEP_TIMEOUT, what='the notification answer')
        # Without a location service the position is unavailable, but not refused.
        self.assertNotEqual(geo, 1, 'geolocation was denied')
        self.assertEqual(note, 'denied')

    def test_new_window_links_open_in_the_browser_when_allowed_and_a_right_click_shows_no_menu(self):
        d, h, w = self.desktop, self.host, self.wid
        h.eval("window.__downs = []; window.__clicks = 0;"
               " addEventListener('mousedown', function (e) { __downs.push(e.button); }, true);"
               " addEventListener('click', function () { __clicks += 1; }, true), 1")
        d.run(['xdotool', 'windowactivate', '--sync', str(w)])
        for clicks, (href, opened) in enumerate((('https://%s/new' % DOMAIN, True),
                                                 ('https://example.org/new', False)), 1):
            with self.subTest(href=href):
                h.eval("(function () { var a = document.getElementById('probe-link') || document.createElement('a');"
                       " a.id = 'probe-link'; a.target = '_blank'; a.href = %s; a.textContent = 'link';"
                       " a.style.cssText = 'position:fixed;left:0;top:0;width:100vw;height:100vh;"
                       "z-index:2147483647;display:block'; document.body.appendChild(a); })(), 1" % json.dumps(href))
                m = h.mark()
                d.run(['xdotool', 'mousemove', '--window', str(w), '300', '200', 'click', '1'], check=True)
                if opened:
                    h.wait_for('open ' + href, start=m)
                # The link asks for its new window while the page handles the click, so the
                # host has had the request before it answers a script that sees the click.
                wait_until(lambda: h.eval('__clicks') == clicks, harness.STEP_TIMEOUT, what='the click in the page')
                self.assertEqual(reports(h.settle(2.5, since=m)), ['open ' + href] if opened else [])
                self.assertEqual(h.visible_windows(name=''), [w])
                self.assertEqual(h.eval('location.href'), 'slatedeck://app/slatedeck.html')
        # Each press reached the page as well.
        self.assertEqual(h.eval('__downs'), [0, 0])
        self.assertEqual(h.opened_urls(), ['https://%s/new' % DOMAIN])

        # A right click shows no menu (a menu would be a new visible window of the desktop).
        h.eval("document.getElementById('probe-link').remove(), 1")
        before = d.visible_windows(name='')
        d.run(['xdotool', 'mousemove', '--window', str(w), '300', '200', 'click', '3'], check=True)
        wait_until(lambda: h.eval('__downs') == [0, 0, 2], harness.STEP_TIMEOUT, what='the right press in the page')
        h.settle(2)
        self.assertEqual(d.visible_windows(name=''), before)
        self.assertEqual(h.eval('__downs'), [0, 0, 2])


def pointer(desktop):
    out = desktop.run(['xdotool', 'getmouselocation', '--shell']).stdout
    return int(re.search(r'X=(\d+)', out).group(1)), int(re.search(r'Y=(\d+)', out).group(1))


def position(desktop, wid):
    out = desktop.run(['xdotool', 'getwindowgeometry', str(wid)]).stdout
    x, y = re.search(r'Position: (-?\d+),(-?\d+)', out).groups()
    return int(x), int(y)


class DragTest(unittest.TestCase):
    '''A host of its own: the first drag request must come before any press on the web view.'''

    def test_a_drag_request_moves_the_window_from_the_last_primary_press(self):
        with Desktop() as d:
            home = d.new_home()
            write_state(home, '800,500,0')
            h = Host(d, home=home)
            w = h.window()
            h.wait_ready()
            d.run(['xdotool', 'windowactivate', '--sync', str(w)])
            start = position(d, w)

            # No press on the web view yet: nothing to drag from.
            h.post({'type': 'drag'})
            h.settle(3)
            self.assertEqual(position(d, w), start)

            # Press, ask for the drag while the button is down, move, let go. The host notes the
            # press before the web view passes it on, so once the page has it, so has the host.
            h.eval("window.__downs = 0; addEventListener('mousedown', function () { __downs += 1; }, true), 1")
            d.run(['xdotool', 'mousemove', '--window', str(w), '200', '150', 'mousedown', '1'], check=True)
            wait_until(lambda: h.eval('__downs') == 1, harness.STEP_TIMEOUT, what='the press in the page')
            h.post({'type': 'drag'})
            # The window manager takes over the pointer whenever it gets to the request; moves
            # before that are lost, so the pointer keeps moving until the window follows it.
            x, y = pointer(d)
            for step in range(1, 11):
                d.run(['xdotool', 'mousemove', str(x + 15 * step), str(y + 10 * step)])
            turn = [0]

            def follows():
                turn[0] += 1
                d.run(['xdotool', 'mousemove', str(x + 150 - 5 * (turn[0] % 2)), str(y + 100 - 5 * (turn[0] % 2))])
                p = position(d, w)
                return p if p != start else None
            moved = wait_until(follows, harness.STEP_TIMEOUT, interval=0.2, what='the window to follow the pointer')
            d.run(['xdotool', 'mouseup', '1'], check=True)
            self.assertGreater(moved[0], start[0])
            self.assertGreater(moved[1], start[1])


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)


if __name__ == '__main__':
    unittest.main()
