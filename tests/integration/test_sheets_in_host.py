'''Side sheets, the settings search, low windows and a failed theme download in the real window,
at the sizes of a large monitor, a laptop and the smallest window, in English, Arabic and
Japanese; each case is measured by the element boxes of the page as WebKit lays it out:

- while the settings panel or the theme library stands beside the picture, every clock module
  (the ink of its figure too), the strip and the cabinet lie in the room beside the sheet;
- each row the search finds names its tab in a line of its own above its title, and no two
  parts of a found row overlap;
- in low windows every tab name is whole, some rows show in full on every tab, and the
  corner buttons leave the ticker strip alone;
- with a theme pack drawn, its pictures stay over the whole window whichever sheet is open
  (only the clock, strip and board move into the room beside it);
- a download the host could not make (the test store has no such theme) is reported once,
  in the page's own words, with the host's reason in an isolated left-to-right span.

One desktop (a screen large enough for 1920 x 1080) and one host serve every case: the window
is resized and the language switched between cases. A screenshot of each case goes to
test-output/sheets/.'''

import json
import tempfile
import time
import unittest

import harness
from harness import Desktop, Host, wait_until, write_state
from test_page_in_host import INSTALL_ERRORS, PageTestCase
from test_pack_in_host import PAGE_COLOUR, draw_sample, near
from test_store_road import Store, call_line

SIZES = ((1920, 1080), (1280, 720), (640, 360), (420, 260))
LANGS = ('en', 'ar', 'ja')
TABS = ('clock', 'board', 'list', 'flip', 'screen')
# Windows from this width show the panel and the theme library beside the picture.
SHEET_MIN_W = 900
# The rows that must show in full on every tab of a low window.
WHOLE_ROWS = {(420, 260): 1, (640, 360): 3}
SHOTS = harness.OUTPUT / 'sheets'
# A theme the test store does not have: the host's download ends in a 404.
MISSING = 'misty-moor'
HOST_REASON = 'The store answered 404.'


def one_line(script):
    '''A script written over several lines for reading, as the one line the host takes.'''
    return ' '.join(part.strip() for part in script.strip().splitlines())


# [left, top, right, bottom] of an element's box, and whether two boxes overlap.
BOXES = '''const box = (r) => [r.left, r.top, r.right, r.bottom];
  const boxOf = (el) => box(el.getBoundingClientRect());
  const overlaps = (a, b) => a[0] < b[2] - 0.5 && b[0] < a[2] - 0.5 && a[1] < b[3] - 0.5 && b[1] < a[3] - 0.5;
  const shown = (el) => el.getClientRects().length > 0;'''

# The free room beside the open sheet `arg` (the whole window when the sheet lies over the
# picture), and what must stand in it: the card and the ink of every clock module (the range
# of its upper and lower faces' text), the strip and the cabinet.
ROOM = one_line('''((arg) => {
  %s
  const W = innerWidth, H = innerHeight;
  const sheet = document.getElementById(arg);
  const side = W >= %d && shown(sheet) && getComputedStyle(sheet).visibility !== 'hidden' ? sheet.getBoundingClientRect() : null;
  const room = !side ? [0, 0, W, H] : side.left + side.width / 2 >= W / 2 ? [0, 0, side.left, H] : [side.right, 0, W, H];
  const g = document.createRange();
  const ink = (span) => { if (!span || !span.textContent.trim()) return null; g.selectNodeContents(span); return box(g.getBoundingClientRect()); };
  const parts = [];
  [...document.querySelectorAll('#clock .digit')].filter(shown).forEach((d, i) => {
    parts.push(['module ' + i, boxOf(d)]);
    for (const s of [d.topEl, d.botEl]) { const b = ink(s); if (b) parts.push(['figure ' + JSON.stringify(s.textContent) + ' of module ' + i, b]); }
  });
  for (const id of ['strip', 'cabinet']) { const el = document.getElementById(id); if (shown(el) && el.offsetWidth > 0) parts.push([id, boxOf(el)]); }
  const moving = [document.getElementById('stage'), document.getElementById('cabinet'), sheet].some((el) => el.getAnimations().length > 0);
  return {size: [W, H], side: side ? box(side) : null, room, parts, moving};
})''' % (BOXES, SHEET_MIN_W))

# A drawn pack's layer pictures (the art shown in each layer) as boxes, the window's size,
# and whether the picture or a sheet is still on its way (a transition runs). (The falling
# sprites are left out: WebKit places a paused fall in viewport lengths anew only at some
# later style change, so their boxes after a resize say nothing about the sheets.)
PACK = one_line('''(() => {
  %s
  const pictures = [...document.querySelectorAll('#themeLayers .theme-pack-art')].filter(shown);
  const moving = ['stage', 'cabinet', 'panel', 'themeLibrary'].some((id) => document.getElementById(id).getAnimations().length > 0);
  return {size: [innerWidth, innerHeight], pictures: pictures.map((el) => boxOf(el).map((v) => Math.round(v))), moving};
})()''' % BOXES)

# Every row the search found: its tab name, title, hint (or the reason it is off) and control,
# each shown part's box, and what is wrong with them.
FOUND = one_line('''(() => {
  %s
  const out = {rows: 0, bad: []};
  for (const row of document.querySelectorAll('#panel .pane .row:not(.nomatch)')) {
    if (!shown(row) || row.classList.contains('jump')) continue;
    out.rows++;
    const k = row.dataset.k;
    const label = row.querySelector('.rtab');
    if (!label || !shown(label) || !label.textContent.trim()) { out.bad.push(k + ': no tab name'); continue; }
    const want = T(row.closest('.pane').dataset.tab);
    if (label.textContent !== want) out.bad.push(k + ': the tab name says ' + JSON.stringify(label.textContent));
    const title = row.querySelector('.rtitle');
    if (!(boxOf(label)[3] <= boxOf(title)[1] + 0.5)) out.bad.push(k + ': the tab name is not on a line above the title');
    const parts = [label, title, ...row.querySelectorAll('.rhint, .rwhy, :scope > .ctl')].filter(shown);
    parts.forEach((a, i) => { for (const b of parts.slice(i + 1)) if (overlaps(boxOf(a), boxOf(b))) out.bad.push(k + ': ' + a.className + ' over ' + b.className); });
  }
  return out;
})()''' % BOXES)

# A low window: tab names that are cut, the rows (on the list tab, the editor's buttons) that
# show in full inside the panes, and whether the corner buttons reach the shown strip. The
# picture rests (its drift is off) and the strip is taken as far as the drift would move it:
# the root's `--amp`, a share of the window's smaller side.
LOW = one_line('''(() => {
  %s
  const cut = [...document.querySelectorAll('#tabs .tab')].filter(shown).filter((t) => t.scrollHeight > t.clientHeight + 1
    || t.scrollWidth > t.clientWidth + 1 || t.getBoundingClientRect().height < parseFloat(getComputedStyle(t).lineHeight)).map((t) => t.textContent);
  const panes = document.getElementById('panes').getBoundingClientRect();
  const whole = [...document.querySelectorAll('#panel .pane:not([hidden]) :is(.row, #listEditor button)')].filter(shown)
    .filter((r) => { const b = r.getBoundingClientRect(); return b.height > 0 && b.top >= panes.top - 0.5 && b.bottom <= panes.bottom + 0.5; });
  const strip = document.getElementById('strip');
  const s = boxOf(strip);
  const stripShown = shown(strip) && s[2] > s[0] && s[3] > s[1] && !document.body.classList.contains('nostrip');
  const amp = ((m) => !m ? 0 : m[2] === 'px' ? +m[1] : +m[1] * Math.min(innerWidth, innerHeight) / 100)(
    /^(\d+(?:\.\d+)?)(px|vmin)$/.exec(getComputedStyle(document.documentElement).getPropertyValue('--amp').trim()));
  const reach = [s[0] - amp, s[1] - amp, s[2] + amp, s[3] + amp];
  return {cut, whole: whole.length, stripShown, covered: stripShown && overlaps(reach, boxOf(document.getElementById('hud'))),
    moving: ['stage', 'cabinet'].some((id) => document.getElementById(id).getAnimations().length > 0)};
})()''' % BOXES)

# The failure as the library shows it: the page's own words for it, where they are seen (a
# shown element, not clipped away, whose own text holds them), the isolated spans in each, and
# whether the host's English words are anywhere in the library.
FAILED = one_line('''(() => {
  const lib = document.getElementById('themeLibrary');
  const own = T('themeLibrary.downloadFailed');
  const visible = (el) => { if (!el.getClientRects().length) return false;
    for (let e = el; e && e !== document.body; e = e.parentElement) {
      const cs = getComputedStyle(e); if (cs.clipPath !== 'none' || cs.visibility === 'hidden' || cs.opacity === '0') return false; }
    return true; };
  const holders = [...lib.querySelectorAll('*')].filter((el) => [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.includes(own)));
  const seen = holders.filter(visible);
  const card = document.querySelector('#themeLibrary .app-theme-card[data-value="pack:%s"]');
  if (seen[0]) seen[0].scrollIntoView({block: 'nearest'});
  const r = seen[0] ? seen[0].getBoundingClientRect() : null;
  return {own, open: !lib.hidden, failed: !!card && card.classList.contains('failed'),
    seen: seen.map((el) => ({text: el.textContent, dir: getComputedStyle(el).direction,
      spans: [...el.querySelectorAll('bdi, [dir]')].map((b) => [b.tagName.toLowerCase(), b.textContent, b.getAttribute('dir'),
        getComputedStyle(b).direction, getComputedStyle(b).unicodeBidi])})),
    inWindow: !!r && r.left >= -0.5 && r.top >= -0.5 && r.right <= innerWidth + 0.5 && r.bottom <= innerHeight + 0.5,
    english: lib.textContent.includes('Theme download failed')};
})()''' % MISSING)


class SheetsInWindowTest(PageTestCase):
    '''The cases of one table on one host whose store has no themes (harness: one_job).'''
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        tmp = tempfile.TemporaryDirectory()
        cls.addClassCleanup(tmp.cleanup)
        cls.store = Store(tmp.name)
        cls.addClassCleanup(cls.store.close)
        cls.desktop = d = Desktop(screen=SIZES[0])
        cls.addClassCleanup(d.close)
        cls.home = d.new_home()
        write_state(cls.home, '1280,720,0')
        cls.env = cls.store.host_env(d, cls.home)
        cls.host = h = Host(d, home=cls.home, env=cls.env)
        cls.wid = h.window()
        h.wait_ready()
        h.eval(INSTALL_ERRORS)
        # The first-run hint keeps room of its own under the picture: it goes first. The clock
        # page stays, flips land at once, the strip and the board hold still, and the picture
        # rests where the layout puts it (no drift).
        h.eval("(typeof hintDismiss === 'function' && hintDismiss(), S.flipAll = 'off', S.pages = 'clock', S.drift = false,"
               " S.custom = '08:00 PILLS\\nCALL MOM\\nWATER THE FERNS', S.stripEvery = 300, S.boardEvery = 1800,"
               " commit(), applyPages(), 1)")
        SHOTS.mkdir(parents=True, exist_ok=True)
        print('\nside-sheet, search and low-window screenshots in %s' % SHOTS, flush=True)

    # ---- steps ----

    def resize(self, size):
        '''The window at `size`, the page laid out for it (one CSS pixel to one screen pixel).'''
        harness.resize_window(self.desktop, self.host, self.wid, size)

    def language(self, lang):
        self.host.eval('(S.lang = %s, commit(), 1)' % json.dumps(lang))

    def steady(self, script, what):
        '''The answer of `script` once nothing it measures moves: no transition runs and two
        answers in a row agree (the picture is fitted again after the fonts and sizes settle).'''
        last = [None]

        def same():
            now = self.host.eval(script)
            done = not now.get('moving') and now == last[0]
            last[0] = now
            return done
        wait_until(same, harness.STEP_TIMEOUT, interval=0.3, what=what)
        return last[0]

    def check_room(self, sheet, where):
        state = self.steady('%s(%s)' % (ROOM, json.dumps(sheet)), where + ': the picture to settle')
        W, H = state['size']
        if W >= SHEET_MIN_W:
            self.assertIsNotNone(state['side'], where + ': the %s is not a side sheet' % sheet)
        left, top, right, bottom = state['room']
        self.assertTrue(any(name.startswith('figure') for name, _ in state['parts']), where + ': no clock figure shows')
        for name, (l, t, r, b) in state['parts']:
            inside = l >= max(left, 0) - 0.5 and r <= min(right, W) + 0.5 and t >= max(top, 0) - 0.5 and b <= min(bottom, H) + 0.5
            self.assertTrue(inside, '%s: %s at %s is not inside the room %s beside the %s' % (
                where, name, [round(v) for v in (l, t, r, b)], [round(v) for v in state['room']], sheet))

    def open_panel(self):
        h = self.host
        if not h.eval("document.body.classList.contains('panel-open')"):
            h.eval("(document.getElementById('gear').click(), 1)")
        wait_until(lambda: h.eval("document.body.classList.contains('panel-open')"), harness.STEP_TIMEOUT,
                   what='the panel to open')

    def search(self, text):
        self.host.eval("(() => { const box = document.getElementById('oFind'); box.value = %s;"
                       " box.dispatchEvent(new Event('input', {bubbles: true})); box.blur(); return 1; })()"
                       % json.dumps(text))

    def tab(self, name):
        self.host.eval("(document.querySelector('#panel .tab[data-pane=\"%s\"]').click(), document.activeElement.blur(), 1)"
                       % name)

    def shot(self, name):
        # The window's own picture once it stands still (the caret is kept out of it).
        self.picture(SHOTS / name)

    # ---- the cases ----

    @harness.long_running
    def test_panel_room_search_and_low_windows(self):
        h = self.host
        self.open_panel()
        for lang in LANGS:
            self.language(lang)
            for size in SIZES:
                where = '%s %dx%d' % (lang, *size)
                name = '%s-%dx%d' % (lang, *size)
                self.resize(size)
                self.tab('clock')
                with self.subTest(case=where, check='the picture beside the panel'):
                    self.check_room('panel', where + ', panel open')
                self.shot('panel-%s.png' % name)
                if size in WHOLE_ROWS:
                    for tab in TABS:
                        self.tab(tab)
                        with self.subTest(case=where, tab=tab, check='low window'):
                            state = self.steady(LOW, where + ': the low window to settle')
                            self.assertEqual(state['cut'], [], '%s %s: cut tab names' % (where, tab))
                            self.assertGreaterEqual(state['whole'], WHOLE_ROWS[size],
                                                    '%s %s: too few rows show in full' % (where, tab))
                            self.assertTrue(state['stripShown'], where + ': the strip is not shown')
                            self.assertFalse(state['covered'], where + ': the corner buttons cover the strip')
                    self.shot('panel-%s-%s.png' % (name, TABS[-1]))
                    self.tab('clock')
                for query in ('clock', 'screen'):
                    # The tab's own name in the language shown finds that tab's rows (and others).
                    self.search(h.eval('T(%s)' % json.dumps('tab.' + query)))
                    with self.subTest(case=where, query=query, check='search'):
                        found = h.eval(FOUND)
                        self.assertGreater(found['rows'], 0, where + ': the search finds nothing')
                        self.assertEqual(found['bad'], [], where)
                    self.shot('search-%s-%s.png' % (name, query))
                self.search('')
            # The panel closed: the corner buttons still leave the strip alone.
            h.eval("(document.getElementById('gear').click(), 1)")
            for size in SIZES:
                self.resize(size)
                with self.subTest(case='%s %dx%d' % (lang, *size), check='strip without the panel'):
                    self.assertFalse(self.steady(LOW, 'the clock to settle')['covered'],
                                     '%s %dx%d: the corner buttons cover the strip' % (lang, *size))
                self.shot('clock-%s-%dx%d.png' % (lang, *size))
            self.open_panel()
        h.eval("(document.getElementById('gear').click(), 1)")
        self.assertEqual(h.eval('twErrors'), [])

    def test_a_failed_download_in_the_library_beside_the_picture(self):
        d, h = self.desktop, self.host
        for lang in LANGS:
            self.language(lang)
            self.resize(SIZES[1])
            # A theme link handed over by a second start opens the library on the theme's card,
            # its Install button focused; Return asks the host, whose store has no such theme.
            m = h.mark()
            second = Host(d, home=self.home, env=self.env, args=['tockwheel://theme/' + MISSING])
            self.assertEqual(second.wait_exit(), 0)
            h.wait_for(call_line('window.tockWheelOpenStoreTheme', MISSING), start=m)
            wait_until(lambda: h.eval("!!document.activeElement.closest('.app-theme-card.linked')"),
                       harness.STEP_TIMEOUT, what='the Install button to take the focus')
            d.key('Return', wid=self.wid)
            h.wait_for('install-theme ' + MISSING, start=m)
            h.wait_for(call_line('window.tockWheelThemeDownloadFailed', 'Theme download failed: ' + HOST_REASON,
                                 MISSING), start=m)
            for size in SIZES:
                where = '%s %dx%d' % (lang, *size)
                self.resize(size)
                with self.subTest(case=where, check='the failure'):
                    state = h.eval(FAILED)
                    self.assertTrue(state['open'] and state['failed'], where + ': the card does not show the failure')
                    self.assertFalse(state['english'], where + ": the host's own words for the failure are shown")
                    self.assertEqual(len(state['seen']), 1, '%s: the failure is seen %d times: %r'
                                     % (where, len(state['seen']), state['seen']))
                    seen = state['seen'][0]
                    self.assertEqual(seen['text'], state['own'] + ' ' + HOST_REASON, where)
                    self.assertEqual(seen['spans'], [['bdi', HOST_REASON, 'ltr', 'ltr', 'isolate']], where)
                    self.assertEqual(seen['dir'], 'rtl' if lang == 'ar' else 'ltr', where)
                    self.assertTrue(state['inWindow'], where + ': the failure lies outside the window')
                with self.subTest(case=where, check='the picture beside the library'):
                    self.check_room('themeLibrary', where + ', library open')
                self.shot('library-failed-%s-%dx%d.png' % (lang, *size))
            d.key('Escape', wid=self.wid)
            wait_until(lambda: h.eval("document.getElementById('themeLibrary').hidden"), harness.STEP_TIMEOUT,
                       what='Escape to close the library')
        self.assertEqual(h.eval('twErrors'), [])

    def test_a_drawn_pack_stays_over_the_whole_window_beside_either_sheet(self):
        d, h = self.desktop, self.host
        self.language('en')
        # The pack's loops stand still while screen protection is off (no drift), so its
        # pictures keep their boxes.
        h.eval("(S.protect = false, commit(), 1)")
        self.assertIs(draw_sample(h), True)
        self.assertTrue(h.eval("document.body.classList.contains('nodrift')"))
        sheets = (
            ('library', "(openThemeLibrary('installed'), 1)", "(closeThemeLibrary(), 1)"),
            ('panel', "(document.getElementById('gear').click(), 1)", "(document.getElementById('gear').click(), 1)"),
        )
        for size in SIZES[:2]:
            self.resize(size)
            alone = self.steady(PACK, 'the pack at %dx%d' % size)
            W, H = alone['size']
            self.assertTrue(alone['pictures'], 'no pack picture shows')
            for name, open_it, close_it in sheets:
                where = '%dx%d, %s open' % (W, H, name)
                h.eval(open_it)
                wait_until(lambda: h.eval("document.body.classList.contains(%s)"
                                          % json.dumps(name + '-open')), harness.STEP_TIMEOUT, what=where)
                with self.subTest(case=where):
                    beside = self.steady(PACK, where + ': the pack to settle')
                    self.assertEqual(beside['pictures'], alone['pictures'], where + ': the pack pictures moved')
                    for art in beside['pictures']:
                        self.assertTrue(art[0] < 0 and art[1] < 0 and art[2] > W and art[3] > H,
                                        '%s: a layer at %s does not cover the window' % (where, art))
                    self.check_room('themeLibrary' if name == 'library' else 'panel', where)
                    # The window shows it: the scene's sky in the corner left free, not the page colour.
                    # (The decal prints breathe on: the window never holds still for a settled shot.)
                    time.sleep(1.0 * harness.SLOW)
                    shot = d.grab(self.wid)
                    shot.save_png(SHOTS / ('pack-%s-%dx%d.png' % (name, W, H)))
                    corner = shot.pixel(4, 4)
                    self.assertFalse(near(corner, PAGE_COLOUR), '%s: the page colour shows in the corner: %r'
                                     % (where, corner))
                h.eval(close_it)
                wait_until(lambda: not h.eval("document.body.classList.contains(%s)" % json.dumps(name + '-open')),
                           harness.STEP_TIMEOUT, what=where + ': closing')
        h.eval("(S.theme = 'classic', S.protect = true, commit(), 1)")
        self.assertEqual(h.eval('appliedPackId'), '')
        self.assertEqual(h.eval('twErrors'), [])


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)


if __name__ == '__main__':
    unittest.main()
