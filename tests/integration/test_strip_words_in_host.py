'''Whole-word ticker modules in the real window: in every word language, at 1920 x 1080, at
1280 x 720 and at the smallest window (420 x 260), each word's ink is centred on the module's
hinge (the split line between its halves) and stays inside its card, as WebKit lays it out and
as the screen shows it. The words are
today's date and, whatever the day, every month and weekday name the strip can show in the
language, put on the strip as the user's own phrases. One desktop and one host; the window is
resized between sizes and the language switched on it. In Arabic and Urdu the comma after the
weekday must stand on the word's left as WebKit draws it. Screenshots of the strip go to
test-output/strip-words/.'''

import json
import unittest

import harness
from harness import Desktop, Host, wait_until, write_state
from test_page_in_host import INSTALL_ERRORS, WORDS, PageTestCase

SIZES = ((1920, 1080), (1280, 720), (420, 260))
SHOTS = harness.OUTPUT / 'strip-words'
# Languages whose strip is also checked in the screenshot, at the sizes given (Urdu: Nastaliq's
# tall words, on the large window).
SCREENED = {'ta': SIZES, 'hi': SIZES, 'ur': SIZES[:1]}
# Right-to-left word languages: the comma after the weekday is checked as WebKit draws it, and
# their date line is kept as a screenshot.
RTL_WORDS = ('ur', 'ar')
# Words in a phrase the strip takes (two of its seven modules stay blank).
LINE_WORDS = 5

# Every month and weekday name the strip shows, from the page's own date lines of the first
# seven days of every month (each month, each weekday), the numbers left out.
NAMES = ' '.join('''(() => {
  const seen = new Set();
  for (let mo = 0; mo < 12; mo++) for (let d = 1; d <= 7; d++) {
    for (const w of dateLine(new Date(2027, mo, d, 12)).split(' ')) if (w.trim() && !/^\\p{Nd}+$/u.test(w)) seen.add(w);
  }
  return [...seen];
})()'''.split())

# The strip's word that ends in a comma (the weekday of the date line): where the comma and the
# rest of the word are drawn in its upper half, in window pixels.
COMMA_PLACE = ' '.join('''(() => {
  const m = strip.find((m) => /[,\u060C]$/.test(m.val || ''));
  if (!m) return null;
  const node = m.topEl.firstChild;
  const n = node.textContent.length;
  const box = (a, b) => {
    const r = document.createRange();
    r.setStart(node, a);
    r.setEnd(node, b);
    const b0 = r.getBoundingClientRect();
    return [b0.left, b0.right];
  };
  return { face: m.val, comma: box(n - 1, n), word: box(0, n - 1) };
})()'''.split())

# Per strip module showing a word: the word, the card in window pixels, its hinge and the radius
# of its corners, and for the upper and the lower half the baseline (from layout, a zero-size
# inline box on it) and the top, the bottom and the middle of the word's ink as the screen draws
# it at that size and in the direction its card runs it (a face is a paragraph of its own, its
# first letter deciding: WebKit shapes an Urdu word with its comma otherwise in the other): the
# word drawn in its colour on a canvas of the test's own with its baseline on a whole pixel, the
# first and the last row with ink each counted by the share of it the ink covers (small glyphs
# are fitted to the pixel grid, so a large size would not tell, and how much of a pixel counts
# as covered depends on how light the ink is).
WORD_INK = ' '.join('''(() => strip.filter((m) => m.val && m.val.trim()).map((m) => {
  const card = m.getBoundingClientRect();
  const scale = card.height / parseFloat(getComputedStyle(m).height);
  const stretch = (v) => {
    const steps = [[50, 'ultra-condensed'], [62.5, 'extra-condensed'], [75, 'condensed'], [87.5, 'semi-condensed'],
      [100, 'normal'], [112.5, 'semi-expanded'], [125, 'expanded'], [150, 'extra-expanded'], [200, 'ultra-expanded']];
    return steps.reduce((a, b) => (Math.abs(b[0] - parseFloat(v)) < Math.abs(a[0] - parseFloat(v)) ? b : a))[1];
  };
  const at = (span) => {
    const cs = getComputedStyle(span);
    const mark = document.createElement('i');
    mark.style.cssText = 'display:inline-block;width:0;height:0;vertical-align:baseline';
    span.appendChild(mark);
    const base = mark.getBoundingClientRect().bottom;
    mark.remove();
    const px = parseFloat(cs.fontSize) * scale;
    const c = document.createElement('canvas');
    c.width = Math.ceil(px * (m.val.length + 2) * 2);
    c.height = Math.ceil(px * 6);
    const line = Math.ceil(px * 3);
    const ctx = c.getContext('2d', { willReadFrequently: true });
    ctx.font = cs.fontStyle + ' ' + cs.fontWeight + ' ' + px + 'px ' + cs.fontFamily;
    if ('fontStretch' in ctx) ctx.fontStretch = stretch(cs.fontStretch);
    ctx.fillStyle = cs.color;
    const first = /\\p{L}/u.exec(m.val);
    ctx.direction = first && /[\\u0590-\\u08FF\\uFB1D-\\uFDFF\\uFE70-\\uFEFE]/.test(first[0]) ? 'rtl' : 'ltr';
    ctx.textAlign = 'left';
    ctx.fillText(m.val, Math.ceil(px), line);
    const data = ctx.getImageData(0, 0, c.width, c.height).data;
    const rows = [];
    for (let y = 0; y < c.height; y++) {
      let most = 0;
      for (let i = y * c.width * 4 + 3; i < (y + 1) * c.width * 4; i += 4) most = Math.max(most, data[i]);
      if (most) rows.push([y, most / 255]);
    }
    if (!rows.length) return { base, mid: null, top: null, bottom: null };
    const [y0, c0] = rows[0];
    const [y1, c1] = rows[rows.length - 1];
    return { base, mid: base + (y0 + 1 - c0 + y1 + c1) / 2 - line, top: base + y0 + 1 - c0 - line,
      bottom: base + y1 + c1 - line };
  };
  return { face: m.val, box: [card.left, card.top, card.right, card.bottom], hinge: card.top + card.height / 2,
    radius: parseFloat(getComputedStyle(m).borderTopLeftRadius) * scale, top: at(m.topEl), bot: at(m.botEl) };
}))()'''.split())


def ink_edges(picture, box, radius):
    '''The upper and the lower edge of the face's light ink inside a card in window pixels, or
    None: the first and the last pixel row that carry ink, each counted by the share of it the
    ink covers. A row's share is its brightest pixel against its darkest (the card's own colour
    in that row) and the brightest ink in the card; the card's edges and its rounded corners
    are left out, and rows of less than a tenth hold no ink.'''
    left, top, right, bottom = box
    rows = []
    for y in range(int(top) + 1, int(bottom)):
        corner = y < top + radius + 1 or y > bottom - radius - 2
        xs = range(int(left + radius) + 1, int(right - radius) - 1) if corner else range(int(left) + 2, int(right) - 2)
        values = [sum(picture.pixel(x, y)) for x in xs]
        rows.append((y, min(values), max(values)))
    ink = max(most for _, _, most in rows)
    covered = [(y, (most - least) / (ink - least)) for y, least, most in rows if ink > least]
    covered = [(y, share) for y, share in covered if share > 0.1]
    if not covered:
        return None
    (first, share_first), (last, share_last) = covered[0], covered[-1]
    return first + 1 - share_first, last + share_last


class StripWordsInWindowTest(PageTestCase):
    '''One host on a desktop large enough for a 1920 x 1080 window (harness: one_job).'''

    @classmethod
    def setUpClass(cls):
        cls.desktop = d = Desktop(screen=SIZES[0])
        cls.addClassCleanup(d.close)
        home = d.new_home()
        write_state(home, '1280,720,0')
        cls.host = h = Host(d, home=home)
        cls.wid = h.window()
        h.wait_ready()
        h.eval(INSTALL_ERRORS)

    def resize(self, size):
        '''Sizes the window and waits until the picture has moved into its room there.'''
        harness.resize_window(self.desktop, self.host, self.wid, size)
        wait_until(lambda: self.host.eval("['stage', 'cabinet'].every((id) =>"
                                          " !document.getElementById(id).getAnimations().length)"),
                   harness.STEP_TIMEOUT, what='the picture at rest at %dx%d' % size)

    def show(self, where, words=None):
        '''Waits until the strip shows `words` (today's date when None) in the fonts loaded.'''
        h = self.host
        if words is not None:
            h.eval('(markStripTime(), setStrip(%s, false), 1)' % json.dumps(' '.join(words)))
        wait_until(lambda: h.eval("document.fonts.status === 'loaded' && strip.length === 7"
                                  " && strip.some((m) => m.val && m.val.trim())")
                   and (words is None or sorted(h.eval("strip.map((m) => m.val).filter((v) => v && v.trim())"))
                        == sorted(words)),
                   harness.STEP_TIMEOUT, what='the strip in %s' % where)

    def check(self, code, size, where, shot):
        '''The words on the strip now sit centred on the hinge and inside their cards, in layout
        and, for a language screened at this size, in the screenshot `shot`.'''
        words = self.host.eval(WORD_INK)
        self.assertTrue(words, where)
        with self.subTest(where=where, check='inside the card'):
            # The ink's edge rows are counted by their cover: a tenth of a pixel of slack.
            out = []
            for w in words:
                top, bottom = w['box'][1], w['box'][3]
                for half in ('top', 'bot'):
                    ink = w[half]
                    if ink['top'] is None or ink['top'] < top - 0.1 or ink['bottom'] > bottom + 0.1:
                        out.append('"%s" %s: ink %s to %s, card %.2f to %.2f' % (w['face'], half, ink['top'],
                                                                                ink['bottom'], top, bottom))
            self.assertEqual(out, [], 'ink outside the card')
        with self.subTest(where=where, check='laid out'):
            # The page puts each word's baseline on a whole pixel (between two it would be
            # drawn on one of them, and which one depends on how WebKit rounds the card's
            # place), the one that brings the drawn ink's middle nearest the hinge: half a
            # pixel from it at most (and a hundredth for the shifts written in em).
            off = []
            for w in words:
                for half in ('top', 'bot'):
                    base, mid = w[half]['base'], w[half]['mid']
                    if abs(base - round(base)) > 0.01:
                        off.append('"%s" %s: baseline at %.3f, between pixels' % (w['face'], half, base))
                    if mid is None or abs(mid - w['hinge']) > 0.51:
                        off.append('"%s" %s: ink middle %s, hinge %.2f' % (w['face'], half, mid, w['hinge']))
            self.assertEqual(off, [], 'ink centre away from the hinge')
        if size not in SCREENED.get(code, ()):
            return
        # On the screen: the middle of the rows the ink covers, against the hinge. A word moves
        # by whole pixels, so its ink's middle may lie half a pixel from the hinge; at most a
        # tenth more for the measure, or 2.5 % of a large card.
        picture = self.picture(SHOTS / shot)
        with self.subTest(where=where, check='on the screen'):
            off = []
            for w in words:
                left, top, right, bottom = w['box']
                edges = ink_edges(picture, w['box'], w['radius'])
                self.assertIsNotNone(edges, '"%s" shows no ink' % w['face'])
                centre = sum(edges) / 2
                hinge = (top + bottom) / 2
                if abs(centre - hinge) > max(0.6, 0.025 * (bottom - top)):
                    off.append('"%s": ink %.2f-%.2f, centre %.2f, hinge %.2f' % (w['face'], edges[0], edges[1],
                                                                              centre, hinge))
            self.assertEqual(off, [])

    def test_words_sit_centred_on_the_hinge_at_every_size(self):
        h = self.host
        h.eval("(typeof hintDismiss === 'function' && hintDismiss(), S.drift = false, 1)")
        # The ticker moves on only when told (its longest interval, restarted before each line).
        self.still(ticker=True, stripDate=True, stripPhrases=False, weather=False, stripEvery=300,
                   phraseOff=['@built'], custom='')
        SHOTS.mkdir(parents=True, exist_ok=True)
        for size in SIZES:
            self.resize(size)
            for code in WORDS:
                where = '%s %dx%d' % (code, size[0], size[1])
                h.eval('(S.lang = %s, S.custom = "", S.stripPhrases = false, commit(), markStripTime(),'
                       ' setStrip(dateLine(new Date()), false), 1)' % json.dumps(code))
                self.show(where)
                self.check(code, size, where, '%s-%dx%d.png' % (code, size[0], size[1]))
                if code in RTL_WORDS:
                    # Read right to left, the comma comes after the weekday: on its left.
                    place = h.eval(COMMA_PLACE)
                    self.assertIsNotNone(place, '%s: a weekday with its comma' % where)
                    # (Nastaliq lets the comma's box reach a pixel into the word's.)
                    self.assertLess(sum(place['comma']) / 2, place['word'][0],
                                         '%s: the comma of "%s" drawn at %s, the word at %s'
                                         % (where, place['face'], place['comma'], place['word']))
                    self.picture(SHOTS / ('%s-%dx%d-date.png' % (code, size[0], size[1])))
                names = h.eval(NAMES)
                lines = [names[i:i + LINE_WORDS] for i in range(0, len(names), LINE_WORDS)]
                h.eval('(S.custom = %s, S.stripPhrases = true, commit(), 1)'
                       % json.dumps('\n'.join(' '.join(line) for line in lines)))
                for n, line in enumerate(lines, 1):
                    self.show('%s: %s' % (where, ' '.join(line)), line)
                    self.check(code, size, '%s names %d' % (where, n),
                               '%s-%dx%d-names-%d.png' % (code, size[0], size[1], n))
        h.eval('(S.custom = "", S.stripPhrases = false, commit(), 1)')
        self.assertEqual(h.eval('twErrors'), [])


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)


if __name__ == '__main__':
    unittest.main()
