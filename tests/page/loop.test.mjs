import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
// The time loop: when the tick fires, how a countdown moves it, and the guard
// that repairs a face that fell behind. (A wall clock set back:
// clock_set_back.test.mjs; the summer-time changes: summer_time.test.mjs.)
import { startPage, sharedRows, recordFlaps, clockFaces, js, STILL } from './harness.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

const H24 = { h24: true, h24Chosen: true };

// The tests in English share one loaded page, each from its own stored settings
// and time. The countdown's comes last: the countdown it ends stays.
const open = sharedRows(() => env);

// Records the wall-clock time of every tick, and every repair by the guard,
// from now on (the page's functions are wrapped once per page load).
function watchTicks(page) {
  return page.evaluate(() => {
    window.ticks = [];
    window.restarts = 0;
    if (window.watched) return;
    window.watched = true;
    const t = window.tick;
    window.tick = function () { window.ticks.push(Date.now()); return t(); };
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
    // From 10:00:30.7: the tick armed before the recorder was installed (10:01) is not counted.
    { name: 'minutes', seconds: false, run: 150000, period: 60000, count: 2 },
    // From 10:03:00.7, the recorder in place: 10:03:01.012 and 10:03:02.012.
    { name: 'seconds', seconds: true, run: 2000, period: 1000, count: 2 },
  ];
  // One page: each row sets the seconds as the panel's box does.
  const { page } = await open({ time: '2026-03-02T10:00:30.500', stored: { ...H24, ...STILL } });
  for (const r of rows) {
    await page.evaluate((on) => { S.seconds = on; commit(); restart(false); }, r.seconds);
    await page.clock.runFor(100);
    await watchTicks(page);
    await page.clock.runFor(r.run);
    const ticks = await js(page, 'window.ticks');
    assert.equal(ticks.length, r.count, r.name);
    for (const t of ticks) assert.equal(t % r.period, 12, `${r.name}: ${new Date(t).toISOString()}`);
    assert.equal(await js(page, 'window.restarts'), 0, r.name + ': the guard leaves a correct face alone');
  }
});

test('a missed minute is corrected within a second, walking the digits', async () => {
  const { page } = await open({ time: '2026-03-02T10:00:10.500', stored: { ...H24, flipAll: 'changed', ticker: false } });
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

test('a countdown ending at .500 makes the tick fire at .512; it ends the countdown and stops re-arming', async () => {
  const start = Date.parse('2026-03-02T10:00:00.000');
  const end = start + 5500;
  const { page } = await open({ time: start, stored: { ...H24, ...STILL } });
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

test('Hindi with Devanagari digits: the guard finds the face correct; the spoken time stays in ASCII', async () => {
  const { page } = await env.open({ time: '2026-03-02T13:05:10.500', lang: 'hi-IN', stored: { lang: 'hi', indic: true, ...STILL } });
  await page.clock.runFor(100);
  await watchTicks(page);
  await page.clock.runFor(5000);
  assert.equal(await js(page, 'window.restarts'), 0);
  assert.equal(await clockFaces(page), '\u0966\u0967\u0966\u096b');
  assert.equal(await js(page, 'document.getElementById("say").textContent'), '1:05 PM');
  assert.equal(await js(page, 'S.h24'), false, 'Hindi starts in 12-hour mode');
});
