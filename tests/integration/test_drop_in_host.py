'''Pack files dragged from another program onto the real window, as a user drags them from a
file manager: a real GTK drag source in a process of its own, moved with the real mouse
(xdotool). The web view hands the page no files of such a drop, so the host takes it: one pack
file installs and is drawn, two install none and say so, a picture alone does nothing, and a
FIFO or an oversized file is refused without a stall, a refusal shows over the window, and the
drop overlay stands above an open panel and the theme library. A pack drop is a copy, never a
move. A list entry that the page itself lets the user drag still moves. A pack whose page ends
right after the drop (its web process killed) installs once the page has loaded again.
Screenshots go to test-output/.'''

import itertools
import json
import os
import re
import signal

import harness
from harness import wait_until
from test_page_in_host import PageTestCase

SOURCE = harness.HERE / 'drag_source.py'
PACKS = harness.ROOT / 'tests' / 'fixtures' / 'packs'
GARDEN = PACKS / 'paper-garden.sdpack'  # a light page (#ece4d2) where the plain clock is dark
BAD = 'This theme pack could not be installed: '
PACK_FILE_LIMIT = 12 * 1024 * 1024

STATUS = "document.getElementById('themePackStatus').textContent"
CLEAR_STATUS = "document.getElementById('themePackStatus').textContent = '', 1"
STORED = "Object.keys(customThemes).sort()"
OVERLAY = "document.body.classList.contains('theme-drop')"
NOTE = ("(() => { const n = document.getElementById('packNote');"
        " return !n.hidden && getComputedStyle(n).display !== 'none' ? n.textContent : null; })()")
# Whether the element with the first id is drawn on top at the centre of the element with the
# second (an open sheet, or itself). Hit testing passes over elements that take no pointer events
# and inert ones (an open sheet makes the rest inert): both are lifted for the look.
ON_TOP = ("(() => { const n = document.getElementById(%s); const was = [n.style.pointerEvents, n.inert];"
          " n.style.pointerEvents = 'auto'; n.inert = false; const r = document.getElementById(%s).getBoundingClientRect();"
          " const at = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);"
          " [n.style.pointerEvents, n.inert] = was; return !!at && n.contains(at); })()")


def on_top(element, where=None):
    return ON_TOP % (json.dumps(element), json.dumps(where or element))


# Where the pointer lets go on the clock's window, and the steps a hand takes to get there.
OVER_WINDOW = ((30, 120), (200, 200), (420, 300), (430, 306))

_sources = itertools.count()


class DropTestCase(PageTestCase):
    '''A host whose window stands beside another program's, and drags from that program.'''
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The clock's window beside the other program's, both on the screen.
        cls.desktop.run(['xdotool', 'windowmove', '--sync', str(cls.wid), '300', '60'], check=True)
        harness.resize_window(cls.desktop, cls.host, cls.wid, (960, 600))
        cls.files = cls.desktop.tmp / 'files'
        cls.files.mkdir()

    def setUp(self):
        super().setUp()
        h = self.host
        h.eval(CLEAR_STATUS)
        self.still(theme='classic')

    def drag(self, *paths, overlay_shot=None, sheet=None, at_drop=None):
        '''Drags `paths` from another program onto the clock's window and lets go once the host
        has looked at what the drag carries. Returns the host's word on it ("pack" or "none"),
        whether the page showed its drop overlay (a screenshot of it goes to `overlay_shot` when
        named, once the overlay is seen on top, over the middle of the open `sheet` when named), and the index of the host's first
        line since. A pack's drop must end as a copy. `at_drop`, when given, is called just before the button is let go,
        and the page is not looked at after it (it may have stopped the page).'''
        d, h = self.desktop, self.host
        said = d.tmp / ('source-%d.out' % next(_sources))
        source = d.spawn([harness.PYTHON, SOURCE, *paths], stdout_path=said)
        held = False
        lines = lambda: said.read_text().split() if said.exists() else []  # noqa: E731
        try:
            wait_until(lambda: 'ready' in lines(), harness.STEP_TIMEOUT, what='the drag source')
            sid = wait_until(lambda: d.visible_windows('^drag source$', pid=source.pid), harness.STEP_TIMEOUT,
                             what="the drag source's window")[0]
            d.run(['xdotool', 'windowmove', '--sync', str(sid), '40', '200'], check=True)
            mark = h.mark()
            d.run(['xdotool', 'mousemove', '--window', str(sid), '60', '60', 'mousedown', '1'], check=True)
            held = True
            # Past GTK's drag threshold inside the source, then out over the clock.
            for x, y in ((66, 64), (80, 72), (110, 90)):
                d.run(['xdotool', 'mousemove', '--window', str(sid), str(x), str(y)], check=True)
            for x, y in OVER_WINDOW:
                d.run(['xdotool', 'mousemove', '--window', str(self.wid), str(x), str(y)], check=True)
            word = h.text_of(h.wait_for(re.compile('file-drag (pack|none)'), start=mark)).split()[1]
            overlay = False
            if word == 'pack':
                wait_until(lambda: h.eval(OVERLAY), harness.STEP_TIMEOUT, what='the drop overlay')
                overlay = True
                self.assertTrue(h.eval(on_top('themeDrop', sheet)), 'the drop overlay is not on top')
                if overlay_shot:
                    self.shot(overlay_shot)
            if at_drop:
                at_drop()
            d.run(['xdotool', 'mouseup', '1'], check=True)
            held = False
            wait_until(lambda: 'end' in lines(), harness.STEP_TIMEOUT, what='the drag to end')
            # A drop is copied, never moved: the source is not asked to delete the user's file,
            # and is told the drop was a copy (a file manager told "move" may delete it itself).
            self.assertNotIn('deleted', lines())
            if word == 'pack':
                self.assertIn('action=copy', lines())
            if not at_drop:
                self.assertFalse(h.eval(OVERLAY), 'the drop overlay stays after the drop')
            return word, overlay, mark
        finally:
            if held:  # a failed step lets go of the button, or the next test would drag on
                d.run(['xdotool', 'mouseup', '1'])
            source.terminate()
            source.wait()

    def status_reads(self, text):
        wait_until(lambda: self.host.eval(STATUS) == text, harness.STEP_TIMEOUT,
                   what='the status line to read %r (it reads %r)' % (text, self.host.eval(STATUS)))


class DropFromAnotherProgramTest(DropTestCase):
    def test_a_pack_file_dropped_from_another_program_installs_and_draws(self):
        h, d = self.host, self.desktop
        plain = self.shot('drop-before.png')
        word, overlay, mark = self.drag(GARDEN, overlay_shot='drop-overlay.png')
        self.assertEqual((word, overlay), ('pack', True))
        wait_until(lambda: h.eval('appliedPackId') == 'paper-garden', harness.STEP_TIMEOUT, what='the pack drawn')
        self.status_reads('Theme installed: Paper garden')
        self.assertEqual(h.eval('S.theme'), 'pack:paper-garden')
        self.assertIn('paper-garden', h.eval(STORED))
        # The window shows the pack: its light paper where the plain clock's page is dark.
        # (Its petals keep falling, so the window never holds still for a settled picture.)
        def light():
            picture = d.grab(self.wid)
            return picture if sum(picture.pixel(6, 6)) > 3 * 150 else None
        drawn = wait_until(light, harness.STEP_TIMEOUT, interval=0.3, what="the pack's light paper in the window")
        harness.OUTPUT.mkdir(exist_ok=True)
        drawn.save_png(harness.OUTPUT / 'drop-installed.png')
        self.assertLess(sum(plain.pixel(6, 6)), 3 * 80)
        # The page got the file from the host, not from a drop event of its own.
        self.assertTrue(any(t.startswith('call window.tockWheelDroppedPack && ') for t in h.texts(mark)))

        # The largest pack file the page takes (12 MiB) makes the whole way too.
        self.assertEqual(self.drag(PACKS / 'deep-field.sdpack')[:2], ('pack', True))
        self.status_reads('Theme installed: Deep field')
        self.assertEqual(h.eval('appliedPackId'), 'deep-field')
        # Another theme chosen, the line that spoke of the pack goes.
        h.eval("S.theme = 'classic'; commit(); 1")
        self.status_reads('')
        self.assertEqual(h.eval('twErrors'), [])

    def test_two_pack_files_install_none_and_a_picture_alone_does_nothing(self):
        h = self.host
        before = h.eval(STORED)
        a = self.files / 'a.sdpack'
        b = self.files / 'b.sdpack'
        picture = self.files / 'photo.png'
        text = GARDEN.read_text().replace('"paper-garden"', '"twin-garden"', 1)
        for path in (a, b):
            path.write_text(text)
        picture.write_bytes(b'\x89PNG\r\n\x1a\n')

        self.assertFalse(h.eval("document.body.classList.contains('panel-open')"))
        word, overlay, _ = self.drag(a, picture, b)
        self.assertEqual((word, overlay), ('pack', True))
        self.status_reads(BAD + 'choose one .sdpack file')
        self.assertEqual(h.eval(STORED), before)
        # With the panel closed the user still sees why: a note over the window says it.
        wait_until(lambda: h.eval(NOTE) == BAD + 'choose one .sdpack file', harness.STEP_TIMEOUT,
                   what='the note of the refusal')
        self.assertTrue(h.eval(on_top('packNote')))
        self.shot('drop-refused-note.png')

        h.eval(CLEAR_STATUS)
        word, overlay, mark = self.drag(picture)
        self.assertEqual((word, overlay), ('none', False))
        self.assertEqual(h.eval(STATUS), '')
        self.assertEqual(h.eval(STORED), before)
        self.assertFalse([t for t in h.texts(mark) if t.startswith('call window.tockWheelDropped')])
        self.assertEqual(h.eval('twErrors'), [])

    def test_a_fifo_or_an_oversized_file_is_refused_without_a_stall(self):
        h = self.host
        before = h.eval(STORED)
        fifo = self.files / 'piped.sdpack'
        os.mkfifo(fifo)
        big = self.files / 'huge.sdpack'
        with open(big, 'wb') as f:
            f.truncate(PACK_FILE_LIMIT + 1)
        for path, why in ((fifo, 'the file could not be read'), (big, 'the file is too large')):
            with self.subTest(path.name):
                h.eval(CLEAR_STATUS)
                self.assertEqual(self.drag(path)[:2], ('pack', True))
                self.status_reads(BAD + why)
                # The clock goes on: the page answers and the host still takes a drag.
                self.assertEqual(h.eval('1 + 1'), 2)
        self.assertEqual(h.eval(STORED), before)
        self.assertEqual(h.eval('twErrors'), [])

    def test_the_drop_overlay_and_a_refusal_stand_above_the_panel_and_the_library(self):
        h = self.host
        before = h.eval(STORED)
        a = self.files / 'one.sdpack'
        b = self.files / 'two.sdpack'
        for path in (a, b):
            path.write_text('{}')
        sheets = (
            ('panel', 'panel', "document.getElementById('gear').click(), 1",
             "document.body.classList.contains('panel-open')", "document.getElementById('gear').click(), 1"),
            ('library', 'themeLibrary', "openThemeLibrary('mine'), 1", "!document.getElementById('themeLibrary').hidden",
             "closeThemeLibrary(), 1"),
        )
        for name, sheet, open_it, is_open, close_it in sheets:
            with self.subTest(name):
                h.eval(open_it)
                wait_until(lambda: h.eval(is_open), harness.STEP_TIMEOUT, what='the %s to open' % name)
                try:
                    # Two pack files: the overlay shows over the sheet, and the refusal after it.
                    word, overlay, _ = self.drag(a, b, overlay_shot='drop-overlay-over-%s.png' % name, sheet=sheet)
                    self.assertEqual((word, overlay), ('pack', True))
                    wait_until(lambda: h.eval(NOTE) == BAD + 'choose one .sdpack file', harness.STEP_TIMEOUT,
                               what='the note of the refusal')
                    self.assertTrue(h.eval(on_top('packNote')), 'the note is not on top')
                    self.shot('drop-refused-over-%s.png' % name)
                finally:
                    h.eval(close_it)
        self.assertEqual(h.eval(STORED), before)
        self.assertEqual(h.eval('twErrors'), [])

    def test_a_list_entry_still_moves_by_dragging(self):
        h, d = self.host, self.desktop
        h.eval("S.custom = 'ALPHA\\nBRAVO\\nCHARLIE'; commit(); 1")
        h.eval("document.getElementById('gear').click(), 1")
        wait_until(lambda: h.eval("document.body.classList.contains('panel-open')"), harness.STEP_TIMEOUT,
                   what='the panel to open')
        h.eval("document.querySelector('.tab[data-pane=\"list\"]').click(), 1")
        rows = ("[...document.querySelectorAll('.lrow.phrase')].filter((r) => r.offsetParent)"
                ".map((r) => { const b = r.getBoundingClientRect();"
                " return [r.lineText, Math.round(b.left + 40), Math.round(b.top + b.height / 2)]; })")
        shown = wait_until(lambda: h.eval(rows), harness.STEP_TIMEOUT, what='the phrase rows')
        where = {text: (x, y) for text, x, y in shown}
        self.assertLessEqual({'ALPHA', 'BRAVO', 'CHARLIE'}, set(where))
        mark = h.mark()
        (x0, y0), (x1, y1) = where['ALPHA'], where['CHARLIE']
        d.focus(self.wid)
        d.run(['xdotool', 'mousemove', '--window', str(self.wid), str(x0), str(y0), 'mousedown', '1'], check=True)
        steps = 8
        for i in range(1, steps + 1):
            d.run(['xdotool', 'mousemove', '--window', str(self.wid), str(x0 + (x1 - x0 + 6) * i // steps),
                   str(y0 + (y1 - y0) * i // steps)], check=True)
        # A hand never holds quite still: the web view answers the drag's moves, so the pointer
        # goes on moving a pixel to and fro until the row shows where the entry would go.
        wiggle = itertools.cycle((2, -2))

        def marked():
            d.run(['xdotool', 'mousemove_relative', '--', str(next(wiggle)), '0'], check=True)
            return h.eval("!!document.querySelector('.lrow.dropmark')")
        try:
            wait_until(marked, harness.STEP_TIMEOUT, interval=0.2, what='a row to show where the entry goes')
        finally:
            d.run(['xdotool', 'mouseup', '1'], check=True)
        wait_until(lambda: h.eval("S.custom.split('\\n')[0]") != 'ALPHA', harness.STEP_TIMEOUT,
                   what='the entry to move')
        self.assertEqual(h.eval("S.custom.split('\\n')"), ['BRAVO', 'ALPHA', 'CHARLIE'])
        # The page's own drag stayed the web view's: the host took nothing.
        self.assertFalse([t for t in h.texts(mark) if t.startswith('file-drag')])
        h.eval("document.getElementById('gear').click(), 1")
        self.assertEqual(h.eval('twErrors'), [])


# The page's hands on a drop and on the pack store, for the test that ends the web process while
# the page installs a drop: every call of the host's drop function is counted, and a transaction
# on the pack store kept busy holds every install before it can store its pack.
COUNT_DROPS = ("(() => { window.dropsTaken = 0; const taken = window.tockWheelDroppedPack;"
               " window.tockWheelDroppedPack = (...a) => (window.dropsTaken++, taken(...a)); return 1; })()")
HOLD_STORE = ("(() => { const r = indexedDB.open('slatedeck-theme-packs-v1', 1); r.onsuccess = () => {"
              " const store = r.result.transaction('packs', 'readwrite').objectStore('packs');"
              " const busy = () => { store.get('').onsuccess = busy; }; busy(); window.storeHeld = true; }; return 1; })()")
DROP_CALL = 'call window.tockWheelDroppedPack && '


class DropAcrossAReloadTest(DropTestCase):
    '''The web view's web process ends right after a drop was handed to the page, which the host
    still took for ready: the host keeps the drop until the page says it has dealt with it, and
    hands it to the page that loads again. Its own host: the web process is killed.'''

    def test_a_drop_whose_page_ended_installs_once_the_page_has_loaded_again(self):
        h = self.host
        stopped = []

        def stop_the_page():
            stopped[:] = harness.web_processes(h.proc.pid)
            self.assertTrue(stopped, 'no web process found')
            for pid in stopped:
                os.kill(pid, signal.SIGSTOP)

        def hold_the_install():
            h.eval(COUNT_DROPS)
            h.eval(HOLD_STORE)
            wait_until(lambda: h.eval('window.storeHeld === true'), harness.STEP_TIMEOUT, what='the pack store held')

        # Ended before the page ran the host's call (its web process stopped at the drop), and
        # ended while the page installed the pack (it took the drop; its store was held).
        ways = (('before the page ran the call', None, stop_the_page),
                ('while the page installed it', hold_the_install, None))
        for number, (way, before_drag, at_drop) in enumerate(ways):
            with self.subTest(way):
                pack_id = 'garden-%d' % number
                path = self.files / (pack_id + '.sdpack')
                path.write_text(GARDEN.read_text().replace('"paper-garden"', json.dumps(pack_id), 1))
                h.eval(CLEAR_STATUS)
                stopped.clear()
                if before_drag:
                    before_drag()
                word, _, mark = self.drag(path, at_drop=at_drop)
                self.assertEqual(word, 'pack')
                h.wait_for(re.compile(re.escape(DROP_CALL) + '.*'), start=mark)
                if before_drag:
                    wait_until(lambda: h.eval('window.dropsTaken') == 1, harness.STEP_TIMEOUT,
                               what='the page to take the drop')
                    self.assertNotIn(pack_id, h.eval(STORED))
                self.assertFalse([t for t in h.texts(mark) if t.startswith('pack-received')],
                                 'the page said it had dealt with a drop it had not stored')
                victims = stopped or harness.web_processes(h.proc.pid)
                self.assertTrue(victims, 'no web process found')
                ended = h.mark()
                for pid in victims:
                    os.kill(pid, signal.SIGKILL)
                ready = h.wait_for('ready', timeout=harness.READY_TIMEOUT, start=ended)
                # The page that loaded again gets the drop, installs it and says so.
                h.wait_for(re.compile(re.escape(DROP_CALL) + '.*'), start=ready)
                wait_until(lambda: h.eval('S.theme') == 'pack:' + pack_id, harness.STEP_TIMEOUT,
                           what='the dropped pack installed after the reload')
                self.assertIn(pack_id, h.eval(STORED))
                self.status_reads('Theme installed: Paper garden')
                h.wait_for(re.compile('pack-received [0-9]+'), start=ready)
                self.assertEqual(h.eval('location.href'), 'slatedeck://app/slatedeck.html')
                self.assertIsNone(h.proc.poll())


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)
