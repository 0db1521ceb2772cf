// The settings record S: defaults, carry-over from older stored versions, the
// stored JSON, and the repairs and migrations of stored values, all done once
// at load; then saving. localStorage is touched only here (save, saveFields)
// and never stops the page when it fails. A stored record that load could not
// take whole (not JSON, not an object, or values dropped by the repairs) is
// copied under a key of its own before the page first writes over it (save()
// or saveFields()), so that what the user stored is never lost without a
// trace. No DOM here.

import { LANG_CODES, langFromTag } from '../rules/langs.js';
import { EVENTS, emit } from '../rules/bus.js';

export const KEY = 'slatedeck.v32';
const KEY_VERSION = Number(KEY.slice(KEY.lastIndexOf('.v') + 2));

function browserTag() {
  try { return navigator.language; } catch (e) { return undefined; }
}

/** The default record; deep-frozen so that nothing changes it after load. */
export const DEFAULTS = deepFreeze({
  lang: langFromTag(browserTag()),
  seen: false,
  theme: 'classic',
  favs: [],
  favEvery: 'off',
  favAt: 0,
  link: '',
  linkSkip: [],
  h24: true,
  seconds: false,
  colon: 'gap',
  bright: 100,
  timerMin: 25,
  face: 'auto',
  weather: false,
  city: '',
  tempF: false,
  stats: true,
  statsId: '',
  updAt: 0,
  updSeen: '',
  updUrl: '',
  updSkip: '',
  updFile: '',
  updSha: '',
  updAuto: false,
  updTryV: '',
  updTryAt: 0,
  ticker: true,
  stripDate: true,
  stripPhrases: true,
  stripEvery: 30,
  rested: [],
  phraseSet: 'built',
  phraseOff: null,
  remDays: {},
  remRep: {},
  h24Chosen: false,
  dateOrder: 'us',
  pages: 'auto',
  boardEvery: 300,
  boardHold: 20,
  custom: '',
  boardSize: 15,
  rollMs: 55,
  indic: false,
  cabinet: false,
  uiTheme: 'auto',
  awake: false,
  awakeDesk: false,
  hidden: [],
  protect: true,
  drift: true,
  refresh: 60,
  flipAll: 'hour',
  night: true,
  idle: true,
  drum: 'num',
  drumClock: 'num',
  riffleMs: 52,
  random: true,
  ripple: 'ltr',
  sound: false,
  volume: 35,
});

/** Fields carried over once from the newest older stored version. */
const KEEP_ON_BUMP = Object.freeze(['custom', 'remDays', 'remRep', 'hidden', 'phraseOff', 'rested', 'favs', 'favEvery',
  'favAt', 'city', 'lang', 'theme', 'h24Chosen', 'seen', 'link', 'linkSkip', 'stats', 'statsId', 'updAuto']);

/** Values a stored field may hold beyond its type; anything else is put back
 * to its default at load. Legacy values that applyAll or the panel still map
 * ("single" roll, board size 18, clock roll "full") are let through. */
const SETTING_CHOICES = Object.freeze({
  favEvery: ['off', '5', '10', '30', '60', '1440', 'open'],
  colon: ['gap', 'pulse', 'solid'],
  stripEvery: [15, 30, 60, 300],
  dateOrder: ['us', 'intl'],
  pages: ['auto', 'clock', 'board'],
  boardEvery: [120, 300, 900, 1800],
  boardHold: [10, 20, 45],
  boardSize: [11, 13, 15, 18],
  uiTheme: ['auto', 'dark', 'light'],
  drum: ['num', 'full', 'single'],
  drumClock: ['single', 'num', 'full'],
  ripple: ['ltr', 'rtl', 'all'],
});
/** Number fields with a range: [min, max, step]. */
const SETTING_RANGES = Object.freeze({
  bright: [20, 100, 5],
  volume: [0, 100, 5],
  timerMin: [1, 99, 1],
});

/** Copies of records that could not be read whole are kept under this prefix
 * followed by a number from 1; no ordinary save writes there, and a copy is
 * never written over, so a later damaged record cannot wipe an earlier one. */
const UNREADABLE_KEY = KEY + '.unreadable.';

/** The settings record. Built by initSettings() before anything reads it. */
export let S = null;

/** The text stored under KEY at load when load could not take it whole, until
 * a copy of it is kept; null otherwise. */
let unreadText = null;

function deepFreeze(o) {
  if (o && typeof o === 'object') {
    Object.freeze(o);
    for (const k of Object.keys(o)) deepFreeze(o[k]);
  }
  return o;
}

/** A JSON object: not null, not an array. */
export function isPlainMap(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

/** A fresh, changeable copy of the defaults. */
function defaultsCopy() {
  return JSON.parse(JSON.stringify(DEFAULTS));
}

/** Copies the own fields of src onto dst as plain data properties (a stored
 * "__proto__" field stays a field and never becomes a prototype). */
export function overlay(dst, src) {
  for (const k of Object.keys(src)) {
    Object.defineProperty(dst, k, { value: src[k], writable: true, enumerable: true, configurable: true });
  }
  return dst;
}

function storageGet(key) {
  try { return window.localStorage.getItem(key); } catch (e) { return null; }
}

/** The fields to take over from the newest record stored under an older key,
 * when nothing is stored under the current key yet. */
function carriedOver() {
  const out = {};
  try {
    const ls = window.localStorage;
    if (ls.getItem(KEY) !== null) return out;
    let best = -1;
    let bestKey = null;
    for (let i = 0; i < ls.length; i++) {
      const k = ls.key(i);
      const m = /^slatedeck\.v(\d+)$/.exec(k || '');
      if (!m) continue;
      const n = Number(m[1]);
      if (n < KEY_VERSION && n > best) { best = n; bestKey = k; }
    }
    if (bestKey === null) return out;
    let old = {};
    try { old = JSON.parse(ls.getItem(bestKey) || '{}'); } catch (e) { old = {}; }
    if (!isPlainMap(old)) return out;
    for (const f of KEEP_ON_BUMP) if (Object.prototype.hasOwnProperty.call(old, f)) out[f] = old[f];
    if (old.h24Chosen === true && typeof old.h24 === 'boolean') out.h24 = old.h24;
  } catch (e) {
    return {};
  }
  return out;
}

/** A stored day entry of the reminder map that load keeps as it is, or turns
 * into a form with the same meaning ("wd", days repeated or out of order). */
function dayEntryKept(v) {
  return v === 'once' || v === 'wd' || (Array.isArray(v) && v.every((d) => Number.isInteger(d) && d >= 1 && d <= 7));
}

/** Puts every known field whose stored value has the wrong type, or lies
 * outside its allowed values, back to its default. Fields the record does not
 * know are left alone. Returns the names of the fields whose value present in
 * `s` was dropped or changed, legacy values that later steps map on purpose
 * aside. */
function repairSettings(s) {
  const lost = [];
  const has = (k) => Object.prototype.hasOwnProperty.call(s, k);
  for (const f of ['hidden', 'rested', 'linkSkip']) {
    if (has(f) && !Array.isArray(s[f])) { lost.push(f); s[f] = []; }
  }
  for (const k of Object.keys(DEFAULTS)) {
    const d = DEFAULTS[k];
    const v = s[k];
    if (!has(k)) { s[k] = JSON.parse(JSON.stringify(d)); continue; }
    if (k === 'phraseOff') {
      // null (not decided yet) or a list; anything else is refilled from the
      // older phrase-source setting by normaliseSettings() (settings_init.js).
      if (v !== null && !Array.isArray(v)) lost.push(k);
      continue;
    }
    if (k === 'remDays' || k === 'remRep') {
      // Repaired by normaliseSettings() (settings_init.js); what it will drop is noted here.
      if (!isPlainMap(v) || (k === 'remDays' && !Object.values(v).every(dayEntryKept))) lost.push(k);
      continue;
    }
    let ok;
    if (Array.isArray(d)) ok = Array.isArray(v);
    else if (typeof d === 'number') ok = typeof v === 'number' && Number.isFinite(v);
    else ok = typeof v === typeof d;
    if (ok && SETTING_CHOICES[k]) ok = SETTING_CHOICES[k].includes(v);
    if (ok && SETTING_RANGES[k]) {
      const [lo, hi, step] = SETTING_RANGES[k];
      s[k] = Math.min(hi, Math.max(lo, Math.round(v / step) * step));
      if (s[k] !== v) lost.push(k);
    }
    if (ok && (k === 'favAt' || k === 'updAt' || k === 'updTryAt')) ok = v >= 0;
    if (ok && (k === 'riffleMs' || k === 'rollMs')) ok = v > 0;
    if (ok && Array.isArray(d)) {
      s[k] = v.filter((x) => typeof x === 'string');
      if (s[k].length !== v.length) lost.push(k);
    }
    if (!ok) { s[k] = JSON.parse(JSON.stringify(d)); lost.push(k); }
  }
  if (!LANG_CODES.includes(s.lang)) { s.lang = 'en'; lost.push('lang'); }
  return lost;
}

/** Reads the record: defaults, the carry-over, the stored JSON, repairs.
 * Returns the record, the text stored under KEY (null when none) and whether
 * load could not take that text whole: it is not JSON, not a JSON object, or
 * a value in it was dropped or changed. */
function readRecord() {
  const s = defaultsCopy();
  overlay(s, carriedOver());
  const raw = storageGet(KEY);
  let stored = null;
  if (raw !== null) {
    try { stored = JSON.parse(raw); } catch (e) { stored = null; }
    if (isPlainMap(stored)) overlay(s, stored);
  }
  // With a record under KEY nothing was carried over: every field the repairs
  // drop came from that record.
  const lost = repairSettings(s);
  return { s, raw, unreadable: raw !== null && (!isPlainMap(stored) || lost.length > 0) };
}

/** Builds the record: defaults, the carry-over, the stored JSON, repairs. */
export function buildSettings() {
  return readRecord().s;
}

/** Builds the record from storage (settings_init.js also migrates it). */
export function loadRecord() {
  const r = readRecord();
  S = r.s;
  unreadText = r.unreadable ? r.raw : null;
}

/** Keeps `text` under the first free key of UNREADABLE_KEY, unless a copy of
 * the same text is kept already; returns the key. Throws when storage does. */
function keepUnreadable(text) {
  const ls = window.localStorage;
  for (let n = 1; ; n++) {
    const k = UNREADABLE_KEY + n;
    const have = ls.getItem(k);
    if (have === text) return k;
    if (have === null) {
      ls.setItem(k, text);
      console.warn('slatedeck: stored settings could not be read; kept under ' + k);
      return k;
    }
  }
}

/** Replaces the record by a fresh copy of the defaults (the reset). */
export function resetRecord() {
  S = defaultsCopy();
}

/** Writes the whole record. A storage failure is ignored. A record that load
 * could not read whole is first kept under a key of its own; while that fails
 * it is not written over (the record then lives in memory, as when storage is
 * full). */
export function save() {
  try {
    if (unreadText !== null) {
      keepUnreadable(unreadText);
      unreadText = null;
    }
    window.localStorage.setItem(KEY, JSON.stringify(S));
  } catch (e) { /* storage full or disabled */ }
}

/** Commits a change of S: announces it (the page applies it) and stores the record. */
export function commit() {
  emit(EVENTS.settingsChanged);
  save();
}

/** Writes only the given fields into the stored record, leaving the others as
 * stored (for callbacks that run while other changes may be unsaved). A
 * record that load could not read whole is not written into: the fields set
 * on it would leave it as unreadable as before, to be copied again at the
 * next start; the whole record is saved instead, which keeps the old text
 * first. */
export function saveFields(o) {
  try {
    const raw = window.localStorage.getItem(KEY);
    if (raw === null || unreadText !== null) { save(); return; }
    const v = JSON.parse(raw);
    if (!isPlainMap(v)) return;
    overlay(v, o);
    window.localStorage.setItem(KEY, JSON.stringify(v));
  } catch (e) { /* ignored: the record lives on in memory */ }
}
