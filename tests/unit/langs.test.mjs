// The one language table and every table keyed by it: each per-language
// table has exactly the codes of LANGS, and a browser language tag picks the
// interface language.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import CALENDAR from '../../page/data/calendar.json' with { type: 'json' };
import { CASELESS, LANGS, LANG_CODES, langFromTag } from '../../page/js/rules/langs.js';
import { BOARD } from '../../page/js/state/layouts.js';
import { PHRASE_SETS } from '../../page/js/rules/phrase_sets.js';
import { TEXT_TABLES } from '../../page/js/rules/text_tables.js';
import { COUNTED_KEYS, STRINGS } from '../../page/js/state/texts.js';

const I18N = new URL('../../page/data/i18n/', import.meta.url);
const sorted = (keys) => [...keys].sort();

test('LANGS has 43 distinct codes', () => {
  assert.equal(LANGS.length, 43);
  assert.equal(new Set(LANG_CODES).size, 43);
  assert.deepEqual(LANG_CODES, LANGS.map((l) => l.code));
});

test('a language has no capitals exactly when its script has none: Arabic, Hebrew, the Indic scripts, Chinese, Japanese, Korean', () => {
  // Intl's likely script for each code; of the page's scripts, these three have capitals.
  const CASED_SCRIPTS = ['Latn', 'Grek', 'Cyrl'];
  for (const { code } of LANGS) {
    const script = new Intl.Locale(code).maximize().script;
    assert.equal(CASELESS.has(code), !CASED_SCRIPTS.includes(script), `${code} (${script})`);
  }
  for (const code of ['ar', 'ur', 'he', 'hi', 'mr', 'bn', 'ta', 'te', 'zh', 'yue', 'zh-Hant', 'ja', 'ko']) assert.ok(CASELESS.has(code), code);
  for (const code of ['en', 'de', 'vi', 'tr', 'ru', 'uk', 'bg', 'el']) assert.ok(!CASELESS.has(code), code);
});

test('every per-language table has exactly the codes of LANGS', () => {
  const want = sorted(LANG_CODES);
  const tables = {
    'interface texts (TEXT_TABLES)': Object.keys(TEXT_TABLES),
    'texts with fallbacks (STRINGS)': Object.keys(STRINGS),
    'board layouts (BOARD)': Object.keys(BOARD),
    // "_source" says where the names come from; it is not a language.
    'calendar names': Object.keys(CALENDAR).filter((k) => k !== '_source'),
    'built-in phrases (PHRASE_SETS)': Object.keys(PHRASE_SETS),
  };
  for (const [name, keys] of Object.entries(tables)) assert.deepEqual(sorted(keys), want, name);
  assert.ok(Object.hasOwn(CALENDAR, '_source'));
});

test('the text files are one per language, and English has every key any other language has (but the plural forms English has no use for)', () => {
  const files = readdirSync(I18N).filter((f) => f.endsWith('.json'));
  assert.deepEqual(sorted(files.map((f) => f.slice(0, -'.json'.length))), sorted(LANG_CODES));
  assert.deepEqual(readdirSync(I18N).filter((f) => !f.endsWith('.json')), [], 'nothing else in the folder');
  const read = (code) => JSON.parse(readFileSync(new URL(`${code}.json`, I18N), 'utf8'));
  const en = read('en');
  for (const code of LANG_CODES) {
    const table = read(code);
    assert.deepEqual(table, TEXT_TABLES[code], `${code}: the module carries the file as it is`);
    // A counted text has the forms its language's plural rules need, which
    // may be more than English's one and other (their own test checks them).
    const counted = (k) => COUNTED_KEYS.some((f) => k.startsWith(f + '.') && Object.hasOwn(en, f + '.other'));
    const extra = Object.keys(table).filter((k) => !Object.hasOwn(en, k) && !counted(k));
    assert.deepEqual(extra, [], `${code}: keys without an English text`);
  }
});

test('a browser language tag picks the interface language', () => {
  const rows = [
    ['pt-BR', 'pt'], ['zh-TW', 'zh-Hant'], ['zh-CN', 'zh'], ['zh-Hant-HK', 'zh-Hant'], ['zh-mo', 'zh-Hant'], ['nn-NO', 'no'],
    ['nb', 'no'], ['no', 'no'], ['yue-HK', 'yue'], ['de-AT', 'de'], ['EN-gb', 'en'], ['xx-YY', 'en'], ['', 'en'], [undefined, 'en'],
    ['fil', 'fi'], ['tlh', 'en'], ['he-IL', 'he'], ['hi-IN', 'hi'],
  ];
  for (const [tag, code] of rows) assert.equal(langFromTag(tag), code, String(tag));
});
