// The flap sounds in Chromium: every buffer source the page starts is recorded
// on a context whose clock is the page's (page.clock), so the click stream is
// checked exactly; an offline context renders a riffle to check what is heard.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js } from './harness.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

// In place of the browser's audio context: an offline one (nothing plays until
// a test renders it, so no source ends by itself), whose currentTime is the
// page clock's time since the context was made. Every source start and stop
// is logged with the index of the clip it plays. window.failAudio makes
// building a context fail.
const RECORDER = () => {
  window.audioLog = { builds: 0, starts: [], stops: 0 };
  class TestContext extends OfflineAudioContext {
    constructor() {
      window.audioLog.builds += 1;
      if (window.failAudio) throw new Error('no audio device');
      super(2, 48000 * 8, 48000);
      this.t0 = performance.now();
      this.closed = false;
      window.testCtx = this;
    }
    get currentTime() { return (performance.now() - this.t0) / 1000; }
    get state() { return this.closed ? 'closed' : super.state; }
    close() { this.closed = true; return Promise.resolve(); }
    createBufferSource() {
      const src = super.createBufferSource();
      const start = src.start.bind(src);
      const stop = src.stop.bind(src);
      src.start = (when = 0, offset = 0) => {
        window.audioLog.starts.push({ when, offset, clip: window.clips.indexOf(src.buffer), now: this.currentTime });
        start(when, offset);
      };
      src.stop = (...a) => { window.audioLog.stops += 1; stop(...a); };
      return src;
    }
  }
  window.AudioContext = TestContext;
};

// The ticker every 300 s and the clock page only: no ticker step or page turn
// clicks within the tests' runs (open() puts the wall clock back to TIME).
const SOUND = { h24: true, h24Chosen: true, sound: true, volume: 100, random: false, stripEvery: 300, pages: 'clock' };
// 10:00:05: no minute change within the tests' runs.
const TIME = '2026-03-02T10:00:05';

// The tests share one started page; open() gives each a new audio context.
let shared = null;
async function sharedPage() {
  if (!shared) {
    shared = await env.open({ time: TIME, stored: SOUND, init: RECORDER });
    await shared.page.clock.runFor(100);
    await js(shared.page, '(window.pageRunFlaps = runFlaps, 1)');
  }
  return shared;
}

/** The shared page at TIME, shown, with sound switched off and on again (the
 * context and its clips dropped: the next click builds afresh), SOUND and
 * `fields` as settings and the audio log emptied. */
async function open(fields = {}) {
  const { page, errors } = await sharedPage();
  await js(page, `(() => {
    window.runFlaps = pageRunFlaps;
    window.fakeHidden = false;
    window.failAudio = false;
    S.sound = false;
    commit();
    return 1;
  })()`);
  // The wall clock back to TIME; the page's guard notices within a second.
  await page.clock.setSystemTime(new Date(TIME));
  await page.clock.runFor(1000);
  await js(page, `(() => {
    Object.assign(S, arg);
    commit();
    markStripTime();
    markBoardTime();
    // The strip back on its first item, as a page shown again puts it: earlier
    // tests flipped its modules to faces of their own.
    resetStripRotation();
    setStrip(stripText(new Date()), false);
    window.audioLog = { builds: 0, starts: [], stops: 0 };
    return 1;
  })()`, { ...SOUND, ...fields });
  return { page, errors };
}

/** Flips strip module i through `faces` (a plan) and returns the context's time of the request. */
function flipStrip(page, rows) {
  return page.evaluate((rs) => {
    for (const [i, faces] of rs) setDigit(strip[i], faces.at(-1), true, true, 0, null, faces);
    return window.testCtx ? testCtx.currentTime : null;
  }, rows);
}

/** Contact times (attack = start + 40 ms) relative to `t0`, in ms, rounded to 0.001. */
async function contacts(page, t0) {
  const starts = await js(page, 'audioLog.starts');
  return starts.map((s) => Math.round((s.when + 0.04 - t0) * 1e6) / 1e3);
}

const grid = (n) => Array.from({ length: n }, (_, k) => Math.round((45 + 106 * k) * 1e3) / 1e3);

// First on the page: no sound has been asked for yet.
test('switching sound off closes the context and drops the clips; switching it on again builds a new one', async () => {
  const { page } = await open();
  // Sound was on at load: the clips were read while the page was idle after
  // its first frame, and no context was made for that.
  assert.deepEqual(await js(page, '({ block: !!document.getElementById("dataSound"), actx: actx === null, ready: samples && samples.length })'),
    { block: false, actx: true, ready: 24 });
  await page.evaluate(() => clack());
  await page.clock.runFor(200);
  const r = await page.evaluate(() => {
    const first = testCtx;
    S.sound = false;
    commit();
    const afterOff = { actx: actx === null, clips: clips === null, closed: first.state };
    S.sound = true;
    clack();
    return { afterOff, builds: audioLog.builds, fresh: testCtx !== first, decoded: clips.length };
  });
  assert.deepEqual(r.afterOff, { actx: true, clips: true, closed: 'closed' });
  assert.equal(r.builds, 2);
  assert.ok(r.fresh);
  assert.equal(r.decoded, 24);
});

test('one module flipping once clicks at 45 and 151 ms; an 11-flap sequence of 2,296 ms clicks 20 times', async () => {
  const rows = [
    { name: 'one flap (400 ms, sound span 200 ms)', faces: ['Q'], clicks: 2 },
    { name: '11 flaps (2,296 ms, sound span 2,096 ms)', faces: ['B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L'], clicks: 20 },
  ];
  for (const r of rows) {
    const { page, errors } = await open();
    await page.evaluate(() => {
      window.spans = [];
      const run = window.runFlaps;
      window.runFlaps = (m, seq, rate, span, soundSpan, done) => { spans.push([span, soundSpan]); return run(m, seq, rate, span, soundSpan, done); };
    });
    const t0 = await flipStrip(page, [[3, r.faces]]);
    await page.clock.runFor(3000);
    const spans = await js(page, 'spans');
    if (r.clicks === 20) assert.deepEqual(spans, [[2296, 2096]], 'the sequence is the one described');
    assert.deepEqual(await contacts(page, t0), grid(r.clicks), r.name);
    assert.equal(await js(page, 'audioLog.builds'), 1, 'one context');
    assert.deepEqual(errors, []);
  }
});

test('ten modules starting together give one 106 ms grid as long as the longest span; a module without a box clicks not', async () => {
  const { page } = await open();
  // Board modules are not laid out while the clock page shows.
  await page.evaluate(() => setDigit(board[0][0], 'A', true, true, 0, null, ['B', 'A']));
  await page.clock.runFor(500);
  assert.equal(await js(page, 'audioLog.starts.length'), 0, 'the hidden board makes no sound');

  const faces = 'ABCDEFGHIJ'.split('');
  const rows = faces.map((_, i) => [i, faces.slice(0, i + 1)]);
  const t0 = await flipStrip(page, rows);
  await page.clock.runFor(3000);
  const spans = await js(page, 'audioLog.starts.length');
  // The longest: 10 faces at 150 ms, slowing over the last 7, the last at half.
  const longest = await js(page, '(() => { let s = 0; for (let i = 0; i < 10; i++) s += flapMs(i, 10, 150); return s - 200; })()');
  const expected = grid(Math.floor((longest - 45) / 106) + 1);
  assert.deepEqual(await contacts(page, t0), expected);
  assert.equal(spans, expected.length);
});

test('no clip repeats within any 9 consecutive clicks, and every clip is used', async () => {
  const { page } = await open();
  await page.evaluate(() => tick_sound(null, 0, 20000));
  await page.clock.runFor(21000);
  const clips = (await js(page, 'audioLog.starts')).map((s) => s.clip);
  assert.equal(clips.length, 189);
  assert.ok(clips.every((c) => c >= 0), 'every start plays a carried clip');
  for (let i = 0; i + 9 <= clips.length; i++) {
    assert.equal(new Set(clips.slice(i, i + 9)).size, 9, `clicks ${i}..${i + 8}: ${clips.slice(i, i + 9)}`);
  }
  assert.equal(new Set(clips).size, 24);
});

test('hiding the page stops every click at once; after showing it a request starts a fresh stream', async () => {
  const { page } = await open();
  await page.evaluate(() => {
    window.fakeHidden = false;
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => window.fakeHidden });
    tick_sound(strip[0], 0, 5000);
  });
  await page.clock.runFor(1000);
  const before = await page.evaluate(() => {
    const playingBefore = playing.size;
    const started = audioLog.starts.length;
    fakeHidden = true;
    document.dispatchEvent(new Event('visibilitychange'));
    return { playingBefore, started, stops: audioLog.stops, playingAfter: playing.size };
  });
  assert.ok(before.playingBefore > 0);
  assert.equal(before.stops, before.playingBefore, 'every source still playing is stopped');
  assert.equal(before.playingAfter, 0);
  await page.evaluate(() => tick_sound(strip[0], 0, 400));
  await page.clock.runFor(2000);
  assert.equal(await js(page, 'audioLog.starts.length'), before.started, 'nothing while hidden');

  const t0 = await page.evaluate(() => {
    fakeHidden = false;
    document.dispatchEvent(new Event('visibilitychange'));
    window.mark = audioLog.starts.length;
    tick_sound(strip[0], 0, 200);
    return testCtx.currentTime;
  });
  await page.clock.runFor(1000);
  const fresh = (await js(page, 'audioLog.starts.slice(mark)')).map((s) => Math.round((s.when + 0.04 - t0) * 1e6) / 1e3);
  assert.deepEqual(fresh, grid(2), 'a fresh stream from the new request');
});

test('volume 0 keeps the stream running silently', async () => {
  const { page } = await open({ volume: 0 });
  const t0 = await flipStrip(page, [[0, ['Q']]]);
  await page.clock.runFor(1000);
  assert.deepEqual(await contacts(page, t0), grid(2));
  assert.equal(await js(page, 'master.gain.value'), 0);
  const loudest = await page.evaluate(async () => {
    const out = await testCtx.startRendering();
    let m = 0;
    for (let c = 0; c < 2; c++) for (const v of out.getChannelData(c)) m = Math.max(m, Math.abs(v));
    return m;
  });
  assert.equal(loudest, 0);
});

test('the sound switch and the volume slider preview with one click; the slider sets the gain at once', async () => {
  const { page } = await open({ volume: 35 });
  // Each step: a change made through the panel's own control, then what is heard.
  const steps = [
    { name: 'volume slider to 80', id: 'oVolume', value: '80', clicks: 1, gain: 0.8 },
    { name: 'sound switched off', id: 'oSound', value: false, clicks: 0, gain: null },
    { name: 'volume slider moved while off', id: 'oVolume', value: '20', clicks: 0, gain: null },
    { name: 'sound switched on', id: 'oSound', value: true, clicks: 1, gain: 0.2 },
  ];
  for (const st of steps) {
    const before = await js(page, 'audioLog.starts.length');
    const t0 = await page.evaluate(({ id, value }) => {
      const el = document.getElementById(id);
      if (typeof value === 'boolean') {
        el.checked = value;
        el.dispatchEvent(new Event('change', { bubbles: true }));
      } else {
        el.value = value;
        el.dispatchEvent(new Event('input', { bubbles: true }));
      }
      return actx ? testCtx.currentTime : null;
    }, st);
    if (st.gain !== null) assert.equal(Math.round(await js(page, 'master.gain.value') * 100) / 100, st.gain, st.name + ': the gain before any click');
    await page.clock.runFor(1000);
    const fresh = (await js(page, 'audioLog.starts')).slice(before);
    assert.equal(fresh.length, st.clicks, st.name);
    if (st.clicks) assert.equal(Math.round((fresh[0].when + 0.04 - t0) * 1e3), 45, st.name + ': the click lands 45 ms on');
  }
});

test('a rendered riffle of ten modules: every click lands on the 106 ms grid, one at a time, without clipping', async () => {
  const { page } = await open();
  const faces = 'ABCDEFGHIJKL'.split('');
  const t0 = await flipStrip(page, faces.map((_, i) => [i, faces.slice(0, i + 1)]));
  await page.clock.runFor(3000);
  const r = await page.evaluate(async (start) => {
    const single = Math.max(...clips.map((b) => {
      let m = 0;
      for (let c = 0; c < 2; c++) for (const v of b.getChannelData(c)) m = Math.max(m, Math.abs(v));
      return m;
    }));
    const out = await testCtx.startRendering();
    const L = out.getChannelData(0);
    const R = out.getChannelData(1);
    const env = new Float32Array(L.length);
    for (let j = 0; j < L.length; j++) env[j] = Math.max(Math.abs(L[j]), Math.abs(R[j]));
    const rate = out.sampleRate;
    const n = audioLog.starts.length;
    const onGrid = [];
    for (let k = 0; k < n; k++) {
      const at = Math.round((start + 0.045 + 0.106 * k) * rate);
      let best = 0;
      let bestAt = 0;
      for (let j = at - 40 * 48; j < at + 40 * 48; j++) if (env[j] > best) { best = env[j]; bestAt = j; }
      onGrid.push({ k, peak: best, offMs: (bestAt - at) / 48 });
    }
    // Between the grid's clicks nothing strikes: away from every contact the signal stays low.
    let off = 0;
    for (let j = 0; j < env.length; j++) {
      const t = j / rate - start - 0.045;
      const d = Math.abs(t - Math.round(t / 0.106) * 0.106);
      if (d > 0.02 && t > -0.045) off = Math.max(off, env[j]);
    }
    return { single, onGrid, off, clipped: env.some((v) => v > 1) };
  }, t0);
  assert.ok(r.onGrid.length >= 20);
  for (const g of r.onGrid) {
    assert.ok(Math.abs(g.offMs) <= 0.1, `click ${g.k} peaks ${g.offMs} ms off its contact`);
    assert.ok(g.peak <= r.single * 1.1, `click ${g.k}: peak ${g.peak} is no single click's (${r.single})`);
    assert.ok(g.peak >= r.single * 0.2, `click ${g.k} is heard`);
  }
  // A clip's own ring 20 ms from its peak stays under a fifth of the loudest peak;
  // a click struck off the grid would reach far above that.
  assert.ok(r.off < r.single * 0.35, `between contacts the signal stays low (${r.off} of ${r.single})`);
  assert.equal(r.clipped, false);
});

// Last on the page: audio stays given up.
test('four failed context builds give up audio for good; a missing audio class gives up at once', async () => {
  const { page } = await open();
  const r = await page.evaluate(() => {
    window.failAudio = true;
    const answers = [];
    for (let i = 0; i < 4; i++) answers.push(audio());
    window.failAudio = false;
    answers.push(audio());
    clack();
    return { answers, builds: audioLog.builds, ctx: actx };
  });
  assert.deepEqual(r.answers, [null, null, null, null, null]);
  assert.equal(r.builds, 4, 'no fifth try');
  await page.clock.runFor(500);
  assert.equal(await js(page, 'audioLog.starts.length'), 0);

  // A browser without an audio class: the page's count of failures put back to
  // a start's, the very first try gives up.
  assert.deepEqual(await js(page, `(() => {
    givenUp = false;
    failures = 0;
    delete window.AudioContext;
    delete window.webkitAudioContext;
    return [audio(), givenUp, audioLog.builds];
  })()`), [null, true, 4]);
});

test('with sound on the clips are made ready after the first frame, without a context; with sound off they stay unread', async () => {
  for (const sound of [false, true]) {
    const { page } = await env.open({ time: TIME, stored: { ...SOUND, sound }, init: RECORDER });
    const at = () => js(page, '({ block: !!document.getElementById("dataSound"), ready: samples ? samples.length : 0, builds: audioLog.builds })');
    // Before the first frame nothing is read.
    assert.deepEqual(await at(), { block: true, ready: 0, builds: 0 });
    await page.clock.runFor(1100);
    assert.deepEqual(await at(), sound ? { block: false, ready: 24, builds: 0 } : { block: true, ready: 0, builds: 0 }, `sound ${sound}`);
    if (!sound) continue;
    // The first click makes its buffers from the prepared samples: each holds
    // the carried clip's interleaved floats exactly.
    const same = await page.evaluate(() => {
      clack();
      return clips.length === 24 && clips.every((b, i) => {
        const bin = atob(APPROVED_D[i].pcm);
        const view = new DataView(Uint8Array.from(bin, (c) => c.charCodeAt(0)).buffer);
        return b.length === bin.length / 8 && b.numberOfChannels === 2 && b.sampleRate === 48000 &&
          [0, 1].every((c) => b.getChannelData(c).every((v, j) => Object.is(v, view.getFloat32(j * 8 + c * 4, true))));
      });
    });
    assert.ok(same);
    await page.clock.runFor(100);
    assert.equal((await js(page, 'audioLog.starts')).length, 1);
  }
});
