import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { startPage, docWithPrelude, clockFaces, js } from './harness.mjs';

// Every area's set-up that the start-up calls, read from its source, so that
// an area added there is watched too (the test build's door lists each one).
const AREA_INITS = [...new Set(readFileSync(new URL('../../page/js/start.js', import.meta.url), 'utf8')
  .match(/\binit[A-Z]\w*(?=\(\))/g))];

// Wraps the page's start-up functions (through the test build's door) and
// records the order of calls, whether S existed at each, and listeners. A
// function the door does not offer is recorded in window.unwatched.
const PRELUDE = `{
window.order = [];
window.unwatched = [];
const note = (name) => window.order.push({ name, S: typeof S === 'object' && S !== null });
const watch = ['initSettings', 'buildClock', 'buildStrip', 'buildBoard', 'startTimers', 'initLayoutProbes', 'firstApplication', 'applyAll',
  'render', 'tick', 'fitFace', 'firstRun', 'appLaunched', 'measurePans'];
for (const n of ${JSON.stringify(AREA_INITS)}) if (!watch.includes(n)) watch.push(n);
for (const n of watch) {
  const f = window[n];
  if (typeof f !== 'function') { window.unwatched.push(n); continue; }
  window[n] = function (...a) { note(n); try { return f.apply(this, a); } finally { note(n + ':end'); } };
}
const add = EventTarget.prototype.addEventListener;
// Listeners on elements still being built (cards of a list drawn later, not yet in
// the document) belong to that drawing, not to the start-up's wiring.
EventTarget.prototype.addEventListener = function (...a) {
  if (!(this instanceof Node) || this.isConnected) note('listen:' + a[0]);
  return add.apply(this, a);
};
const raf = window.requestAnimationFrame;
window.requestAnimationFrame = (cb) => raf((t) => { note('frame'); cb(t); });
}`;

let env;
let watched;
before(async () => {
  env = await startPage();
  watched = await startPage({ doc: await docWithPrelude(PRELUDE) });
});
after(async () => { await env.close(); await watched.close(); });

test('the page loads in a plain browser without an error', async () => {
  const { page, errors } = await env.open({ time: '2026-03-02T09:41:00' });
  await page.clock.runFor(500);
  assert.deepEqual(errors, []);
  assert.equal(await clockFaces(page), '0941');
  const csp = await js(page, `document.querySelector('meta[http-equiv="Content-Security-Policy"]').content`);
  assert.match(csp, /connect-src 'self' [^;]*https:\/\/api\.met\.no/);
  assert.match(csp, /object-src 'none'/);
  assert.match(csp, /frame-src 'none'/);
  assert.match(csp, /form-action 'none'/);
  assert.match(csp, /worker-src 'none'/);
  assert.match(csp, /font-src 'self' data: blob:/);
});

test('under the desktop host keep-awake is switched on once', async () => {
  const init = () => {
    window.TOCKWHEEL_PLATFORM = 'linux';
    window.webkit = { messageHandlers: { flip: { postMessage: () => {} } } };
  };
  const { page, errors } = await env.open({ init, stored: { awake: false, awakeDesk: false } });
  await page.clock.runFor(100);
  assert.deepEqual(errors, []);
  assert.deepEqual(await js(page, '[S.awake, S.awakeDesk]'), [true, true]);
  // Once switched on, the user's choice stands.
  assert.deepEqual(await js(page, '(S.awake = false, applyAll(), [S.awake, S.awakeDesk])'), [false, true]);
});

test('start-up order: settings first, listeners before the first applyAll, the loop on the first frame', async () => {
  const { page, errors } = await watched.open({ time: '2026-03-02T10:00:00.500' });
  assert.deepEqual(errors, []);
  assert.deepEqual(await js(page, 'window.unwatched'), [], 'every watched function can be wrapped');
  assert.ok(AREA_INITS.includes('initSettings') && AREA_INITS.includes('initPanel'), 'the areas\' set-ups were read from the start-up');
  const atLoad = await js(page, 'window.order');
  const names = atLoad.map((o) => o.name);
  assert.equal(names[0], 'initSettings');
  assert.ok(atLoad.slice(1).every((o) => o.S), 'nothing runs before the settings exist');
  const first = (n) => names.indexOf(n);
  for (const [a, b] of [['initSettings:end', 'buildClock'], ['buildClock', 'startTimers'], ['startTimers', 'initLayoutProbes'],
    ['initLayoutProbes', 'applyAll']]) {
    assert.ok(first(a) >= 0 && first(a) < first(b), `${a} before ${b}`);
  }
  // Every area's set-up runs before the first full application.
  for (const n of names.filter((x) => /^init[A-Z][A-Za-z]*$/.test(x))) assert.ok(first(n) < first('applyAll'), `${n} before applyAll`);
  // No listener is added between the first applyAll and the first frame.
  const applied = first('applyAll:end');
  assert.deepEqual(names.slice(applied).filter((n) => n.startsWith('listen:')), []);
  // The first render follows the first applyAll, and no tick runs before the first frame.
  assert.ok(names.lastIndexOf('render') > first('applyAll'));
  assert.equal(first('tick'), -1);
  assert.equal(first('frame'), -1);

  await page.clock.runFor(40);
  const later = (await js(page, 'window.order')).map((o) => o.name);
  const f = later.indexOf('frame');
  assert.ok(f > 0, 'a frame was drawn');
  assert.equal(later.indexOf('tick'), later.indexOf('frame') + 1 + (later[f + 1] === 'measurePans' ? 2 : 0));
  if (later.includes('firstRun')) assert.ok(later.indexOf('firstRun') > later.indexOf('tick'));
  assert.equal(await clockFaces(page), '1000');
});

test('a row started on a loaded page starts as a load does: the page\'s own first application, with its later refits', async () => {
  const r = await watched.open({ time: '2026-03-02T10:00:00.500' });
  assert.deepEqual(r.errors, []);
  /** The calls recorded since the last look that nothing watched made, by name. */
  const calls = async () => {
    const names = await js(r.page, '(() => { const o = window.order.map((c) => c.name); window.order = []; return o; })()');
    const out = [];
    let depth = 0;
    for (const n of names) {
      if (n.startsWith('listen:') || n === 'frame') continue;
      if (n.endsWith(':end')) depth--;
      else if (depth++ === 0) out.push(n);
    }
    return out;
  };
  // The refits come from the fonts being ready and from a timer, after the first application.
  const loaded = await calls();
  await r.page.clock.runFor(450);
  loaded.push(...await calls());
  assert.equal(loaded.filter((n) => n === 'firstApplication').length, 1, 'a load applies first once');
  const loadRefits = loaded.filter((n) => n === 'fitFace').length;
  assert.ok(loadRefits >= 2, 'a load fits the face again when the fonts are ready and a moment later');

  await watched.reset(r, { time: '2026-03-02T10:00:00.500' });
  const reset = await calls();
  await r.page.clock.runFor(450);
  reset.push(...await calls());
  assert.deepEqual(reset.filter((n) => ['initSettings', 'firstApplication', 'applyAll', 'render'].includes(n)), ['initSettings', 'firstApplication']);
  assert.equal(reset.filter((n) => n === 'fitFace').length, loadRefits, 'a row started on a loaded page fits it again as often');
});
