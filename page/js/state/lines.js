// The user's lines (S.custom): one phrase, category heading or reminder per
// line, and the built-in phrases. Every view is recomputed from the settings
// when asked; nothing here keeps state of its own. A line is identified
// everywhere by its trimmed text. No DOM here.

import { alertDrumText } from './alert_state.js';
import { boardDrum, boardLang } from './layouts.js';
import { PHRASE_SETS } from '../rules/phrase_sets.js';
import { listSetting, liveRowsOf, parseRows, plainLine } from '../rules/line_format.js';
import { sortByTime } from '../rules/list_writing.js';
import { S } from './settings.js';
import { remDaysOf } from './weekdays.js';

/** The order in which a language's built-in lists are read. */
const PHRASE_LISTS = ['starter', 'classic', 'maxims'];

/** The switched-off lines as a set, for views that test many lines. */
function hiddenSet() {
  return new Set(listSetting(S.hidden));
}

/** True when the (trimmed) line is switched off. */
export function isHidden(l) {
  return listSetting(S.hidden).includes(String(l).trim());
}

/** True when the group (category name, "@none" or "@built") is switched on. */
export function groupOn(k) {
  return !listSetting(S.phraseOff).includes(k);
}

/** True while strip and board lay out any character per cell: a per-cell
 * language, or an alert's text riding on the drums. */
export function perCellNow() {
  if (boardLang().perCell) return true;
  return alertDrumText !== '';
}

/** The faces of the letter drum as a set, kept while the drum text is the same. */
function drumFaceSet(drum) {
  if (drumFaceSet.drum !== drum) {
    drumFaceSet.drum = drum;
    drumFaceSet.set = new Set(Array.from(drum));
  }
  return drumFaceSet.set;
}

const RE_MARK = /^[\p{Mn}\p{Me}]$/u;

const KEEP_ALWAYS = new Set(['?', '!', '\u00b0']);

/** What cleaning a line needs, fetched once for a whole view: null while
 * every character is laid out per cell, else the faces of the letter drum. */
function cleanRule() {
  return perCellNow() ? null : drumFaceSet(boardDrum());
}

/** The board form of a line: what the board and the strip can show of it. */
export function cleanLine(l) {
  return cleanWith(l, cleanRule());
}

/** The board forms of many lines, with the rule fetched once. */
export function cleanLines(lines) {
  const rule = cleanRule();
  return lines.map((l) => cleanWith(l, rule));
}

/** Board forms already worked out, and the rule they were worked out under:
 * after an edit every view cleans the whole list again, and only the lines
 * that changed are new. Forgotten whole when the rule changes (the drum
 * changed) or when too many texts have passed through. */
let cleanFor;
let cleanKept = new Map();
const CLEAN_KEEP = 20000;

/** The board form of a line under a rule from cleanRule(). */
function cleanWith(l, faces) {
  const key = String(l);
  if (faces !== cleanFor) { cleanFor = faces; cleanKept = new Map(); }
  let b = cleanKept.get(key);
  if (b === undefined) {
    b = cleanText(key, faces);
    if (cleanKept.size >= CLEAN_KEEP) cleanKept.clear();
    cleanKept.set(key, b);
  }
  return b;
}

/** The board form of a text under a rule, worked out. */
function cleanText(l, faces) {
  const s = l.replace(/\s+/g, ' ').trim();
  if (s === '') return '';
  if (faces === null) return plainLine(s);
  let out = '';
  for (const ch of s) {
    if (faces.has(ch) || KEEP_ALWAYS.has(ch)) out += ch;
    else if (!RE_MARK.test(ch)) out += ' ';
  }
  return out.replace(/\s+/g, ' ').trim();
}

/** Board groups: a nameless group (dropped when empty), then one group per
 * heading in text order, each with the board forms of its phrases that are
 * switched on and not empty after cleaning. */
export function customGroups() {
  const hidden = hiddenSet();
  const rule = cleanRule();
  const groups = [{ name: null, lines: [] }];
  for (const r of parseRows(S.custom)) {
    if (r.cat !== undefined) { groups.push({ name: r.cat, lines: [] }); continue; }
    if (r.rem || hidden.has(r.line)) continue;
    const b = cleanWith(r.line, rule);
    if (b !== '') groups[groups.length - 1].lines.push(b);
  }
  if (groups[0].lines.length === 0) groups.shift();
  return groups;
}

/** The board forms of the phrases of every group that is switched on. */
export function myLinesOn() {
  const out = [];
  for (const g of customGroups()) {
    if (groupOn(g.name === null ? '@none' : g.name)) out.push(...g.lines);
  }
  return out;
}

/** Trimmed lines that are switched on: reminders, and phrases of groups that are on. */
export function liveRows() {
  return liveRowsOf(S.custom, S.hidden, S.phraseOff);
}

/** The reminders that can ring, in text order: {hour, minute, text, days, line}. */
export function reminders() {
  const hidden = hiddenSet();
  const out = [];
  for (const r of parseRows(S.custom)) {
    if (!r.rem || hidden.has(r.line)) continue;
    const text = plainLine(r.rem[4]);
    if (text === '') continue;
    out.push({ hour: Number(r.rem[2]), minute: Number(r.rem[3]), text, days: remDaysOf(r.line), line: r.line });
  }
  return out;
}

/** The list as the editor sees it: every reminder (switched off or not) sorted
 * by time of day, and the phrase groups with headings of one name merged. */
export function listModel() {
  const rems = [];
  const groups = [{ name: null, lines: [] }];
  const byName = new Map();
  let cur = groups[0];
  for (const r of parseRows(S.custom)) {
    if (r.cat !== undefined) {
      cur = byName.get(r.cat);
      if (!cur) { cur = { name: r.cat, lines: [] }; byName.set(r.cat, cur); groups.push(cur); }
    } else if (r.rem) {
      rems.push({
        line: r.line, hour: Number(r.rem[2]), minute: Number(r.rem[3]),
        text: r.rem[4].trim(), days: remDaysOf(r.line), bang: r.rem[1] === '!',
      });
    } else {
      cur.lines.push(r.line);
    }
  }
  return { reminders: sortByTime(rems), groups };
}

/** The built-in lists of the interface language, or the English ones (a
 * language without its own set). */
export function langSets() {
  const own = Object.prototype.hasOwnProperty.call(PHRASE_SETS, S.lang) ? PHRASE_SETS[S.lang] : null;
  return own && typeof own === 'object' ? own : PHRASE_SETS.en;
}

/** The built-in lines of the language in list order (repeats kept). */
export function builtinLines() {
  const sets = langSets();
  const out = [];
  for (const name of PHRASE_LISTS) {
    for (const l of listSetting(sets[name])) if (typeof l === 'string') out.push(l.trim());
  }
  return out;
}

/** The last pool and what it was made from: the ticker and the board ask for
 * it several times after each edit and on every turn. */
let poolMemo = null;

/** The phrases the board takes turns with (shared: read it, never change it). */
export function phrasePool() {
  const rule = cleanRule();
  const hidden = JSON.stringify(S.hidden);
  const off = JSON.stringify(S.phraseOff);
  const m = poolMemo;
  if (m && m.custom === S.custom && m.hidden === hidden && m.off === off && m.lang === S.lang && m.rule === rule) return m.pool;
  const pool = Object.freeze(makePool());
  poolMemo = { custom: S.custom, hidden, off, lang: S.lang, rule, pool };
  return pool;
}

/** The pool worked out: the phrases of my groups that are on, then the
 * built-in lines not switched off when their group is on, each once. */
function makePool() {
  const mine = myLinesOn();
  if (!groupOn('@built')) return mine;
  const hidden = hiddenSet();
  const seen = new Set();
  const out = [];
  for (const l of mine.concat(builtinLines().filter((b) => !hidden.has(b)))) {
    if (l === '' || seen.has(l)) continue;
    seen.add(l);
    out.push(l);
  }
  return out;
}

/** The old phrase-source setting as the list of groups that are off. */
export function phraseOffFrom(set) {
  const v = typeof set === 'string' ? set : '';
  if (v === 'mine') return ['@built'];
  if (!v.startsWith('mine:')) return [];
  const keep = v.slice(5);
  const cats = listModel().groups.filter((g) => g.name !== null).map((g) => g.name);
  if (!cats.includes(keep)) return ['@built'];
  return ['@built', '@none', ...cats.filter((c) => c !== keep)];
}
