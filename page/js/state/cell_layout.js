// How a text is laid out on rows of modules, with no DOM: cut and centred on
// the ticker strip, broken into the board's four balanced rows, the date line
// that fits the strip, and whether a text fits on the board. The strip and the
// board pass their widths in; the language's layout (letters or words,
// direction) comes from the settings.

import { bidiVisual, bidiWords, lineRTL } from './bidi.js';
import { boardLang } from './layouts.js';
import { cleanLine } from './lines.js';

/** Rows of the board. */
export const BOARD_ROWS = 4;

/** True in a language whose modules hold whole words. */
export function wordLang() {
  return !!boardLang().words;
}

/** The words of a text (split at white space, empty pieces dropped). */
function textWords(text) {
  return String(text).split(/\s+/).filter((w) => w !== '');
}

/** Faces a text needs: words in a word language, characters otherwise. */
export function cellCount(text) {
  return wordLang() ? textWords(text).length : Array.from(String(text)).length;
}

/** Blanks to the left of a text that leaves `gap` cells free: the extra one
 * goes left in a right-to-left board language. */
export function padStartFor(gap) {
  return boardLang().rtl ? Math.ceil(gap / 2) : Math.floor(gap / 2);
}

/** A text (string or list of faces) cut to n - 2 faces and centred on n. */
function padded(text, n, blank) {
  const b = blank === undefined ? ' ' : blank;
  const faces = (Array.isArray(text) ? text : Array.from(String(text))).slice(0, Math.max(0, n - 2));
  const gap = n - faces.length;
  const left = padStartFor(gap);
  const out = [];
  for (let i = 0; i < left; i++) out.push(b);
  out.push(...faces);
  while (out.length < n) out.push(b);
  return out;
}

/** Exactly `n` faces for a text on a strip of n modules, in display order and
 * centred: at most n - 2 characters (or words in a word language, the empty
 * word as blank). */
export function stripCells(text, n) {
  const t = text === undefined || text === null ? '' : String(text);
  if (wordLang()) {
    const words = textWords(t).slice(0, Math.max(0, n - 2));
    return padded(bidiWords(words, lineRTL(t)), n, '');
  }
  return padded(bidiVisual(t, lineRTL(t)), n);
}

/** The date line that fits a strip of n modules: the full date, else the full
 * date with the shorter weekday, else the short date without one, else the
 * full one (which the strip cuts). */
export function dateLineFor(now, n) {
  const L = boardLang();
  const full = L.date(now);
  if (cellCount(cleanLine(full)) <= n - 2) return full;
  for (const form of [L.dateShortDay, L.dateShort]) {
    if (typeof form !== 'function') continue;
    const line = form(now);
    if (cellCount(cleanLine(line)) <= n - 2) return line;
  }
  return full;
}

/** Length of a text in characters (code points). */
function codeLen(s) {
  let n = 0;
  for (const _ of s) n++;
  return n;
}

/** The first `n` characters of a text. */
function codeCut(s, n) {
  return codeLen(s) <= n ? s : Array.from(s).slice(0, n).join('');
}

/** Words wrapped at width `w`: a word joins the line while it fits, a longer word stands alone. */
function wrapWords(words, lens, w) {
  const lines = [];
  let cur = '';
  let len = 0;
  for (let i = 0; i < words.length; i++) {
    if (len === 0) { cur = words[i]; len = lens[i]; continue; }
    if (len + 1 + lens[i] <= w) { cur += ' ' + words[i]; len += 1 + lens[i]; continue; }
    lines.push(cur);
    cur = words[i];
    len = lens[i];
  }
  if (len > 0 || cur !== '') lines.push(cur);
  return lines;
}

/** The words of a text with each day-and-month of a date joined into one, so
 * that no row parts a day's number from its month ("1 TA' FRAR" rather than
 * "1" ending one row and "TA' FRAR" starting the next). A joined group longer
 * than a row stays apart, as do all of them when keeping them whole would take
 * more rows than the text needs otherwise. */
function datesKeptWhole(words, n) {
  const at = boardLang().dayMonthAt;
  if (!at) return words;
  const out = [];
  for (let i = 0; i < words.length;) {
    const k = at(words, i);
    const group = k > 1 ? words.slice(i, i + k).join(' ') : '';
    if (k > 1 && codeLen(group) <= n) { out.push(group); i += k; } else { out.push(words[i]); i += 1; }
  }
  if (out.length === words.length) return words;
  const rows = (list) => wrapWords(list, list.map(codeLen), n).length;
  return rows(out) > rows(words) ? words : out;
}

/** A text as BOARD_ROWS rows of `n` faces: letters in the narrowest, most even
 * block that needs no more lines than the full width would, words in rows of
 * balanced counts; centred both ways. */
export function boardRows(text, n) {
  const t = text === undefined || text === null ? '' : String(text);
  const words = t.split(/\s+/).filter((w) => w !== '');
  const wordMode = wordLang();
  const blank = wordMode ? '' : ' ';
  let lines;
  if (wordMode) {
    const rtl = lineRTL(t);
    const count = Math.max(1, Math.ceil(words.length / n));
    const base = Math.floor(words.length / count);
    const extra = words.length % count;
    lines = [];
    for (let r = 0, at = 0; r < count && r < BOARD_ROWS && at < words.length; r++) {
      const take = base + (r < extra ? 1 : 0);
      lines.push(bidiWords(words.slice(at, at + take), rtl).slice(0, n));
      at += take;
    }
  } else {
    const rtl = lineRTL(t);
    const units = datesKeptWhole(words, n);
    const lens = units.map(codeLen);
    const want = wrapWords(units, lens, n).length;
    const longest = lens.reduce((a, b) => Math.max(a, b), 1);
    let w = Math.min(n, longest);
    while (w < n && wrapWords(units, lens, w).length > want) w++;
    lines = wrapWords(units, lens, w).slice(0, BOARD_ROWS)
      .map((l) => Array.from(bidiVisual(codeCut(l, n), rtl)));
  }
  const rows = [];
  const above = Math.floor((BOARD_ROWS - lines.length) / 2);
  const blankRow = () => new Array(n).fill(blank);
  for (let r = 0; r < above; r++) rows.push(blankRow());
  for (const faces of lines) {
    const left = padStartFor(n - faces.length);
    const row = blankRow();
    for (let i = 0; i < faces.length && left + i < n; i++) row[left + i] = faces[i];
    rows.push(row);
  }
  while (rows.length < BOARD_ROWS) rows.push(blankRow());
  return rows;
}

/** Characters that are not white space. */
function inkCount(s) {
  let n = 0;
  for (const ch of String(s)) if (!/\s/.test(ch)) n++;
  return n;
}

/** Whether a text fits on a board of `n` modules per row. The board's layout
 * only ever drops characters (a cut word, rows beyond the last), never adds
 * any, so the text fits exactly when every character of its board form is
 * still laid out; counting them is independent of the visual order of
 * right-to-left rows. */
export function boardHoldsAt(text, n) {
  const form = cleanLine(text);
  if (form === '') return true;
  let laid = 0;
  for (const row of boardRows(form, n)) for (const face of row) laid += inkCount(face);
  return laid === inkCount(form);
}

/** Why a text does not fit on a board of `n` modules per row, or null when it
 * fits: "count" when it has more faces than the board has modules (words in
 * a word language, where nothing else can keep a text off the board; in a
 * letter language characters, without the spaces that a row break swallows),
 * "word" when one of its words is longer than a row (a word is never broken
 * over two rows, so its end is cut), "rows" when its words wrap onto more
 * rows than the board has. */
export function boardMisfit(text, n) {
  if (boardHoldsAt(text, n)) return null;
  const form = cleanLine(text);
  if (wordLang() || inkCount(form) > BOARD_ROWS * n) return 'count';
  if (textWords(form).some((w) => codeLen(w) > n)) return 'word';
  return 'rows';
}
