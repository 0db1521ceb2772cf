#!/usr/bin/env node
// Picks the reference cases of Unicode's BidiCharacterTest.txt that fall
// within what the page's line algorithm does, and writes a small table of
// them for the page tests.
//
//   node tools/gen_bidi_cases.mjs [--all] [output.json]
//
// Source: /usr/share/unicode/BidiCharacterTest.txt (Debian's unicode-data
// package), copyright Unicode, Inc., under the Unicode License
// (https://www.unicode.org/license.txt). Modified: cases outside the page's
// scope dropped, a spread sample of the rest kept, fields re-encoded.
//
// In scope is a single line of the Basic Multilingual Plane without:
//  - explicit embeddings, overrides or isolates (the page never sets levels);
//  - paragraph or segment separators (a line treats tabs and the like as
//    white space);
//  - a hyphen-minus directly before a European digit where it is first or
//    follows white space, a neutral or a common separator (the page keeps such
//    a minus sign with its number, which the reference algorithm does not);
//  - paired brackets other than the page's own sixteen pairs, or the two angle
//    bracket pairs mixed with each other (the page pairs brackets by identity,
//    not by canonical equivalence).
// Every in-scope case of the hand-written parts (the examples of the
// algorithm's description, the cases for its later changes, the miscellaneous
// sequences) is kept; of the long generated permutations every STRIDE-th.
//
// Each row: [text as code points in hex joined by spaces, direction (0 ltr,
// 1 rtl, 2 from the first strong character), paragraph level, levels joined
// by spaces ("x" for set-aside characters), display order joined by spaces].

import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { unicodeBidiClasses, FOLD } from './gen_bidi_classes.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const UCD = process.env.UNICODE_DATA_DIR || '/usr/share/unicode';
const OUT = join(ROOT, 'tests/page/data/bidi_cases.json');
const STRIDE = 151;

const OWN_BRACKETS = new Set([...'()[]{}', '\u2045', '\u2046', '\u207D', '\u207E', '\u208D', '\u208E',
  '\u2329', '\u232A', '\u3008', '\u3009', '\u300A', '\u300B', '\u300C', '\u300D', '\u300E', '\u300F',
  '\u3010', '\u3011', '\u3014', '\u3015', '\uFF08', '\uFF09', '\uFF3B', '\uFF3D', '\uFF5B', '\uFF5D']
  .map((c) => c.codePointAt(0)));
const EXPLICIT = new Set(['LRE', 'RLE', 'LRO', 'RLO', 'PDF', 'LRI', 'RLI', 'FSI', 'PDI']);

function brackets() {
  const set = new Set();
  for (const line of readFileSync(join(UCD, 'BidiBrackets.txt'), 'utf8').split('\n')) {
    const m = line.match(/^([0-9A-F]+);/);
    if (m) set.add(parseInt(m[1], 16));
  }
  return set;
}

/** Why a case is outside the page's scope, or '' when it is in scope. */
export function outOfScope(cps, uni, allBrackets) {
  if (cps.some((c) => c > 0xffff)) return 'beyond the BMP';
  if (cps.some((c) => EXPLICIT.has(uni[c]))) return 'explicit formatting';
  if (cps.some((c) => uni[c] === 'B' || uni[c] === 'S')) return 'separators';
  for (let i = 0; i + 1 < cps.length; i++) {
    if (cps[i] !== 0x2d || FOLD[uni[cps[i + 1]]] !== 'E') continue;
    const before = i ? FOLD[uni[cps[i - 1]]] : '';
    if (!before || before === 'W' || before === 'O' || before === 'C') return 'minus sign';
  }
  if (cps.some((c) => allBrackets.has(c) && !OWN_BRACKETS.has(c))) return 'other brackets';
  const angle1 = cps.some((c) => c === 0x2329 || c === 0x232a);
  const angle2 = cps.some((c) => c === 0x3008 || c === 0x3009);
  if (angle1 && angle2) return 'canonical brackets';
  return '';
}

function main() {
  const all = process.argv.includes('--all');
  const out = process.argv.slice(2).find((a) => !a.startsWith('--')) || OUT;
  const uni = unicodeBidiClasses(UCD);
  const allBrackets = brackets();
  const rows = [];
  let part = '';
  let newPart = false;
  let generated = 0;
  const skipped = {};
  for (const line of readFileSync(join(UCD, 'BidiCharacterTest.txt'), 'utf8').split('\n')) {
    if (line.startsWith('#')) {
      const title = line.slice(1).trim();
      if (/^#{8,}$/.test(title)) newPart = true;
      else if (title && newPart) { part = title; newPart = false; }
      continue;
    }
    if (!line.trim()) continue;
    const f = line.split(';');
    const cps = f[0].trim().split(/\s+/).map((h) => parseInt(h, 16));
    const why = outOfScope(cps, uni, allBrackets);
    if (why) { skipped[why] = (skipped[why] || 0) + 1; continue; }
    // The generated permutations are long; sample them evenly.
    if (all || !/^Permutations/.test(part) || generated++ % STRIDE === 0) rows.push(f.map((x) => x.trim()));
  }
  mkdirSync(dirname(out), { recursive: true });
  writeFileSync(out, '[\n' + rows.map((r) => JSON.stringify(r)).join(',\n') + '\n]\n');
  console.log(`${out}: ${rows.length} cases; left out: ${JSON.stringify(skipped)}`);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) main();
