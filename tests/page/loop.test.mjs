import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, recordFlaps, clockFaces, js } from './harness.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

const H24 = { h24: true, h24Chosen: true };

// Records the wall-clock time of every tick from now on.
function watchTicks(page) {
  return page.evaluate(() => {
    window.ticks = [];
    const t = window.tick;
    window.tick = function () { window.ticks.push(Date.now()); return t(); };
    window.restarts = 0;
    const r = window.restart;
    window.restart = function (a) { window.restarts++; return r(a); };
  });
}

// Starts a countdown that ends at `end` (ms), and notes when it ends.
function runCountdown(page, end) {
  return page.evaluate((e) => {
    Object.assign(count, { on: true, done: false, end: e, left: 0 });
    const ended = countEnd;
    window.countEnd = () => { window.endedAt = Date.now(); ended(); };
    restart(false);
  }, end);
}

test('the tick fires 12 ms past each minute, or each second with seconds shown', async () => {
  const rows = [
    // The tick armed before the recorder was installed is not counted.
    { stored: { ...H24, seconds: false }, run: 150000, period: 60000, count: 2 },
    { stored: { ...H24, seconds: true }, run: 3000, period: 1000, count: 2 },
  ];
  for (const r of rows) {
    const { page } = await env.open({ time: '2026-03-02T10:00:30.500', stored: r.stored });
    await page.clock.runFor(100);
    await watchTicks(page);
    await page.clock.runFor(r.run);
    const ticks = await js(page, 'window.ticks');
    assert.equal(ticks.length, r.count, `period ${r.period}`);
    for (const t of ticks) assert.equal(t % r.period, 12, `period ${r.period}: ${new Date(t).toISOString()}`);
    assert.equal(await js(page, 'window.restarts'), 0, 'the guard leaves a correct face alone');
  }
});

test('a countdown ending at .500 makes the tick fire at .512; it ends the countdown and stops re-arming', async () => {
  const start = Date.parse('2026-03-02T10:00:00.000');
  const end = start + 5500;
  const { page } = await env.open({ time: start, stored: H24 });
  await page.clock.runFor(100);
  await runCountdown(page, end);
  await watchTicks(page);
  await page.clock.runFor(7000);
  const r = await page.evaluate(() => ({ ticks: window.ticks, endedAt: window.endedAt }));
  assert.ok(r.ticks.length >= 5);
  for (const t of r.ticks) assert.equal(t % 1000, 512);
  assert.equal(r.endedAt, end + 12);
  assert.equal(r.ticks.at(-1), end + 12, 'no tick after the end');
  assert.equal(await clockFaces(page), '0000');
});

test('setting the wall clock back an hour moves every deadline back with it', async () => {
  const start = Date.parse('2026-03-02T10:00:00.500');
  // Clock-only pages: with turns on, a running countdown keeps resetting the board's time.
  const { page } = await env.open({ time: start, stored: { ...H24, pages: 'clock' } });
  await runCountdown(page, start + 600000);
  await page.clock.runFor(2000);
  const before = await page.evaluate(() => {
    stripAt = Date.now() - 4000; boardAt = Date.now() - 5000; idleAt = Date.now() - 6000;
    return { now: Date.now(), stripAt, boardAt, idleAt, end: count.end };
  });
  await page.clock.setSystemTime(new Date(before.now - 3600000));
  await page.clock.runFor(1100);
  const afterBack = await page.evaluate(() => ({ now: Date.now(), stripAt, boardAt, idleAt, end: count.end }));
  for (const k of ['stripAt', 'boardAt', 'idleAt', 'end']) {
    assert.equal(before[k] - afterBack[k], 3600000, k);
  }
  // Less than a second back is ignored.
  await page.clock.setSystemTime(new Date(afterBack.now - 500));
  await page.clock.runFor(1000);
  assert.equal(await js(page, 'stripAt'), afterBack.stripAt);
});

test('a missed minute is corrected within a second, walking the digits', async () => {
  const { page } = await env.open({ time: '2026-03-02T10:00:10.500', stored: { ...H24, flipAll: 'changed' } });
  await page.clock.runFor(100);
  await recordFlaps(page);
  await page.evaluate(() => digits.forEach((m, i) => { m.dataset.rec = String(i); }));
  assert.equal(await clockFaces(page), '1000');
  const jump = Date.parse('2026-03-02T10:05:20.600');
  await page.clock.setSystemTime(new Date(jump));
  await page.clock.runFor(1000);
  const seqs = await page.evaluate(() => window.flaps.map((f) => [f.id, f.seq]));
  assert.deepEqual(seqs, [['3', ['1', '2', '3', '4', '5']]]);
  await page.clock.runFor(3000);
  assert.equal(await clockFaces(page), '1005');
});

test('Hindi with Devanagari digits: the guard finds the face correct; the spoken time stays in ASCII', async () => {
  const { page } = await env.open({ time: '2026-03-02T13:05:10.500', lang: 'hi-IN', stored: { lang: 'hi', indic: true } });
  await page.clock.runFor(100);
  await watchTicks(page);
  await page.clock.runFor(5000);
  assert.equal(await js(page, 'window.restarts'), 0);
  assert.equal(await clockFaces(page), '\u0966\u0967\u0966\u096b');
  assert.equal(await js(page, 'document.getElementById("say").textContent'), '1:05 PM');
  assert.equal(await js(page, 'S.h24'), false, 'Hindi starts in 12-hour mode');
});
