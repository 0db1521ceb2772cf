// Interface texts without a browser: the text tables, T's fallbacks and
// placeholders.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { LANG_CODES, RTL } from '../../page/js/rules/langs.js';
import * as settings from '../../page/js/state/settings.js';
import { TEXT_TABLES } from '../../page/js/rules/text_tables.js';
import { COUNTED_KEYS, STRINGS, STRINGS_EN_ONLY, T, Tn, lfill } from '../../page/js/state/texts.js';
import { loadSettings } from './fakes.mjs';

// Own names as the picker's markup lists them, in its order.
const LANGS = [
  ['en', 'English'], ['zh', '简体中文'], ['yue', '粵語'], ['zh-Hant', '繁體中文'], ['ja', '日本語'], ['ko', '한국어'],
  ['de', 'Deutsch'], ['it', 'Italiano'], ['hu', 'Magyar'], ['vi', 'Tiếng Việt'], ['id', 'Bahasa Indonesia'],
  ['sk', 'Slovenčina'], ['sl', 'Slovenščina'], ['ga', 'Gaeilge'], ['hr', 'Hrvatski'], ['cs', 'Čeština'],
  ['pl', 'Polski'], ['et', 'Eesti'], ['fi', 'Suomi'], ['da', 'Dansk'], ['no', 'Norsk bokmål'], ['sv', 'Svenska'],
  ['lv', 'Latviešu'], ['lt', 'Lietuvių'], ['mt', 'Malti'], ['nl', 'Nederlands'], ['ta', 'தமிழ்'], ['te', 'తెలుగు'],
  ['tr', 'Türkçe'], ['ro', 'Română'], ['uk', 'Українська'], ['el', 'Ελληνικά'], ['bg', 'Български'],
  ['ru', 'Русский'], ['es', 'Español'], ['pt', 'Português'], ['fr', 'Français'], ['ur', 'اردو'], ['ar', 'العربية'],
  ['he', 'עברית'], ['bn', 'বাংলা'], ['mr', 'मराठी'], ['hi', 'हिन्दी'],
];

test('the table has the 43 languages in picker order, each with every own name and only known keys', () => {
  assert.deepEqual(Object.keys(STRINGS), LANGS.map(([c]) => c));
  assert.deepEqual(LANG_CODES, Object.keys(STRINGS), 'the settings record knows the same languages');
  assert.deepEqual([...RTL].sort(), ['ar', 'he', 'ur']);
  const en = STRINGS.en;
  const holes = (s) => (String(s).match(/\{[A-Za-z0-9_]+\}/g) || []).sort();
  const edges = (s) => s.match(/^\s*/)[0] + '|' + s.match(/\s*$/)[0];
  for (const [code, table] of Object.entries(STRINGS)) {
    assert.ok(Object.isFrozen(table), `${code}: frozen`);
    for (const [c, name] of LANGS) assert.equal(table['lang.opt.' + c], name, `${code}: lang.opt.${c}`);
    for (const [k, v] of Object.entries(table)) {
      assert.equal(typeof v, 'string', `${code}: ${k}`);
      if (code === 'en') continue;
      // A counted form translates English's form of its category, or English's "other".
      const family = COUNTED_KEYS.find((f) => k.startsWith(f + '.'));
      const ek = family && !Object.hasOwn(en, k) ? family + '.other' : k;
      assert.ok(Object.hasOwn(en, ek), `${code}: ${k} has no English text`);
      assert.ok(!STRINGS_EN_ONLY.includes(k), `${code}: ${k} exists in English only`);
      assert.deepEqual(holes(v), holes(en[ek]), `${code}: ${k} keeps the English placeholders`);
      assert.equal(edges(v), edges(en[ek]), `${code}: ${k} keeps the leading and trailing spaces`);
    }
  }
});

test('T falls back from the language to English to the key; an empty text counts', async () => {
  // A small fixture: texts put into the loaded tables before a fresh copy of
  // the module builds its own from them, then taken out again.
  const fixture = {
    en: { 'test.own': 'Own', 'test.empty': 'Empty', 'test.english': 'Only English', 'themeLibrary.store': 'Store' },
    de: { 'test.own': 'Eigen', 'test.empty': '' },
  };
  for (const [code, texts] of Object.entries(fixture)) Object.assign(TEXT_TABLES[code], texts);
  let fresh;
  try {
    fresh = await import('../../page/js/state/texts.js?fixture');
  } finally {
    for (const [code, texts] of Object.entries(fixture)) for (const k of Object.keys(texts)) delete TEXT_TABLES[code][k];
  }
  assert.equal(settings.S, null);
  assert.equal(fresh.T('test.own'), 'Own', 'before the settings exist the texts are English');
  const S = loadSettings({});
  const cases = [
    // [language, key, expected]
    ['de', 'test.own', 'Eigen'],
    ['de', 'test.empty', ''],
    ['de', 'test.english', 'Only English'],
    ['de', 'no.where', 'no.where'],
    ['xx', 'test.own', 'Own'],
    ['en', 'constructor', 'constructor'],
    ['de', 'toString', 'toString'],
    ['ar', 'lang.opt.ar', 'العربية'],
    ['he', 'themeLibrary.store', 'Store'],
  ];
  for (const [lang, key, want] of cases) {
    S.lang = lang;
    assert.equal(fresh.T(key), want, `${lang} ${key}`);
  }
  assert.equal(settings.S, S);
  assert.equal(T('test.own'), 'test.own', 'the fixture stayed out of the tables the page built');
});

test('lfill fills named placeholders and leaves unknown or empty ones as they are', () => {
  const cases = [
    ['Deleted “{what}”.', {}, 'Deleted “{what}”.'],
    ['Deleted “{what}”.', { what: 'TEA' }, 'Deleted “TEA”.'],
    ['Deleted “{what}”.', { what: null }, 'Deleted “{what}”.'],
    ['Deleted “{what}”.', null, 'Deleted “{what}”.'],
    ['{n} missed', { n: 0 }, '0 missed'],
    ['{n} of {n}, {time}', { n: 3 }, '3 of 3, {time}'],
    ['At {time} on {days}: {words}', { time: '07:30', days: 'Mon', words: 'WAKE UP' }, 'At 07:30 on Mon: WAKE UP'],
    ['{a_1}{B2}', { a_1: 'x', B2: 'y' }, 'xy'],
    ['{not one} {} {toString}', { toString: 'no' }, '{not one} {} no'],
    ['{constructor}', {}, '{constructor}'],
    ['{code}', { code: '$&$1' }, '$&$1'],
  ];
  for (const [s, o, want] of cases) assert.equal(lfill(s, o), want, s);
});

test('Tn picks the form for the plural category of the count, then the language\'s "other", then English, then the key', async () => {
  const fixture = { en: { 'test.count.one': 'one {n}', 'test.count.other': 'other {n}' }, de: { 'test.count.other': 'andere {n}' } };
  for (const [code, texts] of Object.entries(fixture)) Object.assign(TEXT_TABLES[code], texts);
  let fresh;
  try {
    fresh = await import('../../page/js/state/texts.js?counted');
  } finally {
    for (const [code, texts] of Object.entries(fixture)) for (const k of Object.keys(texts)) delete TEXT_TABLES[code][k];
  }
  const S = loadSettings({});
  const cases = [
    // [language, key, count, expected with {n} and {max} filled]
    ['en', 'reset.lines', 1, '1 line you wrote will be deleted.'],
    ['en', 'reset.lines', 0, '0 lines you wrote will be deleted.'],
    ['en', 'reset.lines', 3, '3 lines you wrote will be deleted.'],
    ['de', 'reset.lines', 1, '1 selbst geschriebene Zeile wird gelöscht.'],
    ['de', 'reset.lines', 2, '2 selbst geschriebene Zeilen werden gelöscht.'],
    ['fr', 'reset.lines', 0, '0 ligne que vous avez écrite sera supprimée.'],
    ['fr', 'reset.lines', 1, '1 ligne que vous avez écrite sera supprimée.'],
    ['fr', 'reset.lines', 2, '2 lignes que vous avez écrites seront supprimées.'],
    ['fr', 'reset.lines', 1000000, '1000000 de lignes que vous avez écrites seront supprimées.'],
    ['ru', 'themeSync.newMany', 21, '21 новая тема из вашей библиотеки'],
    ['ru', 'themeSync.newMany', 3, '3 новые темы из вашей библиотеки'],
    ['ru', 'themeSync.newMany', 11, '11 новых тем из вашей библиотеки'],
    ['pl', 'reset.lines', 22, '22 Twoje wiersze zostaną usunięte.'],
    ['pl', 'reset.lines', 12, '12 Twoich wierszy zostanie usuniętych.'],
    ['ar', 'reset.lines', 2, 'سيُحذف سطران كتبتهما (2).'],
    ['ar', 'reset.lines', 5, 'ستُحذف 5 أسطر كتبتها.'],
    ['ar', 'reset.lines', 11, 'سيُحذف 11 سطرًا كتبته.'],
    ['ja', 'list.deletedN', 1, '1 件を削除'],
    ['en', 'list.tooLongBoard', 1, '1 character. The board holds 16, so the end will be cut. Shorten it or split it in two.'],
    ['de', 'test.count', 1, 'andere 1'],
    ['pl', 'test.count', 1, 'one 1'],
    ['xx', 'reset.lines', 1, '1 line you wrote will be deleted.'],
    ['en', 'no.where', 2, 'no.where'],
  ];
  for (const [lang, key, n, want] of cases) {
    S.lang = lang;
    assert.equal(fresh.lfill(fresh.Tn(key, n), { n, max: 16 }), want, `${lang} ${key} ${n}`);
  }
  assert.ok(COUNTED_KEYS.every((k) => Tn(k, 1) !== k), 'every counted key has texts');
});
