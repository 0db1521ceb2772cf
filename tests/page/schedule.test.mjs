import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, sharedRows, recordFlaps, clockFaces, js, STILL } from './harness.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

// The ticker is still: its rotation costs much to draw and no test here looks at it.
const H24 = { h24: true, h24Chosen: true, ticker: false };

// The tests share one loaded page: each starts from its own stored settings and time.
const open = sharedRows(() => env);


// Marks the six clock modules 0..5 for the flap recorder.
async function watchClock(page) {
  // The recorder wraps the page's own flaps, not the one an earlier test left.
  await page.evaluate(() => { window.runFlaps = window.ownRunFlaps ??= window.runFlaps; });
  await recordFlaps(page);
  await page.evaluate(() => digits.forEach((m, i) => { m.dataset.rec = String(i); }));
}

// Sequences and landings by module, relative to the first start.
async function timeline(page) {
  const r = await page.evaluate(() => ({ flaps: window.flaps, lands: window.lands }));
  const t0 = Math.min(...r.flaps.map((f) => f.start));
  const by = {};
  for (const f of r.flaps) by[f.id] = { seq: f.seq, start: Math.round(f.start - t0), span: f.span };
  for (const l of r.lands) if (by[l.id]) by[l.id].land = Math.round(l.at - t0);
  return by;
}

test('12:59 to 13:00 lands hour units first, then the minute tens 110 ms and the minute units 220 ms later', async () => {
  const { page } = await open({ time: '2026-03-02T12:59:30.500', stored: { ...H24, flipAll: 'changed' } });
  await page.clock.runFor(100);
  await watchClock(page);
  await page.clock.runFor(30500);
  const t = await timeline(page);
  assert.deepEqual(Object.keys(t).sort(), ['1', '2', '3']);
  assert.deepEqual([t[1].seq, t[2].seq, t[3].seq], [['3'], ['0'], ['0']]);
  assert.equal(t[2].land - t[1].land, 110);
  assert.equal(t[3].land - t[1].land, 220);
  assert.equal(t[1].land - t[1].start, 425, 'one 400 ms flap and the settle');
  assert.equal(await clockFaces(page), '1300');
});

test('13:00 whole flip: hour tens once, the others walk their drums, all land together by column', async () => {
  const { page } = await open({ time: '2026-03-02T12:59:30.500', stored: { ...H24, flipAll: 'hour' } });
  await page.clock.runFor(100);
  await watchClock(page);
  await page.clock.runFor(33000);
  const t = await timeline(page);
  assert.deepEqual(t[0].seq, ['1']);
  assert.deepEqual(t[1].seq, ['3', '4', '5', '6', '7', '8', '9', '0', '1', '2', '3']);
  assert.deepEqual(t[2].seq, ['0', '1', '2', '3', '4', '5', '0']);
  assert.deepEqual(t[3].seq, ['0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '0']);
  assert.deepEqual([t[0].span, t[1].span, t[2].span, t[3].span], [400, 2296, 1623, 2296]);
  // The hour pair shares column 0; the minute columns follow 110 ms apart.
  assert.deepEqual([t[0].start, t[1].start, t[2].start, t[3].start], [1896, 0, 783, 220]);
  assert.deepEqual([t[0].land, t[1].land, t[2].land, t[3].land], [2321, 2321, 2431, 2541]);
  assert.equal(await clockFaces(page), '1300');
});

// A load on a whole second puts the once-a-second guard 12 ms before each minute's
// tick: at 13:00:00.000 the guard finds the face behind and repairs it, before the tick.
test('a guard that fires just before the minute tick draws the change once, in ripple order', async () => {
  const rows = [
    { flipAll: 'changed', lands: { 1: 0, 2: 110, 3: 220 } },
    { flipAll: 'hour', lands: { 0: 0, 1: 0, 2: 110, 3: 220 } },
  ];
  for (const row of rows) {
    const { page } = await env.open({ time: '2026-03-02T12:59:30.000', stored: { ...H24, flipAll: row.flipAll } });
    await page.clock.runFor(100);
    await watchClock(page);
    await page.evaluate(() => {
      window.draws = [];
      const drawn = window.render;
      window.render = function (now, animate, force) { window.draws.push([Date.now(), !!animate, !!force]); return drawn(now, animate, force); };
    });
    await page.clock.runFor(33000);
    const t = await timeline(page);
    const first = Math.min(...Object.values(t).map((m) => m.land));
    const lands = Object.fromEntries(Object.entries(t).map(([id, m]) => [id, m.land - first]));
    assert.deepEqual(lands, row.lands, row.flipAll);
    const draws = await js(page, 'window.draws');
    assert.equal(draws.length, 1, `${row.flipAll}: drawn ${draws.length} times: ${JSON.stringify(draws)}`);
    assert.equal(draws[0][2], row.flipAll === 'hour', `${row.flipAll}: a whole-clock flip on the hour`);
    assert.equal(await clockFaces(page), '1300');
  }
});

test('plans: valid hours only, laps on forced flips, single-flap roll mode', async () => {
  const { page } = await open({ stored: H24 });
  const rows = [
    { name: '20:00 whole flip from 19:59', h24: true, face: '1959', values: '2000', force: true, natural: false, unit: ['0', '1', '2', '3', '0'] },
    { name: '12-hour 12:59 to 1:00, neither natural nor forced', h24: false, face: '1259', values: '0100', force: false, natural: false, unit: ['1'] },
    { name: '12-hour 12:59 to 1:00 forced', h24: false, face: '1259', values: '0100', force: true, natural: false, unit: ['1', '2', '1'] },
    { name: 'a jump from 10:17 to 10:23 walks the minute digits', h24: true, face: '1017', values: '1023', force: false, natural: false,
      all: [null, null, ['2'], ['8', '9', '0', '1', '2', '3']] },
    { name: 'a natural minute is one flap each', h24: true, face: '1059', values: '1100', force: false, natural: true,
      all: [null, ['1'], ['0'], ['0']] },
    { name: 'single roll: every change one flap, also forced', h24: true, face: '1959', values: '2000', force: true, natural: false, single: true,
      all: [['2'], ['0'], ['0'], ['0']] },
  ];
  for (const r of rows) {
    const plans = await page.evaluate((r) => {
      S.h24 = r.h24;
      S.drumClock = r.single ? 'single' : 'num';
      narrowDigits();
      timeModules().forEach((m, i) => snapDigit(m, r.face[i]));
      return clockPlans(r.values.split(''), r.force, r.natural);
    }, r);
    if (r.unit) assert.deepEqual(plans[1], r.unit, r.name);
    if (r.all) assert.deepEqual(plans, r.all, r.name);
  }
});

test('seconds on: each second only the seconds units flips; at second 0 the changed modules join one group', async () => {
  const { page } = await open({ time: '2026-03-02T10:00:57.500', stored: { ...H24, seconds: true, flipAll: 'changed' } });
  await page.clock.runFor(100);
  await watchClock(page);
  await page.clock.runFor(1000);
  let t = await timeline(page);
  assert.deepEqual(Object.keys(t), ['5']);
  assert.deepEqual(t[5].seq, ['8']);
  assert.equal(t[5].span, 400);
  await page.evaluate(() => { window.flaps = []; window.lands = []; });
  await page.clock.runFor(1000);
  await page.evaluate(() => { window.flaps = []; window.lands = []; });
  await page.clock.runFor(1000);
  t = await timeline(page);
  assert.deepEqual(Object.keys(t).sort(), ['3', '4', '5']);
  assert.deepEqual([t[3].seq, t[4].seq, t[5].seq], [['1'], ['0'], ['0']]);
  assert.deepEqual([t[3].start, t[4].start, t[5].start], [0, 110, 220]);
  assert.equal(await js(page, 'digits.map(m => m.val).join("")'), '100100');
});

test('12-hour mode: 1 PM shows 01 with the word, the hour tens drum is "01"', async () => {
  // A load of its own: the 12-hour drums are narrowed when the clock is built,
  // which a reset of the settings does not redo.
  const { page } = await env.open({ time: '2026-03-02T13:05:10', stored: { ...STILL, h24: false, h24Chosen: true } });
  await page.clock.runFor(100);
  const r = await page.evaluate(() => ({
    lim: D.h[0].lim, drum: drumOf(D.h[0]),
    card: D.m[1].classList.contains('pm-on') ? D.m[1].querySelector('.pm-card').textContent : '',
    under: document.getElementById('ampm').textContent,
    said: document.getElementById('say').textContent,
  }));
  assert.equal(await clockFaces(page), '0105');
  assert.equal(r.lim, '01');
  assert.equal(r.drum, '01');
  assert.equal(r.card || r.under, 'PM', 'the word is on the card or under the clock');
  assert.ok(!(r.card && r.under), 'never in both places');
  assert.equal(r.said, '1:05 PM');
});
