// Weekdays of reminders without a browser: day lists, the region's weekend
// and week start (from the time zone and the browser's languages), and day
// names in the interface language.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  dayLocale, dayName, dayShort, daysMeet, daysSaid, remDaysNorm, remDaysOf, sameDays, workdayRange,
} from '../../page/js/state/weekdays.js';
import { loadSettings, useNavigator } from './fakes.mjs';

// Region facts are worked out once per page life: the module loaded above
// sees a browser in Berlin with American English; the region test loads a
// fresh copy of the module for each zone and language.
const zone = process.env.TZ;
before(() => {
  process.env.TZ = 'Europe/Berlin';
  useNavigator({ languages: ['en-US'], language: 'en-US' });
});
after(() => {
  if (zone === undefined) delete process.env.TZ; else process.env.TZ = zone;
  useNavigator(undefined);
});

test('weekday lists: normalising, equal days and days that meet', () => {
  const norm = [
    [[3, 3, 8, 1.5], [3]], [[], [1, 2, 3, 4, 5, 6, 7]], ['once', 'once'], [[7, 1, 1, 9], [1, 7]],
    ['3', [1, 2, 3, 4, 5, 6, 7]], [null, [1, 2, 3, 4, 5, 6, 7]], [{ 1: 1 }, [1, 2, 3, 4, 5, 6, 7]],
    ['wd', [1, 2, 3, 4, 5]], [['2', 2], [2]],
  ];
  for (const [d, want] of norm) assert.deepEqual(remDaysNorm(d), want, JSON.stringify(d));
  const pairs = [
    // a, b, sameDays, daysMeet
    [[1, 2], [2, 1], true, true], [[1], [2], false, false], ['once', [1], false, true], ['once', 'once', false, true],
    [[1, 2, 3, 4, 5, 6, 7], undefined, true, true], [[6, 7], [7], false, true],
  ];
  for (const [a, b, same, meet] of pairs) assert.deepEqual([sameDays(a, b), daysMeet(a, b)], [same, meet], JSON.stringify([a, b]));
  const S = loadSettings({});
  S.remDays = { '8:00 A': [5, 5, 2], '8:00 B': 'once' };
  assert.deepEqual([remDaysOf(' 8:00 A '), remDaysOf('8:00 B'), remDaysOf('8:00 C')], [[2, 5], 'once', [1, 2, 3, 4, 5, 6, 7]]);
  S.remDays = ['not', 'a', 'map'];
  assert.deepEqual(remDaysOf('8:00 A'), [1, 2, 3, 4, 5, 6, 7]);
});

test('weekend, working days and week start by region', async () => {
  const cases = [
    // browser language, zone, weekend, range, week start
    ['en-US', 'Europe/Berlin', [6, 7], 'Mon-Fri', 7],
    ['en-US', 'Asia/Tehran', [5], 'Sat-Thu', 6],
    ['en-US', 'Asia/Riyadh', [5, 6], 'Sun-Thu', 7],
    ['en-US', 'Asia/Kabul', [4, 5], 'Sat-Wed', 6],
    ['en-US', 'Asia/Kathmandu', [6], 'Sun-Fri', 7],
    ['de-DE', 'Europe/Berlin', [6, 7], 'Mon-Fri', 1],
    ['ar-EG', 'America/New_York', [5, 6], 'Sun-Thu', 6],
  ];
  const S = loadSettings({});
  S.lang = 'en';
  try {
    for (const [locale, tz, weekend, range, start] of cases) {
      process.env.TZ = tz;
      useNavigator({ languages: [locale], language: locale });
      const w = await import(`../../page/js/state/weekdays.js?region=${locale}/${tz}`);
      const name = `${tz} / ${locale}`;
      assert.deepEqual(w.weekendIso(), weekend, name);
      assert.deepEqual(w.workdaysIso(), [1, 2, 3, 4, 5, 6, 7].filter((d) => !weekend.includes(d)), name);
      assert.equal(w.workdayRange(), range, name);
      assert.equal(w.weekStartIso(), start, name);
      const order = w.weekOrder();
      assert.equal(order[0], start, name);
      assert.deepEqual([...order].sort(), [1, 2, 3, 4, 5, 6, 7], name);
      assert.deepEqual(w.remDaysNorm('wd'), w.workdaysIso(), `${name}: "wd" stands for the working days`);
    }
  } finally {
    process.env.TZ = 'Europe/Berlin';
    useNavigator({ languages: ['en-US'], language: 'en-US' });
  }
});

test('day names by language, with the own names of Irish and Maltese where the browser has none', () => {
  const S = loadSettings({});
  const names = (lang) => {
    S.lang = lang;
    return { short: [1, 2, 3, 4, 5, 6, 7].map(dayShort), long: dayName(1, 'long'), narrow: dayName(7, 'narrow'),
      loc: dayLocale(lang), said: daysSaid([5, 1, 3], false) };
  };
  const r = {};
  for (const lang of ['en', 'de', 'no', 'yue', 'ja']) r[lang] = names(lang);
  // Irish and Maltese as on a browser that cannot format them.
  for (const lang of ['ga', 'mt']) { dayLocale(lang); dayLocale.cache.set(lang, ''); r[lang] = names(lang); }
  assert.deepEqual(r.en.short, ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun']);
  assert.equal(r.en.long, 'Monday');
  assert.equal(r.en.narrow, 'S');
  assert.match(r.en.said, /^Mon, Wed,? and Fri$/);
  assert.equal(r.de.long, 'Montag');
  assert.ok(['nb', 'no'].includes(r.no.loc), 'Norwegian day names come from Bokmål or Norwegian');
  assert.ok(['yue', 'zh-HK', 'zh-Hant'].includes(r.yue.loc));
  assert.equal(r.ja.long, '月曜日');
  assert.deepEqual(r.ga.short, ['Luan', 'Máirt', 'Céad', 'Déar', 'Aoine', 'Sath', 'Domh']);
  assert.deepEqual([r.ga.long, r.ga.narrow], ['Dé Luain', 'D']);
  assert.deepEqual(r.mt.short, ['Tne', 'Tli', 'Erb', 'Ħam', 'Ġim', 'Sib', 'Ħad']);
  assert.deepEqual([r.mt.long, r.mt.narrow], ['It-Tnejn', 'Ħd']);
  assert.equal(r.ga.said, 'Luan, Céad agus Aoine', 'without a locale, the days in week order with the language\'s "and"');
  assert.equal(r.mt.said, 'Tne, Erb u Ġim');
  assert.deepEqual(['ga', 'mt'].map((lang) => { S.lang = lang; return [daysSaid([2, 4], false), daysSaid([5, 1, 3], true)]; }),
    [['Máirt agus Déar', 'Luan, Céad, Aoine'], ['Tli u Ħam', 'Tne, Erb, Ġim']], 'two days; a row lists them with commas only');
  assert.equal(daysSaid([4], false), 'Ħam');
});

test('the working days are a range written as the language writes one: a hyphen, Chinese "至", a Japanese wave dash, Hebrew "days" once', async (t) => {
  // The module loaded above sees a week from Monday to Friday.
  const S = loadSettings({});
  const cases = [
    ['en', 'Mon-Fri'], ['de', 'Mo-Fr'], ['ko', '월-금'],
    ['zh', '周一至周五'], ['yue', '星期一至星期五'], ['zh-Hant', '週一至週五'], ['ja', '月〜金'],
    // "days" once, not "day" before each of the two days.
    ['he', 'ימים ב׳–ו׳'],
  ];
  for (const [lang, want] of cases) {
    await t.test(lang, () => {
      S.lang = lang;
      assert.equal(workdayRange(), want);
    });
  }
});
