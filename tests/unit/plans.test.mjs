// Flap plans without a browser: the timing of a run of flaps, random faces of
// a spin, the walks the clock's modules take and the time digits they show.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { STRIP_DRUM } from '../../page/js/state/layouts.js';
import { QUIET, clockWalk, flapMs, hhmm, hourOk, spinFace } from '../../page/js/state/plans.js';
import { loadSettings } from './fakes.mjs';

test('flapMs: a steady riffle that slows over the last seven flaps and ends on 400 ms', () => {
  const rows = [
    { n: 8, rate: 150, want: [150, 152, 162, 183, 215, 261, 323, 400] },
    { n: 2, rate: 150, want: [150, 400] },
    { n: 1, rate: 150, want: [400] },
    { n: 11, rate: 150, want: [150, 150, 150, 150, 152, 162, 183, 215, 261, 323, 400] },
    { n: 7, rate: 150, want: [150, 153, 168, 197, 244, 311, 400] },
  ];
  for (const r of rows) assert.deepEqual(Array.from({ length: r.n }, (_, i) => flapMs(i, r.n, r.rate)), r.want, `n=${r.n}`);
  assert.equal([0, 1, 2, 3, 4, 5, 6, 7].reduce((s, i) => s + flapMs(i, 8, 150), 0), 1846);
});

test('spinFace never lands on the target or the face before, and lets digits through rarely', () => {
  const N = STRIP_DRUM.length;
  let hitAvoid = 0;
  let quiet = 0;
  const runs = 4000;
  for (let k = 0; k < runs; k++) {
    const j = spinFace(STRIP_DRUM, N, 5, 6);
    if (j === 5 || j === 6) hitAvoid++;
    if (QUIET.includes(STRIP_DRUM[j])) quiet++;
  }
  // After 8 failed tries the answer is unconditional, so a very rare hit is allowed.
  assert.ok(hitAvoid < 20, `avoided faces hit ${hitAvoid} times`);
  assert.ok(quiet / runs < 0.15, `digits and punctuation share ${quiet / runs}`);
  // A word drum skips the quiet test: every index but the two is possible.
  const words = ['', 'A', 'B', 'C'];
  const seen = new Set();
  for (let k = 0; k < 400; k++) seen.add(spinFace(words, 4, 0, 1));
  assert.deepEqual([...seen].filter((j) => j >= 2).sort(), [2, 3]);
});

test('clock walks: around the drum to the target, laps, valid hours only', () => {
  const S = loadSettings({});
  assert.deepEqual(clockWalk('0123456789', '3', '3', null, 0), ['4', '5', '6', '7', '8', '9', '0', '1', '2', '3']);
  assert.deepEqual(clockWalk('012345', '5', '0', null, 1), ['0', '1', '2', '3', '4', '5', '0']);
  assert.deepEqual(clockWalk('0123456789', 'X', '3', null, 0), ['3'], 'a face off the drum goes straight to the target');
  assert.deepEqual(clockWalk('0123456789', '7', '2', (f) => f !== '9', 0), ['8', '0', '1', '2'], 'faces that fail the test are skipped');
  S.h24 = true;
  assert.deepEqual([hourOk('2', '3'), hourOk('2', '4'), hourOk('0', '0')], [true, false, true]);
  S.h24 = false;
  assert.deepEqual([hourOk('0', '0'), hourOk('1', '2'), hourOk('1', '3'), hourOk('0', '1')], [false, true, false, true]);
  assert.equal(hourOk('X', '1'), false);
});

test('hhmm gives the four time digits in the 12- or 24-hour mode and the digit style', () => {
  const S = loadSettings({});
  // [24-hour, hours, minutes, digits]
  const cases = [
    [true, 0, 5, '0005'], [true, 13, 5, '1305'], [true, 23, 59, '2359'],
    [false, 0, 5, '1205'], [false, 12, 0, '1200'], [false, 13, 5, '0105'], [false, 9, 7, '0907'],
  ];
  for (const [h24, h, m, want] of cases) {
    S.h24 = h24;
    assert.equal(hhmm(new Date(2026, 2, 2, h, m)), want, `${h24 ? 24 : 12}-hour ${h}:${m}`);
  }
  Object.assign(S, { lang: 'hi', indic: true, h24: true });
  assert.equal(hhmm(new Date(2026, 2, 2, 9, 7).getTime()), '\u0966\u096f\u0966\u096d', 'a time in ms, in Devanagari digits');
});
