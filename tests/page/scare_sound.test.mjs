// Scare sounds in the packed page. The banks here are the test's own: tiny
// WAV clips made below and put in place of the page's banks. The audio
// context is an offline one that reports itself running (nothing plays until
// rendered, so no clip ends by itself); its decodeAudioData and its sources'
// start and stop are recorded, and window.__themeScareAudioEvents gets the
// page's own record of every clip it starts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js, STILL } from './harness.mjs';
import { builtIn, samplePack } from './fixtures_pack.mjs';

/** A mono 16-bit WAV of `ms` of a sine at `hz`, as a data address. */
function wav(ms, hz) {
  const rate = 8000;
  const n = Math.round(rate * ms / 1000);
  const b = Buffer.alloc(44 + n * 2);
  b.write('RIFF', 0, 'latin1'); b.writeUInt32LE(36 + n * 2, 4); b.write('WAVEfmt ', 8, 'latin1');
  b.writeUInt32LE(16, 16); b.writeUInt16LE(1, 20); b.writeUInt16LE(1, 22); b.writeUInt32LE(rate, 24);
  b.writeUInt32LE(rate * 2, 28); b.writeUInt16LE(2, 32); b.writeUInt16LE(16, 34);
  b.write('data', 36, 'latin1'); b.writeUInt32LE(n * 2, 40);
  for (let i = 0; i < n; i++) b.writeInt16LE(Math.round(8000 * Math.sin(2 * Math.PI * hz * i / rate)), 44 + i * 2);
  return 'data:audio/wav;base64,' + b.toString('base64');
}

// A phase bank (grip and twitch share one clip) and a timeline bank.
const BANKS = {
  'grave-hand': {
    phases: { rise: 'grave-hand--earth', grip: 'grave-hand--grip', twitch: 'grave-hand--grip', sink: 'grave-hand--sink' },
    clips: { 'grave-hand--earth': wav(300, 220), 'grave-hand--grip': wav(200, 330), 'grave-hand--sink': wav(250, 440) },
  },
  'lantern-wraith': { phases: {}, clips: { 'lantern-wraith--whole': wav(400, 180) }, timeline: 'lantern-wraith--whole' },
};

const RECORDER = () => {
  Math.random = () => 0;
  window.scareAudio = { builds: 0, decodes: 0, starts: [], stops: 0 };
  window.__themeScareAudioEvents = [];
  window.decodeGate = null;
  class TestContext extends OfflineAudioContext {
    constructor() {
      super(2, 48000, 48000);
      this.closed = false;
      window.scareAudio.builds += 1;
      window.testCtx = this;
    }
    get state() { return this.closed ? 'closed' : 'running'; }
    resume() { return Promise.resolve(); }
    close() { this.closed = true; return Promise.resolve(); }
    decodeAudioData(data, ok, fail) {
      window.scareAudio.decodes += 1;
      const decode = (d) => super.decodeAudioData(d);
      const p = (window.decodeGate || Promise.resolve()).then(() => decode(data)).then((b) => { b.scare = true; return b; });
      if (ok) p.then(ok, fail || (() => {}));
      return p;
    }
    createBufferSource() {
      const src = super.createBufferSource();
      const start = src.start.bind(src);
      const stop = src.stop.bind(src);
      src.start = (...a) => { if (src.buffer && src.buffer.scare) window.scareAudio.starts.push(src.buffer.duration); start(...a); };
      src.stop = (...a) => { if (src.buffer && src.buffer.scare) window.scareAudio.stops += 1; stop(...a); };
      return src;
    }
  }
  window.AudioContext = TestContext;
};

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

// Flips land at once and the strip and the board stay still: the scares never
// look at them, and their steps cost heavy restyles while the clock runs.
const SOUND = { h24: true, h24Chosen: true, sound: true, volume: 60, ...STILL, pages: 'clock' };

/** The page with the test's banks in place of the page's, the recorder, and
 * the page's visibility as a switch (window.__hidden). Opened once: every
 * test starts from fresh(). */
let shared = null;
async function scarePage() {
  if (shared) return shared;
  shared = await env.open({ time: '2026-03-02T10:00:05', stored: SOUND, init: RECORDER });
  await shared.page.clock.runFor(100);
  await shared.page.waitForFunction(() => D.h[0] && D.h[0].val !== null);
  await shared.page.evaluate((banks) => {
    Object.defineProperty(window, 'THEME_SCARE_AUDIO', { configurable: true, writable: true, value: banks });
    window.__hidden = false;
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => window.__hidden });
  }, BANKS);
  return shared;
}

/** The shared page shown, with no scare armed, the audio context and its
 * decoded clips dropped (sound switched off through the panel, and on again
 * unless `sound` is false) and the records emptied. */
async function fresh({ sound = true } = {}) {
  const one = await scarePage();
  await builtIn(one.page, 'classic');
  await one.page.evaluate(async (on) => {
    window.__hidden = false;
    window.decodeGate = null;
    const el = document.getElementById('oSound');
    for (const v of on ? [false, true] : [false]) {
      el.checked = v;
      el.dispatchEvent(new Event('change'));
    }
    for (let i = 0; i < 10; i++) await Promise.resolve();
    window.scareAudio = { builds: 0, decodes: 0, starts: [], stops: 0 };
    window.__themeScareAudioEvents = [];
  }, sound);
  if (sound) assert.equal(await js(one.page, 'themeScareAudioCache.size'), 0, 'no clip decoded yet');
  return one;
}

function install(page, pack) {
  return page.evaluate((p) => { customThemes[p.id] = p; S.theme = 'pack:' + p.id; commit(); return appliedPackId; }, pack);
}

const events = (page) => js(page, '__themeScareAudioEvents.map((e) => [e.phase, e.key])');
const waitEvents = (page, n) => page.waitForFunction((k) => __themeScareAudioEvents.length >= k, n);
/** Lets every decoding under way finish and the starts waiting on it run. */
const settle = (page) => page.evaluate(async () => {
  await Promise.allSettled([...themeScareAudioCache.values()].map((e) => e.promise));
  // Microtasks only: the page's timers stand still with its clock.
  for (let i = 0; i < 10; i++) await Promise.resolve();
});

test('a rise run plays its rise clip, one grip clip through grip, twitch and grip, then its sink clip; the gap silences it', async () => {
  const { page, errors } = await fresh();
  const pack = samplePack('grave-hand');
  const c = pack.scare;
  await install(page, pack);
  await page.waitForFunction(() => themeScareAudioCache.size === 3);
  assert.equal(await js(page, 'scareAudio.decodes'), 3, 'arming decodes the bank ahead, once per clip');
  await page.evaluate(() => runThemePackScareNow());
  await waitEvents(page, 1);
  await page.clock.runFor(c.riseMs);
  await waitEvents(page, 2);
  await page.clock.runFor(c.holdMs - 1);
  await settle(page);
  assert.deepEqual(await events(page), [['rise', 'grave-hand--earth'], ['grip', 'grave-hand--grip']], 'the twitch goes on with the grip clip');
  assert.equal(await js(page, 'themeScareAudioKey'), 'grave-hand--grip');
  await page.clock.runFor(1);
  await waitEvents(page, 3);
  await page.clock.runFor(c.sinkMs);
  assert.deepEqual(await events(page), [['rise', 'grave-hand--earth'], ['grip', 'grave-hand--grip'], ['sink', 'grave-hand--sink']]);
  const a = await js(page, '({ starts: scareAudio.starts, stops: scareAudio.stops, current: themeScareAudioCurrent, key: themeScareAudioKey, decodes: scareAudio.decodes })');
  assert.deepEqual(a, { starts: [0.3, 0.2, 0.25], stops: 3, current: null, key: '', decodes: 3 });
  assert.deepEqual(await js(page, '__themeScareAudioEvents.map((e) => [e.pack, Math.round(e.volume * 1000) / 1000])'),
    [['grave-hand', 0.6], ['grave-hand', 0.6], ['grave-hand', 0.6]], 'through the master gain, at the volume setting');
  assert.deepEqual(errors, []);
});

test('a timeline bank plays its one clip from the first phase to the end of the run', async () => {
  const { page } = await fresh();
  const pack = samplePack('lantern-wraith');
  const c = pack.scare;
  await install(page, pack);
  await page.evaluate(() => runThemePackScareNow());
  await waitEvents(page, 1);
  const run = c.flashMs + c.pauseMs + c.revealMs + c.secondPauseMs + c.attackMs + c.returnPauseMs + c.stalkMs;
  await page.clock.runFor(run - 1);
  await settle(page);
  assert.deepEqual(await events(page), [['peek', 'lantern-wraith--whole']]);
  assert.deepEqual(await js(page, '[themeScareAudioKey, scareAudio.stops]'), ['lantern-wraith--whole', 0], 'through every phase');
  await page.clock.runFor(1);
  assert.deepEqual(await js(page, '[themeScareAudioKey, scareAudio.stops, themeScareAudioCurrent]'), ['', 1, null],
    'stopped when the next run is scheduled');
  // The next run starts it again.
  await page.evaluate(() => runThemePackScareNow());
  await waitEvents(page, 2);
  assert.equal(await js(page, 'scareAudio.starts.length'), 2);
});

test('a phase that changes before its clip is decoded never starts that clip', async () => {
  const { page } = await fresh();
  const pack = samplePack('grave-hand');
  await page.evaluate(() => { window.decodeGate = new Promise((ok) => { window.openGate = ok; }); });
  await install(page, pack);
  await page.evaluate(() => runThemePackScareNow());
  await page.clock.runFor(pack.scare.riseMs);
  assert.equal(await js(page, 'document.getElementById("themeScare").dataset.phase'), 'grip');
  await page.evaluate(() => openGate());
  await waitEvents(page, 1);
  await settle(page);
  assert.deepEqual(await events(page), [['grip', 'grave-hand--grip']]);
  assert.equal(await js(page, 'scareAudio.starts.length'), 1);
});

test('with sound off nothing is decoded or played; switching sound on decodes the armed bank ahead', async () => {
  const { page } = await fresh({ sound: false });
  const pack = samplePack('grave-hand');
  await install(page, pack);
  await page.evaluate(() => runThemePackScareNow());
  await page.clock.runFor(pack.scare.riseMs + pack.scare.holdMs + pack.scare.sinkMs);
  await settle(page);
  assert.deepEqual(await js(page, '[scareAudio.builds, scareAudio.decodes, __themeScareAudioEvents.length]'), [0, 0, 0]);
  await page.evaluate(() => {
    const el = document.getElementById('oSound');
    el.checked = true;
    el.dispatchEvent(new Event('change'));
  });
  await page.waitForFunction(() => themeScareAudioCache.size === 3);
  assert.equal(await js(page, 'scareAudio.decodes'), 3);
});

test('a playing clip stops at once when the window hides, sound goes off or the theme changes', async () => {
  const rows = [
    { name: 'the window hides', act: (page) => page.evaluate(() => { __hidden = true; document.dispatchEvent(new Event('visibilitychange')); }) },
    { name: 'sound goes off', act: (page) => page.evaluate(() => {
      const el = document.getElementById('oSound');
      el.checked = false;
      el.dispatchEvent(new Event('change'));
    }) },
    { name: 'the theme changes', act: (page) => builtIn(page, 'classic') },
  ];
  for (const r of rows) {
    const { page } = await fresh();
    const pack = samplePack('grave-hand');
    await install(page, pack);
    await page.evaluate(() => runThemePackScareNow());
    await waitEvents(page, 1);
    assert.equal(await js(page, '!!themeScareAudioCurrent'), true, r.name);
    await r.act(page);
    assert.deepEqual(await js(page, '[scareAudio.stops, themeScareAudioCurrent, themeScareAudioKey]'), [1, null, ''], r.name);
    // The run goes on (or is gone) without a sound.
    await page.clock.runFor(pack.scare.riseMs + pack.scare.holdMs + pack.scare.sinkMs);
    await settle(page);
    assert.equal(await js(page, '__themeScareAudioEvents.length'), 1, r.name);
    if (r.name === 'sound goes off') assert.equal(await js(page, 'themeScareAudioCache.size'), 0, 'the decoded clips go with the context');
  }
});

test('a pack without a bank runs its scares silently', async () => {
  const { page, errors } = await fresh();
  const pack = samplePack('attic-doll');
  await install(page, pack);
  await page.evaluate(() => runThemePackScareNow());
  const c = pack.scare;
  await page.clock.runFor(c.flashMs + c.pauseMs + c.revealMs + c.secondPauseMs + c.returnPauseMs);
  await settle(page);
  assert.equal(await js(page, 'document.getElementById("themeScare").dataset.phase'), 'waiting', 'the run happened');
  assert.deepEqual(await js(page, '[scareAudio.decodes, scareAudio.starts.length, __themeScareAudioEvents.length]'), [0, 0, 0]);
  assert.deepEqual(errors, []);
});
