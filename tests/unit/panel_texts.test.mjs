// Texts and values the settings panel builds, without a browser: what a row is
// found by and how a query matches, the timer box's value, the readouts, why
// the date-order row is off and the labels of the two date orders. What the
// panel shows with them (rows found, hints, the select's labels, what a box
// writes back) is checked in the page (tests/page/panel.test.mjs, strip.test.mjs).
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { ALIAS, findHit, findQuery, findWords, orderLabels, percent, timerValue } from '../../page/js/rules/panel_rules.js';
import { aliasWords, brightReadout, dateOrderLabels, dateOrderLines, dateOrderWhy, favTabWords } from '../../page/js/state/panel_texts.js';
import { BOARD, boardLang } from '../../page/js/state/layouts.js';
import { STRINGS } from '../../page/js/state/texts.js';
import { LANGS } from '../../page/js/rules/langs.js';
import CALENDAR from '../../page/data/calendar.json' with { type: 'json' };
import { loadSettings } from './fakes.mjs';

/** The settings record, fresh in English for every test and subtest. */
let S;
beforeEach(() => { S = loadSettings({ 'slatedeck.v32': { lang: 'en' } }); });

test('the timer box keeps a whole number from 1 to 99', async (t) => {
  const cases = [['150', 99], ['', 1], ['   ', 1], ['7.6', 8], ['-3', 1], ['0', 1], ['99.4', 99], [' 42 ', 42], ['abc', 1], ['1e9', 99]];
  for (const [typed, want] of cases) await t.test(JSON.stringify(typed), () => assert.equal(timerValue(typed), want));
});

test('a row is found by any part of its words, the query trimmed and in any case', async (t) => {
  const protect = findWords(['Protect the\n  screen', 'Screen', 'Display', 'oProtect', aliasWords('oProtect')]);
  assert.ok(!/\s\s|[A-Z]/.test(protect), 'white space single, lower case');
  const cases = [
    // query as typed, found in the Protect the screen row
    ['oled', true], ['  OLED ', true], ['protect the screen', true], ['burn-in', true], ['the screen', true],
    ['zzqxv', false], ['protect  the', false],
  ];
  for (const [typed, want] of cases) await t.test(JSON.stringify(typed), () => assert.equal(findHit(protect, findQuery(typed)), want));
  await t.test('"oled" is only the Protect row\'s word', () => {
    assert.deepEqual(Object.keys(ALIAS).filter((k) => findHit(findWords([aliasWords(k)]), 'oled')), ['oProtect']);
  });
});

test('the theme row is found by the favourites tab\'s name in every language', () => {
  const words = aliasWords('oTheme');
  assert.ok(words.startsWith(ALIAS.oTheme + ' '));
  for (const code of ['en', 'de', 'ja', 'ar']) assert.ok(words.includes(STRINGS[code]['fav.tab']), code);
  assert.equal(favTabWords().split(' ').filter((w) => w === STRINGS.en['fav.tab']).length, 1, 'each name once');
  assert.equal(aliasWords('oNoSuchRow'), '');
});

test('readouts: percentages, and the night note from 23:00 to 7:00', async (t) => {
  assert.equal(percent(50), '50%');
  const night = '60% · ' + STRINGS.en['note.night'];
  const cases = [[12, '60%'], [22, '60%'], [23, night], [0, night], [6, night], [7, '60%']];
  for (const [hour, want] of cases) await t.test(`${hour}:00`, () => assert.equal(brightReadout(60, hour), want));
});

test('date-order labels drop the words both orders start with, but only where the orders differ', async (t) => {
  const cases = [
    // us, intl, labels
    ['THURSDAY SEPTEMBER 10', 'THURSDAY 10 SEPTEMBER', { us: 'SEPTEMBER 10', intl: '10 SEPTEMBER' }],
    ['SEPTEMBER 10', '10 SEPTEMBER', { us: 'SEPTEMBER 10', intl: '10 SEPTEMBER' }],
    ['A B', 'A B C', { us: 'B', intl: 'B C' }],
    ['A B C', 'A B C', { us: 'A B C', intl: 'A B C' }],
    ['ONE', 'ONE', { us: 'ONE', intl: 'ONE' }],
  ];
  for (const [us, intl, want] of cases) await t.test(`${us} / ${intl}`, () => assert.deepEqual(orderLabels(us, intl), want));
  await t.test('in the board language, the setting left as it was', () => {
    S.dateOrder = 'intl';
    assert.deepEqual(dateOrderLines(), ['THURSDAY SEPTEMBER 10', 'THURSDAY 10 SEPTEMBER']);
    assert.deepEqual(dateOrderLabels(), { us: 'SEPTEMBER 10', intl: '10 SEPTEMBER' });
    assert.equal(S.dateOrder, 'intl');
  });
});

test('in every language whose date order is fixed, both choices read the whole date: weekday, day, month, year where written', async (t) => {
  // The sample day is Thursday 10 September 2026; only Hindi's date carries the year, and it has no weekday.
  for (const { code } of LANGS) {
    await t.test(code, () => {
      Object.assign(S, { lang: code, indic: false });
      const [us, intl] = dateOrderLines();
      const labels = dateOrderLabels();
      if (code === 'en') {
        assert.notEqual(us, intl, 'English offers two orders');
        return;
      }
      assert.equal(us, intl, 'one order');
      assert.deepEqual(labels, { us, intl: us }, 'the line as the ticker writes it');
      const cal = CALENDAR[code];
      const parts = [cal.months[8], '10'].concat(cal.weekdays ? [cal.weekdays[4]] : ['2026']);
      for (const part of parts) assert.ok(labels.us.includes(part), `${labels.us} holds ${part}`);
    });
  }
});

test('the Date-order labels write the date as the ticker does, spaces and linking words included', () => {
  // Thursday 10 September 2026.
  const got = ['ko', 'pt', 'mt'].map((code) => {
    Object.assign(S, { lang: code, indic: false });
    return [code, dateOrderLabels().us];
  });
  assert.deepEqual(got, [['ko', '9월 10일 목요일'], ['pt', 'QUINTA-FEIRA 10 DE SETEMBRO'], ['mt', "IL-ĦAMIS, 10 TA' SETTEMBRU"]]);
});

test('the date-order row is off while it can change nothing the ticker shows, and says why', async (t) => {
  const same = { date: () => 'ONE WAY' };
  const cases = [
    // name, language, settings, layout (null: the language's), reason (null: live), quiet
    ['a language that always puts the day first', 'de', {}, null, 'Diese Sprache stellt den Tag immer voran', false],
    ['a layout whose two orders read the same', 'en', {}, same, STRINGS.en['dep.oneOrder'], false],
    ['the ticker off', 'en', { ticker: false }, null, 'Only active while the ticker is shown', true],
    ['the date not on the ticker', 'en', { stripDate: false }, null, 'Only active while the ticker shows the date', false],
    ['live', 'en', { ticker: true, stripDate: true }, null, null, null],
  ];
  for (const [name, lang, fields, L, why, quiet] of cases) {
    await t.test(name, () => {
      Object.assign(S, { lang, dateOrder: 'us' }, fields);
      const got = dateOrderWhy(L || boardLang());
      assert.deepEqual(got, why === null ? null : { why, quiet });
      assert.equal(S.dateOrder, 'us', 'the setting is left as it was');
    });
  }
});

test('a language whose date order is fixed is told apart by what its date line puts first', async (t) => {
  // 23 September: the day's number appears nowhere else in the line.
  const day = new Date(2026, 8, 23, 12);
  const fixed = Object.keys(BOARD).filter((code) => BOARD[code].dateOrder === false);
  assert.ok(fixed.length >= 40, 'every language but English writes one order');
  for (const code of fixed) {
    await t.test(code, () => {
      Object.assign(S, { lang: code, indic: false });
      const line = BOARD[code].date(day);
      const at = { day: line.indexOf('23'), month: line.indexOf(CALENDAR[code].months[8]) };
      assert.ok(at.day >= 0 && at.month >= 0, `${line} holds the day and the month`);
      const key = at.day < at.month ? 'dep.dayFirst' : 'dep.monthFirst';
      assert.notEqual(STRINGS[code]['dep.monthFirst'], STRINGS[code]['dep.dayFirst'], 'two different texts');
      assert.deepEqual(dateOrderWhy(BOARD[code]), { why: STRINGS[code][key], quiet: false }, line);
    });
  }
});
