// What the list editor says about a reminder and a phrase, without a browser:
// the time in the clock's 12- or 24-hour form with the language's word for the
// half of the day, the days it rings on, and whether a phrase fits on the
// board. The rows, forms and notes that show them are checked in the page
// (tests/page/list_editor.test.mjs, list_editor_lines.test.mjs).
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { daysText, reminderSummary, sentenceStart, timeText } from '../../page/js/state/list_texts.js';
import { boardHoldsAt } from '../../page/js/state/cell_layout.js';
import { daysSaid, workdayRange, workdaysIso } from '../../page/js/state/weekdays.js';
import { LANG_CODES } from '../../page/js/rules/langs.js';

/** The days as a summary puts them before any capital: the working days as their range, else as a list. */
const daysSaidOrRange = (days) => (days.length === workdaysIso().length && days.every((d, i) => d === workdaysIso()[i])
  ? workdayRange() : daysSaid(days, false));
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

/** A summary with its placeholders filled. */
const said = ({ tpl, vals }) => tpl.replace(/\{(\w+)\}/g, (m, k) => (Object.hasOwn(vals, k) ? vals[k] : m));

test('the summary of a reminder being written, in its language', async (t) => {
  const cases = [
    // language, days (null: the working days), summary at 08:00 of "X"
    ['en', [2, 4], 'On Tue and Thu at 08:00 the board shows X.'],
    ['en', null, 'Mon-Fri at 08:00 the board shows X.'],
    ['en', 'once', 'Once, at 08:00, the board shows X.'],
    ['it', [2, 4], 'Mar e gio alle 08:00 il tabellone mostra X.'],
    ['fr', null, 'Lun.-ven. à 08:00, le tableau affiche X.'],
    ['fr', [2, 4], 'Le mar. et jeu. à 08:00, le tableau affiche X.'],
    ['ru', [2, 4], 'Вт и чт в 08:00 табло показывает X.'],
    ['bg', null, 'Пн-пт в 08:00 таблото показва X.'],
    ['de', [2, 4], 'Di und Do um 08:00 zeigt die Tafel X.'],
    ['he', [2, 4], 'בכל יום ג׳ ויום ה׳ ב־08:00 הלוח מציג X.'],
    ['zh', null, '周一至周五 08:00，翻牌板显示 X。'],
    ['ja', null, '月〜金の 08:00 にボードに X と表示します。'],
  ];
  for (const [lang, days, want] of cases) {
    await t.test(`${lang} ${JSON.stringify(days)}`, () => {
      Object.assign(S, { lang, h24: true });
      assert.equal(said(reminderSummary(days === null ? workdaysIso() : days, 8, 0, 'X')), want);
    });
  }
});

test('in every language a summary that starts with its days starts with a capital', async (t) => {
  for (const code of LANG_CODES) {
    await t.test(code, () => {
      Object.assign(S, { lang: code, h24: true });
      for (const days of [[2, 4], [6], workdaysIso()]) {
        const sum = reminderSummary(days, 8, 0, 'X');
        const text = said(sum);
        assert.ok(!/^\p{Ll}/u.test(text), text);
        if (sum.tpl.startsWith('{days}')) assert.equal(sum.vals.days.slice(1), daysSaidOrRange(days).slice(1), 'only the first letter changes');
      }
    });
  }
});

test('a sentence starts with the capital of its language', async (t) => {
  const cases = [
    // text, language, sentence start
    ['iyi', 'tr', 'İyi'], ['iyi', 'en', 'Iyi'], ['άλφα', 'el', 'Άλφα'], ['вт и чт', 'ru', 'Вт и чт'],
    ['Mo-Fr', 'de', 'Mo-Fr'], ['周一', 'zh', '周一'], ['יום ג׳', 'he', 'יום ג׳'], ['', 'en', ''], ['8 h', 'fr', '8 h'],
  ];
  for (const [text, lang, want] of cases) await t.test(`${lang} ${text}`, () => assert.equal(sentenceStart(text, lang), want));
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
