'''The packed page inside the real host, checked the way a user sees it: the clock shows the
local time, every language layout runs in the real window, and the board shows a built-in
phrase in the script and reading direction of its language. Screenshots go to test-output/.'''

import json
import re
import time
import unittest

import harness
from harness import wait_until

PHRASES = harness.ROOT / 'page' / 'data' / 'phrases'

# English carries its lines in the page's script rather than a data file.
ENGLISH_PHRASES = ['LIFE IS OUR DICTIONARY', 'SIMPLIFY, SIMPLIFY', 'I MUST BE MYSELF', 'TRUST THYSELF',
                   'I WENT TO THE WOODS']

# Modules of the ticker strip per language: square cells for Chinese, Japanese and Korean,
# whole-word cells for the Indic and Arabic-script languages, a longer strip for Polish.
SQUARE = ('zh', 'yue', 'zh-Hant', 'ja', 'ko')
WORDS = ('mr', 'ta', 'te', 'bn', 'ur', 'ar', 'hi')
STRIP_CELLS = dict({code: 14 for code in SQUARE}, **{code: 7 for code in WORDS}, pl=30)
# Board modules per row: sixteen letters, or words (Tamil and Telugu words are long).
BOARD_CELLS = dict({code: 7 for code in WORDS}, ta=3, te=3)
LANGUAGES = ('en', 'zh', 'yue', 'zh-Hant', 'ja', 'ko', 'de', 'it', 'hu', 'vi', 'id', 'sk', 'sl', 'ga', 'hr', 'cs',
             'pl', 'et', 'fi', 'da', 'no', 'sv', 'lv', 'lt', 'mt', 'nl', 'ta', 'te', 'tr', 'ro', 'uk', 'el', 'bg',
             'ru', 'es', 'pt', 'fr', 'ur', 'ar', 'he', 'bn', 'mr', 'hi')
RTL = ('ar', 'he', 'ur')
DEVANAGARI_DIGITS = str.maketrans('0123456789', '\u0966\u0967\u0968\u0969\u096a\u096b\u096c\u096d\u096e\u096f')

# Collects every script error and unhandled rejection of the page from now on.
INSTALL_ERRORS = ("window.twErrors = window.twErrors || [];"
                  " window.addEventListener('error', (e) => twErrors.push(String(e.message) + ' at ' + e.filename"
                  " + ':' + e.lineno));"
                  " window.addEventListener('unhandledrejection', (e) => twErrors.push('rejection: ' + String(e.reason)));"
                  " 1")

# What the four time modules hold and show, and whether any of them is still turning.
CLOCK = ("(() => { const ms = [D.h[0], D.h[1], D.m[0], D.m[1]];"
         " return {h24: !!S.h24, indic: indic(), busy: ms.some((m) => !!m.t || m.val !== m.want),"
         " faces: ms.map((m) => [m.val, m.topEl.textContent, m.botEl.textContent]),"
         " shown: getComputedStyle(document.getElementById('clock')).display !== 'none'}; })()")

# The layout state after a language switch.
LAYOUT = ("(() => { const st = document.getElementById('strip'); const r = st.getBoundingClientRect();"
          " return {errors: twErrors.slice(), lang: S.lang, board: document.body.dataset.board,"
          " strip: strip.length, stripDom: st.querySelectorAll(':scope > .digit').length,"
          " stripShown: stripShown, stripFaces: strip.map((m) => m.topEl.textContent),"
          " stripVisible: r.width > 0 && r.height > 0 && !document.body.classList.contains('nostrip'),"
          " stripInside: r.left >= -1 && r.right <= innerWidth + 1,"
          " boardRows: board.length, boardCols: board.map((row) => row.length),"
          " boardDom: document.querySelectorAll('#board > .row > .digit').length}; })()")

# Every board module as the user sees it: the text of its upper and lower halves, where it
# sits, and where the ink of its text sits.
BOARD = ("(() => { const box = (el) => { const r = el.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };"
         " const ink = (span) => { if (!span.firstChild) return null; const g = document.createRange();"
         " g.selectNodeContents(span); const r = g.getBoundingClientRect(); return [r.left, r.right]; };"
         " return {page: page, turning: turning, shown: boardShown, errors: twErrors.slice(),"
         " busy: board.flat().some((m) => !!m.t || !!m.st || m.val !== m.want),"
         " visible: document.body.classList.contains('page-board'),"
         " rows: board.map((row) => row.map((m) => ({top: m.topEl.textContent, bot: m.botEl.textContent,"
         " box: box(m), ink: ink(m.topEl)})))}; })()")


def expected_faces(h24, indic, when):
    '''The four faces of the clock for a local time, in the page's 12/24-hour mode.'''
    hour = when.tm_hour if h24 else (when.tm_hour % 12 or 12)
    text = '%02d%02d' % (hour, when.tm_min)
    return list(text.translate(DEVANAGARI_DIGITS) if indic else text)


def builtin_phrases(code):
    if code == 'en':
        return ENGLISH_PHRASES
    sets = json.loads((PHRASES / (code + '.json')).read_text(encoding='utf-8'))
    return [line.strip() for name in ('starter', 'classic', 'maxims') for line in sets.get(name, [])]


class PageTestCase(unittest.TestCase):
    '''One desktop and one host per class, its window at 1280x720, errors collected from the
    start. The class's tests run one after the other on that host (harness: one_job), each
    leaving the page where the next can set what it needs through the page's own functions.'''
    one_job = True

    @classmethod
    def setUpClass(cls):
        cls.wid = harness.start_class_host(cls)
        # The page's own script ran in the document the host loaded.
        loaded = cls.host.eval("[typeof S, typeof commit, location.href]")
        if loaded[:2] != ['object', 'function']:
            raise AssertionError('the page script is missing in %s; the host said %r; standard error: %s'
                                 % (loaded[2], cls.host.texts(), cls.host.stderr()[-2000:]))
        cls.host.eval(INSTALL_ERRORS)

    def setUp(self):
        # Each test sees only its own script errors.
        self.host.eval('twErrors.length = 0, 1')

    def still(self, **settings):
        '''Flips land at once and the ticker stands still (for tests that check where the page
        ends up, not how it moves there); `settings` are set with them. Returns on the clock
        page with no turn and no module moving.'''
        values = dict({'flipAll': 'off', 'ticker': False, 'pages': 'clock'}, **settings)
        self.host.eval(' '.join('S.%s = %s;' % (k, json.dumps(v)) for k, v in values.items())
                       + ' commit(); applyPages(); 1')
        wait_until(lambda: self.host.eval("page === 'clock' && !turning"
                                          " && !board.flat().some((m) => !!m.t || !!m.st)"),
                   harness.STEP_TIMEOUT, what='the clock page at rest')

    def clock_shows_now(self, context=''):
        '''Waits until the four time modules rest on the current local time and show it.'''
        h = self.host
        last = {}

        def settled():
            before = time.localtime()
            state = h.eval(CLOCK)
            after = time.localtime()
            last.update(state, before=before, after=after)
            wanted = [expected_faces(state['h24'], state['indic'], t) for t in (before, after)]
            return not state['busy'] and all(top == bot == val for val, top, bot in state['faces']) and \
                [f[0] for f in state['faces']] in wanted
        try:
            wait_until(settled, harness.STEP_TIMEOUT, interval=0.2, what='the clock to show the time')
        except AssertionError:
            self.fail('%s: the clock shows %r (12/24: %s), the local time is %s' % (
                context, last.get('faces'), 'h24' if last.get('h24') else 'h12',
                time.strftime('%H:%M', last['after']) if 'after' in last else '?'))
        self.assertTrue(last['shown'], context + ': the clock is hidden')
        return last

    def picture(self, path=None, unlike=None):
        '''The window's picture once it has settled: not one flat colour, the same in two
        captures in a row and, when given, unlike the picture `unlike` taken before the change;
        written to `path` when given. (The window's pixels follow the page's elements a moment
        later, longer on a busy machine; right after "ready" the window may still be blank.)'''
        deadline = time.monotonic() + harness.STEP_TIMEOUT
        earlier = None
        while True:
            time.sleep(0.5 * harness.SLOW)
            now = self.desktop.grab(self.wid)
            flat = now.grey_deviation() <= 0.02
            old = unlike is not None and now == unlike
            steady = now == earlier
            if not flat and not old and steady:
                if path is not None:
                    now.save_png(path)
                return now
            if time.monotonic() > deadline:
                if path is not None:
                    now.save_png(path)
                self.fail('%s %s' % (path or 'the window', 'is one flat colour' if flat
                                     else 'still shows the earlier picture' if old else 'keeps changing'))
            earlier = now

    def shot(self, name, unlike=None):
        '''A settled screenshot of the window, also written to test-output/.'''
        harness.OUTPUT.mkdir(exist_ok=True)
        return self.picture(harness.OUTPUT / name, unlike)

    def before(self):
        '''The settled picture of the window before a change.'''
        return self.picture()


class PageInHostTest(PageTestCase):
    '''The clock, every language layout and the board on one host; all but the turn while
    modules flip run with flips landing at once, since they check where the page ends up.'''

    @harness.long_running
    def test_the_window_shows_the_local_time(self):
        h = self.host
        self.still(lang='en')
        self.assertEqual(h.eval("[typeof BOARD, digits.length]"), ['object', 6])
        state = self.clock_shows_now('at start')
        # The clock draws in the window's middle at a readable size.
        w, hgt = h.eval("(() => { const r = document.getElementById('gH').getBoundingClientRect();"
                        " return [r.width, r.height]; })()")
        self.assertGreater(hgt, 100, 'the hour modules are tiny')
        self.assertGreater(w, 100)
        first = self.shot('page-in-host-clock.png')

        # The other hour mode, chosen by the user with the panel's switch: the clock shows the
        # same time in its own format at once (with or without the morning/afternoon card, so
        # the pictures differ at any hour).
        h.eval("(() => { const box = document.getElementById('o24'); box.checked = !box.checked;"
               " box.dispatchEvent(new Event('change', {bubbles: true})); return 1; })()")
        self.assertIs(h.eval('S.h24Chosen'), True)
        other = self.clock_shows_now('after switching the hour mode')
        self.assertNotEqual(other['h24'], state['h24'])
        # The modules (and the morning/afternoon word) change, and so must the window's pixels.
        self.shot('page-in-host-clock-%s.png' % ('24h' if other['h24'] else '12h'), unlike=first)
        self.assertEqual(h.eval('twErrors'), [])

    def test_every_language_layout_runs_in_the_window(self):
        h = self.host
        # The ticker runs: its strip is part of every layout.
        self.still(ticker=True)
        codes = h.eval('Object.keys(BOARD)')
        self.assertEqual(sorted(codes), sorted(LANGUAGES))
        shots = ('ja', 'ar', 'hi', 'ta', 'pl', 'he')
        for code in LANGUAGES:
            with self.subTest(lang=code):
                earlier = self.before() if code in shots else None
                state = h.eval('S.lang = %s; commit(); %s' % (json.dumps(code), LAYOUT))
                self.assertEqual(state['errors'], [])
                self.assertEqual((state['lang'], state['board']), (code, code))
                want = STRIP_CELLS.get(code, 26)
                self.assertEqual((state['strip'], state['stripDom']), (want, want))
                self.assertTrue(state['stripVisible'], 'the strip is hidden')
                self.assertTrue(state['stripInside'], 'the strip runs off the window')
                self.assertTrue(state['stripShown'].strip(), 'the strip shows nothing')
                self.assertTrue(any(f.strip() for f in state['stripFaces']), 'the strip modules are blank')
                cols = BOARD_CELLS.get(code, 16)
                self.assertEqual(state['boardCols'], [cols] * 4)
                self.assertEqual(state['boardDom'], cols * 4)
                self.clock_shows_now(code)
                if code in shots:
                    self.shot('page-in-host-layout-%s.png' % code, unlike=earlier)
        self.assertEqual(h.eval('twErrors'), [])

    def test_the_board_shows_a_builtin_phrase_in_each_script(self):
        h = self.host
        for code in ('en', 'ja', 'hi', 'ar', 'ru'):
            with self.subTest(lang=code):
                # Back to the clock page, then the language, then the board page.
                self.still(lang=code)
                earlier = self.before()
                h.eval("S.pages = 'board'; commit(); applyPages(); 1")
                last = {}

                def landed():
                    last.update(h.eval(BOARD))
                    return last['page'] == 'board' and not last['turning'] and not last['busy'] and last['visible']
                wait_until(landed, harness.STEP_TIMEOUT, interval=0.2, what='the board page in ' + code)
                self.assertEqual(last['errors'], [])
                self.assertIn(last['shown'], builtin_phrases(code))
                self.assert_board_reads(code, last)
                self.shot('board-%s.png' % code, unlike=earlier)

    def test_a_turn_to_the_board_while_its_modules_flip_lands_on_the_text(self):
        # The hidden board's modules are still flipping towards a text when the board page is
        # asked for with that same text (a turn that ended on its time limit, or the board
        # asked for again at once). The turn must land every module on the text, not on the
        # face a module was passing when its turn began. The flips animate here, as they do
        # by default: this is the test that sees them move in the real web view.
        h = self.host
        self.still(lang='en', flipAll='hour')
        text = 'TRUST THYSELF'
        # The page itself asks for the board at the first moment that more than 20 modules are
        # flipping, so that the request comes while they flip however busy the machine is.
        h.eval("window.__flipping = 0; setBoard(%s, true);"
               " (function ask() { const n = board.flat().filter((m) => !!m.t).length;"
               " if (n <= 20) { setTimeout(ask, 0); return; }"
               " __flipping = n; boardOverride = %s; S.pages = 'board'; goTo('board'); })(); 1" % ((json.dumps(text),) * 2))
        wait_until(lambda: h.eval('__flipping'), harness.STEP_TIMEOUT, what='the board modules to flip')
        last = {}

        def landed():
            last.update(h.eval(BOARD))
            return last['page'] == 'board' and not last['turning'] and not last['busy']
        wait_until(landed, harness.STEP_TIMEOUT, interval=0.2, what='the board page')
        self.shot('board-turn-while-flipping.png')
        self.assertEqual(last['shown'], text)
        self.assert_board_reads('en', last)
        self.assertEqual(h.eval('twErrors'), [])

    def assert_board_reads(self, code, state):
        '''The modules read, row by row in the language's direction, as the phrase.'''
        words = code in WORDS
        blank = '' if words else ' '
        lines = []
        for r, row in enumerate(state['rows']):
            for cell in row:
                self.assertEqual(cell['top'], cell['bot'], 'row %d: the halves of a module differ' % r)
            ordered = sorted(row, key=lambda c: c['box'][0], reverse=code in RTL)
            faces = [c['top'] for c in ordered]
            filled = [i for i, f in enumerate(faces) if f not in (blank, '')]
            if not filled:
                continue
            # Centred: the blanks before and after the text differ by one at most.
            self.assertLessEqual(abs(filled[0] - (len(faces) - 1 - filled[-1])), 1, 'row %d is not centred: %r' % (r, faces))
            part = faces[filled[0]:filled[-1] + 1]
            lines.append(' '.join(part) if words else ''.join(part))
            # No text runs out of its module.
            for c in ordered:
                if c['top'].strip() and c['ink'] is not None:
                    left, right = c['ink']
                    self.assertGreaterEqual(left, c['box'][0] - 1, 'row %d: %r overflows its module' % (r, c['top']))
                    self.assertLessEqual(right, c['box'][2] + 1, 'row %d: %r overflows its module' % (r, c['top']))
        self.assertTrue(lines, 'the board is blank')
        self.assertEqual(' '.join(lines), re.sub(r'\s+', ' ', state['shown']).strip())


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)
