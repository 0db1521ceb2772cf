'''Whole-word ticker modules in the real window: in every word language, at 1280 x 720 and at
the smallest window (420 x 260), each word's ink is centred on the module's hinge (the split
line between its halves), as WebKit lays it out and as the screen shows it. One desktop and one
host; the window is resized between sizes and the language switched on it. Screenshots of the
strip go to test-output/strip-words/.'''

import json
import unittest

import harness
from harness import wait_until
from test_page_in_host import WORDS, PageTestCase

SIZES = ((1280, 720), (420, 260))
SHOTS = harness.OUTPUT / 'strip-words'
# Languages whose strip is also checked in the screenshot.
SCREENED = ('ta', 'hi')

# Per strip module showing a word: the word, the card in window pixels, and the centre of the
# word's ink below the hinge as a share of the card, in the upper and the lower half (baseline
# from layout, a zero-size inline box on it; ink from a large canvas in the word's own font).
WORD_INK = ' '.join('''(() => strip.filter((m) => m.val && m.val.trim()).map((m) => {
  const card = m.getBoundingClientRect();
  const scale = card.height / parseFloat(getComputedStyle(m).height);
  const off = (span) => {
    const cs = getComputedStyle(span);
    const ctx = document.createElement('canvas').getContext('2d');
    ctx.font = cs.fontWeight + ' 1000px ' + cs.fontFamily;
    const t = ctx.measureText(m.val);
    const mark = document.createElement('i');
    mark.style.cssText = 'display:inline-block;width:0;height:0;vertical-align:baseline';
    span.appendChild(mark);
    const base = mark.getBoundingClientRect().bottom - card.top;
    mark.remove();
    const px = parseFloat(cs.fontSize) * scale / 1000;
    return (base + (t.actualBoundingBoxDescent - t.actualBoundingBoxAscent) * px / 2 - card.height / 2) / card.height;
  };
  return {face: m.val, box: [card.left, card.top, card.right, card.bottom], top: off(m.topEl), bot: off(m.botEl)};
}))()'''.split())


def ink_rows(picture, box):
    '''The first and the last pixel row inside a card (its rounded edges left out) that carry
    the face's light ink, or None.'''
    left, top, right, bottom = box
    rows = [y for y in range(int(top) + 1, int(bottom))
            if any(sum(picture.pixel(x, y)) > 450 for x in range(int(left) + 2, int(right) - 2))]
    return (rows[0], rows[-1]) if rows else None


class StripWordsInWindowTest(PageTestCase):
    def resize(self, size):
        harness.resize_window(self.desktop, self.host, self.wid, size)

    def test_words_sit_centred_on_the_hinge_at_every_size(self):
        h = self.host
        h.eval("(typeof hintDismiss === 'function' && hintDismiss(), S.drift = false, 1)")
        self.still(ticker=True, stripDate=True, stripPhrases=False, weather=False)
        SHOTS.mkdir(parents=True, exist_ok=True)
        for size in SIZES:
            self.resize(size)
            for code in WORDS:
                where = '%s %dx%d' % (code, size[0], size[1])
                h.eval('(S.lang = %s, commit(), 1)' % json.dumps(code))
                wait_until(lambda: h.eval("document.fonts.status === 'loaded' && strip.length === 7"
                                          " && strip.some((m) => m.val && m.val.trim())"),
                           harness.STEP_TIMEOUT, what='the strip in %s' % where)
                words = h.eval(WORD_INK)
                self.assertTrue(words, where)
                with self.subTest(where=where, check='laid out'):
                    off = ['"%s" %s %.1f %%' % (w['face'], half, w[half] * 100) for w in words
                           for half in ('top', 'bot') if abs(w[half]) > 0.01]
                    self.assertEqual(off, [], 'ink centre away from the hinge (share of the card)')
                if code not in SCREENED:
                    continue
                # On the screen: the rows the ink covers, against the hinge; half a pixel of
                # antialiasing either way, or 2.5 % of a large card.
                picture = self.picture(SHOTS / ('%s-%dx%d.png' % (code, size[0], size[1])))
                with self.subTest(where=where, check='on the screen'):
                    off = []
                    for w in words:
                        left, top, right, bottom = w['box']
                        rows = ink_rows(picture, w['box'])
                        self.assertIsNotNone(rows, '"%s" shows no ink' % w['face'])
                        centre = (rows[0] + rows[1] + 1) / 2
                        hinge = (top + bottom) / 2
                        if abs(centre - hinge) > max(0.6, 0.025 * (bottom - top)):
                            off.append('"%s": ink rows %d-%d, centre %.2f, hinge %.2f' % (w['face'], rows[0], rows[1],
                                                                                       centre, hinge))
                    self.assertEqual(off, [])
        self.assertEqual(h.eval('twErrors'), [])


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)


if __name__ == '__main__':
    unittest.main()
