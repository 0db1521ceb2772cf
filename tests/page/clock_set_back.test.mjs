// A wall clock set back (by hand, or by a time server after the machine ran
// fast): every deadline the page keeps in wall-clock time moves back with it,
// so that nothing waits an extra hour and nothing fires twice. One row per
// feature that keeps such a deadline; the rows share one page, loaded anew only
// for a row that needs a fresh start. The page runs as under the desktop host (library sync only runs there),
// and the two outside services they read are answered in the page itself.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, clockFaces, js, STILL } from './harness.mjs';
import { compactBody } from './weather_fake.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

const MIN = 60000;
const HOUR = 60 * MIN;
const at = (text) => new Date(text).getTime();

// The weather row's forecast: asked for at 12:00, it expires 30 minutes later.
const WX_T0 = at('2026-03-02T12:00:00');
const WX_ANSWER = { body: compactBody([[WX_T0, 10, 'cloudy'], [WX_T0 + HOUR, 12, 'rain']]), expires: new Date(WX_T0 + 30 * MIN).toUTCString() };
const SYNC_KEY = 'K1_'.padEnd(43, 'abcdefghij-');
const SYNC_LIBRARY = { name: 'x', fields: { ids: { arrayValue: { values: [] } } } };

// The desktop host (its messages land in window.posted), and answers for the
// forecast service and the document store: every request to them is logged in
// window.asked as [address, wall-clock time] and answered at once.
const INIT = `(() => {
  window.TOCKWHEEL_PLATFORM = 'linux';
  window.posted = [];
  window.webkit = { messageHandlers: { flip: { postMessage: (text) => window.posted.push(JSON.parse(text)) } } };
  window.asked = [];
  const wx = ${JSON.stringify(WX_ANSWER)};
  const library = ${JSON.stringify(SYNC_LIBRARY)};
  const own = window.fetch.bind(window);
  window.fetch = (input, init) => {
    const url = String(input && input.url || input);
    const json = { 'content-type': 'application/json' };
    if (url.startsWith('https://api.met.no/')) {
      window.asked.push([url, Date.now()]);
      return Promise.resolve(new Response(JSON.stringify(wx.body), { status: 200, headers: { ...json, expires: wx.expires } }));
    }
    if (url.startsWith('https://firestore.example.com/')) {
      window.asked.push([url, Date.now()]);
      return Promise.resolve(new Response(JSON.stringify(library), { status: 200, headers: json }));
    }
    return own(input, init);
  };
})();`;

const BASE = { lang: 'en', seen: true, h24: true, h24Chosen: true };

/** Requests so far to addresses starting with `prefix`. */
const asked = (page, prefix) => js(page, 'window.asked.filter(([u]) => u.startsWith(arg)).length', prefix);

/** Sets the wall clock to `ms` (the page's monotonic clock runs on). */
const setWall = (page, ms) => page.clock.setSystemTime(new Date(ms));

/** What the countdown shows. */
const TIMER = `({ done: count.done, tag: (() => { const el = document.getElementById('timerTag');
  return el && !el.hidden && el.getClientRects().length > 0 ? el.textContent : null; })() })`;

const ALERT = `({ page, alert: currentAlert() && { text: currentAlert().text, holding: currentAlert().showUntil > 0 }, missed })`;

const rows = [
  {
    name: 'library sync: the last read moves back, so the next trigger still reads a minute after it',
    // The start read is what the row counts from: a page of its own.
    fresh: true,
    time: '2026-03-02T10:00:00',
    stored: { ...BASE, ...STILL, pages: 'clock', link: SYNC_KEY },
    // The start read comes with the clock still paused at 10:00.
    settle: 0,
    async run(page) {
      const store = 'https://firestore.example.com/';
      await page.waitForFunction(() => window.asked.length >= 1);
      await page.waitForFunction(() => !busy);
      assert.equal(await asked(page, store), 1, 'the start read');
      await page.clock.runFor(10000);
      await setWall(page, await js(page, 'Date.now()') - HOUR);
      await page.clock.runFor(1000);
      await js(page, 'syncSoon()');
      await page.clock.runFor(48999);
      assert.equal(await asked(page, store), 1);
      await page.clock.runFor(1);
      await page.waitForFunction((s) => window.asked.filter(([u]) => u.startsWith(s)).length >= 2, store);
    },
  },
  {
    name: 'the weather: the next request moves back, so it still comes 30 minutes (its expiry) after the last',
    // The first request comes with the start-up: a page of its own.
    fresh: true,
    time: '2026-03-02T12:00:00',
    stored: { ...BASE, ...STILL, weather: true, city: 'Oslo, NO', stripPhrases: false, stripEvery: 300, pages: 'clock' },
    async run(page) {
      const service = 'https://api.met.no/';
      await page.waitForFunction(() => wx.text !== '');
      const before = await js(page, '({ now: Date.now(), due: wx.due })');
      assert.equal(before.due, WX_T0 + 30 * MIN);
      await setWall(page, before.now - HOUR);
      await page.clock.runFor(1100);
      assert.equal(before.due - await js(page, 'wx.due'), HOUR);
      // A minute of the weather's own every-minute look, then on to just before the new due time.
      await page.clock.runFor(MIN);
      await page.clock.fastForward(at('2026-03-02T11:29:00') - await js(page, 'Date.now()'));
      await page.clock.runFor(30000);
      assert.equal(await asked(page, service), 1, 'no request before it is due');
      // The weather looks once a minute: by 11:31:01 it has looked since 11:30.
      await page.clock.runFor(MIN + 1000);
      assert.equal(await asked(page, service), 2, 'the request when due');
    },
  },
  {
    name: 'favourite rotation: the interval\'s start moves back',
    time: '2026-03-02T12:00:00.500',
    stored: { ...BASE, ...STILL, pages: 'clock', theme: 'classic', favs: ['classic', 'paper'], favEvery: '5', favAt: at('2026-03-02T12:00:00.500') },
    async run(page) {
      await page.clock.runFor(at('2026-03-02T12:02:00') - at('2026-03-02T12:00:00.700'));
      await setWall(page, at('2026-03-02T11:52:00'));
      await page.clock.runFor(1000);
      // Ten minutes back: chosen at 11:50:00.5 as the wall clock now counts, due at 11:55:00.5.
      assert.equal(await js(page, 'S.favAt'), at('2026-03-02T11:50:00.500'));
      await page.clock.runFor(at('2026-03-02T11:54:59.699') - at('2026-03-02T11:52:01'));
      assert.equal(await js(page, 'S.theme'), 'classic');
      await page.clock.runFor(1);
      assert.equal(await js(page, 'S.theme'), 'paper');
    },
  },
  {
    name: 'the loop: the ticker\'s, the board\'s, the last input\'s and the countdown\'s times; under a second is ignored',
    time: '2026-03-02T10:00:00.500',
    // Clock-only pages: with turns on, a running countdown keeps resetting the board's time.
    stored: { ...BASE, ...STILL, pages: 'clock' },
    async run(page) {
      const start = at('2026-03-02T10:00:00.500');
      await page.evaluate((e) => { Object.assign(count, { on: true, done: false, end: e, left: 0 }); restart(false); }, start + 10 * MIN);
      await page.clock.runFor(2000);
      const before = await page.evaluate(() => {
        stripAt = Date.now() - 4000; boardAt = Date.now() - 5000; idleAt = Date.now() - 6000;
        return { now: Date.now(), stripAt, boardAt, idleAt, end: count.end };
      });
      await setWall(page, before.now - HOUR);
      await page.clock.runFor(1100);
      const moved = await page.evaluate(() => ({ now: Date.now(), stripAt, boardAt, idleAt, end: count.end }));
      for (const k of ['stripAt', 'boardAt', 'idleAt', 'end']) assert.equal(before[k] - moved[k], HOUR, k);
      // Less than a second back is ignored.
      await setWall(page, moved.now - 500);
      await page.clock.runFor(1000);
      assert.equal(await js(page, 'stripAt'), moved.stripAt);
    },
  },
  {
    name: 'a reminder: the board minute moves back with it, and the minute does not fire again',
    // The countdown the row before left running would end on the board: a page of its own.
    fresh: true,
    time: '2026-03-02T10:00:50',
    // The strip turns every 5 minutes and the board comes every 30: neither
    // decides whether the minute fires again.
    stored: { ...BASE, ...STILL, pages: 'auto', custom: '10:01 TEA', stripEvery: 300, boardEvery: 1800 },
    async run(page) {
      await page.clock.runFor(16300);
      assert.deepEqual(await js(page, ALERT), { page: 'board', alert: { text: 'TEA', holding: true }, missed: 0 });
      await setWall(page, at('2026-03-02T09:01:10'));
      await page.clock.runFor(62000);
      let s = await js(page, ALERT);
      assert.equal(s.page, 'clock', 'the board minute ended after a minute, not after an hour and a minute');
      assert.equal(s.alert.holding, false);
      await js(page, 'ackAlert()');
      // Up to 10:01 again (the minutes skipped are looked at all the same),
      // then through it second by second: that minute fired today already.
      await page.clock.fastForward(at('2026-03-02T10:00:30') - await js(page, 'Date.now()'));
      await page.clock.runFor(61000);
      s = await js(page, ALERT);
      assert.deepEqual([s.alert, s.missed], [null, 0]);
    },
  },
  {
    name: 'the countdown: the end moves back, the seconds left and the tag follow, it ends after the seconds it had',
    time: '2026-03-02T10:00:05.500',
    stored: { ...BASE, ...STILL, pages: 'clock' },
    async run(page) {
      await page.evaluate(() => { S.timerMin = 10; countStart(); });
      await page.clock.runFor(1000);
      await setWall(page, await js(page, 'Date.now()') - HOUR);
      await page.clock.runFor(2100);
      assert.deepEqual(await js(page, TIMER), { done: false, tag: 'Timer · ends at 09:10' });
      assert.equal(await clockFaces(page), '0957');
      // On to a second before the end, then through it.
      await page.clock.fastForward(await js(page, 'count.end - Date.now()') - 1000);
      await page.clock.runFor(990);
      assert.equal(await js(page, 'count.done'), false, 'not before its end');
      await page.clock.runFor(100);
      assert.equal(await js(page, 'count.done'), true, 'ends on time');
    },
  },
];

test('a wall clock set back by an hour moves each feature\'s deadline back with it', async (t) => {
  // A row starts on the page the row before loaded, from its own stored
  // settings and time, unless it is marked fresh.
  let shared = null;
  for (const r of rows) {
    await t.test(r.name, async () => {
      const { page, errors } = r.fresh || !shared
        ? (shared = await env.open({ time: r.time, init: INIT, stored: r.stored }))
        : await env.startRow(shared, { time: r.time, stored: r.stored });
      await page.clock.runFor(r.settle ?? 200);
      await r.run(page);
      assert.deepEqual(errors, []);
    });
  }
});
