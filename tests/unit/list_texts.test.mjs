// What the list editor says about a reminder and a phrase, without a browser:
// the time in the clock's 12- or 24-hour form with the language's word for the
// half of the day, the days it rings on, and whether a phrase fits on the
// board. The rows, forms and notes that show them are checked in the page
// (tests/page/list_editor.test.mjs, list_editor_lines.test.mjs).
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { daysText, timeText } from '../../page/js/state/list_texts.js';
import { boardHoldsAt } from '../../page/js/state/cell_layout.js';
import { workdaysIso } from '../../page/js/state/weekdays.js';
import { KEY, loadSettings } from './fakes.mjs';

/** The settings record, fresh in English on a 12-hour clock for every test and subtest. */
let S;
beforeEach(() => { S = loadSettings({ [KEY]: { lang: 'en', h24: false, h24Chosen: true } }); });

test('a reminder\'s time: HH:MM on a 24-hour clock, else the hour of its half and the language\'s word for it', async (t) => {
  const cases = [
    // language, 24 hours, hour, minute, text
    ['en', true, 7, 5, '07:05'],
    ['en', true, 0, 0, '00:00'],
    ['en', false, 7, 5, '7:05 AM'],
    ['en', false, 0, 0, '12:00 AM'],
    ['en', false, 12, 30, '12:30 PM'],
    ['en', false, 23, 59, '11:59 PM'],
    ['ko', false, 19, 5, '7:05 오후'],
    ['ar', false, 7, 5, '7:05 ص'],
    ['de', false, 19, 5, '7:05 PM'],
  ];
  for (const [lang, h24, hour, minute, want] of cases) {
    await t.test(`${lang} ${h24 ? 24 : 12} ${hour}:${minute}`, () => {
      Object.assign(S, { lang, h24 });
      assert.equal(timeText(hour, minute), want);
    });
  }
});

test('a reminder\'s days: once, every day, the workdays with their range, else the days named', async (t) => {
  const cases = [
    ['once', 'Just once'],
    [[1, 2, 3, 4, 5, 6, 7], 'Every day'],
    [null, 'Weekdays · Mon-Fri'],
    [[2], 'Tue'],
    [[6, 7], 'Sat, Sun'],
    [[3, 1], 'Mon, Wed'],
  ];
  for (const [days, want] of cases) {
    await t.test(JSON.stringify(days), () => assert.equal(daysText(days === null ? workdaysIso() : days), want));
  }
});

test('a text fits on the board when its board form is laid out whole', async (t) => {
  const A16 = 'ABCDEFGHIJKLMNOP';
  const words = (n) => Array.from({ length: n }, (_, i) => 'W' + i).join(' ');
  const cases = [
    // name, language, modules per row, text, fits
    ['four full rows', 'en', 16, `${A16} ${A16} ${A16} ${A16}`, true],
    ['a fifth row', 'en', 16, `${A16} ${A16} ${A16} ${A16} Q`, false],
    ['a word longer than a row', 'en', 16, 'W'.repeat(17), false],
    ['nothing', 'en', 16, '', true],
    ['nothing the board can show', 'en', 16, '🙂🙂', true],
    ['28 words on four rows of seven', 'ar', 7, words(28), true],
    ['29 words', 'ar', 7, words(29), false],
  ];
  for (const [name, lang, n, text, want] of cases) {
    await t.test(name, () => {
      S.lang = lang;
      assert.equal(boardHoldsAt(text, n), want);
    });
  }
});
