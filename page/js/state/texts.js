// Interface texts: the tables by language (from page/data/i18n), the lookup
// T(key) with its fallbacks, and placeholders (lfill). No DOM here.

import { LANGS } from '../rules/langs.js';
import { S } from './settings.js';
import { TEXT_TABLES } from '../rules/text_tables.js';
import { wxCaseIn } from '../rules/weather_core.js';

/** Keys that exist in the English table only. */
export const STRINGS_EN_ONLY = Object.freeze(['themeLibrary.store', 'themeLibrary.storeCollection']);

/** The text tables by language code. English is the reference every other
 * table translates, with the same placeholders and the same leading and
 * trailing spaces; a key a table lacks falls back to English (see T). Every
 * table names every language in that language's own words (lang.opt.<code>). */
export const STRINGS = Object.freeze(Object.fromEntries(LANGS.map(({ code }) => {
  const table = { ...(TEXT_TABLES[code] || {}) };
  for (const l of LANGS) table['lang.opt.' + l.code] = l.name;
  return [code, Object.freeze(table)];
})));

export function textHas(o, k) {
  return o !== null && o !== undefined && Object.prototype.hasOwnProperty.call(o, k);
}

/** The interface language now (English before the settings exist). */
export function uiLang() {
  return S && typeof S.lang === 'string' ? S.lang : 'en';
}

/** The text of key in the interface language; else English; else the key.
 * An empty text counts as present. */
export function T(key) {
  const own = textHas(STRINGS, uiLang()) ? STRINGS[uiLang()] : null;
  if (textHas(own, key)) return own[key];
  if (textHas(STRINGS.en, key)) return STRINGS.en[key];
  return String(key);
}

/** Texts that hold a count. Each is a family of keys, one a plural category
 * its language needs ("reset.lines.one", "reset.lines.few", ...), chosen by the
 * language's plural rules for the count; every text writes the count as {n}. */
export const COUNTED_KEYS = Object.freeze(['reset.lines', 'rem.missed', 'themeSync.newMany', 'list.deletedN',
  'list.deletedBefore', 'list.tooLongBoard', 'list.tooManyWords']);

const pluralRules = new Map();

/** The plural category of n in a language ("one", "few", "other", ...);
 * "other" where the browser has no rules for it. */
export function pluralOf(n, lang) {
  let rules = pluralRules.get(lang);
  if (rules === undefined) {
    try { rules = new Intl.PluralRules(lang); } catch { rules = null; }
    pluralRules.set(lang, rules);
  }
  return rules ? rules.select(n) : 'other';
}

/** The text of a counted key for the count n, its placeholders still open: the
 * interface language's form for n's plural category, else its "other" form;
 * then the same in English; else the key. */
export function Tn(key, n) {
  for (const lang of [uiLang(), 'en']) {
    const table = textHas(STRINGS, lang) ? STRINGS[lang] : null;
    const cat = pluralOf(n, lang);
    if (textHas(table, key + '.' + cat)) return table[key + '.' + cat];
    if (textHas(table, key + '.other')) return table[key + '.other'];
  }
  return String(key);
}

/** s with each {name} replaced by o's value for it; a placeholder without a
 * value (missing, null or undefined) stays as it is. */
export function lfill(s, o) {
  return String(s).replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name) => {
    const v = textHas(o, name) ? o[name] : undefined;
    return v === undefined || v === null ? whole : String(v);
  });
}

/** A language without a table falls back to English (once, at load). */
export function initTexts() {
  if (S && !textHas(STRINGS, S.lang)) S.lang = 'en';
}

/** A text upper-cased for the strip in the interface language (remembered). */
export function wxCase(text) {
  const lang = uiLang();
  const key = lang + '\u0001' + text;
  let memo = wxCase.memo;
  if (!memo || memo.size > 4000) memo = wxCase.memo = new Map();
  let v = memo.get(key);
  if (v === undefined) { v = wxCaseIn(text, lang); memo.set(key, v); }
  return v;
}
