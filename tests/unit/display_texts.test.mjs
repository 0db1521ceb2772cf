// Translated texts in each language's own layout, without a browser: the
// alerts and counts that go on the board and the strip, upper-cased by the
// language's rules, fit their modules and spell only faces the language's drum
// carries. The board and strip are built at the widths the language's layout
// row gives (that applying a language builds them so is checked in the page,
// tests/page/board.test.mjs and strip.test.mjs).
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { buildBoard } from '../../page/js/display/board.js';
import { LANG_CODES } from '../../page/js/rules/langs.js';
import { boardLang, num } from '../../page/js/state/layouts.js';
import { cleanLine, perCellNow } from '../../page/js/state/lines.js';
import { boardHolds } from '../../page/js/controls/list_editor.js';
import { STRIP_N, buildStrip } from '../../page/js/display/strip.js';
import { cellCount } from '../../page/js/state/cell_layout.js';
import { COUNTED_KEYS, T, lfill } from '../../page/js/state/texts.js';
import { useBareDocument } from './bare_document.mjs';
import { loadSettings } from './fakes.mjs';

/** Interface texts the board and the strip show, with the values their
 * callers fill in: the end of the countdown, and the missed count at its
 * widest likely value (shown in the board's digits). */
const ON_DISPLAY = [
  ['timer.done', {}],
  ['rem.missed', { n: '88' }],
];

let S;
before(() => {
  useBareDocument();
  S = loadSettings({});
});

test('board and strip texts of every language, upper-cased by its rules, fit the strip and the board and stay on its drum', () => {
  const faults = [];
  assert.equal(LANG_CODES.length, 43);
  for (const code of LANG_CODES) {
    S.lang = code;
    const L = boardLang();
    assert.equal(L.code, code);
    buildStrip(L.cells);
    buildBoard(L.words ? (L.boardCells || L.cells) : 16);
    const upper = (t) => { try { return t.toLocaleUpperCase(code); } catch { return t.toUpperCase(); } };
    // A counted text is checked in every form its language has.
    const forms = ON_DISPLAY.flatMap(([key, fill]) => (COUNTED_KEYS.includes(key)
      ? new Intl.PluralRules(code).resolvedOptions().pluralCategories.map((c) => [key + '.' + c, fill])
      : [[key, fill]]));
    for (const [key, fill] of forms) {
      const own = T(key);
      const up = upper(lfill(own, Object.fromEntries(Object.entries(fill).map(([k, v]) => [k, num(v)]))));
      const at = `${code} ${key} ${JSON.stringify(up)}`;
      if (own === key || own.trim() === '') faults.push(`${at}: no text`);
      // The strip keeps a blank module at each end.
      const faces = cellCount(up);
      if (faces > STRIP_N - 2) faults.push(`${at}: ${faces} ${L.words ? 'words' : 'faces'} for ${STRIP_N - 2} on the strip`);
      if (!boardHolds(up)) faults.push(`${at}: the board cuts it`);
      // Letter drums: the upper-case form uses only the language's own faces
      // (Greek capitals without accents, Turkish dotted capital I, ...).
      const clean = cleanLine(up);
      if (!perCellNow() && clean !== up) faults.push(`${at}: off the drum, the board shows ${JSON.stringify(clean)}`);
    }
  }
  assert.deepEqual(faults, []);
});
