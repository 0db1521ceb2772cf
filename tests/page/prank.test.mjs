// The prank remote in the packed page against a loopback realtime database:
// the card with its QR code (decoded back to the phone link), the room's claim
// with the server-timestamp placeholder (refused, oversized or never answered:
// tried again on its back-off), the fire stream's presses (delayed,
// too close, stale, stored before the room, malformed), the phone node,
// dropped streams with their back-off, switching off and the room's deletion,
// and the remote turning itself off when its pack goes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import jsQR from 'jsqr';
import { packPage, SERVICE_DEFAULTS } from '../../tools/pack.mjs';
import { startPage, js, STILL } from './harness.mjs';
import { startFakes } from './remote_fakes.mjs';
import { PRANK_FETCH_MS } from '../../page/js/rules/prank_rules.js';

let env;
let fake;
const START = '2026-03-02T10:00:00';
const T0 = new Date(START).getTime();

before(async () => {
  fake = await startFakes();
  // The database's clock is the page's (both start at T0 and only the page's moves, under the test).
  const doc = await packPage({ door: true, services: { ...SERVICE_DEFAULTS, realtime: fake.origin } });
  env = await startPage({ doc });
});
after(async () => {
  await env.close();
  await fake.close();
});

const PIXEL = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
const pack = (id) => JSON.stringify({
  format: 'slatedeck-themepack/1', id, name: id, layers: [{ src: 'scene', role: 'scene', z: 0, drift: { amp: 10, period: 60 } }],
  palette: { page: '#102030', card: ['#223344', '#1a2a3a'], cardBottom: ['#1c2c3c', '#142434'], ink: '#f0e0c0',
    inkAlt: '#c0b090', hinge: ['#445566', '#334455'], gloss: 'rgba(255,255,255,.1)', shadow: 'rgba(0,0,0,.5)',
    strip: '#0a0a0a', stripCell: '#202020', stripCellInset: 'rgba(255,255,255,.05)', stripInk: '#eeeeee' },
  assets: { scene: PIXEL },
});

/** Opens the page with a pack drawn whose scare is armed; scares set off are
 * counted in window.scares (page time). Flips land at once and the strip and
 * the board stay still: the remote never looks at them, and over the minutes
 * some tests run each of their steps costs a heavy restyle. */
async function openArmed(t, opts = {}) {
  const opened = await env.open({ allow: [fake.origin], stored: { ...STILL, pages: 'clock' }, ...opts });
  // The page is shared with the file's next test: a test's emulated motion goes with it.
  t.after(() => opened.page.emulateMedia({ reducedMotion: null }));
  const { page } = opened;
  page.setDefaultTimeout(60000);
  await page.waitForFunction(() => !!window.S && document.readyState === 'complete');
  await js(page, `installThemePackText(arg, 'haunt')`, pack('haunt'));
  await js(page, `(() => {
    window.scares = [];
    packScare = { id: 'haunt', config: {}, assets: {}, setIndex: 0 };
    runThemePackScareNow = () => { window.scares.push(Date.now()); return true; };
    prankSync();
  })()`);
  return opened;
}


/** The room's code, from the claim the page sent. */
async function roomCode(since) {
  const claim = await fake.until(() => fake.requests.slice(since).find((r) => r.method === 'PUT'), 'the claim');
  return /^\/pranks\/([A-Za-z0-9_-]{43})\/app\.json$/.exec(claim.path)[1];
}

const fireStreams = (code) => fake.streams.filter((s) => s.path === `/pranks/${code}/fire.json`);
const liveFire = (code) => fake.until(() => fireStreams(code).find((s) => s.open), 'the fire stream');
const state = (page) => js(page, `document.getElementById('prankState').textContent`);

/** Decodes the QR code drawn in the card. */
async function drawnLink(page) {
  const drawn = await js(page, `(() => {
    const svg = document.querySelector('#prankQr svg');
    const side = Number(svg.getAttribute('viewBox').split(' ')[2]);
    const dark = [...svg.querySelectorAll('rect')].filter((r) => r.getAttribute('fill') === '#000')
      .map((r) => [Number(r.getAttribute('x')), Number(r.getAttribute('y'))]);
    return { side, dark, modules: document.getElementById('prankQr').dataset.modules };
  })()`);
  const scale = 4;
  const px = drawn.side * scale;
  const data = new Uint8ClampedArray(px * px * 4).fill(255);
  for (const [x, y] of drawn.dark) {
    for (let dy = 0; dy < scale; dy++) for (let dx = 0; dx < scale; dx++) {
      const i = ((y * scale + dy) * px + x * scale + dx) * 4;
      data[i] = data[i + 1] = data[i + 2] = 0;
    }
  }
  const read = jsQR(data, px, px);
  return { link: read && read.data, side: drawn.side, modules: Number(drawn.modules) };
}

test('the card opens a claimed room, draws its phone link as a QR code once, and shows the phone once it is there', async (t) => {
  fake.db.now = () => T0;
  const { page, errors } = await openArmed(t);
  const hud = await js(page, `(() => { const b = document.getElementById('bHudPrank'); return { hidden: b.hidden,
    pressed: b.getAttribute('aria-pressed'), row: !!document.querySelector('#panel .row[data-k="oPrank"]') }; })()`);
  assert.deepEqual(hud, { hidden: false, pressed: 'false', row: true });
  const since = fake.requests.length;
  await page.focus('#bHudPrank');
  await page.keyboard.press('Enter');
  const code = await roomCode(since);
  const claim = fake.requests.slice(since).find((r) => r.method === 'PUT');
  assert.deepEqual(JSON.parse(claim.body), { at: { '.sv': 'timestamp' } });
  const fire = await liveFire(code);
  assert.ok(fire);
  await fake.until(() => fake.streams.find((s) => s.path === `/pranks/${code}/phone.json` && s.open), 'the phone watch');

  const qr = await drawnLink(page);
  assert.equal(qr.link, 'https://prank.tockwheel.example.com/p/#' + code);
  assert.equal(qr.side, qr.modules + 8, 'four modules of quiet zone on each side');
  const shown = await js(page, `({ hidden: document.getElementById('prank').hidden, focus: document.activeElement.id,
    inert: [...document.body.children].filter((e) => e.id !== 'prank' && !['SCRIPT','STYLE','TEMPLATE'].includes(e.tagName))
      .every((e) => e.inert), pressed: document.getElementById('bHudPrank').getAttribute('aria-pressed'),
    on: prank.on, text: document.body.innerText })`);
  assert.deepEqual({ ...shown, text: undefined }, { hidden: false, focus: 'bPrankHide', inert: true, pressed: 'true', on: true, text: undefined });
  assert.equal(shown.text.includes(code), false, 'the code is not in the visible text');
  assert.equal((await page.content()).includes(code), false, 'nor anywhere in the document');
  await page.waitForFunction(() => document.getElementById('prankState').textContent === 'Waiting for your phone…');

  // Keys do not reach the page while the card shows (S would toggle the seconds).
  const seconds = await js(page, `S.seconds`);
  await page.keyboard.press('s');
  assert.equal(await js(page, `S.seconds`), seconds);

  const phone = fake.streams.find((s) => s.path === `/pranks/${code}/phone.json`);
  phone.send('put', { path: '/', data: null });
  phone.send('put', { path: '/', data: { opened: true } });
  await page.waitForFunction(() => document.getElementById('prankState').textContent === 'Phone connected');
  assert.equal(await js(page, `document.getElementById('prankState').classList.contains('ok')`), true);

  // Escape hides the card; the remote stays on; reopening keeps the same drawing.
  await js(page, `document.querySelector('#prankQr svg').mark = 1`);
  await page.keyboard.press('Escape');
  assert.deepEqual(await js(page, `({ hidden: document.getElementById('prank').hidden, on: prank.on, focus: document.activeElement.id,
    inert: [...document.body.children].some((e) => e.inert) })`), { hidden: true, on: true, focus: 'bHudPrank', inert: false });
  await page.keyboard.press('Enter');
  assert.equal(await js(page, `document.querySelector('#prankQr svg').mark`), 1, 'drawn once per room');
  // A click on the backdrop hides the card; a click inside it does not.
  await page.click('#prankScan');
  assert.equal(await js(page, `document.getElementById('prank').hidden`), false);
  await page.mouse.click(4, 4);
  assert.equal(await js(page, `document.getElementById('prank').hidden`), true);
  await js(page, `prankShow()`);
  // Turn off: the room is deleted and its streams end.
  const before = fake.requests.length;
  await page.click('#bPrankOff');
  await fake.until(() => fake.requests.slice(before).some((r) => r.method === 'DELETE' && r.path === `/pranks/${code}.json`), 'the delete');
  assert.deepEqual(await js(page, `({ on: prank.on, hidden: document.getElementById('prank').hidden,
    pressed: document.getElementById('bHudPrank').getAttribute('aria-pressed') })`), { on: false, hidden: true, pressed: 'false' });
  assert.deepEqual(errors.filter((e) => !e.startsWith('Failed to load resource')), []);
});

test('presses: stored ones never fire, a new one fires, one 2 s later is dropped, a delayed one waits 5 s, stale and malformed ones are ignored', async (t) => {
  fake.db.now = () => T0;
  const { page, errors } = await openArmed(t);
  const since = fake.requests.length;
  await js(page, `prankOn()`);
  const code = await roomCode(since);
  const fire = await liveFire(code);
  await page.waitForFunction(() => room && room.claimed && room.live);
  // The opening snapshot holds a press from before the room: it never fires.
  fire.send('put', { path: '/', data: { at: T0 - 1000, delay: 0 } });
  fire.send('keep-alive', 'null');
  fire.send('put', '{"path": 5}');
  fire.send('put', 'not json');
  fire.send('patch', { path: '/', data: { at: 'soon' } });
  await page.clock.runFor(1000);
  fire.send('put', { path: '/', data: { at: T0 + 1000, delay: 0 } });
  await page.waitForFunction(() => window.scares.length === 1);
  await page.clock.runFor(2000);
  fire.send('patch', { path: '/', data: { at: T0 + 3000 } });
  await page.waitForFunction((at) => room.fire.lastAt === at, T0 + 3000);
  assert.equal(await js(page, `window.scares.length`), 1, 'within 3 s of the last scare');
  await page.clock.runFor(2000);
  fire.send('put', { path: '/', data: { at: T0 + 5000, delay: 5 } });
  await page.waitForFunction(() => room.pending.length === 1);
  await page.clock.runFor(4999);
  assert.equal(await js(page, `window.scares.length`), 1);
  await page.clock.runFor(1);
  assert.deepEqual(await js(page, `window.scares`), [T0 + 1000, T0 + 10000]);
  // More than 60 s behind the estimated server time: ignored.
  await page.clock.runFor(70000);
  const stale = T0 + 80000 - 60001;
  fire.send('put', { path: '/at', data: stale });
  await page.waitForFunction((at) => room.fire.lastAt === at, stale);
  assert.equal(await js(page, `window.scares.length`), 2);
  // A delayed press cancelled by switching off.
  fire.send('put', { path: '/', data: { at: T0 + 80000, delay: 5 } });
  await page.waitForFunction(() => room.pending.length === 1);
  await js(page, `prankOff()`);
  await page.clock.runFor(6000);
  assert.equal(await js(page, `window.scares.length`), 2);
  assert.deepEqual(errors.filter((e) => !e.startsWith('Failed to load resource')), []);
});

test('dropped streams reconnect after 1, 2, 4 s ... up to 30 s; the state line says it is still trying', async (t) => {
  fake.db.now = () => T0;
  const { page } = await openArmed(t);
  const since = fake.requests.length;
  await js(page, `prankShow()`);
  const code = await roomCode(since);
  (await liveFire(code)).end();
  await page.waitForFunction(() => document.getElementById('prankState').textContent === 'No connection yet. Still trying…');
  // The database refuses the stream from now on: every attempt fails at once.
  fake.db.streamStatus = 503;
  t.after(() => { fake.db.streamStatus = 200; });
  const attempts = () => fake.requests.filter((r) => r.method === 'GET' && r.path === `/pranks/${code}/fire.json`).length;
  for (const wait of [1000, 2000, 4000, 8000, 16000, 30000, 30000]) {
    const n = attempts();
    await page.clock.runFor(wait - 1);
    assert.equal(attempts(), n, 'not before ' + wait + ' ms');
    await page.clock.runFor(1);
    await fake.until(() => attempts() === n + 1, 'the attempt after ' + wait + ' ms');
    await page.waitForFunction(() => !room.live && room.reconnectTimer !== null);
  }
  assert.equal(await state(page), 'No connection yet. Still trying…');
  // Back: live again. Once the stream has stayed open for 30 s, the count
  // starts over: the next drop is retried after 1 s.
  fake.db.streamStatus = 200;
  await page.clock.runFor(30000);
  await page.waitForFunction(() => room.live);
  assert.equal(await state(page), 'Waiting for your phone…');
  await page.clock.runFor(30000);
  const n = attempts();
  (await liveFire(code)).end();
  await page.waitForFunction(() => !room.live && room.reconnectTimer !== null);
  await page.clock.runFor(999);
  assert.equal(attempts(), n, 'not before 1 s');
  await page.clock.runFor(1);
  await fake.until(() => attempts() === n + 1, 'the attempt after 1 s');
});

test('a service that closes every stream after one event is asked at most a few times a minute', async (t) => {
  fake.db.now = () => T0;
  fake.db.flap = true;
  t.after(() => { fake.db.flap = false; });
  const { page } = await openArmed(t);
  const since = fake.requests.length;
  // The card shows (for its first 5 minutes): each open of the fire stream also opens the phone watch.
  await js(page, `prankShow()`);
  const code = await roomCode(since);
  const asked = () => fake.requests.slice(since).filter((r) => r.path.startsWith(`/pranks/${code}/`)).length;
  const perMinute = [];
  // Five minutes: the back-off reaches its 30 s step within the first (1 + 2 + 4 + 8 + 16 s), and the
  // card, which opens the phone watch beside the fire stream, shows for all five.
  for (let minute = 0; minute < 5; minute++) {
    const before = asked();
    for (let s = 0; s < 60; s++) {
      await page.clock.runFor(1000);
      // Whatever the second brought has run its course: the streams are closed and the next try is waiting.
      await page.waitForFunction(() => room.on && room.reconnectTimer !== null && !room.fireStream && !room.phoneStream);
    }
    perMinute.push(asked() - before);
  }
  t.diagnostic('requests per minute: ' + perMinute.join(', '));
  // Streams that never stay open keep the back-off growing: 1, 2, 4, 8, 16 s, then every 30 s.
  assert.ok(perMinute.slice(1).every((n) => n <= 4), 'requests per minute: ' + perMinute.join(', '));
  assert.ok(perMinute.reduce((a, b) => a + b, 0) <= 30, 'requests in 5 minutes: ' + perMinute.join(', '));
  assert.equal(await state(page), 'No connection yet. Still trying…');
});

test('with the claim refused and streams that keep closing, the claim waits for its own back-off, whatever the reconnects do', async (t) => {
  fake.db.now = () => T0;
  fake.db.flap = true;
  fake.db.putStatus = 500;
  t.after(() => { fake.db.flap = false; fake.db.putStatus = 200; });
  const { page } = await openArmed(t);
  const since = fake.requests.length;
  await js(page, `prankOn()`);
  await roomCode(since);
  const claims = () => fake.requests.slice(since).filter((r) => r.method === 'PUT').length;
  // Settled: the claim has failed and waits, the stream has closed and its next try waits.
  const settled = () => page.waitForFunction(() => room.on && !room.claiming && room.claimTimer !== null
    && room.reconnectTimer !== null && !room.fireStream);
  await settled();
  assert.equal(claims(), 1, 'the stream\'s opening does not claim again while the retry waits');
  // The stream is tried again after 1, 2, 4, 8, 16, 30, 30 ... s (at 1, 3, 7, 15, 31, 61, 91 s); the
  // claim after 2, 4, 8, 16, 30, 30 ... s (at 2, 6, 14, 30, 60, 90 s) and at no other time.
  const claimedAt = [];
  let seen = claims();
  for (let second = 1; second <= 120; second++) {
    await page.clock.runFor(1000);
    await settled();
    for (; seen < claims(); seen++) claimedAt.push(second);
  }
  assert.deepEqual(claimedAt, [2, 6, 14, 30, 60, 90, 120]);
  assert.equal(await state(page), 'No connection yet. Still trying…');
});

test('answers past 64 KiB count as failed: the claim is tried again, the stream is dropped and retried', async (t) => {
  fake.db.now = () => T0;
  fake.db.putBody = JSON.stringify({ at: T0, pad: 'x'.repeat(64 * 1024) });
  t.after(() => { fake.db.putBody = null; });
  const { page } = await openArmed(t);
  const since = fake.requests.length;
  await js(page, `prankOn()`);
  const code = await roomCode(since);
  const fire = await liveFire(code);
  await page.waitForFunction(() => room.live && room.claimFailed && !room.claiming && !room.claimed);
  fake.db.putBody = null;
  await page.clock.runFor(Math.min(30000, 2000 * 2 ** ((await js(page, `room.claimTries`)) - 1)));
  await page.waitForFunction((at) => room.claimed && room.fire.baseline === at, T0);
  // A press padded past the cap: the stream is dropped as broken and nothing fires.
  await page.clock.runFor(1000);
  fire.send('put', { path: '/', data: { at: T0 + 1000, delay: 0, pad: 'x'.repeat(64 * 1024) } });
  await page.waitForFunction(() => !room.live && room.reconnectTimer !== null);
  // The service learns of the hang-up when the connection's end reaches it, a moment after the page closed it.
  await fake.until(() => !fire.open, 'the page hung up');
  assert.deepEqual(await js(page, `window.scares`), []);
  // The retry listens again, and a press of ordinary size fires.
  const n = fireStreams(code).length;
  await page.clock.runFor(1000);
  await fake.until(() => fireStreams(code).length === n + 1 && fireStreams(code)[n].open, 'the new stream');
  await page.waitForFunction(() => room.live);
  fireStreams(code)[n].send('put', { path: '/', data: { at: T0 + 2000, delay: 0 } });
  await page.waitForFunction(() => window.scares.length === 1);
});

test('a refused claim is retried with a doubling wait; the room is dated by the server once it is claimed', async (t) => {
  fake.db.putStatus = 403;
  t.after(() => { fake.db.putStatus = 200; });
  fake.db.now = () => T0 + 7000;
  const { page } = await openArmed(t);
  const since = fake.requests.length;
  await js(page, `prankShow()`);
  await roomCode(since);
  // The first claim failed; its retries wait, and the stream's opening does not claim meanwhile.
  await page.waitForFunction(() => room.live && room.claimFailed && !room.claiming);
  // With the stream live the phone can already press: the line waits for it.
  assert.equal(await state(page), 'Waiting for your phone…');
  const claims = () => fake.requests.slice(since).filter((r) => r.method === 'PUT').length;
  for (let k = 0; k < 2; k++) {
    const tries = await js(page, `room.claimTries`);
    const wait = Math.min(30000, 2000 * 2 ** (tries - 1));
    const n = claims();
    await page.clock.runFor(wait - 1);
    assert.equal(claims(), n, 'not before ' + wait + ' ms');
    await page.clock.runFor(1);
    await fake.until(() => claims() === n + 1, 'the retry after ' + wait + ' ms');
    await page.waitForFunction(() => !room.claiming);
  }
  fake.db.putStatus = 200;
  const tries = await js(page, `room.claimTries`);
  await page.clock.runFor(Math.min(30000, 2000 * 2 ** (tries - 1)));
  await page.waitForFunction(() => room.claimed);
  const [baseline, offset, now] = await js(page, `[room.fire.baseline, room.fire.offset, Date.now()]`);
  assert.equal(baseline, T0 + 7000);
  assert.equal(offset, T0 + 7000 - now, 'server time minus the middle of the request (the page clock stood still)');
  assert.equal(await state(page), 'Waiting for your phone…');
});

test('a claim whose answer never comes is aborted at its time limit and tried again on the claim\'s back-off', async (t) => {
  const rows = [
    { name: 'no answer at all', hold: 'silent' },
    { name: 'an answer that stalls midway', hold: 'midway' },
  ];
  t.after(() => { fake.db.putHold = null; });
  for (const row of rows) {
    fake.db.now = () => T0;
    fake.db.putHold = row.hold;
    const { page } = await openArmed(t);
    const since = fake.requests.length;
    await js(page, `prankOn()`);
    await roomCode(since);
    const claims = () => fake.requests.slice(since).filter((r) => r.method === 'PUT').length;
    // Each claim is given up after the limit, then the next one waits 2, 4, 8 s.
    for (const wait of [2000, 4000, 8000]) {
      const n = claims();
      await page.clock.runFor(PRANK_FETCH_MS - 1);
      assert.deepEqual(await js(page, `[room.claiming, room.claimTimer]`), [true, null],
        `${row.name}: claim ${n} still waits for its answer`);
      await page.clock.runFor(1);
      await page.waitForFunction(() => !room.claiming && room.claimFailed && room.claimTimer !== null);
      await page.clock.runFor(wait - 1);
      assert.equal(claims(), n, `${row.name}: not before ${wait} ms`);
      await page.clock.runFor(1);
      await fake.until(() => claims() === n + 1, `${row.name}: the claim after ${wait} ms`);
    }
    // The service recovers: once the claim it still holds is given up, the next one dates the room.
    fake.db.putHold = null;
    await page.clock.runFor(PRANK_FETCH_MS);
    await page.waitForFunction(() => !room.claiming && room.claimTimer !== null);
    await page.clock.runFor(16000);
    await page.waitForFunction((at) => room.claimed && room.fire.baseline === at, T0);
    await js(page, `prankOff()`);
  }
});

test('the remote turns off and deletes its room when another pack is drawn, after 30 quiet minutes, or with reduced motion at the next press', async (t) => {
  fake.db.now = () => T0;
  const { page } = await openArmed(t);
  let since = fake.requests.length;
  await js(page, `prankOn()`);
  let code = await roomCode(since);
  await js(page, `installThemePackText(arg, 'other')`, pack('other'));
  await fake.until(() => fake.requests.some((r) => r.method === 'DELETE' && r.path === `/pranks/${code}.json`), 'the delete on a pack change');
  assert.equal(await js(page, `prank.on`), false);
  assert.equal(await js(page, `document.getElementById('bHudPrank').hidden`), true, 'no scare armed for the drawn pack');

  await js(page, `(S.theme = 'pack:haunt', commit(), packScare = { id: 'haunt' }, prankSync(), 1)`);
  since = fake.requests.length;
  await js(page, `prankOn()`);
  code = await roomCode(since);
  await page.clock.runFor(30 * 60 * 1000);
  await fake.until(() => fake.requests.some((r) => r.method === 'DELETE' && r.path === `/pranks/${code}.json`), 'the idle delete');
  assert.equal(await js(page, `prank.on`), false);

  since = fake.requests.length;
  await js(page, `prankOn()`);
  code = await roomCode(since);
  const fire = await liveFire(code);
  await page.waitForFunction(() => room.claimed && room.live);
  await page.emulateMedia({ reducedMotion: 'reduce' });
  fire.send('put', { path: '/', data: { at: T0 + 30 * 60 * 1000 + 1, delay: 0 } });
  await fake.until(() => fake.requests.some((r) => r.method === 'DELETE' && r.path === `/pranks/${code}.json`), 'the delete on a press');
  assert.deepEqual(await js(page, `window.scares`), []);
  await js(page, `prankPaint()`);
  assert.deepEqual(await js(page, `({ hud: document.getElementById('bHudPrank').hidden,
    row: !!document.querySelector('#panel .row[data-k="oPrank"]') })`), { hud: true, row: false });
});
