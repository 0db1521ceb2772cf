// Start-up of the settings record: built from storage, repaired, and older
// stored values migrated, before anything reads it. The migrations read the
// user's lines and the weekday rules, which themselves read the record, so
// they stand apart from the record itself (settings.js).

import { RE_REMINDER, catName, dropEmbeddings, hasEmbeddings } from '../rules/line_format.js';
import { phraseOffFrom } from './lines.js';
import { S, isPlainMap, loadRecord, overlay } from './settings.js';
import { remDaysNorm } from './weekdays.js';

/** Start-up: the record exists, repaired and migrated, before anything reads it. */
export function initSettings() {
  loadRecord();
  normaliseSettings();
}

/** Moves the legacy all-reminders mode onto the lines themselves and keeps
 * the reminder day map in its canonical form. */
export function remMigrate() {
  if (!isPlainMap(S.remRep)) S.remRep = {};
  if (Object.prototype.hasOwnProperty.call(S, 'reminderMode')) {
    const mode = S.reminderMode;
    delete S.reminderMode;
    if (mode === 'sticky' || mode === 'once') {
      const re = RE_REMINDER;
      const lines = String(S.custom || '').split('\n');
      for (let i = 0; i < lines.length; i++) {
        const line = lines[i].replace(/\r$/, '');
        const key = line.trim();
        if (!re.test(key)) continue;
        if (mode === 'sticky') {
          if (key.startsWith('!')) continue;
          const moved = '!' + key;
          lines[i] = '!' + line.replace(/^\s+/, '');
          if (isPlainMap(S.remDays) && Object.prototype.hasOwnProperty.call(S.remDays, key)) {
            S.remDays[moved] = S.remDays[key];
            delete S.remDays[key];
          }
          if (Array.isArray(S.hidden)) S.hidden = S.hidden.map((h) => (h === key ? moved : h));
        } else if (!key.startsWith('!')) {
          S.remRep[key] = 'once';
        }
      }
      S.custom = lines.join('\n');
    }
  }
  if (isPlainMap(S.remDays)) {
    const next = {};
    let changed = false;
    for (const k of Object.keys(S.remDays)) {
      const v = S.remDays[k];
      const n = remDaysNorm(v);
      if (Array.isArray(n) && n.length >= 7) { changed = true; continue; }
      if (JSON.stringify(n) !== JSON.stringify(v)) changed = true;
      overlay(next, { [k]: n });
    }
    if (changed) S.remDays = next;
  }
}

/** The texts of a list setting under their new keys (`keyOf`), each once,
 * empty ones dropped. */
function rekeyList(list, keyOf) {
  const out = [];
  for (const x of list) {
    const k = typeof x === 'string' ? keyOf(x) : x;
    if (k !== '' && !out.includes(k)) out.push(k);
  }
  return out;
}

/** A map keyed by lines under the new keys (`keyOf`); where two keys become
 * one, the entry of the key that was already free of embeddings wins, else
 * the first. */
function rekeyMap(map, keyOf) {
  const next = {};
  const keys = Object.keys(map);
  for (const k of [...keys.filter((x) => !hasEmbeddings(x)), ...keys.filter(hasEmbeddings)]) {
    const nk = keyOf(k);
    if (nk !== '' && !Object.prototype.hasOwnProperty.call(next, nk)) overlay(next, { [nk]: map[k] });
  }
  return next;
}

/** Stored lines (and category names) lose their explicit embeddings and
 * overrides, which would let a line show other letters than it holds; the
 * settings kept per line (switched off, rested, days, repeat) and per
 * category (groups switched off) follow their line to its new key. A line
 * keeps its kind: a phrase that would now read as a heading loses its
 * leading "#" characters, as a typed one does; a heading or reminder left
 * with nothing to show (its name or text was only such characters) goes,
 * since it would turn into a phrase of "##" or of its time. */
export function dropStoredEmbeddings() {
  /** Trimmed lines that changed: old text to new ("" when the line went). */
  const moved = new Map();
  if (hasEmbeddings(S.custom)) {
    const lines = [];
    for (const line of S.custom.split('\n')) {
      if (!hasEmbeddings(line)) { lines.push(line); continue; }
      const was = line.trim();
      let now = dropEmbeddings(line).trim();
      if (catName(was) !== null) { if (catName(now) === null) now = ''; }
      else if (RE_REMINDER.test(was)) { if (!RE_REMINDER.test(now)) now = ''; }
      else if (catName(now) !== null) now = now.replace(/^[#\s]+/, '').trim();
      moved.set(was, now);
      if (now !== '') lines.push(now);
    }
    S.custom = lines.join('\n');
  }
  const keyOf = (k) => (moved.has(k) ? moved.get(k) : dropEmbeddings(k).trim());
  for (const f of ['hidden', 'rested']) {
    if (Array.isArray(S[f]) && S[f].some(hasEmbeddings)) S[f] = rekeyList(S[f], keyOf);
  }
  // Category names, as their headings now read them.
  if (Array.isArray(S.phraseOff) && S.phraseOff.some(hasEmbeddings)) S.phraseOff = rekeyList(S.phraseOff, (k) => dropEmbeddings(k).trim());
  for (const f of ['remDays', 'remRep']) {
    if (isPlainMap(S[f]) && Object.keys(S[f]).some(hasEmbeddings)) S[f] = rekeyMap(S[f], keyOf);
  }
}

/** Migrations of older stored values, run on the loaded record and again
 * whenever the panel is synchronised: legacy roll mode, phrase groups from
 * the older phrase source, lines without embeddings, the reminder maps. */
export function normaliseSettings() {
  if (S.drum === 'single') { S.drum = 'num'; S.drumClock = 'single'; }
  if (!Array.isArray(S.phraseOff)) S.phraseOff = phraseOffFrom(S.phraseSet);
  if (!isPlainMap(S.remDays)) S.remDays = {};
  dropStoredEmbeddings();
  remMigrate();
}
