// Start-up of the settings record: built from storage, repaired, and older
// stored values migrated, before anything reads it. The migrations read the
// user's lines and the weekday rules, which themselves read the record, so
// they stand apart from the record itself (settings.js).

import { RE_REMINDER } from '../rules/line_format.js';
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

/** Migrations of older stored values, run on the loaded record and again
 * whenever the panel is synchronised: legacy roll mode, phrase groups from
 * the older phrase source, the reminder maps. */
export function normaliseSettings() {
  if (S.drum === 'single') { S.drum = 'num'; S.drumClock = 'single'; }
  if (!Array.isArray(S.phraseOff)) S.phraseOff = phraseOffFrom(S.phraseSet);
  if (!isPlainMap(S.remDays)) S.remDays = {};
  remMigrate();
}
