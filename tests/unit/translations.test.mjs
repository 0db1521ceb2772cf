// Every translated text table against English, key by key: complete, the same
// placeholders, spaces and line feeds, no markup, and nothing left in English
// by mistake. A table that is still empty fails here until it is translated.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { LANG_CODES } from '../../page/js/rules/langs.js';
import { TEXT_TABLES } from '../../page/js/rules/text_tables.js';
import { COUNTED_KEYS, STRINGS_EN_ONLY } from '../../page/js/state/texts.js';

const EN = TEXT_TABLES.en;

/** Texts a language rightly writes exactly as English does, each with its
 * reason. Anything else identical to English is taken as left untranslated. */
const OK = 'OK is the button word here too';
const MIN = 'min is the abbreviation of minutes here too';
const LOAN = 'the English word is the usual one in this language';
const SAME = 'the word is spelled the same in this language';
const SAME_AS_ENGLISH = {
  de: {
    'oTheme.opt.vintage': LOAN, 'oTheme.opt.pink': LOAN, 'h4.2': LOAN, 'oTimer.title': LOAN,
    'oBoardSize.opt.13': SAME, 'list.minute': SAME, 'upd.ok': OK,
  },
  it: { 'oTheme.opt.vintage': LOAN, 'oTimer.title': LOAN, 'oVolume.title': SAME, 'oTimer.min': MIN, 'upd.ok': OK },
  hu: { 'oTheme.opt.vintage': LOAN, 'upd.ok': OK },
  sk: { 'oTimer.min': MIN, 'upd.ok': OK },
  sl: { 'oTimer.min': MIN },
  ga: { 'upd.ok': OK },
  hr: { 'oTimer.min': MIN, 'oFace.title': SAME },
  cs: { 'oTimer.min': MIN, 'upd.ok': OK },
  pl: { 'oTimer.min': MIN, 'timer.start': LOAN, 'oColon.title': SAME, 'upd.ok': OK },
  et: { 'oTimer.min': MIN },
  fi: { 'oTheme.opt.vintage': LOAN, 'oTimer.min': MIN, 'upd.ok': OK },
  da: { 'oTheme.opt.vintage': LOAN, 'timer.start': SAME, 'oBoardSize.opt.13': SAME, 'upd.ok': OK },
  no: {
    'oTheme.opt.rose': SAME, 'timer.start': SAME, 'timer.pause': SAME, 'oBoardSize.opt.13': SAME,
    'oTimer.min': MIN, 'upd.ok': OK,
  },
  sv: { 'oTheme.opt.vintage': LOAN, 'oTimer.title': LOAN, 'oBoardSize.opt.13': SAME, 'oTimer.min': MIN, 'upd.ok': OK },
  lv: { 'oTimer.min': MIN },
  nl: {
    'oTheme.opt.vintage': LOAN, 'oTheme.opt.amber': SAME, 'oTimer.title': LOAN, 'oVolume.title': SAME,
    'oTimer.min': MIN, 'upd.ok': OK,
  },
  es: { 'oTheme.opt.vintage': LOAN, 'oBoardSize.opt.13': SAME, 'oTimer.min': MIN },
  pt: {
    'oTheme.opt.vintage': LOAN, 'oBoardSize.opt.13': SAME, 'oVolume.title': SAME, 'oUiTheme.title': SAME,
    'oTimer.min': MIN, 'upd.ok': OK,
  },
  fr: {
    'oTheme.opt.vintage': LOAN, 'tab.list': SAME, 'oShowPhrases.title': SAME, 'timer.pause': SAME,
    'oBoardSize.opt.13': SAME, 'oVolume.title': SAME, 'oUiTheme.title': SAME, 'list.minute': SAME,
    'oTimer.min': MIN, 'upd.ok': OK,
  },
  ja: { 'upd.ok': OK },
  vi: { 'upd.ok': OK },
  id: {
    'oTheme.opt.vintage': LOAN, 'oTheme.opt.amber': SAME, 'oBoardSize.opt.13': SAME, 'oVolume.title': SAME,
    'list.edit': LOAN, 'upd.ok': OK,
  },
  tr: { 'oBoardSize.opt.13': SAME },
  ro: { 'oTheme.opt.vintage': LOAN, 'oTimer.min': MIN, 'oColon.title': SAME, 'oFace.title': SAME, 'upd.ok': OK },
  el: { 'upd.ok': OK },
  bg: { 'upd.ok': OK },
  mt: { 'oTimer.min': MIN, 'oUiTheme.title': LOAN, 'oFace.title': LOAN, 'upd.ok': OK },
};

const holes = (s) => (s.match(/\{[A-Za-z0-9_]+\}/g) || []).sort();
const lead = (s) => s.match(/^\s*/)[0];
const trail = (s) => s.match(/\s*$/)[0];
const feeds = (s) => (s.match(/\n/g) || []).length;
/** A tag, or a character entity the page would show literally. */
const MARKUP = /<|&(#\d+|#x[0-9a-f]+|[a-z][a-z0-9]*);/i;
/** Numbers, placeholders and signs only: nothing to translate. */
const formatOnly = (s) => !/\p{L}/u.test(s.replace(/\{[A-Za-z0-9_]+\}/g, ''));

/** The plural categories a language's rules can give for a count. */
const categories = (code) => new Intl.PluralRules(code).resolvedOptions().pluralCategories;
/** The counted family a key belongs to ("reset.lines" for "reset.lines.few"), or undefined. */
const familyOf = (k) => COUNTED_KEYS.find((f) => k.startsWith(f + '.'));
/** The English text a key translates: for a counted form, English's form of
 * the same category where English has one, else its "other" form. */
const englishOf = (k) => {
  const f = familyOf(k);
  return f && !Object.hasOwn(EN, k) ? EN[f + '.other'] : EN[k];
};

/** Everything wrong with one language's table, one line per fault. */
function faults(code) {
  const table = TEXT_TABLES[code] || {};
  const same = SAME_AS_ENGLISH[code] || {};
  const want = Object.keys(EN).filter((k) => !familyOf(k) && (code === 'en' || !STRINGS_EN_ONLY.includes(k)));
  for (const f of COUNTED_KEYS) for (const c of categories(code)) want.push(f + '.' + c);
  if (Object.keys(table).length === 0) return ['no texts yet: the table is empty'];
  const out = [];
  for (const k of want) if (!Object.hasOwn(table, k)) out.push(`${k}: missing`);
  for (const [k, v] of Object.entries(table)) {
    if (!want.includes(k)) { out.push(`${k}: not an English key, or English only`); continue; }
    if (typeof v !== 'string' || v.trim() === '') { out.push(`${k}: empty`); continue; }
    const en = englishOf(k);
    if (MARKUP.test(v)) out.push(`${k}: markup in ${JSON.stringify(v)}`);
    if (code === 'en') continue;
    if (holes(v).join() !== holes(en).join()) out.push(`${k}: placeholders ${holes(v)} for ${holes(en)}`);
    if (lead(v) !== lead(en) || trail(v) !== trail(en)) out.push(`${k}: spaces around ${JSON.stringify(v)} differ from English`);
    if (feeds(v) !== feeds(en)) out.push(`${k}: ${feeds(v)} line feeds for English ${feeds(en)}`);
    if (v === en && !formatOnly(en) && !Object.hasOwn(same, k)) out.push(`${k}: left in English: ${JSON.stringify(v)}`);
  }
  for (const k of want.filter(familyOf)) {
    if (Object.hasOwn(table, k) && !table[k].includes('{n}')) out.push(`${k}: the count {n} is missing`);
  }
  for (const k of Object.keys(same)) {
    if (table[k] !== EN[k]) out.push(`${k}: listed as written as in English, but it is not`);
  }
  return out;
}

test('every language has a table', () => {
  assert.deepEqual(Object.keys(TEXT_TABLES).sort(), [...LANG_CODES].sort());
  assert.deepEqual(Object.keys(SAME_AS_ENGLISH).filter((c) => !LANG_CODES.includes(c)), []);
});

for (const code of LANG_CODES) {
  test(`${code}: every key, with the English placeholders, spaces and line feeds, no markup, nothing left in English`, () => {
    assert.deepEqual(faults(code), []);
  });
}

test('every counted text has one form per plural category of its language, and no other', () => {
  assert.ok(COUNTED_KEYS.length > 0);
  const wrong = [];
  for (const code of LANG_CODES) {
    const table = TEXT_TABLES[code];
    for (const f of COUNTED_KEYS) {
      const have = Object.keys(table).filter((k) => k.startsWith(f + '.')).map((k) => k.slice(f.length + 1)).sort();
      const need = [...categories(code)].sort();
      if (have.join() !== need.join()) wrong.push(`${code} ${f}: ${have} for ${need}`);
    }
  }
  assert.deepEqual(wrong, []);
});

test('the prank card names the button the phone page shows, "Scare!", in every table', () => {
  // The phone page is not translated with these tables: a text that only says
  // "then scare" leaves the user looking for a button by a name it does not have.
  const without = LANG_CODES.filter((code) => !TEXT_TABLES[code]['prank.scan'].includes('Scare!'));
  assert.deepEqual(without, []);
});

/** Words a table once used that say something else than the English text:
 * language, the keys (a trailing "." takes a key's counted forms, "*" every
 * key), the word, and what it says instead. */
const MISREAD = [
  ['fr', '*', /bascul/i, '"basculer" is to tip over or switch; a flap turns'],
  ['es', ['oWeather.title', 'oWeather.hint', 'oStripEvery.hint'], /\btiempo\b/i, '"tiempo" beside a clock reads as time'],
  ['es', ['rem.missed.'], /perdid/i, '"perdido" is lost, not missed'],
  ['ar', ['oProtect.hint', 'oProtect.warn'], /حتر/, '"احتراق" is burning, not a picture marking the screen'],
  ['ur', ['oProtect.hint', 'oProtect.warn'], /جل/, '"جلنا" is burning in flames, not a picture marking the screen'],
  ['hi', ['oProtect.hint', 'oProtect.warn'], /जल/, '"जलना" is burning in flames, not a picture marking the screen'],
  ['ga', ['prank.scan'], /(^|\P{L})Scan(?!\p{L})/u, '"Scan" is the English verb; Irish scans with "scanáil"'],
];

test('no table uses a word that says something else than the English text', () => {
  const found = [];
  for (const [code, keys, word, why] of MISREAD) {
    for (const [k, v] of Object.entries(TEXT_TABLES[code])) {
      const named = keys === '*' || keys.some((n) => (n.endsWith('.') ? k.startsWith(n) : k === n));
      if (named && word.test(v)) found.push(`${code} ${k}: ${JSON.stringify(v)}: ${why}`);
    }
  }
  assert.deepEqual(found, []);
});

/** Words a table once left out, so that its text said less than the English
 * one: language, key, the word it must hold, and what is lost without it. */
const LEFT_OUT = [
  ['sk', 'misc.111', /\bteraz\b/, '"now": without it the button reads as a plain "Flip"'],
  ['cs', 'misc.111', /\bteď(?!\p{L})/u, '"now": without it the button reads as a plain "Flip"'],
  ['ru', 'list.boardOnly', /слишком/, '"too": without it the note says only "long for the ticker"'],
];

test('no table leaves out a word that the English text needs', () => {
  const missing = LEFT_OUT.filter(([code, k, word]) => !word.test(TEXT_TABLES[code][k]))
    .map(([code, k, , why]) => `${code} ${k}: ${JSON.stringify(TEXT_TABLES[code][k])}: ${why}`);
  assert.deepEqual(missing, []);
});

test('the Arabic language hint names the settings panel by the table\'s word for settings, not its word for the board', () => {
  const ar = TEXT_TABLES.ar;
  assert.ok(ar['lang.hint'].includes(ar['attr.117']), ar['lang.hint']);
  assert.equal(ar['lang.hint'].split(ar['tab.board']).length - 1, 1, 'the board is named once');
});
