#!/usr/bin/env node
// Writes the bidirectional class table of the page (the block between the
// BEGIN/END markers in page/js/state/bidi.js) from the Unicode Character Database
// that Debian's unicode-data package installs.
//
//   node tools/gen_bidi_classes.mjs [--check]
//
// Source: /usr/share/unicode/UnicodeData.txt (field 4, Bidi_Class) for every
// assigned code point of the Basic Multilingual Plane; code points it does not
// list take their class from /usr/share/unicode/extracted/DerivedBidiClass.txt
// (its @missing defaults and the default-ignorable ranges). Copyright Unicode,
// Inc., distributed under the Unicode License (https://www.unicode.org/license.txt).
// Modified: the Unicode classes are folded into the twelve one-letter classes
// the page's line algorithm uses and stored as runs.
//
// The page works on UTF-16 code units, so only U+0000-FFFF is written; the
// surrogate halves are left-to-right (class L), as the line algorithm wants.
// --check exits with status 1 when the committed block differs.

import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const UCD = process.env.UNICODE_DATA_DIR || '/usr/share/unicode';
const TARGET = join(ROOT, 'page/js/state/bidi.js');
const BEGIN = '// BEGIN bidi classes (written by tools/gen_bidi_classes.mjs)';
const END = '// END bidi classes';

/** Unicode Bidi_Class values folded into the page's classes. The explicit
 * embedding, override and isolate controls are set aside like the boundary
 * neutrals, since a line never carries explicit levels; paragraph and segment
 * separators count as white space inside a single line. */
export const FOLD = {
  L: 'L', R: 'R', AL: 'A', EN: 'E', AN: 'N', ES: 'S', ET: 'T', CS: 'C', NSM: 'M',
  BN: 'B', LRE: 'B', RLE: 'B', LRO: 'B', RLO: 'B', PDF: 'B', LRI: 'B', RLI: 'B', FSI: 'B', PDI: 'B',
  B: 'W', S: 'W', WS: 'W', ON: 'O',
};
const LONG = {
  Left_To_Right: 'L', Right_To_Left: 'R', Arabic_Letter: 'AL', European_Terminator: 'ET',
  Boundary_Neutral: 'BN',
};

/** Unicode Bidi_Class of every BMP code point, as the short property value. */
export function unicodeBidiClasses(dir = UCD) {
  const cls = new Array(0x10000).fill(null);
  // Defaults first, then the derived file's explicit entries, then UnicodeData.
  const derived = readFileSync(join(dir, 'extracted/DerivedBidiClass.txt'), 'utf8').split('\n');
  for (const line of derived) {
    const m = line.match(/^# @missing: ([0-9A-F]+)\.\.([0-9A-F]+); (\w+)/);
    if (!m) continue;
    const a = parseInt(m[1], 16);
    const b = Math.min(parseInt(m[2], 16), 0xffff);
    const v = LONG[m[3]] || m[3];
    for (let c = a; c <= b; c++) cls[c] = v;
  }
  for (const line of derived) {
    const m = line.match(/^([0-9A-F]{4,6})(?:\.\.([0-9A-F]{4,6}))?\s*;\s*(\w+)/);
    if (!m) continue;
    const a = parseInt(m[1], 16);
    const b = Math.min(parseInt(m[2] || m[1], 16), 0xffff);
    for (let c = a; c <= b; c++) cls[c] = m[3];
  }
  let first = -1;
  for (const line of readFileSync(join(dir, 'UnicodeData.txt'), 'utf8').split('\n')) {
    if (!line) continue;
    const f = line.split(';');
    const cp = parseInt(f[0], 16);
    if (cp > 0xffff) break;
    if (/, First>$/.test(f[1])) { first = cp; continue; }
    const from = /, Last>$/.test(f[1]) ? first : cp;
    for (let c = from; c <= cp; c++) cls[c] = f[4];
  }
  for (let c = 0xd800; c <= 0xdfff; c++) cls[c] = 'L';
  return cls;
}

/** The folded classes as runs: "<start in base 36><class>" per run, each run
 * lasting up to the next one's start. */
export function encodeRuns(cls) {
  let out = '';
  let prev = null;
  for (let c = 0; c < cls.length; c++) {
    const k = FOLD[cls[c]];
    if (!k) throw new Error(`no folded class for ${cls[c]} at U+${c.toString(16)}`);
    if (k !== prev) { out += c.toString(36) + k; prev = k; }
  }
  return out;
}

function block(runs) {
  const lines = [BEGIN,
    '// From the Unicode Character Database 15.0 (UnicodeData.txt and',
    '// extracted/DerivedBidiClass.txt of Debian\'s unicode-data package), copyright',
    '// Unicode, Inc., under the Unicode License (https://www.unicode.org/license.txt);',
    '// modified: Unicode classes folded into the page\'s twelve and stored as runs,',
    '// "<first code unit in base 36><class>", each lasting up to the next.'];
  const parts = [];
  for (let i = 0; i < runs.length; i += 96) parts.push(runs.slice(i, i + 96));
  lines.push('const BIDI_RUNS =');
  lines.push(parts.map((p) => `  '${p}'`).join(' +\n') + ';');
  lines.push(END);
  return lines.join('\n');
}

function main() {
  const runs = encodeRuns(unicodeBidiClasses());
  const src = readFileSync(TARGET, 'utf8');
  const a = src.indexOf(BEGIN);
  const b = src.indexOf(END);
  if (a < 0 || b < a) throw new Error(`${TARGET}: markers missing`);
  const next = src.slice(0, a) + block(runs) + src.slice(b + END.length);
  if (process.argv.includes('--check')) {
    if (next !== src) { console.error('bidi class table is out of date'); process.exit(1); }
    return;
  }
  writeFileSync(TARGET, next);
  console.log(`${TARGET}: ${runs.length} characters of runs`);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) main();
