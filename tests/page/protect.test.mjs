// Screen protection and dimming in Chromium, time driven by page.clock: the
// veil by brightness, night and idleness, its fades (none at start), the drift
// at page turns, after a stall, on showing the page and in steady running in
// every page mode, the pull-in after a shrink, reduced
// motion, the case, and the pointer hiding after 2.6 s without input.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js, cssVar, bodyClasses, STILL } from './harness.mjs';
import { driftStepPx } from '../../page/js/rules/drift.js';
import { plainPack } from './fixtures_pack.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

// Clock page only, so that no page turn comes between a test and what it checks;
// the ticker off, as its flaps cost much to draw and the dimming never looks at them.
const BASE = { h24: true, h24Chosen: true, pages: 'clock', ticker: false };
// Turns in "auto" happen only after 20 s on the board or 300 s on the clock: the
// drift tests turn the pages themselves in between.
// The flips and the ticker play no part in the drift: still settings keep the
// page turns cheap (they keep their timed steps).
const TURNS = { h24: true, h24Chosen: true, pages: 'auto', ...STILL };
const veil = async (page) => Number(await cssVar(page, '--veil'));

/** Runs the page clock until no page turn is under way (at most 10 s). */
async function turned(page) {
  for (let t = 0; t < 10000; t += 500) {
    await page.clock.runFor(500);
    if (!(await js(page, 'turning'))) return;
  }
  assert.fail('the page turn did not end');
}

// The dimming tests share one started page. Each case puts the page's clock at
// its time and starts it as a page load would: settings from the record, the
// last input now, the veil for the time now.
let dimPage = null;
async function dimAt(time, fields = {}) {
  if (!dimPage) {
    dimPage = await env.open({ time: '2026-03-02T10:00:00', stored: BASE });
    await dimPage.page.clock.runFor(100);
  }
  const { page } = dimPage;
  // The page's every-second guard sees the wall clock moved (and, when set
  // back, moves its deadlines with it) before the case starts.
  await page.clock.setSystemTime(new Date(time));
  await page.clock.runFor(1000);
  await js(page, '(Object.assign(S, { bright: 100, idle: true }, arg), commit(), wake(), applyDim(new Date()), 1)', fields);
  await page.clock.runFor(100);
  return dimPage;
}

test('the veil: brightness, night and idleness, the strongest dimming winning', async () => {
  const rows = [
    { name: 'brightness 100 by day', time: '2026-03-02T12:00:00', bright: 100, wait: 0, veil: 0 },
    { name: 'brightness 60 at 23:30', time: '2026-03-02T23:30:00', bright: 60, wait: 0, veil: 0.568 },
    { name: 'idle for 11 minutes at noon', time: '2026-03-02T11:49:00', bright: 100, wait: 660000, veil: 0.5 },
    { name: 'idle for 11 minutes at 02:00', time: '2026-03-02T01:49:00', bright: 100, wait: 660000, veil: 0.5 },
    { name: 'idle dimming off', time: '2026-03-02T11:49:00', bright: 100, idle: false, wait: 660000, veil: 0 },
  ];
  for (const r of rows) {
    const { page, errors } = await dimAt(r.time, { bright: r.bright, idle: r.idle ?? true });
    if (r.wait) {
      await page.clock.fastForward(r.wait);
      await page.clock.runFor(5000);   // the idle-dimming task's period
    }
    assert.equal(await veil(page), r.veil, r.name);
    assert.equal((await bodyClasses(page)).includes('dimmed'), r.veil === 0.5, r.name + ': dimmed class');
    assert.deepEqual(errors, []);
  }
});

test('input lifts idle dimming with the 4 s fade; a brightness change shows without a fade', async () => {
  const { page } = await dimAt('2026-03-02T11:49:00');
  await page.clock.fastForward(660000);
  await page.clock.runFor(5000);
  assert.equal(await veil(page), 0.5);
  assert.equal(await js(page, 'awayLong()'), true);
  await page.mouse.move(200, 200);
  await page.mouse.move(220, 240);
  assert.equal(await veil(page), 0);
  assert.equal(await js(page, 'awayLong()'), false);
  assert.equal(await js(page, 'getComputedStyle(document.getElementById("veil")).transitionDuration'), '4s');

  await page.evaluate(() => { S.bright = 60; commit(); });
  assert.equal(await veil(page), 0.4);
  assert.equal(await cssVar(page, '--veil-fade'), '0s');
  assert.equal(await js(page, 'getComputedStyle(document.getElementById("veil")).transitionDuration'), '0s');
  await page.clock.runFor(400);
  assert.equal(await cssVar(page, '--veil-fade'), '');
});

test('a settings change that leaves the veil as it is writes nothing on the root: a pack installed again and again restyles no more of the page', async () => {
  const { page } = await dimAt('2026-03-02T11:49:00');
  // The start's own fade-less moment is over.
  await page.clock.runFor(400);
  // Every write of a property of the root restyles the whole page, and the web
  // view keeps memory for each: counted here as the root's style attribute changing.
  await js(page, `(() => {
    window.rootWrites = 0;
    new MutationObserver((records) => { window.rootWrites += records.length; })
      .observe(document.documentElement, { attributes: true, attributeFilter: ['style'] });
  })()`);
  const pack = JSON.stringify(plainPack('tide', 'Tide'));
  const writes = [];
  for (let k = 0; k < 3; k++) {
    await js(page, `installThemePackText(arg, '').then(() => 0)`, pack);
    await js(page, `(() => { S.stats = !S.stats; commit(); })()`);
    await page.clock.runFor(400);
    writes.push(await js(page, 'rootWrites'));
  }
  assert.deepEqual(writes, [0, 0, 0]);
  assert.equal(await js(page, 'appliedPackId'), 'tide');
  // A change of brightness still shows at once, and the fade comes back.
  // A change of brightness still shows at once, and the fade comes back.
  await js(page, `(() => { S.bright = 60; commit(); })()`);
  assert.equal(await cssVar(page, '--veil-fade'), '0s');
  await page.clock.runFor(400);
  assert.equal(await cssVar(page, '--veil-fade'), '');
});

// Notes the veil as the page is being read: when the veil first stands in the
// document, whether the main script has run yet and the veil's opacity then.
const VEIL_AT_PARSE = `(() => {
  window.veilAtParse = null;
  new MutationObserver((records, seen) => {
    const el = document.getElementById('veil');
    if (!el) return;
    seen.disconnect();
    veilAtParse = { mainScriptRan: 'applyAll' in window, opacity: Number(getComputedStyle(el).opacity) };
  }).observe(document, { childList: true, subtree: true });
})();`;

test('a start shows the veil at its level at once; only later changes fade', async () => {
  // A start at night with brightness 60: the page must not show the clock at
  // full brightness and fade it down. The veil's level is in place before the
  // first frame, and no transition of its opacity runs (transitions run on the
  // compositor's time, not the page's paused clock, so one would still show).
  const { page, errors } = await env.open({ time: '2026-03-02T23:30:00', stored: { ...BASE, bright: 60, idle: false },
    init: VEIL_AT_PARSE });
  // Already while the document is read, before the main script has run.
  assert.deepEqual(await js(page, 'veilAtParse'), { mainScriptRan: false, opacity: 0.568 });
  const veilNow = () => page.evaluate(() => {
    const el = document.getElementById('veil');
    return { opacity: Number(getComputedStyle(el).opacity), fading: el.getAnimations().length };
  });
  assert.deepEqual(await veilNow(), { opacity: 0.568, fading: 0 });
  await page.clock.runFor(1000);
  assert.deepEqual(await veilNow(), { opacity: 0.568, fading: 0 });
  // Later changes still fade: morning comes at 07:00.
  assert.equal(await js(page, 'getComputedStyle(document.getElementById("veil")).transitionDuration'), '4s');
  await page.clock.setSystemTime(new Date('2026-03-03T07:00:05'));
  await page.clock.runFor(1000);
  assert.equal(await veil(page), 0.4);
  assert.equal((await veilNow()).fading, 1, 'the morning change fades');
  assert.deepEqual(errors, []);
});

test('the stored brightness, and the night\'s dimming, hold before the main script has run (23:30 above)', async () => {
  // A start on a busy machine paints the document long before its last
  // script runs; those frames must not be brighter than the stored level.
  const rows = [
    { name: 'brightness 50 by day', time: '2026-03-02T10:00:00', stored: { ...BASE, bright: 50 }, opacity: 0.5 },
    { name: 'brightness 100 at 06:59', time: '2026-03-02T06:59:00', stored: { ...BASE, bright: 100 }, opacity: 0.28 },
    { name: 'a record that is no JSON', time: '2026-03-02T10:00:00', stored: '{"bright":', opacity: 0 },
    // A damaged brightness is read as the record reads it: kept within 20 to
    // 100 on its steps of 5, and a value that is no number is the default.
    { name: 'brightness 0', time: '2026-03-02T10:00:00', stored: '{"bright":0}', opacity: 0.8 },
    { name: 'brightness 83', time: '2026-03-02T10:00:00', stored: '{"bright":83}', opacity: 0.15 },
    { name: 'brightness given as a text', time: '2026-03-02T10:00:00', stored: '{"bright":"40"}', opacity: 0 },
  ];
  for (const r of rows) {
    const { page, errors } = await env.open({ time: r.time, stored: r.stored, init: VEIL_AT_PARSE });
    assert.deepEqual(await js(page, 'veilAtParse'), { mainScriptRan: false, opacity: r.opacity }, r.name);
    // The main script keeps the same level: nothing fades.
    assert.deepEqual(await page.evaluate(() => {
      const el = document.getElementById('veil');
      return { opacity: Number(getComputedStyle(el).opacity), fading: el.getAnimations().length };
    }), { opacity: r.opacity, fading: 0 }, r.name);
    assert.deepEqual(errors, [], r.name);
  }
});

test('the pointer hides after 2.6 s without input and comes back on the next move', async () => {
  const { page } = await dimAt('2026-03-02T10:00:05');
  // The pointer's state is looked at once a second. Start just after such a
  // look, as at a page's start: with the last input put far back, the next
  // look hides the pointer.
  await js(page, '(idleSetBack(60000), 1)');
  for (let i = 0; i < 25 && !(await bodyClasses(page)).includes('idle'); i++) await page.clock.runFor(50);
  assert.ok((await bodyClasses(page)).includes('idle'));
  await page.mouse.move(100, 100);
  assert.ok(!(await bodyClasses(page)).includes('idle'));
  await page.clock.runFor(2000);
  assert.ok(!(await bodyClasses(page)).includes('idle'));
  await page.clock.runFor(1000);
  assert.ok((await bodyClasses(page)).includes('idle'));
  assert.equal(await js(page, 'getComputedStyle(document.getElementById("clock")).cursor'), 'none');
  await page.mouse.move(150, 120);
  assert.ok(!(await bodyClasses(page)).includes('idle'));
  assert.equal(await js(page, 'getComputedStyle(document.getElementById("clock")).cursor'), 'auto');
});

/** The three drift records and the offsets written for stage, cabinet and board. */
function driftState(page) {
  return page.evaluate(() => {
    const v = (id, n) => document.getElementById(id).style.getPropertyValue(n);
    return {
      stage: { x: stageDrift.x, y: stageDrift.y },
      clock: { x: clockDrift.x, y: clockDrift.y },
      board: { x: boardDrift.x, y: boardDrift.y },
      written: {
        stage: [v('stage', '--stage-dx'), v('stage', '--stage-dy')],
        cabinet: [v('cabinet', '--cabinet-dx'), v('cabinet', '--cabinet-dy')],
        board: [v('board', '--board-dx'), v('board', '--board-dy')],
      },
    };
  });
}

// What is written for an offset: nothing for none, else both coordinates in px.
const px2 = (x, y) => (x === 0 && y === 0 ? ['', ''] : [x + 'px', y + 'px']);
const len = (p) => Math.hypot(p.x, p.y);

// The two tests on a large window share its start.
let big = null;
async function bigPage() {
  if (!big) {
    big = await env.open({ time: '2026-03-02T10:00:05', stored: TURNS, viewport: { width: 1920, height: 1080 } });
    await big.page.clock.runFor(100);
  }
  return big;
}

test('on 1920 × 1080: amplitude 36.72 px, 6 px steps at page turns, a stall or a return moves everything, all within 37 px', async () => {
  const { page, errors } = await bigPage();
  const [amp, ampOff] = await js(page, '[amplitude(true), amplitude(false)]');
  const step = driftStepPx(ampOff);
  assert.ok(Math.abs(amp - 36.72) < 1e-9, String(amp));
  assert.equal(step, 6);

  // A page turn to the board: only the board steps, out of sight behind the turn.
  await page.evaluate(() => goTo('board'));
  await turned(page);
  let s = await driftState(page);
  assert.deepEqual([s.stage, s.clock], [{ x: 0, y: 0 }, { x: 0, y: 0 }]);
  assert.ok(len(s.board) > 0 && len(s.board) <= 6.75, JSON.stringify(s.board));
  assert.deepEqual(s.written.board, px2(s.board.x, s.board.y));
  assert.deepEqual(s.written.stage, ['', ''], 'no offset, no value');
  // And back: the clock steps.
  await page.evaluate(() => goTo('clock'));
  await turned(page);
  s = await driftState(page);
  assert.ok(len(s.clock) > 0 && len(s.clock) <= 6.75);
  assert.deepEqual(s.written.cabinet, px2(s.clock.x, s.clock.y));
  assert.deepEqual(s.written.board, px2(s.board.x - s.clock.x, s.board.y - s.clock.y));

  // In steady running the every-second check moves nothing.
  await page.clock.runFor(5000);
  assert.deepEqual((await driftState(page)).stage, { x: 0, y: 0 });
  // A stall of more than a minute (the machine slept): all three step.
  const before = await driftState(page);
  await page.evaluate(() => { checkAt = Date.now() - 61000; });
  await page.clock.runFor(1000);
  s = await driftState(page);
  assert.ok(len(s.stage) > 0);
  assert.notDeepEqual(s.clock, before.clock);
  assert.notDeepEqual(s.board, before.board);
  assert.deepEqual(s.written.stage, px2(s.stage.x, s.stage.y));
  // The page shown again: all three step once more.
  const mid = s;
  await page.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
  s = await driftState(page);
  assert.notDeepEqual(s.stage, mid.stage);

  // However long it drifts, every record stays within the whole-px amplitude.
  const far = await page.evaluate(() => {
    let worst = 0;
    for (let i = 0; i < 300; i++) {
      document.dispatchEvent(new Event('visibilitychange'));
      for (const r of [stageDrift, clockDrift, boardDrift]) worst = Math.max(worst, Math.abs(r.x), Math.abs(r.y));
    }
    return worst;
  });
  assert.ok(far <= 37 && far >= 30, `furthest ${far} px`);
  assert.deepEqual(errors, []);
});

test('after the window shrinks, offsets beyond the new amplitude are pulled in at once', async () => {
  const { page } = await bigPage();
  await page.evaluate(() => {
    Object.assign(stageDrift, { x: 37, y: -37 });
    Object.assign(clockDrift, { x: -30, y: 10 });
    Object.assign(boardDrift, { x: 5, y: 36 });
    placeDrift();
  });
  await page.setViewportSize({ width: 800, height: 600 });   // amplitude 20.4 px
  await page.waitForFunction(() => stageDrift.x === 20);
  const s = await driftState(page);
  assert.deepEqual([s.stage, s.clock, s.board], [{ x: 20, y: -20 }, { x: -20, y: 10 }, { x: 5, y: 20 }]);
  assert.deepEqual(s.written.stage, ['20px', '-20px']);
  assert.deepEqual(s.written.cabinet, ['-40px', '30px']);
});

test('nothing drifts under reduced motion or with protection off; in the case clock and board move together and a page turn moves nothing', async (t) => {
  // One start for all three: the page asks for the motion preference and the
  // settings each time it would move, so each case is set up in place.
  const { page } = await env.open({ time: '2026-03-02T10:00:05', stored: TURNS });
  t.after(() => page.emulateMedia({ reducedMotion: 'no-preference' }));
  await page.clock.runFor(100);
  const rows = [
    { name: 'reduced motion', to: 'board', set: () => page.emulateMedia({ reducedMotion: 'reduce' }) },
    { name: 'protection off', to: 'clock', set: async () => {
      await page.evaluate(() => { S.protect = false; commit(); });
      await page.emulateMedia({ reducedMotion: 'no-preference' });
    } },
  ];
  for (const r of rows) {
    await r.set();
    await page.evaluate((to) => goTo(to), r.to);
    await turned(page);
    await page.evaluate(() => { checkAt = Date.now() - 61000; document.dispatchEvent(new Event('visibilitychange')); });
    await page.clock.runFor(2000);
    const s = await driftState(page);
    assert.deepEqual([s.stage, s.clock, s.board], [{ x: 0, y: 0 }, { x: 0, y: 0 }, { x: 0, y: 0 }], r.name);
    assert.equal(await js(page, 'driftOn()'), false, r.name);
  }

  await page.evaluate(() => { S.protect = true; S.cabinet = true; commit(); });
  await page.evaluate(() => goTo('board'));
  await turned(page);
  let s = await driftState(page);
  assert.deepEqual([s.stage, s.clock, s.board], [{ x: 0, y: 0 }, { x: 0, y: 0 }, { x: 0, y: 0 }], 'a turn that is no wake moves nothing');
  await page.evaluate(() => { checkAt = Date.now() - 61000; });
  await page.clock.runFor(1000);
  s = await driftState(page);
  assert.ok(len(s.clock) > 0);
  assert.deepEqual(s.board, s.clock, 'board and clock together');
  assert.deepEqual(s.written.board, ['', '']);

  // Switching protection off puts everything back.
  await page.evaluate(() => { S.protect = false; commit(); });
  s = await driftState(page);
  assert.deepEqual([s.stage, s.clock, s.board], [{ x: 0, y: 0 }, { x: 0, y: 0 }, { x: 0, y: 0 }]);
  assert.deepEqual(s.written, { stage: ['', ''], cabinet: ['', ''], board: ['', ''] });
  assert.ok((await bodyClasses(page)).includes('nodrift'));
});

// The steady-running rows share one page on the large window. Each starts as a
// load does, with the picture in the centre: protection off clears the drift.
let steady = null;
async function steadyPage(stored) {
  const time = '2026-03-02T10:00:05';
  if (!steady) {
    steady = await env.open({ time, viewport: { width: 1920, height: 1080 }, stored });
    return steady;
  }
  const centred = async (page) => assert.deepEqual(
    await js(page, '[stageDrift.x, stageDrift.y, clockDrift.x, clockDrift.y, boardDrift.x, boardDrift.y]'), [0, 0, 0, 0, 0, 0]);
  return env.startRow(steady, { time, stored }, { first: { protect: false }, ready: centred });
}

test('with protection on the picture drifts in steady running in every page mode, a step at a time, within the amplitude', async () => {
  // On 1920 × 1080 a step is 6 px (a little more once rounded to whole px) and
  // the amplitude 36.72 px. A quarter of an hour of steady running per mode: no stall,
  // the page never hidden; only the page turns of "auto" come in between.
  const STEP = 6.75;
  const MAX_GAP_MS = 180000;
  const RUN_MS = 16 * 60000;
  const rows = [
    { name: 'clock only', pages: 'clock' },
    { name: 'board only', pages: 'board' },
    { name: 'clock and board in turn', pages: 'auto' },
    { name: 'clock only, in the case', pages: 'clock', cabinet: true },
    { name: 'in turn, in the case', pages: 'auto', cabinet: true },
  ];
  for (const r of rows) {
    const { page, errors } = await steadyPage({ ...TURNS, pages: r.pages, cabinet: !!r.cabinet });
    await page.clock.runFor(100);
    // Every write of the transforms is recorded as the places it puts stage,
    // clock and board at on the screen (the cabinet's and the board's offsets
    // are relative to the element around them).
    // (A start on the board has already stepped it once, at the first turn.)
    const first = await page.evaluate(() => {
      const px = (id, n) => Number.parseFloat(document.getElementById(id).style.getPropertyValue(n)) || 0;
      const shown = () => {
        const stage = [px('stage', '--stage-dx'), px('stage', '--stage-dy')];
        const clock = [stage[0] + px('cabinet', '--cabinet-dx'), stage[1] + px('cabinet', '--cabinet-dy')];
        const board = [clock[0] + px('board', '--board-dx'), clock[1] + px('board', '--board-dy')];
        return { at: Date.now(), stage, clock, board };
      };
      window.placed = [];
      // The page's own placeDrift, not the row before's recording one.
      const place = window.ownPlaceDrift ??= window.placeDrift;
      window.placeDrift = function () {
        place();
        window.placed.push(shown());
      };
      return shown();
    });
    const start = first.at;
    for (let t = 0; t < RUN_MS; t += 60000) await page.clock.runFor(60000);
    const placed = await js(page, 'placed');
    let last = first;
    let movedAt = start;
    let moves = 0;
    for (const p of placed) {
      for (const part of ['stage', 'clock', 'board']) {
        const d = Math.hypot(p[part][0] - last[part][0], p[part][1] - last[part][1]);
        assert.ok(d <= STEP, `${r.name}: the ${part} jumped ${d} px at ${p.at - start} ms`);
        assert.ok(Math.max(Math.abs(p[part][0]), Math.abs(p[part][1])) <= 37, `${r.name}: the ${part} at ${p[part]}`);
      }
      if (p.stage[0] !== last.stage[0] || p.stage[1] !== last.stage[1]) {
        assert.ok(p.at - movedAt <= MAX_GAP_MS, `${r.name}: the picture stood still from ${movedAt - start} to ${p.at - start} ms`);
        movedAt = p.at;
        moves++;
      }
      last = p;
    }
    assert.ok(start + RUN_MS - movedAt <= MAX_GAP_MS, `${r.name}: the picture stood still from ${movedAt - start} ms on (${moves} moves)`);
    if (r.cabinet) assert.deepEqual(last.board, last.clock, `${r.name}: board and clock together`);
    assert.deepEqual(errors, [], r.name);
  }
});
