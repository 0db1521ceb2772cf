#!/usr/bin/env node
// Checks the built-in phrase sets in page/data/phrases/*.json against the page's own
// language tables: one list per language under the right name and of the right size,
// upper case where the script has case, only characters the language's modules can
// show, and every line fitting the four-row board. The ticker only takes lines short
// enough for the strip, so each language also needs at least two of those, or its
// ticker would have no built-in phrase to turn to.
//
// The tables (BOARD, ACCENTS, ALPHABETS, STRIP_DRUM, STRIP_LAND) are read from the page's
// modules themselves, so this check follows the drums the page really builds.
//
// Usage: node tools/check_phrases.mjs [phrase-dir]
// Prints one line per failure and exits 1 on any; prints a summary and exits 0 otherwise.

import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const DIR = resolve(process.argv[2] || join(ROOT, 'page/data/phrases'));

const BOARD_ROWS = 4;
/** Modules per board row in letter and square-cell languages. */
const BOARD_LETTERS = 16;
/** Languages whose list is named "classic"; every other one has "starter". */
const CLASSIC = new Set(['zh', 'zh-Hant', 'yue', 'ja']);
const SIZE = { tr: 4, lt: 4, lv: 4, hi: 8 };
const DEFAULT_SIZE = 5;

/** Scripts of the whole-word languages: each word module draws text of this script. */
const WORD_SCRIPT = {
  hi: 'Devanagari', mr: 'Devanagari', bn: 'Bengali', ta: 'Tamil', te: 'Telugu', ar: 'Arabic', ur: 'Arabic',
};
/** Letters of the neighbouring Arabic-script orthography that a language does not use
    (Urdu writes ک ی ہ, Arabic ك ي ه); a slip between them looks right but reads wrong. */
const FOREIGN_LETTERS = { ur: 'كي', ar: 'کیہےںٹڈڑھ' };
/** Square cells: ideographs, kana, hangul, and CJK and full-width punctuation. */
const SQUARE_CHAR = /^(?:[\p{Script_Extensions=Han}\p{Script_Extensions=Hiragana}\p{Script_Extensions=Katakana}\p{Script_Extensions=Hangul}]|[\u3000-\u303f\uff01-\uff60])$/u;

/** The page's drum and layout tables, from the page's own modules (settings
 * at their defaults: no stored lines, English). */
async function pageTables() {
  const settings = await import('../page/js/state/settings.js');
  (await import('../page/js/state/settings_init.js')).initSettings();
  const { BOARD, ACCENTS, ALPHABETS } = await import('../page/js/state/layouts.js');
  const { STRIP_LAND } = await import('../page/js/state/plans.js');
  const { STRIP_DRUM } = await import('../page/js/state/layouts.js');
  return { BOARD, ACCENTS, ALPHABETS, STRIP_DRUM, STRIP_LAND };
}

/** Wraps words into lines of at most `w` characters (a longer word stands alone). */
function wrap(words, w) {
  const lines = [];
  let line = '';
  for (const word of words) {
    if (line && [...line].length + 1 + [...word].length <= w) line += ' ' + word;
    else {
      if (line) lines.push(line);
      line = word;
    }
  }
  if (line) lines.push(line);
  return lines;
}

/** How a line lands on the board: the rows it takes and whether any part is cut. */
function boardFit(row, text) {
  const words = text.split(/\s+/).filter(Boolean);
  if (row.words) {
    const perRow = row.boardCells || row.cells;
    return { rows: Math.max(1, Math.ceil(words.length / perRow)), cut: false, room: perRow };
  }
  const lines = wrap(words, BOARD_LETTERS);
  return { rows: lines.length, cut: words.some((w) => [...w].length > BOARD_LETTERS), room: BOARD_LETTERS };
}

/** Faces a line needs on the strip: words in a word language, characters otherwise. */
function cellCount(row, text) {
  return row.words ? text.split(/\s+/).filter(Boolean).length : [...text].length;
}

/** Tells whether one character can stand on this language's modules. */
function charCheck(row, code, tables) {
  if (row.words) {
    const re = new RegExp(`^\\p{Script_Extensions=${WORD_SCRIPT[code]}}$`, 'u');
    return (ch) => re.test(ch);
  }
  if (row.square) return (ch) => SQUARE_CHAR.test(ch) || tables.STRIP_LAND.includes(ch);
  const drum = row.alphabet ? tables.ALPHABETS[row.alphabet]
    : tables.STRIP_DRUM + (row.accents ? tables.ACCENTS[row.accents] : '');
  return (ch) => drum.includes(ch) || tables.STRIP_LAND.includes(ch);
}

/** Characters with their code points, for messages. */
function named(chars) {
  return chars.map((ch) => `${ch} U+${ch.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')}`).join(', ');
}

/** All failures of one language's file, as lines of text. */
function checkLanguage(code, row, data, tables) {
  const fail = [];
  const name = CLASSIC.has(code) ? 'classic' : 'starter';
  if (data === null || typeof data !== 'object' || Array.isArray(data)) return [`${code}: not a JSON object`];
  const keys = Object.keys(data);
  if (keys.length !== 1 || keys[0] !== name) fail.push(`${code}: lists ${JSON.stringify(keys)}, want ["${name}"]`);
  const list = data[name];
  if (!Array.isArray(list)) return fail.concat(`${code}: "${name}" is not a list`);
  const want = SIZE[code] || DEFAULT_SIZE;
  if (list.length !== want) fail.push(`${code}: ${list.length} lines, want ${want}`);
  if (row.words && !WORD_SCRIPT[code]) fail.push(`${code}: word language without a known script`);
  const fits = charCheck(row, code, tables);
  const seen = new Set();
  let onStrip = 0;
  for (const [i, line] of list.entries()) {
    const at = `${code}[${i}]`;
    if (typeof line !== 'string') { fail.push(`${at}: not a string`); continue; }
    if (line !== line.trim() || /\s{2}/.test(line) || /[^\S ]/.test(line)) fail.push(`${at}: stray white space in ${JSON.stringify(line)}`);
    if (line.trim() === '') { fail.push(`${at}: empty`); continue; }
    if (seen.has(line)) fail.push(`${at}: repeats ${JSON.stringify(line)}`);
    seen.add(line);
    if (line !== line.normalize('NFC')) fail.push(`${at}: not in NFC: ${JSON.stringify(line)}`);
    if (line !== line.toLocaleUpperCase(code)) fail.push(`${at}: not upper case: ${JSON.stringify(line)}`);
    const chars = [...new Set(line)].filter((ch) => ch !== ' ');
    const bad = chars.filter((ch) => !fits(ch));
    if (bad.length) fail.push(`${at}: characters the modules cannot show: ${named(bad)} in ${JSON.stringify(line)}`);
    const foreign = chars.filter((ch) => (FOREIGN_LETTERS[code] || '').includes(ch));
    if (foreign.length) fail.push(`${at}: letters of another orthography: ${named(foreign)} in ${JSON.stringify(line)}`);
    const b = boardFit(row, line);
    if (b.rows > BOARD_ROWS) fail.push(`${at}: needs ${b.rows} board rows of ${b.room}, has ${BOARD_ROWS}: ${JSON.stringify(line)}`);
    if (b.cut) fail.push(`${at}: a word longer than the board row of ${b.room}: ${JSON.stringify(line)}`);
    if (cellCount(row, line) <= row.cells - 2) onStrip++;
  }
  if (onStrip < 2) fail.push(`${code}: only ${onStrip} line(s) short enough for the ${row.cells}-module strip, want at least 2`);
  return fail;
}

async function main() {
  const tables = await pageTables();
  const codes = Object.keys(tables.BOARD);
  const files = new Set(readdirSync(DIR).filter((n) => n.endsWith('.json')).map((n) => n.slice(0, -5)));
  const failures = [];
  for (const f of files) if (!codes.includes(f)) failures.push(`${f}.json: no such interface language`);
  let lines = 0;
  for (const code of codes) {
    if (!files.has(code)) { failures.push(`${code}: no ${code}.json`); continue; }
    let data;
    try {
      data = JSON.parse(readFileSync(join(DIR, `${code}.json`), 'utf8'));
    } catch (e) {
      failures.push(`${code}: ${e.message}`);
      continue;
    }
    failures.push(...checkLanguage(code, tables.BOARD[code], data, tables));
    const list = data && data[CLASSIC.has(code) ? 'classic' : 'starter'];
    if (Array.isArray(list)) lines += list.length;
  }
  for (const f of failures) console.log(f);
  if (failures.length) {
    console.log(`${failures.length} failure(s)`);
    process.exit(1);
  }
  console.log(`phrase sets ok: ${codes.length} languages, ${lines} lines`);
}

await main();
