// The ticker strip under the clock: a row of small text modules that shows,
// in turn, the date, a phrase and the weather; an alert or the count of
// missed reminders takes it over. How a text is cut and centred is
// cell_layout.js's; the flaps are the flip module's.

import { acknowledge, currentAlert, missedCount } from '../state/alert_state.js';
import { applyLayout } from './page_layout.js';
import { cellCount, dateLineFor, stripCells, wordLang } from '../state/cell_layout.js';
import { boardPool } from './board_grid.js';
import { START_JITTER, newDigit, setDigit, startLater } from './flip.js';
import { boardDrum, indic, num } from '../state/layouts.js';
import { perCellNow } from '../state/lines.js';
import { markStripTime } from '../state/page_state.js';
import { STRIP_LAND } from '../state/plans.js';
import { S } from '../state/settings.js';
import { Tn, wxCase } from '../state/texts.js';
import { dateOrderLabels } from '../state/panel_texts.js';

/** Fewest faces a per-cell letter drum carries. */
export const DRUM_MIN = 14;

/** Number of strip modules. */
export let STRIP_N = 26;
/** The strip's modules, left to right. */
export let strip = [];
/** The text last put on the strip, as given. */
export let stripShown = '';
/** Rotation position among the kinds the ticker shows. */
let stripIdx = 0;
/** Position in the strip's phrase pool (starts anywhere in 0-96). */
let phraseIdx = Math.floor(Math.random() * 97);

/** The strip element (not the list of modules of the same name). */
function stripEl() {
  return document.getElementById('strip');
}

/** Replaces every module with `n` new text modules. */
export function buildStrip(n) {
  STRIP_N = n;
  const el = stripEl();
  for (const m of strip) { dropModule(m); }
  strip = [];
  for (let i = 0; i < n; i++) {
    const m = newDigit(false);
    m.strip = true;
    strip.push(m);
    if (el) el.appendChild(m);
  }
}

/** Takes a module out of the page and stops its timers. */
export function dropModule(m) {
  clearTimeout(m.t);
  clearTimeout(m.st);
  m.t = null;
  m.st = null;
  m.remove();
}

/** Exactly STRIP_N faces for a text, in display order and centred. */
function cellsFor(text) {
  return stripCells(text, STRIP_N);
}

/** Shows a text on the strip; with animation each module starts after its own
 * small jitter and modules whose face stays do not flip. */
export function setStrip(text, animate) {
  stripShown = text === undefined || text === null ? '' : String(text);
  const faces = cellsFor(stripShown);
  const n = Math.min(strip.length, faces.length);
  for (let i = 0; i < n; i++) {
    const m = strip[i];
    const face = faces[i];
    if (!animate) { setDigit(m, face, false); continue; }
    const delay = S.random ? Math.floor(Math.random() * (START_JITTER + 1)) : 0;
    if (delay > 0) startLater(m, () => setDigit(m, face, true), delay);
    else setDigit(m, face, true);
  }
}

/** The kinds the ticker shows now, in rotation order. */
function stripKinds() {
  const kinds = [];
  if (S.stripDate) kinds.push('date');
  if (S.stripPhrases && stripPool().length) kinds.push('phrases');
  for (const src of tickerSources) if (src.shown()) kinds.push(src.kind);
  return kinds;
}

/** The ticker's items beyond the date and the phrases, each added by its
 * feature: { kind, shown(), text(), lines() } (lines: every text it could
 * show, for the drums), in the order added. */
const tickerSources = [];

/** Adds an item to the ticker's rotation, after the date and the phrases. */
export function addTickerSource(source) {
  tickerSources.push(source);
}

/** One of the added items is on and has a text to show. */
function sourceShown() {
  return tickerSources.some((src) => src.shown());
}

/** Position `i` of a list of `n`, wrapping either way. */
export function wrapAt(i, n) {
  return ((i % n) + n) % n;
}

/** The text the strip should show at `now`. */
export function stripText(now) {
  const a = currentAlert();
  if (a) return a.text;
  if (missedCount() > 0) return missedLine();
  if (!S.ticker) return '';
  const kinds = stripKinds();
  if (!kinds.length) return '';
  const kind = kinds[wrapAt(stripIdx, kinds.length)];
  if (kind === 'date') return dateLine(now || new Date());
  const src = tickerSources.find((x) => x.kind === kind);
  if (src) return src.text();
  const pool = stripPool();
  return pool[wrapAt(phraseIdx, pool.length)];
}

/** Moves the rotation on and shows the next text (animated unless `animate` is false). */
export function advanceStrip(animate) {
  if (currentAlert()) return;
  if (!S.stripDate && !S.stripPhrases && !sourceShown()) return;
  stripIdx += 1;
  if (S.stripPhrases && (!S.stripDate || stripIdx % 2 === 0)) phraseIdx += 1;
  setStrip(stripText(new Date()), animate !== false);
}

/** Restarts the ticker at its first item and shows it now. */
export function stripFromTop() {
  stripIdx = 0;
  markStripTime();
  if (!strip.length) return;
  stripRoom();
  setStrip(stripText(new Date()), true);
}

/** A click on the strip: acknowledges an alert or the missed count when there
 * is one, else moves the ticker on; either way the ticker's time restarts. */
function stripClick(ev) {
  // One acknowledgement per click: the page's own click handling does not see it.
  if (ev) ev.stopPropagation();
  markStripTime();
  if (acknowledge()) return;
  advanceStrip(true);
}

/** The missed-reminders line for `n` (default: the current count). */
function missedLine(n) {
  const count = n === undefined ? missedCount() : n;
  return wxCase(Tn('rem.missed', count).replace('{n}', num(String(count))));
}

/** The last strip pool and what it was made from (the board's pool and the strip's width). */
let stripPoolMemo = null;

/** The phrases short enough for the strip; only the roomier ones when at least
 * two are (shared: read it, never change it). */
export function stripPool() {
  const from = boardPool();
  const m = stripPoolMemo;
  if (m && m.from === from && m.n === STRIP_N && m.words === wordLang()) return m.pool;
  const sizes = from.map((l) => cellCount(l));
  const fit = from.filter((l, i) => sizes[i] <= STRIP_N - 2);
  const roomy = from.filter((l, i) => sizes[i] <= STRIP_N - 4);
  const pool = Object.freeze(roomy.length >= 2 ? roomy : fit);
  stripPoolMemo = { from, n: STRIP_N, words: wordLang(), pool };
  return pool;
}

/** The date line that fits the strip: the full date, else the short one, else the full one cut. */
export function dateLine(now) {
  return dateLineFor(now, STRIP_N);
}

/** The date lines of the last two days asked, with what shaped them. */
const dayLines = [];

/** dateLine of the day of `now`, remembered while the day and what shapes the
 * line (language, date order, digits, strip width, drum) stay the same: the
 * loop asks every second whether the date on the strip has rolled over. */
export function dayLine(now) {
  const y = now.getFullYear();
  const mo = now.getMonth();
  const d = now.getDate();
  const digits = indic();
  const drum = perCellNow() ? null : boardDrum();
  for (const e of dayLines) {
    if (e.d === d && e.mo === mo && e.y === y && e.lang === S.lang && e.order === S.dateOrder && e.digits === digits &&
      e.n === STRIP_N && e.drum === drum) return e.line;
  }
  const line = dateLine(now);
  dayLines.unshift({ y, mo, d, lang: S.lang, order: S.dateOrder, digits, n: STRIP_N, drum, line });
  if (dayLines.length > 2) dayLines.length = 2;
  return line;
}

/** Labels the date-order options with the sample day written in each order
 * (where the orders differ, without the words both start with). */
export function fillDateOrder() {
  const sel = document.getElementById('oDateOrder');
  if (!sel) return;
  const labels = dateOrderLabels();
  for (const opt of sel.options) if (labels[opt.value] !== undefined) opt.textContent = labels[opt.value];
}

/** Every text the strip could show, for building per-cell drums. */
export function stripLines() {
  const seen = new Set();
  const out = [];
  const add = (t) => { if (typeof t === 'string' && !seen.has(t)) { seen.add(t); out.push(t); } };
  if (S.stripDate) {
    for (const t of possibleDates()) add(t);
  }
  if (S.stripPhrases) for (const l of stripPool()) add(l);
  for (const src of tickerSources) for (const t of src.lines()) add(t);
  if (missedCount() > 0) add(missedLine());
  return out;
}

/** Date lines of the days that show every shape a date can take: 2028-2038
 * whole, the leap days to 2052, and the 1st and 28th of each month from
 * last year to five years ahead. Kept while language, order and year are the same. */
function possibleDates() {
  const year = new Date().getFullYear();
  const digits = indic() ? 'i' : '';
  const key = [S.lang, S.dateOrder, digits, perCellNow(), STRIP_N, year].join('|');
  if (possibleDates.key === key) return possibleDates.lines;
  const seen = new Set();
  const lines = [];
  const add = (d) => { const t = dateLine(d); if (!seen.has(t)) { seen.add(t); lines.push(t); } };
  for (let d = new Date(2028, 0, 1, 12); d.getFullYear() <= 2038; d.setDate(d.getDate() + 1)) add(new Date(d));
  for (let y = 2028; y <= 2052; y += 4) add(new Date(y, 1, 29, 12));
  for (let y = year - 1; y <= year + 5; y++) {
    for (let m = 0; m < 12; m++) { add(new Date(y, m, 1, 12)); add(new Date(y, m, 28, 12)); }
  }
  possibleDates.key = key;
  possibleDates.lines = lines;
  return lines;
}

/** True for a face a letter drum can hold: one character. */
export function oneUnitFace(f) {
  return typeof f === 'string' && f !== '' && Array.from(f).length === 1;
}

/** One drum per strip position from the faces the lines put there; `pool` is
 * the language's own drum. */
export function cellDrums(lines, pool) {
  // Settings changes rebuild the drums from the same thousands of lines; the
  // answer is kept while lines, pool, language and width are the same.
  const key = [S.lang, STRIP_N, Array.isArray(pool) ? pool.join('\u0002') : pool, lines.join('\u0002')].join('\u0001');
  if (cellDrums.key !== key) {
    cellDrums.key = key;
    cellDrums.drums = cellDrumsOf(lines, pool);
  }
  return cellDrums.drums.slice();
}

/** The drums of cellDrums, worked out. */
function cellDrumsOf(lines, pool) {
  const at = [];
  for (let j = 0; j < STRIP_N; j++) at.push(new Map());
  for (const line of lines) {
    const faces = cellsMemo(line);
    for (let j = 0; j < STRIP_N; j++) {
      const seen = at[j];
      if (!seen.has(faces[j])) seen.set(faces[j], seen.size);
    }
  }
  if (wordLang()) return at.map(wordDrum);
  const poolFaces = Array.isArray(pool) ? pool : Array.from(String(pool));
  return at.map((seen) => letterDrum(seen, poolFaces));
}

/** cellsFor, remembered per line while the language and the strip width stay:
 * the drums are rebuilt on every settings change from thousands of date lines. */
function cellsMemo(line) {
  const key = S.lang + '|' + STRIP_N;
  let memo = cellsMemo.memo;
  if (!memo || cellsMemo.key !== key || memo.size > 20000) {
    memo = cellsMemo.memo = new Map();
    cellsMemo.key = key;
  }
  let faces = memo.get(line);
  if (!faces) { faces = cellsFor(line); memo.set(line, faces); }
  return faces;
}

/** A word drum: plain decimal numbers first in numeric order, then the other
 * words in order of first appearance; the empty word alone when there are none. */
function wordDrum(seen) {
  const words = [...seen.keys()];
  if (!words.length) return [''];
  const isNum = (w) => /^(0|[1-9][0-9]*)$/.test(w);
  const nums = words.filter(isNum).sort((a, b) => Number(a) - Number(b));
  return nums.concat(words.filter((w) => !isNum(w)));
}

/** A letter drum: pool faces seen here in pool order, then other faces seen in
 * order of first appearance, topped up from the pool to DRUM_MIN; faces shown
 * by a landing flap are left off. */
function letterDrum(seen, poolFaces) {
  const out = [];
  const has = new Set();
  const put = (f) => { if (oneUnitFace(f) && !has.has(f)) { has.add(f); out.push(f); } };
  for (const f of poolFaces) if (seen.has(f)) put(f);
  for (const f of seen.keys()) put(f);
  for (const f of poolFaces) { if (out.length >= DRUM_MIN) break; put(f); }
  return out.filter((f) => !STRIP_LAND.includes(f)).join('');
}

/** The ticker has something of its own to show. */
export function tickerHas() {
  return !!S.ticker && (!!S.stripDate || !!S.stripPhrases || sourceShown());
}

/** The strip is on screen: it has content, an alert holds it, or it shows the
 * count of missed alerts (which the user must be able to see to acknowledge). */
function tickerShown() {
  return tickerHas() || currentAlert() !== null || missedCount() > 0;
}

/** Hides or shows the strip; the layout changes only when that does. */
export function stripRoom() {
  const hide = !tickerShown();
  const was = document.body.classList.contains('nostrip');
  if (hide === was) return;
  document.body.classList.toggle('nostrip', hide);
  applyLayout();
}

/** Wires the strip's click (start-up, with the other bindings). */
export function initStrip() {
  const el = stripEl();
  if (el) el.addEventListener('click', stripClick);
}

/** Shows the ticker's item of `kind` ("date", "phrases" or "weather") now, when the
 * ticker shows that kind; true when it did. */
export function stripJump(kind) {
  const kinds = stripKinds();
  const at = kinds.indexOf(kind);
  if (at < 0 || !strip.length) return false;
  stripIdx = at;
  markStripTime();
  setStrip(stripText(new Date()), true);
  return true;
}

/** The ticker's phrase rotation moves to `line` when the pool holds it. */
export function stripToPhrase(line) {
  const pool = stripPool();
  const at = pool.indexOf(line);
  if (at < 0) return false;
  phraseIdx = at;
  return stripJump('phrases');
}

/** The ticker's rotation starts again at its first item. */
export function resetStripRotation() {
  stripIdx = 0;
}
