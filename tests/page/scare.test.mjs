// Scares in the packed page: every mode runs its phases in order, at the
// levels and with the pictures of its table, timed by the pack's durations on
// the page's controlled clock; runs due while the page is hidden or motion is
// reduced are postponed; the remote trigger restarts; clearing stops a run.
// The packs are the sample packs of tests/fixtures/packs (one per mode).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js, STILL } from './harness.mjs';
import { builtIn, samplePack } from './fixtures_pack.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

/** The page (strip and board still) with a fixed random source (0: every
 * delay is the lower end of its range) and a recorder of every scare phase:
 * window.phases gets { name, z, src, at } per phase step, `at` in ms of the
 * page clock. Opened once: every test starts from fresh(). */
let shared = null;
async function scarePage() {
  if (shared) return shared;
  // Flips land at once and the strip and the board stay still: a scare never
  // looks at them, and over the minutes of repeat delays their steps would
  // cost heavy restyles.
  shared = await env.open({ time: '2026-03-02T10:00:05', stored: { ...STILL, pages: 'clock' },
    init: () => { Math.random = () => 0; } });
  const { page } = shared;
  await page.clock.runFor(100);
  await page.waitForFunction(() => D.h[0] && D.h[0].val !== null);
  await page.evaluate(() => {
    window.phases = [];
    const phase = window.themePackScarePhase;
    window.themePackScarePhase = (name, z, role) => {
      phase(name, z, role);
      const root = document.getElementById('themeScare');
      phases.push({ name, z: root.style.zIndex, src: root.querySelector('img').getAttribute('src'), at: Date.now() });
    };
  });
  return shared;
}

/** The shared page with no scare armed (a built-in theme), motion as the
 * user's default and nothing recorded. Each test arms its own pack. */
async function fresh() {
  const one = await scarePage();
  await one.page.emulateMedia({ reducedMotion: 'no-preference' });
  await builtIn(one.page, 'classic');
  await one.page.evaluate(() => { phases = []; });
  return one;
}

/** Registers a pack and makes it the current theme (the page draws it and arms its scare). */
function install(page, pack) {
  return page.evaluate((p) => { customThemes[p.id] = p; S.theme = 'pack:' + p.id; commit(); return appliedPackId; }, pack);
}

/** Starts a run now; the phases recorded from here on, with times from its start. */
async function runNow(page) {
  return page.evaluate(() => { phases = []; window.t0 = Date.now(); return runThemePackScareNow(); });
}

async function recorded(page) {
  return page.evaluate(() => phases.map((p) => ({ ...p, at: p.at - t0 })));
}

const overlay = (page) => page.evaluate(() => {
  const el = document.getElementById('themeScare');
  return { cls: el.className, phase: el.dataset.phase || null, mode: el.dataset.mode || null, set: el.dataset.set || null,
    behavior: el.dataset.behavior || null, running: packScareRunning, timers: packScareTimers.length };
});

/** The expected steps of a run of each mode: [phase, level, role, duration
 * field before the next step (none: the next follows at once)]. */
const SEQUENCES = {
  apparition: (c) => (c.motionSrcs ? [
    ['peek', 'a', 'base', 'flashMs'], ['', 'a', 'base', 'pauseMs'],
    ['reveal', 'b', c.motionSrcs.length === 4 ? 'blink' : 'reach', 'revealMs'], ['', 'b', 'base', 'secondPauseMs'],
    ['attack', 'a', c.motionSrcs.length === 4 ? 'awake' : 'reach', 'attackMs'], ['', 'a', 'base', 'returnPauseMs'],
    ['stalk', 'b', 'base', 'stalkMs'], ['haunt', 'b', 'base']]
    : [['peek', 'a', 'base', 'flashMs'], ['', 'a', 'base', 'pauseMs'], ['reveal', 'b', 'reach', 'revealMs'], ['', 'b', 'base']]),
  rise: () => [['rise', 'a', 'base', 'riseMs'], ['grip', 'b', 'blink', 'holdMs'], ['sink', 'a', 'base', 'sinkMs'], ['', 'a', 'base']],
  lightning: () => [['lightning-far', 'a', 'base', 'flashMs'], ['', 'a', 'base', 'pauseMs'], ['lightning-near', 'b', 'blink', 'revealMs'],
    ['', 'b', 'base', 'secondPauseMs'], ['lightning-close', 'b', 'reach', 'attackMs'], ['lightning-empty', 'a', 'base', 'returnPauseMs'],
    ['', 'a', 'base']],
  doll: () => [['doll-wake', 'b', 'blink', 'flashMs'], ['doll-stare', 'b', 'blink', 'pauseMs'], ['doll-turn', 'b', 'reach', 'revealMs'],
    ['doll-hold', 'b', 'reach', 'secondPauseMs'], ['doll-reset', 'a', 'base', 'returnPauseMs'], ['doll-idle', 'a', 'base']],
  scarecrow: () => [['scarecrow-turn', 'a', 'blink', 'revealMs'], ['scarecrow-hold', 'a', 'blink', 'secondPauseMs'],
    ['scarecrow-flock', 'b', 'reach', 'attackMs'], ['scarecrow-reset', 'a', 'base', 'returnPauseMs'], ['', 'a', 'base']],
  procession: () => [['procession-stop', 'a', 'base', 'revealMs'], ['procession-turn', 'b', 'blink', 'attackMs'],
    ['procession-gaze', 'b', 'reach', 'secondPauseMs'], ['procession-haunt', 'a', 'reach', 'returnPauseMs']],
  portrait: () => [['portrait-blink', 'a', 'blink', 'flashMs'], ['portrait-idle', 'a', 'base', 'pauseMs'],
    ['portrait-smile', 'a', 'reach', 'revealMs'], ['portrait-hold', 'a', 'reach', 'secondPauseMs'],
    ['portrait-crack', 'b', 'awake', 'attackMs'], ['portrait-depart', 'a', 'awake', 'returnPauseMs'],
    ['portrait-enter', 'a', 'base', 'returnPauseMs', 'second set'], ['portrait-idle', 'a', 'base', undefined, 'second set']],
  pumpkin: () => [['pumpkin-breathe', 'a', 'blink', 'flashMs'], ['pumpkin-idle', 'a', 'base', 'pauseMs'],
    ['pumpkin-wake', 'a', 'reach', 'revealMs'], ['pumpkin-hold', 'a', 'reach', 'secondPauseMs'],
    ['pumpkin-gape', 'b', 'awake', 'attackMs'], ['pumpkin-reset', 'a', 'base', 'returnPauseMs'], ['pumpkin-idle', 'a', 'base']],
  swamp: () => [['swamp-press', 'b', 'blink', 'flashMs'], ['swamp-hold', 'b', 'blink', 'pauseMs'], ['swamp-slide', 'b', 'reach', 'revealMs'],
    ['swamp-stain', 'b', 'awake', 'secondPauseMs'], ['swamp-fade', 'a', 'awake', 'attackMs'], ['', 'a', 'base', 'returnPauseMs']],
  catacomb: () => [['watcher-eyes', 'a', 'base', 'flashMs'], ['watcher-stare', 'a', 'base', 'pauseMs'],
    ['watcher-enter', 'a', 'blink', 'revealMs'], ['watcher-cross', 'b', 'reach', 'secondPauseMs'],
    ['watcher-exit', 'b', 'awake', 'attackMs'], ['watcher-fade', 'a', 'base', 'returnPauseMs'], ['', 'a', 'base']],
};
const ROLE = { blink: 0, reach: 1, awake: 2, lunge: 3 };

/** The recorded phases a pack's run should give, with their times. */
function expectedRun(pack) {
  const c = pack.scare;
  const out = [];
  let at = 0;
  for (const [name, level, role, field, set] of SEQUENCES[c.mode || 'apparition'](c)) {
    const base = set ? c.alternateSrc : c.src;
    const motion = set ? c.alternateMotionSrcs : c.motionSrcs || [];
    const picture = pack.assets[role === 'base' ? base : motion[ROLE[role]] ?? base];
    out.push({ name, z: String(c.z[level === 'a' ? 0 : 1]), src: picture, at });
    if (name === 'grip') {
      // The twitch inside the grip: at 42 % of the hold, for 16 % of it (at most 320 ms).
      const t = Math.round(c.holdMs * 0.42);
      const d = Math.min(320, Math.round(c.holdMs * 0.16));
      out.push({ name: 'twitch', z: String(c.z[1]), src: pack.assets[motion[1]], at: at + t });
      out.push({ name: 'grip', z: String(c.z[1]), src: pack.assets[motion[0]], at: at + t + d });
    }
    if (field) at += c[field];
  }
  return { steps: out, end: at };
}

const ROWS = [
  ['apparition with four motion pictures', 'lantern-wraith'],
  ['apparition with two motion pictures', 'lantern-wraith', (c) => {
    c.motionSrcs = c.motionSrcs.slice(0, 2);
  }],
  ['apparition without motion pictures', 'lantern-wraith', (c) => {
    for (const k of ['motionSrcs', 'secondPauseMs', 'attackMs', 'returnPauseMs', 'stalkMs', 'attackScale', 'stalkScale',
      'sideOffset', 'hauntOpacity']) delete c[k];
  }],
  ['rise', 'grave-hand'],
  ['rise with a hold of 1000 ms (a 160 ms twitch)', 'grave-hand', (c) => { c.holdMs = 1000; }],
  ['lightning', 'storm-window'],
  ['doll (the edge case timings)', 'attic-doll', (c) => Object.assign(c, { flashMs: 250, pauseMs: 300, revealMs: 300,
    secondPauseMs: 500, returnPauseMs: 200 })],
  ['scarecrow', 'crow-field'],
  ['procession', 'candle-procession'],
  ['portrait', 'gallery-portrait'],
  ['pumpkin', 'harvest-pumpkin'],
  ['swamp', 'bog-glass'],
  ['catacomb', 'catacomb-watcher'],
];

test('every mode runs its phases in order, at their levels, with their pictures and the pack\'s durations', async () => {
  const { page, errors } = await fresh();
  for (const [name, id, adjust] of ROWS) {
    const pack = samplePack(id);
    if (adjust) adjust(pack.scare);
    pack.id = id + '-' + ROWS.findIndex((r) => r[0] === name);
    assert.equal(await install(page, pack), pack.id, name);
    const { steps, end } = expectedRun(pack);
    assert.equal(await runNow(page), true, name);
    assert.equal((await overlay(page)).running, true, name);
    // Up to 1 ms before the end: the run is still under way.
    await page.clock.runFor(end - 1);
    assert.equal((await overlay(page)).running, true, name);
    await page.clock.runFor(1);
    assert.deepEqual(await recorded(page), steps, name);
    const o = await overlay(page);
    const hauntsOn = pack.scare.mode === 'apparition' && pack.scare.motionSrcs;
    assert.equal(o.phase, hauntsOn ? 'haunt' : 'waiting', name);
    assert.equal(o.running, false, name);
    assert.ok(o.timers >= 1, `${name}: the next run is scheduled`);
    if (pack.scare.mode === 'procession') assert.equal(o.cls, 'on procession-haunt procession-gone', name);
    if (hauntsOn) assert.equal(o.cls, 'on haunt', name);
  }
  assert.deepEqual(errors, []);
});

test('a run starts after the first delay and the next one a repeat delay after its end; doll, portrait and pumpkin wait in their idle phase', async () => {
  const { page } = await fresh();
  const pack = samplePack('attic-doll');
  await install(page, pack);
  assert.deepEqual(await overlay(page), { cls: 'on doll-idle', phase: 'waiting', mode: 'doll', set: '1', behavior: 'attack',
    running: false, timers: 1 });
  await page.evaluate(() => { phases = []; });
  const c = pack.scare;
  await page.clock.runFor(c.firstDelay[0] * 1000 - 1);
  assert.equal(await js(page, 'phases.length'), 0);
  await page.clock.runFor(1);
  assert.equal(await js(page, 'phases[0].name'), 'doll-wake');
  const run = c.flashMs + c.pauseMs + c.revealMs + c.secondPauseMs + c.returnPauseMs;
  await page.clock.runFor(run + c.repeatDelay[0] * 1000 - 1);
  assert.equal(await js(page, 'phases.filter((p) => p.name === "doll-wake").length'), 1);
  await page.clock.runFor(1);
  assert.equal(await js(page, 'phases.filter((p) => p.name === "doll-wake").length'), 2, 'the second run');
});

test('a run due while the page is hidden or motion is reduced is postponed by a repeat delay, never run unseen', async () => {
  const rows = [
    { name: 'hidden',
      block: (page) => page.evaluate(() => {
        window.__hidden = true;
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => window.__hidden });
        document.dispatchEvent(new Event('visibilitychange'));
      }),
      unblock: (page) => page.evaluate(() => { window.__hidden = false; document.dispatchEvent(new Event('visibilitychange')); }) },
    // The page asks for the preference whenever a run falls due.
    { name: 'reduced motion', block: (page) => page.emulateMedia({ reducedMotion: 'reduce' }),
      unblock: (page) => page.emulateMedia({ reducedMotion: 'no-preference' }) },
  ];
  for (const r of rows) {
    const { page } = await fresh();
    const pack = samplePack('grave-hand');
    await install(page, pack);
    await r.block(page);
    const c = pack.scare;
    await page.clock.runFor(c.firstDelay[0] * 1000);
    assert.deepEqual(await js(page, 'phases'), [], `${r.name}: nothing shows`);
    await page.clock.runFor(c.repeatDelay[0] * 1000);
    assert.deepEqual(await js(page, 'phases'), [], `${r.name}: postponed again while it lasts`);
    await r.unblock(page);
    await page.clock.runFor(c.repeatDelay[0] * 1000 - 1);
    assert.deepEqual(await js(page, 'phases'), [], `${r.name}: the postponed attempt keeps its time`);
    await page.clock.runFor(1);
    assert.equal(await js(page, 'phases[0] && phases[0].name'), 'rise', `${r.name}: the next attempt runs`);
  }
});

test('the overlay is not shown at all with reduced motion', async () => {
  const { page } = await fresh();
  await page.emulateMedia({ reducedMotion: 'reduce' });
  await install(page, samplePack('attic-doll'));
  assert.equal(await js(page, 'getComputedStyle(document.getElementById("themeScare")).display'), 'none');
});

test('the remote trigger starts a run at once and re-arms from its end; during a run it restarts from the first phase', async () => {
  const { page } = await fresh();
  const pack = samplePack('storm-window');
  const c = pack.scare;
  await install(page, pack);
  assert.equal(await runNow(page), true);
  await page.clock.runFor(c.flashMs + 10);
  assert.deepEqual((await recorded(page)).map((p) => p.name), ['lightning-far', '']);
  // Again, mid-run: from the first phase, and the old run's steps never come.
  assert.equal(await runNow(page), true);
  const { steps, end } = expectedRun(pack);
  await page.clock.runFor(end);
  assert.deepEqual(await recorded(page), steps);
  assert.equal(await js(page, 'packScareTimers.length'), 1, 'one scheduled run, from the end of this one');
  await page.evaluate(() => { phases = []; });
  await page.clock.runFor(c.repeatDelay[0] * 1000);
  assert.equal(await js(page, 'phases[0].name'), 'lightning-far');
});

test('switching to another theme during a run stops it at once and empties the overlay', async () => {
  const { page } = await fresh();
  const pack = samplePack('bog-glass');
  await install(page, pack);
  await runNow(page);
  await page.clock.runFor(pack.scare.flashMs + 5);
  await builtIn(page, 'classic');
  assert.deepEqual(await overlay(page), { cls: '', phase: null, mode: null, set: null, behavior: null, running: false, timers: 0 });
  assert.equal(await js(page, 'document.getElementById("themeScare").getAttribute("style")'), null);
  assert.equal(await js(page, 'document.querySelector("#themeScare img").hasAttribute("src")'), false);
  await page.clock.runFor(60000);
  assert.deepEqual((await recorded(page)).map((p) => p.name), ['swamp-press', 'swamp-hold']);
  assert.equal(await js(page, 'packScare'), null);
});

test('a portrait with a second set alternates the sets; the second set transforms in place', async () => {
  const { page } = await fresh();
  const pack = samplePack('gallery-portrait');
  await install(page, pack);
  const c = pack.scare;
  assert.equal(await js(page, 'document.getElementById("themeScare").style.getPropertyValue("--portrait-static-frame")'),
    `url("${pack.assets[c.alternateSrc]}")`);
  await runNow(page);
  await page.clock.runFor(expectedRun(pack).end);
  assert.deepEqual([(await overlay(page)).set, (await overlay(page)).behavior], ['2', 'transform']);
  await runNow(page);
  const second = [c.flashMs, c.pauseMs, c.revealMs, c.secondPauseMs, c.attackMs, c.returnPauseMs].reduce((a, b) => a + b);
  await page.clock.runFor(second);
  const names = (await recorded(page)).map((p) => p.name);
  assert.deepEqual(names, ['portrait-blink', 'portrait-idle', 'portrait-smile', 'portrait-hold', 'portrait-transform',
    'portrait-reset', 'portrait-idle']);
  const srcs = (await recorded(page)).map((p) => p.src);
  assert.equal(srcs[4], pack.assets[c.alternateMotionSrcs[2]], 'the second set changes');
  assert.equal(srcs[6], pack.assets[c.src], 'and the run ends on the first set again');
  assert.deepEqual([(await overlay(page)).set, (await overlay(page)).behavior], ['1', 'attack']);
});

test('the haunting apparition stirs now and then: blink or reach for 190 ms, then its base again', async () => {
  const { page } = await fresh();
  const pack = samplePack('lantern-wraith');
  await install(page, pack);
  await runNow(page);
  await page.clock.runFor(expectedRun(pack).end);
  const src = () => js(page, 'document.querySelector("#themeScare img").getAttribute("src")');
  // Math.random is 0: every 4200 ms, and the blink picture (0 < 0.68).
  await page.clock.runFor(4200);
  assert.equal(await src(), pack.assets[pack.scare.motionSrcs[0]]);
  await page.clock.runFor(190);
  assert.equal(await src(), pack.assets[pack.scare.src]);
  await page.clock.runFor(4200);
  assert.equal(await src(), pack.assets[pack.scare.motionSrcs[0]]);
});

test('a stalled page never brings an ended phase back: every mode, stalled in each of its phases', async () => {
  const { page, errors } = await fresh();
  // The page stands still for 2.5 s (a busy main thread, a screenshot), then
  // every timer that fell due meanwhile fires at once.
  const STALL = 2500;
  const modes = ROWS.filter(([name]) => !/ with | without /.test(name) || name === 'apparition with four motion pictures');
  for (const [mode, id] of modes) {
    const pack = samplePack(id);
    const { steps, end } = expectedRun(pack);
    const want = steps.map((s) => s.name);
    for (let k = 0; k < steps.length; k++) {
      const next = k + 1 < steps.length ? steps[k + 1].at : end;
      if (next <= steps[k].at) continue; // a step that passes at once
      const what = `${mode}, stalled in ${steps[k].name || 'the gap'} (step ${k})`;
      // Armed afresh each time, so that a portrait starts on its first set.
      pack.id = `${id}-stalled-${k}`;
      await install(page, pack);
      assert.equal(await runNow(page), true, what);
      await page.clock.runFor(steps[k].at + 1);
      await page.clock.fastForward(STALL);
      await page.clock.runFor(end + 1000);
      const shown = (await recorded(page)).map((s) => s.name);
      // The phases shown are the mode's own, in its order: what the stall cut
      // short may be missing (the twitch's return to the grip), nothing comes back.
      let j = 0;
      for (const name of shown) {
        while (j < want.length && want[j] !== name) j++;
        assert.ok(j < want.length, `${what}: ${JSON.stringify(shown)} is not in the order of ${JSON.stringify(want)}`);
        j++;
      }
      const steady = want.filter((n) => n !== 'twitch' && n !== 'grip');
      assert.deepEqual(shown.filter((n) => n !== 'twitch' && n !== 'grip'), steady, what);
      const o = await overlay(page);
      assert.equal(o.running, false, what);
      assert.equal(o.phase, want.at(-1) === 'haunt' ? 'haunt' : 'waiting', what);
      if (pack.scare.mode === 'rise') {
        assert.equal(await js(page, 'document.querySelector("#themeScare img").getAttribute("src")'), pack.assets[pack.scare.src],
          `${what}: the hand ends on its base picture`);
      }
    }
  }
  assert.deepEqual(errors, []);
});
