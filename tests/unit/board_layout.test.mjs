// Laying a text out on the board without a browser: letter languages get the
// narrowest, most even block that needs no more lines than the full width,
// word languages rows of balanced word counts; both centred both ways, with the
// extra blank on the left in right-to-left languages. The layout is given the
// board's width; that a language gets its column count when the page applies
// it is checked in the page (tests/page/board.test.mjs).
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { boardMisfit, boardRows } from '../../page/js/state/cell_layout.js';
import { loadSettings } from './fakes.mjs';

let S;
beforeEach(() => { S = loadSettings({}); });

/** Lays `text` out for `lang` on a board of `cols` modules per row. */
function layout(lang, cols, text, join) {
  S.lang = lang;
  const rows = boardRows(text, cols);
  assert.ok(rows.every((r) => r.length === cols), 'every row has a face per module');
  return rows.map((r) => r.join(join));
}

const B = ' '.repeat(16);
const LETTERS = [
  // name, language, text, rows
  ['one line that fits', 'en', 'I MUST BE MYSELF', [B, 'I MUST BE MYSELF', B, B]],
  ['two lines, the narrowest block', 'en', 'LIFE IS OUR DICTIONARY', [B, '  LIFE IS OUR   ', '   DICTIONARY   ', B]],
  ['two lines split at the comma', 'en', 'SIMPLIFY, SIMPLIFY', [B, '   SIMPLIFY,    ', '    SIMPLIFY    ', B]],
  ['three even lines', 'en', 'A B C D E F G H I J K L M N O P Q', ['  A B C D E F   ', '  G H I J K L   ', '   M N O P Q    ', B]],
  ['a word longer than the row is cut', 'en', 'SUPERCALIFRAGILISTIC', [B, 'SUPERCALIFRAGILI', B, B]],
  ['a fifth line is dropped', 'en', 'AAAAAAAAAAAAAAAA BBBBBBBBBBBBBBBB CCCCCCCCCCCCCCCC DDDDDDDDDDDDDDDD EEEE',
    ['AAAAAAAAAAAAAAAA', 'BBBBBBBBBBBBBBBB', 'CCCCCCCCCCCCCCCC', 'DDDDDDDDDDDDDDDD']],
  ['empty text', 'en', '', [B, B, B, B]],
  ['blanks around the text', 'en', '  GO  ', [B, '       GO       ', B, B]],
  ['Hebrew text in visual order, the extra blank left', 'he', 'שלום עולם', [B, '    םלוע םולש   ', B, B]],
  ['Latin text in Hebrew: extra blank left', 'he', 'ABC', [B, '       ABC      ', B, B]],
  ['Latin text in English: extra blank right', 'en', 'ABC', [B, '      ABC       ', B, B]],
  // A date's day stays on the row of its month: the row breaks before the day's number.
  ['a Maltese date breaks before the day, not after it', 'mt', "IL-ĦADD, 1 TA' FRAR", [B, '    IL-ĦADD,    ', "   1 TA' FRAR   ", B]],
  ['the longest Maltese day and month fill a row', 'mt', "IL-ĠIMGĦA, 30 TA' SETTEMBRU", [B, '   IL-ĠIMGĦA,   ', "30 TA' SETTEMBRU", B]],
  ['a German date likewise', 'de', 'MITTWOCH, 30. SEPTEMBER', [B, '   MITTWOCH,    ', ' 30. SEPTEMBER  ', B]],
  ['a day and month longer than a row break as other words do', 'ga', 'DÉ HAOINE, 31 DEIREADH FÓMHAIR', [B, ' DÉ HAOINE, 31  ', 'DEIREADH FÓMHAIR', B]],
];

test('letters: the narrowest, most even block that needs no more lines than the full width, centred both ways', async (t) => {
  for (const [name, lang, text, want] of LETTERS) {
    await t.test(name, () => assert.deepEqual(layout(lang, 16, text, ''), want));
  }
});

const E7 = '||||||';
const WORDS = [
  // name, language, board columns, text, rows
  ['three words on one row', 'ar', 7, 'A B C', [E7, '||A|B|C||', E7, E7]],
  ['nine words on two rows of five and four', 'ar', 7, 'A B C D E F G H I', [E7, '|A|B|C|D|E|', '||F|G|H|I|', E7]],
  ['left to right: the extra blank right', 'hi', 7, 'A B C D', [E7, '|A|B|C|D||', E7, E7]],
  ['three columns', 'ta', 3, 'A B C D', ['||', 'A|B|', 'C|D|', '||']],
];

test('word languages: rows of balanced word counts, centred with the empty word, extra blank left right to left', async (t) => {
  for (const [name, lang, cols, text, want] of WORDS) {
    await t.test(name, () => assert.deepEqual(layout(lang, cols, text, '|'), want));
  }
  await t.test('29 words need five rows of six or five; the first four stay', () => {
    const rows = layout('ar', 7, Array.from({ length: 29 }, (_, i) => 'W' + i).join(' '), '|');
    assert.deepEqual(rows.map((r) => r.split('|').filter((w) => w !== '').length), [6, 6, 6, 6]);
  });
});

const nine = (c) => c.repeat(9);
const MISFITS = [
  // name, language, board columns, text, why it does not fit (null: it fits)
  ['four full rows fit', 'en', 16, ['A', 'B', 'C', 'D'].map((c) => c.repeat(16)).join(' '), null],
  ['more characters than the board has modules', 'en', 16, 'W'.repeat(80), 'count'],
  ['more characters, a word too long as well', 'en', 16, 'W'.repeat(20) + ' XXXX'.repeat(12), 'count'],
  ['a word too long; the spaces a row break swallows are not counted', 'en', 16, 'W'.repeat(20) + ' X'.repeat(30), 'word'],
  ['one word longer than a row, well under the board\'s 64', 'en', 16, 'W'.repeat(40), 'word'],
  ['a long word among short ones', 'en', 16, 'GO ' + 'W'.repeat(17), 'word'],
  ['five words of nine letters wrap onto five rows (49 characters)', 'en', 16, ['A', 'B', 'C', 'D', 'E'].map(nine).join(' '), 'rows'],
  ['Chinese without spaces longer than a row', 'zh', 14, '天'.repeat(20), 'word'],
  ['29 words on a board of 28', 'ar', 7, Array.from({ length: 29 }, (_, i) => 'W' + i).join(' '), 'count'],
  ['28 long words fit a word board', 'ar', 7, Array.from({ length: 28 }, () => 'W'.repeat(30)).join(' '), null],
];

test('why a text does not fit on the board: too many characters or words, a word longer than a row, or too many rows', async (t) => {
  for (const [name, lang, cols, text, want] of MISFITS) {
    await t.test(name, () => {
      S.lang = lang;
      assert.equal(boardMisfit(text, cols), want);
    });
  }
});
