// Cutting a text for the ticker strip without a browser: letters cut to two
// cells less than the strip and centred (the extra blank right, left in a
// right-to-left language, right-to-left runs in visual order), words likewise
// with the empty word as blank, and the date line that fits the strip. That a
// language builds the strip at its width is checked in the page
// (tests/page/strip.test.mjs).
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { cellCount, dateLineFor, stripCells } from '../../page/js/state/cell_layout.js';
import { loadSettings } from './fakes.mjs';

/** The settings record, fresh from empty storage for every test and subtest. */
let S;
beforeEach(() => { S = loadSettings({}); });

const A24 = 'ABCDEFGHIJKLMNOPQRSTUVWX';
const LETTERS = [
  // language, text, blanks left, shown text, blanks right (a strip of 26)
  ['en', A24, 1, A24, 1],
  ['en', A24.slice(0, 23), 1, A24.slice(0, 23), 2],
  ['he', A24.slice(0, 23), 2, A24.slice(0, 23), 1],
  ['en', A24 + 'YZ0123', 1, A24, 1],
  ['en', '', 13, '', 13],
  ['en', 'HI', 12, 'HI', 12],
  ['he', 'HI THERE', 9, 'HI THERE', 9],
  ['he', 'HI THER', 10, 'HI THER', 9],
  ['he', 'שלום 2025', 9, '2025 םולש', 8],
  ['en', 'Z'.repeat(100000), 1, 'Z'.repeat(24), 1],
];

test('letters are cut to two cells less than the strip and centred, the extra blank right (left in right-to-left)', async (t) => {
  for (const [lang, text, left, shown, right] of LETTERS) {
    await t.test(`${lang} ${JSON.stringify(text.slice(0, 30))}`, () => {
      S.lang = lang;
      assert.deepEqual(stripCells(text, 26), [...' '.repeat(left), ...shown, ...' '.repeat(right)]);
    });
  }
});

test('a missing text is an empty strip; the width given is the width laid out', () => {
  assert.deepEqual(stripCells(undefined, 26), Array(26).fill(' '));
  assert.deepEqual(stripCells(null, 30), Array(30).fill(' '));
  assert.deepEqual(stripCells('ABCDEFGHIJKLMNOPQRSTUVWXYZ0123', 30), [' ', ...'ABCDEFGHIJKLMNOPQRSTUVWXYZ01', ' ']);
});

const WORDS = [
  // text, faces on a strip of 7 (Arabic)
  ['A', ['', '', '', 'A', '', '', '']],
  ['A B C', ['', '', 'A', 'B', 'C', '', '']],
  ['  A   B  ', ['', '', '', 'A', 'B', '', '']],
  ['A B C D E F G', ['', 'A', 'B', 'C', 'D', 'E', '']],
  ['', ['', '', '', '', '', '', '']],
];

test('word languages: at most five words of seven, centred with the empty word as blank', async (t) => {
  for (const [text, want] of WORDS) {
    await t.test(JSON.stringify(text), () => {
      S.lang = 'ar';
      assert.deepEqual(stripCells(text, 7), want);
    });
  }
});

test('a text needs a face per character, or per word in a word language', () => {
  assert.equal(cellCount('HI THERE'), 8);
  assert.equal(cellCount('🙂🙃'), 2, 'characters, not code units');
  S.lang = 'ar';
  assert.equal(cellCount('  A   B  '), 2);
});

test('the date line falls back to a shorter weekday, then to the short date, when the full one does not fit', async (t) => {
  const cases = [
    // language, day, strip width, line
    ['en', [2026, 8, 30], 26, 'WEDNESDAY SEPTEMBER 30'],
    ['es', [2026, 8, 30], 26, '30 DE SEPTIEMBRE'],
    ['pl', [2023, 0, 1], 30, 'NIEDZIELA, 1 STYCZNIA'],
    // Korean with its spaces: the longest date (two-digit month and day) still fits 12 faces.
    ['ko', [2025, 11, 31], 14, '12월 31일 수요일'],
    ['pt', [2026, 2, 2], 26, 'SEGUNDA-FEIRA 2 DE MARÇO'],
    // Too long with "-FEIRA": the weekday is shortened before it is dropped.
    ['pt', [2026, 8, 30], 26, 'QUARTA 30 DE SETEMBRO'],
    ['pt', [2026, 11, 17], 26, 'QUINTA 17 DE DEZEMBRO'],
    ['pt', [2026, 8, 30], 20, '30 DE SETEMBRO'],
    ['mt', [2026, 2, 2], 26, "IT-TNEJN, 2 TA' MARZU"],
    ['mt', [2026, 8, 30], 26, "ERB, 30 TA' SETTEMBRU"],
    ['mt', [2026, 8, 30], 20, "30 TA' SETTEMBRU"],
  ];
  for (const [lang, [y, m, d], n, want] of cases) {
    await t.test(`${lang} ${y}-${m + 1}-${d} on ${n}`, () => {
      S.lang = lang;
      assert.equal(dateLineFor(new Date(y, m, d, 12), n), want);
    });
  }
  await t.test('too long even short: the full line, which the strip cuts', () => {
    S.lang = 'en';
    const now = new Date(2026, 8, 30, 12);
    assert.equal(dateLineFor(now, 8), dateLineFor(now, 26));
  });
});

test('every day of a year keeps its weekday on the strip in Portuguese and Maltese, within the strip', async (t) => {
  // language, each weekday's names (Sunday first) that the line may begin with
  const cases = [
    ['pt', [['DOMINGO'], ['SEGUNDA-FEIRA', 'SEGUNDA'], ['TERÇA-FEIRA', 'TERÇA'], ['QUARTA-FEIRA', 'QUARTA'],
      ['QUINTA-FEIRA', 'QUINTA'], ['SEXTA-FEIRA', 'SEXTA'], ['SÁBADO']]],
    ['mt', [['IL-ĦADD,', 'ĦAD,'], ['IT-TNEJN,', 'TNE,'], ['IT-TLIETA,', 'TLI,'], ['L-ERBGĦA,', 'ERB,'],
      ['IL-ĦAMIS,', 'ĦAM,'], ['IL-ĠIMGĦA,', 'ĠIM,'], ['IS-SIBT,', 'SIB,']]],
  ];
  for (const [lang, names] of cases) {
    await t.test(lang, () => {
      S.lang = lang;
      const wrong = [];
      // 2028 is a leap year, so every day of every month comes by.
      for (let i = 0; i < 366; i++) {
        const day = new Date(2028, 0, 1 + i, 12);
        const line = dateLineFor(day, 26);
        const first = line.split(' ')[0];
        if ([...line].length > 24 || !names[day.getDay()].includes(first)) wrong.push(line);
      }
      assert.deepEqual(wrong, []);
    });
  }
});
