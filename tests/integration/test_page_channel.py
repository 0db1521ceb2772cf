'''The page's messages to the host, as a page would post them: window modes, links for the
browser, store downloads, and the navigation rule that keeps the web view on its own page.'''

import json
import re
import time
import unittest

import harness
from harness import Desktop, Host, wait_until, write_state

DOMAIN = harness.WEB_DOMAIN


def padded(message, length, pad='x'):
    '''The message's JSON text grown to `length` characters with a "pad" field.'''
    text = json.dumps(dict(message, pad=''), ensure_ascii=False, separators=(',', ':'))
    return text[:-2] + pad * (length - len(text)) + text[-2:]


only_host_lines = harness.reports


def without_mode_calls(lines):
    '''The host's lines but its calls telling the page the window's mode, which follow every change
    of the window's state the window manager reports, whenever that report comes.'''
    return [t for t in only_host_lines(lines) if not t.startswith('call window.tockWheelWindowMode')]

APP_PAGE = 'slatedeck://app/slatedeck.html'


class MessagesTest(unittest.TestCase):
    def test_messages_of_a_bad_shape_do_nothing(self):
        with Desktop() as d:
            d.start_mock('portal_mock.py', 'org.freedesktop.portal.Desktop', {'mode': 'ok'})
            home = d.new_home()
            path = write_state(home, '1024,600,0')
            h = Host(d, home=home)
            w = h.window()
            h.wait_ready()
            # Right after it has loaded, the host tells the page the window's mode (a line that
            # may be read just after "ready").
            h.wait_for('call window.tockWheelWindowMode && window.tockWheelWindowMode("window")')
            # The page asks for keep-awake by itself at its first start; none of the messages
            # below may add to that.
            own = wait_until(lambda: d.mock_calls('org.freedesktop.portal.Desktop', '/org/freedesktop/portal/desktop'),
                             harness.STEP_TIMEOUT, what="the page's own keep-awake request")
            self.assertEqual(own, [('Inhibit', ['', 8, {'reason': 'Showing the time'}])])
            bad = [
                '{"type":"window-mode","mode":"fullscreen"}',
                '{"type":"window-mode","mode":"FULL"}',
                '{"type":"window-mode"}',
                '{"type":"window-mode","mode":1}',
                '{"type":"Window-Mode","mode":"full"}',
                '{"mode":"full"}',
                '{"type":5,"mode":"full"}',
                '[{"type":"window-mode","mode":"full"}]',
                '42',
                json.dumps('{"type":"window-mode","mode":"full"}'),
                '{"type":"window-mode","mode":"full"',
                '{"type":"awake","on":1}',
                '{"type":"awake","on":"true"}',
                '{"type":"awake"}',
                '{"type":"open-url"}',
                '{"type":"open-url","url":5}',
                '{"type":"open-url","url":null}',
                '{"type":"install-theme"}',
                '{"type":"install-theme","id":7}',
                '{"type":"update-install"}',
                '{"type":"caption","text":"x"}',
                '{"type":"notify-request"}',
                padded({'type': 'window-mode', 'mode': 'full'}, 4097),
                padded({'type': 'notify-schedule'}, 131073),
            ]
            m = h.mark()
            for text in bad:
                h.post(text)
            # Not text at all: an object.
            h.eval("window.webkit.messageHandlers.flip.postMessage({type: 'window-mode', mode: 'full'}), 1")
            self.assertEqual(only_host_lines(h.settle(since=m)), [])
            # After the page loaded, the host only told it the window's mode.
            self.assertEqual(only_host_lines(h.texts(h.wait_for('ready'))[1:]),
                             ['call window.tockWheelWindowMode && window.tockWheelWindowMode("window")'])
            self.assertEqual(d.mock_calls('org.freedesktop.portal.Desktop', '/org/freedesktop/portal/desktop'), own)
            self.assertFalse(d.is_fullscreen(w))
            self.assertEqual(path.read_text(), '1024,600,0')

            # The same channel at the limits: 4,096 characters pass, counted as characters
            # (these are more bytes), and a long "notify-schedule" is taken and ignored.
            m = h.mark()
            h.post(padded({'type': 'notify-schedule'}, 131072))
            h.post(padded({'type': 'window-mode', 'mode': 'full'}, 4096, pad='\u00e9'))
            h.wait_for('state 1024,600,1', start=m)
            wait_until(lambda: d.is_fullscreen(w), harness.STEP_TIMEOUT, what='fullscreen')


class DefaultHostTest(unittest.TestCase):
    '''Links for the browser and store downloads, on one host of a first start (harness: one_job):
    each test counts only the links and reports that come after its own start.'''
    one_job = True

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop()
        cls.addClassCleanup(cls.desktop.close)
        cls.host = Host(cls.desktop)
        cls.host.wait_ready()

    def test_only_secure_links_to_the_web_domain_open_in_the_browser_and_not_in_a_burst(self):
        h = self.host
        opened_before = len(h.opened_urls())
        h.eval('window.__same_page = true, 1')
        refused = [
            'http://%s/store' % DOMAIN,
            'https://user@%s/store' % DOMAIN,
            'https://user:pw@%s/store' % DOMAIN,
            'https://%s:8443/store' % DOMAIN,
            'https://shop.%s/store' % DOMAIN,
            'https://evil-%s/store' % DOMAIN,
            'https://%s.evil.example/store' % DOMAIN,
            'https://example.org/',
            'https://%s/%s' % (DOMAIN, 'x' * (2049 - len('https://%s/' % DOMAIN))),
            'slatedeck://app/slatedeck.html',
            '',
        ]
        m = h.mark()
        for url in refused:
            h.post({'type': 'open-url', 'url': url})
        self.assertEqual(only_host_lines(h.settle(since=m)), [])

        # Allowed: the domain in any case, the default port dropped; a second link right
        # after (from the same script, so "right after" holds on a busy machine too) is not
        # opened.
        m = h.mark()
        h.post({'type': 'open-url', 'url': 'https://%s:443/store?theme=abc' % DOMAIN.upper()},
               {'type': 'open-url', 'url': 'https://www.%s/second' % DOMAIN})
        h.wait_for('open https://%s/store?theme=abc' % DOMAIN, start=m)
        wait_until(lambda: h.opened_urls()[opened_before:], harness.STEP_TIMEOUT,
                   what='the browser to be started')
        self.assertEqual(h.opened_urls()[opened_before:], ['https://%s/store?theme=abc' % DOMAIN])
        self.assertEqual(only_host_lines(h.settle(2.5, since=m)), ['open https://%s/store?theme=abc' % DOMAIN])

        # A navigation away is refused; an allowed address goes to the browser instead.
        m = h.mark()
        h.eval("location.href = 'https://www.%s/connect', 1" % DOMAIN)
        h.wait_for('open https://www.%s/connect' % DOMAIN, start=m)
        wait_until(lambda: len(h.opened_urls()) == opened_before + 2, harness.STEP_TIMEOUT,
                   what='the browser again')
        time.sleep(2.5 * harness.SLOW)

        m = h.mark()
        h.eval("location.href = 'https://example.org/', 1")
        self.assertEqual(only_host_lines(h.settle(3, since=m)), [])
        self.assertEqual(h.eval('location.href'), 'slatedeck://app/slatedeck.html')
        self.assertIs(h.eval('window.__same_page'), True)
        self.assertEqual(h.opened_urls()[-1], 'https://www.%s/connect' % DOMAIN)

    def test_an_install_request_starts_a_download_whose_failure_reaches_the_page(self):
        # The default store hosts do not exist, so the download fails; the repeat joins the
        # download that runs, and each request gets its answer when it ends.
        h = self.host
        m = h.mark()
        h.post({'type': 'install-theme', 'id': 'abc'})
        h.post({'type': 'install-theme', 'id': 'abc'})
        failed = re.compile(r'call window\.tockWheelThemeDownloadFailed && '
                            r'window\.tockWheelThemeDownloadFailed\("Theme download failed: [^"]+","abc"\)')
        first = h.wait_for(failed, timeout=harness.READY_TIMEOUT, start=m)
        h.wait_for(failed, timeout=harness.READY_TIMEOUT, start=first + 1)
        self.assertEqual(h.texts(m).count('install-theme abc'), 2)
        self.assertLess(h.texts(m).index('install-theme abc'), first - m)


class WindowModeTest(unittest.TestCase):
    '''Window modes asked for through the page channel, on one host (harness: one_job). Each test
    starts on the app page with the window shown at 1024 x 600, not fullscreen, and tearDown
    puts that back, so that the tests may run in any order.'''
    one_job = True

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop()
        cls.addClassCleanup(cls.desktop.close)
        home = cls.desktop.new_home()
        cls.path = write_state(home, '1024,600,0')
        cls.host = Host(cls.desktop, home=home)
        cls.wid = cls.host.window()
        cls.host.wait_ready()

    def tearDown(self):
        d, h, w = self.desktop, self.host, self.wid
        if h.eval('location.href') != APP_PAGE:
            m = h.mark()
            h.eval("location.href = '%s', 1" % APP_PAGE)
            h.wait_for('ready', timeout=harness.READY_TIMEOUT, start=m)
        if h.eval('document.visibilityState') != 'visible':
            d.run(['xdotool', 'windowactivate', '--sync', str(w)], check=True)
            wait_until(lambda: h.eval('document.visibilityState') == 'visible', harness.STEP_TIMEOUT,
                       what='the window shown again')
        if self.path.read_text() != '1024,600,0':
            m = h.mark()
            h.post({'type': 'window-mode', 'mode': 'window'})
            h.wait_for('state 1024,600,0', start=m)
            # A shown window switches behind a cover: let it lift before the next test looks.
            covers = [t for t in h.texts(m) if t.startswith('cover ')]
            if covers:
                h.wait_for('un' + covers[-1], start=m)
        wait_until(lambda: not d.is_fullscreen(w) and d.geometry(w)[:2] == (1024, 600), harness.STEP_TIMEOUT,
                   what='the window back at 1024 x 600')

    def test_window_mode_messages_switch_the_window(self):
        d, h, w, path = self.desktop, self.host, self.wid, self.path
        for mode, fullscreen in (('full', True), ('window', False), ('toggle', True), ('toggle', False)):
            with self.subTest(mode=mode, to_fullscreen=fullscreen):
                m = h.mark()
                h.post({'type': 'window-mode', 'mode': mode})
                h.wait_for('state 1024,600,%d' % fullscreen, start=m)
                wait_until(lambda: d.is_fullscreen(w) == fullscreen, harness.STEP_TIMEOUT, what='the mode')
                self.assertEqual(path.read_text(), '1024,600,%d' % fullscreen)
                h.wait_for(re.compile(r'uncover \d+'), start=m)
                # The page is told the mode the window manager applied.
                h.wait_for('call window.tockWheelWindowMode && window.tockWheelWindowMode("%s")'
                           % ('full' if fullscreen else 'window'), start=m)
        # The mode the window is already in: no switch, no cover, no write.
        m = h.mark()
        h.post({'type': 'window-mode', 'mode': 'window'})
        self.assertEqual(only_host_lines(h.settle(since=m)), [])
        self.assertEqual(d.geometry(w)[:2], (1024, 600))

        # A minimised window switches without a cover. The window manager has acted once
        # xdotool returns; the page is hidden once the host has taken the window's new state
        # (the web view follows the same state change of the window).
        d.run(['xdotool', 'windowminimize', '--sync', str(w)], check=True)
        wait_until(lambda: h.eval('document.visibilityState') == 'hidden', harness.STEP_TIMEOUT,
                   what='the host to see its window minimised')
        m = h.mark()
        h.post({'type': 'window-mode', 'mode': 'full'})
        self.assertEqual(without_mode_calls(h.settle(since=m)), ['state 1024,600,1'])
        self.assertEqual(path.read_text(), '1024,600,1')

    def test_the_app_page_under_a_port_is_shown_but_is_not_the_app_origin(self):
        d, h, w, path = self.desktop, self.host, self.wid, self.path
        m = h.mark()
        h.eval("location.href = 'slatedeck://app:8080/slatedeck.html', 1")
        wait_until(lambda: h.eval('location.href') == 'slatedeck://app:8080/slatedeck.html'
                   and h.eval('document.readyState') == 'complete', harness.STEP_TIMEOUT, what='the other page')
        # Its load does not make the page ready, and its messages are not taken.
        h.post({'type': 'window-mode', 'mode': 'full'})
        self.assertEqual(without_mode_calls(h.settle(since=m)), [])
        self.assertFalse(d.is_fullscreen(w))
        self.assertEqual(path.read_text(), '1024,600,0')

        # Back on the app origin, the page is ready again and heard.
        m = h.mark()
        h.eval("location.href = 'slatedeck://app/slatedeck.html', 1")
        h.wait_for('ready', timeout=harness.READY_TIMEOUT, start=m)
        h.post({'type': 'window-mode', 'mode': 'full'})
        h.wait_for('state 1024,600,1', start=m)


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)


if __name__ == '__main__':
    unittest.main()
