// Texts the settings panel builds from the settings and the interface texts,
// with no DOM: a row's extra search words, why the date-order row is off, the
// date-order labels and the brightness readout.

import { boardLang } from './layouts.js';
import { S } from './settings.js';
import { STRINGS, T, textHas } from './texts.js';
import { ALIAS, orderLabels, percent } from '../rules/panel_rules.js';

/** The day the two date orders are written for. */
const ORDER_DAY = [2026, 8, 10, 12];

/** Every language's name of the favourites tab. */
export function favTabWords() {
  const out = new Set();
  for (const code of Object.keys(STRINGS)) if (textHas(STRINGS[code], 'fav.tab')) out.add(STRINGS[code]['fav.tab']);
  return [...out].join(' ');
}

/** Search words of row `k` beyond its own texts (the theme row's take the
 * favourites tab's name in every language). The language row's and the
 * phrase editor's come from their own modules. */
export function aliasWords(k) {
  const alias = ALIAS[k] || '';
  return k === 'oTheme' ? alias + ' ' + favTabWords() : alias;
}

/** 10 September 2026 written in the "us" and the "intl" order of layout `L`
 * (the board language's by default); S.dateOrder is left as it was. */
export function dateOrderLines(L = boardLang()) {
  const d = new Date(...ORDER_DAY);
  const keep = S.dateOrder;
  try {
    S.dateOrder = 'us';
    const us = L.date(d);
    S.dateOrder = 'intl';
    const intl = L.date(d);
    return [us, intl];
  } finally {
    S.dateOrder = keep;
  }
}

/** The labels of the date-order choices in the board language: { us, intl }. */
export function dateOrderLabels() {
  const [us, intl] = dateOrderLines();
  return orderLabels(us, intl);
}

/** The date-order row: why it is off ({ why, quiet }), or null while live. */
export function dateOrderWhy(L) {
  if (L.dateOrder === false) return { why: T(L.monthFirst ? 'dep.monthFirst' : 'dep.dayFirst'), quiet: false };
  const [us, intl] = dateOrderLines(L);
  if (us === intl) return { why: T('dep.oneOrder'), quiet: false };
  if (!S.ticker) return { why: T('dep.tickerOff'), quiet: true };
  if (!S.stripDate) return { why: T('dep.dateStrip'), quiet: false };
  return null;
}

/** The brightness readout at hour `hour`: the percentage, and the night note
 * from 23:00 to 7:00. */
export function brightReadout(bright, hour) {
  const notes = [];
  if (hour >= 23 || hour < 7) notes.push(T('note.night'));
  return percent(bright) + (notes.length ? ' · ' + notes.join(' + ') : '');
}
