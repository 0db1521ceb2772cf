// The countdown timer in Chromium with a controlled clock: set, start, pause,
// resume and reset from the panel, stop from the HUD chip, the end with its
// chime (recorded from the audio graph) and "time is up" on the board until
// acknowledged, the end while the page is hidden, a sleep past the end. (A wall
// clock set back during a countdown: clock_set_back.test.mjs.)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, clockFaces, js, STILL } from './harness.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

// Lets tests hide and show the page (headless Chromium never hides it by
// itself), and records the audio graph: in place of the browser's context an
// offline one whose clock is the page clock's, running unless a test says
// otherwise; every oscillator and gain the page makes is logged with its
// automation, starts, stops and connections ("out" for the output).
const INIT = () => {
  let hidden = false;
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
  window.pageHidden = (h) => { hidden = h; document.dispatchEvent(new Event('visibilitychange')); };

  window.graph = { builds: 0, nodes: [] };
  class RecordingContext extends OfflineAudioContext {
    constructor() {
      super(2, 48000, 48000);
      window.graph.builds += 1;
      this.t0 = performance.now();
      this.st = window.startSuspended ? 'suspended' : 'running';
      window.recCtx = this;
    }
    get currentTime() { return (performance.now() - this.t0) / 1000; }
    get state() { return this.st; }
    resume() {
      if (this.st === 'closed') return Promise.reject(new Error('closed'));
      if (window.refuseResume) return Promise.reject(new Error('not allowed'));
      this.st = 'running';
      return Promise.resolve();
    }
    close() { this.st = 'closed'; return Promise.resolve(); }
    track(node, rec) {
      rec.id = window.graph.nodes.length;
      rec.to = [];
      rec.cut = false;
      window.graph.nodes.push(rec);
      node.rec = rec;
      const connect = node.connect.bind(node);
      node.connect = (target, ...a) => {
        rec.to.push(target === this.destination ? 'out' : target.rec ? target.rec.id : '?');
        return connect(target, ...a);
      };
      const disconnect = node.disconnect.bind(node);
      node.disconnect = (...a) => { rec.cut = true; return disconnect(...a); };
      return node;
    }
    createOscillator() {
      const o = super.createOscillator();
      const rec = { kind: 'osc', made: this.currentTime, starts: [], stops: [] };
      const start = o.start.bind(o);
      const stop = o.stop.bind(o);
      o.start = (when) => { rec.type = o.type; rec.freq = o.frequency.value; rec.starts.push(when); start(when); };
      o.stop = (when) => { rec.stops.push(when); stop(when); };
      return this.track(o, rec);
    }
    createGain() {
      const g = super.createGain();
      const rec = { kind: 'gain', auto: [] };
      const p = g.gain;
      for (const [name, short] of [['setValueAtTime', 'set'], ['linearRampToValueAtTime', 'lin'], ['exponentialRampToValueAtTime', 'exp']]) {
        const f = p[name].bind(p);
        p[name] = (v, t) => { rec.auto.push([short, v, t]); return f(v, t); };
      }
      Object.defineProperty(rec, 'value', { enumerable: true, get: () => p.value });
      return this.track(g, rec);
    }
  }
  window.AudioContext = RecordingContext;
};

// Flips land at once and the ticker is still: the tests look at where the
// countdown and the clock end up, not at how the flaps get there, and the
// ticker's rotation costs much to draw.
const BASE = { lang: 'en', seen: true, h24: true, h24Chosen: true, pages: 'clock', sound: true, volume: 40,
  random: false, timerMin: 25, ...STILL };

/** Loads the page afresh; later tests start again on it (see start()). */
async function open(time, fields = {}) {
  const r = await env.open({ time, init: INIT, stored: { ...BASE, ...fields } });
  await r.page.clock.runFor(1500);
  shared = r;
  return r;
}

// The tests share the page the last open() loaded: a countdown asks nothing
// of the start-up. What a test leaves that is not a setting (the countdown,
// an alert, a question, the panel, the page hidden, the recorded graph) is put
// back first through the page's own functions, and each test checks that it
// starts clean. Tests that need a fresh page or audio context call open().
let shared = null;
const CLEAN = `(() => {
  if (document.hidden) pageHidden(false);
  if (askNow) askDone(false);
  for (let i = 0; i < 5 && currentAlert(); i++) ackAlert();
  countStop();
  missed = 0;
  panelOpen(false);
  if (document.activeElement && document.activeElement !== document.body) document.activeElement.blur();
  graph.nodes = [];
  return 1;
})()`;
const CLEAN_STATE = `({ on: count.on, done: count.done, left: count.left, chime: alarm.chime, alarm: alarm.alert,
  alert: currentAlert(), missed, ask: askNow !== null, panel: panelIsOpen(), hidden: document.hidden,
  oscs: graph.nodes.filter((n) => n.kind === 'osc').length })`;
async function start(time, fields = {}) {
  if (!shared) return open(time, fields);
  await shared.page.mouse.move(5, 5);
  await js(shared.page, CLEAN);
  const r = await env.reset(shared, { time, stored: { ...BASE, ...fields } });
  await r.page.clock.runFor(1500);
  assert.deepEqual(await js(r.page, CLEAN_STATE), { on: false, done: false, left: 0, chime: false, alarm: false,
    alert: null, missed: 0, ask: false, panel: false, hidden: false, oscs: 0 }, 'a clean start');
  return r;
}

/** What the user sees of the countdown. */
const VIEW = `(() => {
  const el = (id) => document.getElementById(id);
  const shown = (id) => !!el(id) && !el(id).hidden && el(id).getClientRects().length > 0;
  const a = currentAlert();
  return {
    on: count.on, done: count.done, left: count.left,
    go: el('oTimerGo').textContent, reset: shown('oTimerStop'), box: shown('oTimerMin'), unit: shown('oTimerUnit'),
    tag: shown('timerTag') ? el('timerTag').textContent : null,
    chip: shown('bHudTimer') ? el('bHudTimer').querySelector('.left').textContent : null,
    seconds: getComputedStyle(el('gS')).display !== 'none',
    page, alert: a && { text: a.text, timer: a.timer },
  };
})()`;
const view = (page) => js(page, VIEW);

/** The chime's oscillators as [freq, start, stop, [gain automation]] and its output gain. */
const CHIME = `(() => {
  const nodes = graph.nodes;
  const oscs = nodes.filter((n) => n.kind === 'osc');
  const notes = oscs.map((o) => {
    const g = nodes[o.to[0]];
    return { type: o.type, freq: o.freq, made: o.made, start: o.starts, stop: o.stops, auto: g.auto, out: g.to };
  });
  const outs = [...new Set(notes.map((n) => n.out[0]))].map((i) => nodes[i]);
  return { notes, outs: outs.map((o) => ({ value: o.value, to: o.to, cut: o.cut })) };
})()`;

/** A gain as set (the audio graph keeps 32-bit floats). */
const round6 = (v) => Math.round(v * 1e6) / 1e6;

async function openPanel(page) {
  await page.click('#gear');
  await page.clock.runFor(400);
}

async function setMinutes(page, text) {
  await page.fill('#oTimerMin', text);
  await page.locator('#oTimerMin').blur();
}

test('set, start, pause, resume and reset from the panel', async () => {
  const { page, errors } = await start('2026-03-02T10:00:05', { seconds: true });
  await openPanel(page);
  let v = await view(page);
  assert.deepEqual([v.go, v.reset, v.box, v.unit, v.tag, v.chip, v.seconds], ['Start', false, true, true, null, null, true]);

  await setMinutes(page, '2');
  await page.click('#oTimerGo');
  await page.clock.runFor(300);
  v = await view(page);
  assert.deepEqual([v.on, v.go, v.reset, v.box, v.unit], [true, 'Pause', true, false, false]);
  assert.equal(v.tag, 'Timer · ends at 10:02', 'the tag says when it ends');
  assert.equal(v.chip, '2:00');
  assert.equal(v.seconds, false, 'the seconds modules are hidden while the countdown is on');
  assert.equal(await clockFaces(page), '0200');

  await page.clock.runFor(30000);
  assert.equal(await clockFaces(page), '0130');
  assert.equal((await view(page)).chip, '1:30');

  await page.click('#oTimerGo');
  await page.clock.runFor(200);
  v = await view(page);
  assert.deepEqual([v.on, v.left, v.go, v.reset, v.tag], [false, 90, 'Resume', true, 'Timer · paused']);
  // Paused, nothing moves.
  await page.clock.runFor(60000);
  assert.equal(await clockFaces(page), '0130');
  assert.equal((await view(page)).chip, '1:30');

  await page.click('#oTimerGo');
  const resumedAt = await js(page, 'Date.now()');
  assert.equal(await js(page, 'count.end') - resumedAt, 90000, 'resuming runs exactly the paused seconds');
  assert.equal((await view(page)).go, 'Pause');
  await page.clock.runFor(10100);
  assert.equal(await clockFaces(page), '0120');

  await page.click('#oTimerStop');
  await page.clock.runFor(300);
  v = await view(page);
  assert.deepEqual([v.on, v.done, v.left, v.go, v.reset, v.box, v.unit, v.tag, v.chip, v.seconds],
    [false, false, 0, 'Start', false, true, true, null, null, true]);
  assert.equal(await clockFaces(page), '1001', 'the clock shows the time again');
  assert.equal(await js(page, 'alarm.chime || alarm.alert'), false);
  assert.deepEqual(errors, []);
});

test('pausing keeps the rounded seconds left', async () => {
  const rows = [
    { name: '90.4 s left', left: 90.4, keep: 90 },
    { name: '90.6 s left', left: 90.6, keep: 91 },
  ];
  // One page for both: every row starts from a stopped countdown.
  const { page } = await start('2026-03-02T10:00:05');
  for (const r of rows) {
    await page.evaluate(() => countStop());
    await page.evaluate((ms) => { S.timerMin = 2; countStart(); count.end = Date.now() + ms; }, r.left * 1000);
    await page.evaluate(() => countPause());
    assert.equal(await js(page, 'count.left'), r.keep, r.name);
    await page.evaluate(() => countStart());
    assert.equal(await js(page, 'count.end - Date.now()'), r.keep * 1000, r.name + ': resumed');
  }
});

test('the minutes box: 0 or empty runs one minute, 120 is stored as 99 and runs 99 minutes', async () => {
  const rows = [
    { typed: '0', stored: 1, faces: '0100' },
    { typed: '', stored: 1, faces: '0100' },
    { typed: '120', stored: 99, faces: '9900' },
    { typed: '7.6', stored: 8, faces: '0800' },
  ];
  // One page with the panel open: every row starts from a stopped countdown
  // and the page's own 25 minutes in the box, as on a fresh page.
  const { page, errors } = await start('2026-03-02T10:00:05');
  await openPanel(page);
  for (const r of rows) {
    await page.evaluate(() => { countStop(); S.timerMin = 25; fillTimerMins(); });
    await page.clock.runFor(300);
    assert.deepEqual([await js(page, 'document.getElementById("oTimerMin").value'), await clockFaces(page)], ['25', '1000'],
      `typed ${JSON.stringify(r.typed)}: a fresh start`);
    await page.fill('#oTimerMin', r.typed);
    // Pressing Start commits the box first.
    await page.click('#oTimerGo');
    await page.clock.runFor(300);
    assert.equal(await js(page, 'S.timerMin'), r.stored, `typed ${JSON.stringify(r.typed)}`);
    assert.equal(await js(page, 'count.end - Date.now()') + 300, r.stored * 60000, `typed ${JSON.stringify(r.typed)}`);
    assert.equal(await clockFaces(page), r.faces, `typed ${JSON.stringify(r.typed)}`);
    assert.deepEqual(errors, []);
  }
});

test('the HUD chip stops the countdown and gives the focus to the settings button', async () => {
  const { page, errors } = await start('2026-03-02T10:00:05', { pages: 'auto' });
  await page.evaluate(() => { S.timerMin = 3; countStart(); });
  await page.clock.runFor(1100);
  assert.equal((await view(page)).chip, '2:59');
  assert.equal(await js(page, 'document.getElementById("hud").firstElementChild.id'), 'bHudTimer', 'far left of the HUD');
  assert.equal(await js(page, 'document.getElementById("bHudTimer").getAttribute("aria-label")'), 'Stop the timer');
  await page.focus('#bHudTimer');
  await page.keyboard.press('Enter');
  await page.clock.runFor(300);
  const v = await view(page);
  assert.deepEqual([v.on, v.chip, v.tag, v.go], [false, null, null, 'Start']);
  assert.equal(await js(page, 'document.activeElement.id'), 'gear');
  assert.equal(await js(page, 'document.getElementById("panel").classList.contains("open")'), false,
    'the press does not reach the HUD or the page');
  assert.equal(await clockFaces(page), '1000');
  assert.deepEqual(errors, []);
});

test('the end: two notes, "time is up" on the board until a key acknowledges it', async () => {
  const { page, errors } = await start('2026-03-02T10:00:05', { pages: 'auto' });
  await page.evaluate(() => { S.timerMin = 1; countStart(); });
  await page.clock.runFor(50000);
  assert.equal((await view(page)).page, 'clock', 'the running countdown keeps the clock page');
  await page.clock.runFor(10100);
  let v = await view(page);
  assert.deepEqual([v.on, v.done, v.tag, v.chip, v.go], [false, true, 'Timer · time is up', '0:00', 'Start']);
  assert.equal(await clockFaces(page), '0000');
  assert.deepEqual(v.alert, { text: 'TIME IS UP', timer: true });

  const c = await js(page, CHIME);
  // The first note 20 ms after the chime was asked for.
  const t = c.notes[0].made + 0.02;
  const near = (a, b) => Math.abs(a - b) < 1e-6;
  const want = [[784, 0, 0.32], [1568, 0, 0.06], [1046.5, 0.18, 0.32], [2093, 0.18, 0.06]];
  assert.equal(c.notes.length, 4);
  want.forEach(([freq, off, peak], i) => {
    const n = c.notes[i];
    const at = t + off;
    assert.equal(n.type, 'sine');
    assert.equal(n.freq, freq);
    assert.ok(near(n.start[0], at), `note ${freq} starts at ${at}: ${n.start[0]}`);
    assert.ok(near(n.stop[0], at + 1.45), `note ${freq} stops`);
    const auto = n.auto.map(([k, value, when]) => [k, value, Math.round((when - at) * 1e6) / 1e6]);
    assert.deepEqual(auto, [['set', 0, 0], ['lin', peak, 0.012], ['exp', 0.0001, 1.4]]);
  });
  assert.equal(c.outs.length, 1, 'one output for the chime');
  assert.deepEqual([round6(c.outs[0].value), c.outs[0].to, c.outs[0].cut], [0.4, ['out'], false], 'straight to the output');
  await page.clock.runFor(2000);
  assert.equal((await js(page, CHIME)).outs[0].cut, true, 'let go after 1.9 s');

  // The board holds it past its minute while nobody answers.
  await page.clock.runFor(2000);
  assert.equal((await view(page)).page, 'board');
  await page.clock.runFor(120000);
  v = await view(page);
  assert.deepEqual([v.done, v.alert && v.alert.text], [true, 'TIME IS UP']);
  assert.equal(await clockFaces(page), '0000', 'the clock stays at zero');

  await page.keyboard.press('x');
  await page.clock.runFor(6000);
  v = await view(page);
  assert.deepEqual([v.done, v.alert, v.tag, v.chip, v.page], [false, null, null, null, 'clock']);
  assert.equal(await clockFaces(page), '1003');
  assert.deepEqual(errors, []);
});

test('what acknowledges a finished countdown, and what does not', async () => {
  const rows = [
    { name: 'a click on the background', act: (p) => p.mouse.click(20, 20), ack: true },
    { name: 'a click on the clock', act: (p) => p.click('#clock'), ack: true },
    // The chrome shows again on input (the page went idle while the countdown ran).
    { name: 'a click on the gear', act: async (p) => { await p.mouse.move(600, 300); await p.clock.runFor(1100); await p.click('#gear'); }, ack: false },
    { name: 'a letter', act: (p) => p.keyboard.press('q'), ack: true },
    { name: 'Shift alone', act: (p) => p.keyboard.press('Shift'), ack: false },
    { name: 'Ctrl with a letter', act: (p) => p.keyboard.press('Control+q'), ack: false },
    { name: 'an auto-repeat', act: (p) => p.evaluate(() => document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'q', repeat: true, bubbles: true }))), ack: false },
    { name: 'a letter in the settings search', panel: true, act: (p) => p.type('#oFind', 'q'), ack: false },
    { name: 'Escape in the settings search', panel: true, act: async (p) => { await p.focus('#oFind'); await p.keyboard.press('Escape'); }, ack: true },
    { name: 'a letter while the confirmation dialog is open', act: async (p) => { await p.evaluate(() => { askFirst('Sure?', 'Yes'); }); await p.keyboard.press('q'); }, ack: false },
  ];
  // One page: after each row the page's own functions answer the dialog,
  // empty the search, close the panel and stop the countdown; the pointer
  // goes back to a corner of the background, the focus to the page, and the
  // row starts once the page is back on the clock.
  // Its own load: the rows count on the chrome going idle as on a fresh page.
  const { page, errors } = await open('2026-03-02T10:00:05');
  const RESET = `(() => {
    askDone(false);
    const find = document.getElementById('oFind');
    if (find.value !== '') { find.value = ''; runFind(); }
    panelOpen(false);
    countStop();
    if (document.activeElement && document.activeElement !== document.body) document.activeElement.blur();
    return { done: count.done, on: count.on, alert: currentAlert(), ask: askNow !== null, panel: panelIsOpen(),
      searching: document.body.classList.contains('searching') };
  })()`;
  for (const r of rows) {
    await page.mouse.move(5, 5);
    await page.clock.runFor(300);
    assert.deepEqual(await js(page, RESET), { done: false, on: false, alert: null, ask: false, panel: false, searching: false },
      r.name + ': a clean start');
    for (let i = 0; i < 40 && !(await js(page, 'page === "clock" && !turning')); i++) await page.clock.runFor(500);
    assert.equal(await js(page, 'page === "clock" && !turning'), true, r.name + ': on the clock');
    if (r.panel) await openPanel(page);
    await page.evaluate(() => { S.timerMin = 1; countStart(); count.end = Date.now() + 1000; });
    await page.clock.runFor(1500);
    assert.equal(await js(page, 'count.done'), true, r.name + ': finished');
    await r.act(page);
    await page.clock.runFor(300);
    assert.equal(!(await js(page, 'count.done')), r.ack, r.name);
    assert.deepEqual(errors, [], r.name);
  }
});

test('after Escape closed the panel, Return or Space acknowledges an alert without pressing the gear, and Tab still moves the focus', async () => {
  // Escape leaves the focus on the gear. Only the keys that would press it
  // lose the browser's own action; Tab moves the focus on and, like Shift,
  // acknowledges neither kind of alert; any other key acknowledges and keeps
  // its own action.
  const alerts = {
    'time is up': `(S.timerMin = 1, countStart(), count.end = Date.now() + 1000, 1)`,
    'a reminder': `(startAlert('TEA', '', false, '10:01 TEA', 0), 1)`,
  };
  const keys = [
    // key, acknowledges, the browser's own action prevented, the focus stays on the gear
    ['Enter', true, true, true],
    ['Space', true, true, true],
    ['Tab', false, false, false],
    ['x', true, false, true],
  ];
  const rows = [];
  for (const [name, raise] of Object.entries(alerts)) {
    for (const [key, ack, prevented, onGear] of keys) rows.push({ name: `${name}, ${key}`, timer: name === 'time is up', raise, key, ack, prevented, onGear });
  }
  for (const r of rows) {
    const { page, errors } = await start('2026-03-02T10:00:05', { pages: 'auto' });
    // What became of the key's own action, as the last listener on its way sees it.
    await js(page, `(window.keyPrevented === undefined && window.addEventListener('keydown', (ev) => { window.keyPrevented = ev.defaultPrevented; }), 1)`);
    await openPanel(page);
    assert.equal(await js(page, 'panelIsOpen()'), true, r.name + ': the panel opened');
    await page.keyboard.press('Escape');
    await page.clock.runFor(400);
    assert.deepEqual(await js(page, '[panelIsOpen(), document.activeElement.id]'), [false, 'gear'], r.name + ': closed, the gear keeps the focus');
    await js(page, r.raise);
    // "Time is up" takes the board once a page turn that runs has ended.
    for (let i = 0; i < 20 && !(await js(page, 'currentAlert() !== null && !turning')); i++) await page.clock.runFor(500);
    assert.equal(await js(page, 'currentAlert() !== null && document.activeElement.id'), 'gear', r.name + ': the alert is up');
    await js(page, '(window.keyPrevented = null, 1)');
    await page.keyboard.press(r.key);
    await page.clock.runFor(400);
    assert.deepEqual(await js(page, `({ alert: currentAlert() !== null, done: count.done, panel: panelIsOpen(),
      prevented: window.keyPrevented, onGear: document.activeElement.id === 'gear' })`),
    { alert: !r.ack, done: r.timer && !r.ack, panel: false, prevented: r.prevented, onGear: r.onGear }, r.name);
    assert.deepEqual(errors, [], r.name);
  }
});

test('a click on the strip that acknowledges does not also move the ticker on', async () => {
  const { page, errors } = await start('2026-03-02T10:00:05', { pages: 'clock', stripDate: true, stripPhrases: true });
  await page.evaluate(() => { S.timerMin = 1; countStart(); count.end = Date.now() + 1000; });
  await page.clock.runFor(1500);
  // In mode "clock" the countdown's alert still takes the board for its minute, then the strip.
  await page.clock.runFor(70000);
  assert.equal(await js(page, 'stripShown'), 'TIME IS UP');
  const idx = await js(page, 'stripIdx');
  await page.click('#strip');
  await page.clock.runFor(300);
  assert.equal(await js(page, 'count.done'), false);
  assert.equal(await js(page, 'stripIdx'), idx, 'the ticker did not advance');
  assert.equal(await js(page, 'currentAlert()'), null);
  assert.deepEqual(errors, []);
});

test('finishing while hidden: the wake timer ends it, the chime rings then, the board waits for the window', async () => {
  const { page, errors } = await start('2026-03-02T10:00:05', { pages: 'auto' });
  await page.evaluate(() => {
    window.ticks = 0;
    const t = window.tick;
    window.tick = function () { window.ticks += 1; return t(); };
    S.timerMin = 1; countStart();
  });
  const end = await js(page, 'count.end');
  await js(page, 'pageHidden(true)');
  await page.evaluate(() => { window.ticks = 0; });
  await page.clock.runFor(59000);
  assert.equal(await js(page, 'window.ticks'), 0, 'no tick while hidden');
  assert.equal(await js(page, 'count.on'), true);
  await page.clock.runFor(1100);
  assert.equal(await js(page, 'count.done'), true, 'ended by the wake timer');
  assert.equal(await js(page, 'graph.nodes.filter((n) => n.kind === "osc").length'), 4, 'the chime rang while hidden');
  assert.equal(await js(page, 'currentAlert()'), null, 'the alert waits');
  assert.equal(await js(page, 'alarm.alert'), true);
  // The wake timer fired 20 ms after the end.
  assert.ok(await js(page, 'Date.now()') >= end + 20);

  await page.clock.runFor(600000);
  assert.equal(await js(page, 'currentAlert()'), null, 'still waiting while hidden');
  await js(page, 'pageHidden(false)');
  // The board turns in (a turn takes a few seconds).
  await page.clock.runFor(5000);
  const v = await view(page);
  assert.deepEqual([v.page, v.alert && v.alert.text], ['board', 'TIME IS UP']);
  assert.equal(await js(page, 'graph.nodes.filter((n) => n.kind === "osc").length'), 4, 'the chime does not ring twice');
  assert.deepEqual(errors, []);
});

test('a chime that could not ring while hidden rings when the window shows again', async () => {
  // Its own load: the audio context must be made suspended, at the start.
  const { page, errors } = await open('2026-03-02T10:00:05', { sound: false });
  await page.evaluate(() => { window.startSuspended = true; window.refuseResume = true; S.timerMin = 1; countStart(); });
  await js(page, 'pageHidden(true)');
  await page.clock.runFor(61000);
  assert.equal(await js(page, 'count.done'), true);
  assert.equal(await js(page, 'graph.nodes.filter((n) => n.kind === "osc").length'), 0, 'a refused resume rings nothing');
  assert.equal(await js(page, 'alarm.chime'), true, 'the chime is still due');
  await page.evaluate(() => { window.refuseResume = false; });
  await js(page, 'pageHidden(false)');
  await page.clock.runFor(100);
  assert.equal(await js(page, 'graph.nodes.filter((n) => n.kind === "osc").length'), 4);
  assert.equal(await js(page, 'alarm.chime'), false);
  // Sound is off: the context is let go with the chime's output.
  await page.clock.runFor(2000);
  assert.equal(await js(page, 'actx'), null);
  assert.deepEqual(errors, []);
});

test('the chime\'s volume follows the setting, never below 25 %', async () => {
  const rows = [
    { volume: 0, gain: 0.25 },
    { volume: 20, gain: 0.25 },
    { volume: 60, gain: 0.6 },
    { volume: 100, gain: 1 },
  ];
  // One page: each row sets the volume as the panel does and records a fresh graph.
  const { page } = await start('2026-03-02T10:00:05');
  for (const r of rows) {
    await page.evaluate((v) => { S.volume = v; commit(); graph.nodes = []; alarm.chime = true; timerChime(); }, r.volume);
    const c = await js(page, CHIME);
    assert.equal(round6(c.outs[0].value), r.gain, `volume ${r.volume}`);
  }
});

test('a reminder alert rings the chime', async () => {
  const { page, errors } = await start('2026-03-02T10:00:50', { custom: '10:01 STRETCH' });
  await page.clock.runFor(12000);
  assert.equal(await js(page, 'currentAlert() && currentAlert().text'), 'STRETCH');
  const c = await js(page, CHIME);
  assert.deepEqual(c.notes.map((n) => n.freq), [784, 1568, 1046.5, 2093]);
  assert.deepEqual(errors, []);
});

test('a sleep past the end: the next tick ends the countdown', async () => {
  const { page, errors } = await start('2026-03-02T10:00:05.500');
  await page.evaluate(() => { S.timerMin = 10; countStart(); });
  await page.clock.runFor(1000);
  // Asleep: the wall clock jumps past the end while no timer runs.
  await page.clock.setSystemTime(new Date(await js(page, 'Date.now()') + 45 * 60000));
  await page.clock.runFor(1000);
  const v = await view(page);
  assert.equal(v.done, true);
  assert.equal(v.tag, 'Timer · time is up');
  assert.deepEqual(errors, []);
});

test('running or paused keeps the clock page in "auto"; a board up at the start turns back', async () => {
  // Its own load: the board's hold is timed from the page's start.
  const { page, errors } = await open('2026-03-02T10:00:05', { pages: 'auto', boardEvery: 120 });
  await page.evaluate(() => goTo('board'));
  await page.clock.runFor(5000);
  assert.equal(await js(page, 'page'), 'board');
  await page.evaluate(() => { S.timerMin = 25; countStart(); });
  await page.clock.runFor(1000);
  assert.deepEqual(await js(page, '[page, turning]'), ['board', true], 'the turn back starts within a second');
  await page.clock.runFor(5000);
  assert.equal(await js(page, 'page'), 'clock');
  await page.clock.runFor(300000);
  assert.equal(await js(page, 'page'), 'clock', 'running');
  await page.evaluate(() => countPause());
  await page.clock.runFor(300000);
  assert.equal(await js(page, 'page'), 'clock', 'paused');
  assert.deepEqual(errors, []);
});

test('the tag in 12-hour mode and after a language switch; the button keeps its word', async () => {
  const { page, errors } = await start('2026-03-02T12:58:05', { h24: false });
  await page.evaluate(() => { S.timerMin = 7; countStart(); });
  await page.clock.runFor(300);
  assert.equal((await view(page)).tag, 'Timer · ends at 1:05 PM');
  // A settings change re-translates the page: the button still says Pause.
  await page.evaluate(() => { S.seconds = true; commit(); });
  assert.equal((await view(page)).go, 'Pause');
  await page.evaluate(() => { S.lang = 'tr'; commit(); });
  await page.clock.runFor(300);
  const tag = await page.evaluate(() => {
    const el = document.getElementById('timerTag');
    return { lang: el.getAttribute('lang'), dir: el.getAttribute('dir'), title: el.querySelector('b').textContent };
  });
  assert.deepEqual([tag.lang, tag.dir], ['tr', 'ltr']);
  assert.match((await view(page)).tag, /1:05 ÖS$/, 'the board language\'s afternoon word');
  assert.deepEqual(errors, []);
});
