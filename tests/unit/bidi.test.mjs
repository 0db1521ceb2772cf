// Display order of mixed-direction lines without a browser: Hebrew, Arabic
// and Urdu with Latin words and numbers, per character and per word, the
// bracket rules, and the reference cases of Unicode's BidiCharacterTest.txt
// that fall within a single line without explicit embeddings
// (tests/page/data/bidi_cases.json, made by tools/gen_bidi_cases.mjs).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { bidiClass, bidiLevels, bidiReorder, bidiVisual, bidiWords, lineRTL } from '../../page/js/state/bidi.js';
import { unicodeBidiClasses, FOLD } from '../../tools/gen_bidi_classes.mjs';
import { loadSettings } from './fakes.mjs';

const CASES = JSON.parse(readFileSync(new URL('../page/data/bidi_cases.json', import.meta.url), 'utf8'));

test('the reference cases give the same levels, order and paragraph direction', () => {
  assert.ok(CASES.length > 500, 'the sample is there');
  loadSettings({});
  const bad = CASES.map(([cps, dir, par, lev, ord]) => {
    const text = String.fromCharCode(...cps.split(' ').map((h) => parseInt(h, 16)));
    const rtl = dir === '2' ? lineRTL(text) : dir === '1';
    const levels = bidiLevels(text, rtl);
    const want = lev.split(' ');
    const got = levels.map((l, i) => (want[i] === 'x' ? 'x' : String(l))).join(' ');
    const order = bidiReorder(levels).filter((i) => want[i] !== 'x').join(' ');
    const ok = got === lev && order === ord && String(rtl ? 1 : 0) === par;
    return ok ? null : cps + ' dir ' + dir + ': levels ' + got + ' (want ' + lev + '), order ' + order + ' (want ' + ord + ')';
  }).filter(Boolean);
  assert.deepEqual(bad.slice(0, 5), [], `${bad.length} of ${CASES.length} cases differ`);
});

test('letter layout: mixed lines come out in display order, numbers and Latin words kept in order', () => {
  // [what, text, right-to-left line, display order]
  const cases = [
    ['Hebrew word and a year, right to left', 'שלום 2025', true, '2025 םולש'],
    ['Hebrew with a Latin word and a number', 'שלום ABC 12', true, 'ABC 12 םולש'],
    ['Arabic word in a left-to-right line', 'HELLO مرحبا WORLD', false, 'HELLO ابحرم WORLD'],
    ['Arabic with a year (an Arabic number after an Arabic letter)', 'عام 2025', true, '2025 ماع'],
    ['Arabic-Indic digits stay in order', 'سنة ٢٠٢٥', true, '٢٠٢٥ ةنس'],
    ['Urdu with a time', 'وقت 10:30', true, '10:30 تقو'],
    ['Urdu with Extended Arabic-Indic digits', 'سال ۲۰۲۵', true, '۲۰۲۵ لاس'],
    ['a minus sign stays with its number', 'ש -5', true, '-5 ש'],
    ['a percent sign stays with its number', '50% הנחה', true, 'החנה 50%'],
    ['brackets around a digit are mirrored back', '(1)', true, '(1)'],
    ['brackets around a Hebrew letter', 'א (ב) ג', true, 'ג (ב) א'],
    ['a less-than sign between Hebrew letters is mirrored', 'א<ב', true, 'ב>א'],
    ['a combining accent follows its Latin letter', 'שלום e\u0301', true, 'e\u0301 םולש'],
    ['a plain Latin line is left alone', 'I MUST BE MYSELF (1)', false, 'I MUST BE MYSELF (1)'],
    ['a Latin line in a right-to-left board keeps its order', 'TRUST THYSELF', true, 'TRUST THYSELF'],
    ['a Hebrew date line', 'יום ראשון, 1 בינואר', true, 'ראוניב 1 ,ןושאר םוי'],
  ];
  const got = cases.map(([, text, rtl]) => bidiVisual(text, rtl));
  cases.forEach(([what, , , want], i) => assert.equal(got[i], want, what));
});

test('word layout: whole words in display order for Urdu and Arabic lines', () => {
  const cases = [
    ['Urdu words and a year', ['یہ', 'سال', '2025', 'ہے'], true, ['ہے', '2025', 'سال', 'یہ']],
    ['Arabic date line', ['الأحد،', '1', 'يناير'], true, ['يناير', '1', 'الأحد،']],
    ['Latin words inside an Urdu line keep their order', ['شہر', 'NEW', 'YORK', '2025'], true, ['NEW', 'YORK', '2025', 'شہر']],
    ['Arabic words inside a left-to-right line', ['ONE', 'اثنان', 'ثلاثة', 'TWO'], false, ['ONE', 'ثلاثة', 'اثنان', 'TWO']],
    ['a left-to-right line without right-to-left letters', ['सोमवार', '1', 'जनवरी'], false, ['सोमवार', '1', 'जनवरी']],
    ['a single word', ['سلام'], true, ['سلام']],
    ['no words', [], true, []],
  ];
  const got = cases.map(([, words, rtl]) => bidiWords(words, rtl));
  cases.forEach(([what, , , want], i) => assert.deepEqual(got[i], want, what));
});

test('a 64th pending opening bracket stops pairing; pairs found before keep their direction', () => {
  // In a left-to-right line, "א(ב)A" pairs its brackets and makes the closing
  // one right-to-left (an isolated neutral between ב and A would be L). After
  // the run of openings, "ב)A" only pairs while fewer than 64 are pending.
  const r = [62, 63, 64, 70].map((n) => {
    const text = 'א(ב)A' + 'ב' + '('.repeat(n) + 'ב)A';
    const levels = bidiLevels(text, false);
    return [levels[3], levels[text.length - 2]];
  });
  assert.deepEqual(r, [[1, 1], [1, 1], [1, 0], [1, 0]]);
});

test('bidiReorder reverses runs from the highest level down to the lowest odd one', () => {
  const cases = [
    [[0, 0, 0], [0, 1, 2]],
    [[0, 1, 1, 0], [0, 2, 1, 3]],
    [[1, 1, 2, 2, 1], [4, 2, 3, 1, 0]],
    [[0, 2, 2, 1, 0], [0, 3, 1, 2, 4]],
    [[], []],
  ];
  for (const [levels, want] of cases) assert.deepEqual(bidiReorder(levels), want, JSON.stringify(levels));
});

test('lineRTL: the first strong letter decides, else the board language', () => {
  const cases = [
    ['123 שלום', 'en', true],
    ['ABC שלום', 'he', false],
    ['، 2025 مرحبا', 'en', true],
    ['2025', 'en', false],
    ['2025', 'he', true],
    ['(!)', 'ar', true],
    ['', 'de', false],
  ];
  const S = loadSettings({});
  for (const [text, lang, want] of cases) {
    S.lang = lang;
    assert.equal(lineRTL(text), want, `${text} in ${lang}`);
  }
});

test('classes of the characters the page shows', () => {
  const cases = [
    ['A', 'L'], ['ß', 'L'], ['Ж', 'L'], ['中', 'L'], ['한', 'L'], ['क', 'L'], ['\uD83D', 'L'],
    ['א', 'R'], ['\u200F', 'R'], ['ب', 'A'], ['ے', 'A'], ['\uFEFB', 'A'],
    ['7', 'E'], ['۷', 'E'], ['²', 'E'], ['٧', 'N'], ['\u066B', 'N'],
    ['+', 'S'], ['-', 'S'], ['#', 'T'], ['%', 'T'], ['€', 'T'], ['°', 'T'], ['\u066A', 'T'],
    [',', 'C'], ['.', 'C'], [':', 'C'], ['/', 'C'], ['\u00A0', 'C'], ['\u060C', 'C'],
    ['\u0301', 'M'], ['\u05B8', 'M'], ['\u064E', 'M'], ['\u093F', 'L'],
    ['\u200B', 'B'], ['\u200D', 'B'], ['\u202E', 'B'], ['\u2067', 'B'], ['\uFEFF', 'B'], ['\u0000', 'B'],
    [' ', 'W'], ['\t', 'W'], ['\n', 'W'], ['\u2029', 'W'], ['\u3000', 'W'],
    ['!', 'O'], ['?', 'O'], ['(', 'O'], ['«', 'O'], ['\u00D7', 'O'],
    ['\u061F', 'A'], // the Arabic question mark counts as an Arabic letter
  ];
  const got = cases.map(([c]) => bidiClass(c, 0));
  cases.forEach(([c, want], i) => assert.equal(got[i], want, `U+${c.charCodeAt(0).toString(16).toUpperCase()}`));
});

test('the class table in the page agrees with the Unicode data for every code unit', () => {
  const uni = unicodeBidiClasses();
  const want = uni.map((c) => FOLD[c]).join('');
  let got = '';
  for (let c = 0; c < 0x10000; c++) got += bidiClass(String.fromCharCode(c), 0);
  assert.equal(got.length, want.length);
  const differ = [];
  for (let c = 0; c < want.length && differ.length < 5; c++) {
    if (got[c] !== want[c]) differ.push(`U+${c.toString(16).toUpperCase()} ${got[c]} (want ${want[c]})`);
  }
  assert.deepEqual(differ, [], 'regenerate with node tools/gen_bidi_classes.mjs');
});
