// Screen protection's arithmetic without a browser: the drift path, its
// steps on a 1920 × 1080 window, the pull-in after a shrink, and the veil.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { DRIFT_PATH, PATH_LENGTH, amplitudePx, clampDrift, driftRecord, driftStep, driftStepPx, pathPoint, veilLevel } from '../../page/js/rules/drift.js';

const close = (a, b, eps = 1e-9) => Math.abs(a - b) < eps;

test('the path runs through its four corners in order and closes', () => {
  const sides = DRIFT_PATH.map((p, i) => Math.hypot(DRIFT_PATH[(i + 1) % 4][0] - p[0], DRIFT_PATH[(i + 1) % 4][1] - p[1]));
  assert.ok(close(PATH_LENGTH, sides.reduce((a, b) => a + b)));
  let at = 0;
  for (let i = 0; i < 4; i++) {
    const [x, y] = pathPoint(at / PATH_LENGTH);
    assert.ok(close(x, DRIFT_PATH[i][0]) && close(y, DRIFT_PATH[i][1]), `corner ${i}: ${x}, ${y}`);
    at += sides[i];
  }
  assert.deepEqual(pathPoint(1.25), pathPoint(0.25), 'phases wrap');
  const half = pathPoint(sides[0] / 2 / PATH_LENGTH);
  assert.ok(close(half[0], 0) && close(half[1], -0.8), 'linear between corners');
});

test('on 1920 × 1080 the amplitude is 36.72 px, a step 6 px, and a record stays within 37 px while it walks the whole path', () => {
  const amp = amplitudePx('3.4vmin', 1920, 1080);
  assert.ok(close(amp, 36.72, 1e-9), String(amp));
  assert.equal(driftStepPx(amp), 6);
  const rec = driftRecord(0.3);
  const quadrants = new Set();
  let prev = { x: 0, y: 0 };
  for (let i = 0; i < 400; i++) {
    driftStep(rec, amp);
    assert.ok(Number.isInteger(rec.x) && Number.isInteger(rec.y), 'whole px');
    assert.ok(Math.abs(rec.x) <= 37 && Math.abs(rec.y) <= 37, `step ${i}: ${rec.x}, ${rec.y}`);
    assert.ok(Math.hypot(rec.x - prev.x, rec.y - prev.y) <= 6 + Math.SQRT1_2, `step ${i} is at most one step long`);
    prev = { x: rec.x, y: rec.y };
    quadrants.add(Math.sign(rec.x) + ',' + Math.sign(rec.y));
  }
  for (const q of ['-1,-1', '1,-1', '1,1', '-1,1']) assert.ok(quadrants.has(q), `reaches quadrant ${q}`);
});

test('a step is a sixth of the amplitude, kept between 4 and 8 px; no amplitude, no step', () => {
  for (const [amp, step] of [[12, 4], [30, 5], [36.72, 6], [48, 8], [200, 8]]) assert.equal(driftStepPx(amp), step, `amp ${amp}`);
  const rec = driftRecord(0);
  driftStep(rec, 0);
  driftStep(rec, -5);
  assert.deepEqual(rec, { x: 0, y: 0, f: 0 });
  assert.equal(amplitudePx('', 1920, 1080), 0);
  assert.equal(amplitudePx('3.4vmin', 0, 1080), 0);
});

test('after a shrink, offsets beyond the new amplitude are pulled in; those within stay', () => {
  const rec = { x: 37, y: -30, f: 0.1 };
  assert.equal(clampDrift(rec, 24), true);
  assert.deepEqual(rec, { x: 24, y: -24, f: 0.1 });
  assert.equal(clampDrift(rec, 30), false);
  assert.deepEqual(rec, { x: 24, y: -24, f: 0.1 });
});

test('the veil: brightness times the strongest dimming in force, night and idle never multiplied', () => {
  const rows = [
    { name: 'full brightness by day', bright: 100, hour: 12, idle: false, veil: 0 },
    { name: 'brightness 60 at 23:30', bright: 60, hour: 23, idle: false, veil: 0.568 },
    { name: 'idle at noon', bright: 100, hour: 12, idle: true, veil: 0.5 },
    { name: 'idle at 02:00', bright: 100, hour: 2, idle: true, veil: 0.5 },
    { name: 'night alone', bright: 100, hour: 2, idle: false, veil: 0.28 },
    { name: 'last night hour', bright: 60, hour: 6, idle: false, veil: 0.568 },
    { name: 'morning', bright: 60, hour: 7, idle: false, veil: 0.4 },
    { name: 'brightness 20 by day', bright: 20, hour: 10, idle: false, veil: 0.8 },
    { name: 'no number keeps the clock visible', bright: 'x', hour: 10, idle: false, veil: 0 },
  ];
  for (const r of rows) assert.ok(close(veilLevel(r.bright, true, r.idle, r.hour), r.veil, 1e-12), r.name);
  assert.ok(close(veilLevel(60, false, false, 23), 0.4), 'night dimming off');
});
