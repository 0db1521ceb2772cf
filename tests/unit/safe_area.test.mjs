// Viewport lengths corrected for the safe-area insets, as the layout writes
// them into its style variables (what the page then draws at those lengths is
// checked in tests/page/apply.test.mjs).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { safeV } from '../../page/js/rules/safe_area.js';

test('safeV corrects every viewport length for the safe-area insets', async (t) => {
  const rows = [
    ['62vh', 'calc(62vh - 0.62 * (var(--sa-t) + var(--sa-b)))'],
    ['min(48vh, 17.5vw)', 'min(calc(48vh - 0.48 * (var(--sa-t) + var(--sa-b))), calc(17.5vw - 0.175 * (var(--sa-l) + var(--sa-r))))'],
    ['18.0vw', 'calc(18.0vw - 0.18 * (var(--sa-l) + var(--sa-r)))'],
    ['12.345vh', 'calc(12.345vh - 0.1235 * (var(--sa-t) + var(--sa-b)))'],
    ['calc(min(48vh, 16.8vw) * .175 * var(--sdh-k))',
      'calc(min(calc(48vh - 0.48 * (var(--sa-t) + var(--sa-b))), calc(16.8vw - 0.168 * (var(--sa-l) + var(--sa-r)))) * .175 * var(--sdh-k))'],
    ['10px', '10px'],
  ];
  for (const [input, want] of rows) await t.test(input, () => assert.equal(safeV(input), want));
});
