// Usage statistics against a loopback stand-in of the statistics service: the
// batch body, when batches leave, what is kept on failure, the switch, the
// settings and error reports, and that nothing personal is ever sent. The page
// is packed with the stand-in's address and a test key; time is page.clock.
//
// Statistics never run under automation (navigator.webdriver). The browser
// these tests drive is automated, so each page gets an init script that
// hides the flag before the page's own script runs: the page itself has no
// switch for tests, and a production build has nothing a test could turn on.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js, storedRecord, STILL } from './harness.mjs';
import { packPage, SERVICE_DEFAULTS } from '../../tools/pack.mjs';
import { loopbackCert, startFake } from './fake_service.mjs';

const TEST_KEY = 'tst_' + 'A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8S9t0U1v2';
const UUID4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

/** The desktop host as the page sees it, without the automation flag; every
 * fetch is noted with whether it may outlive the page. */
const HOST = () => {
  Object.defineProperty(Navigator.prototype, 'webdriver', { get: () => false, configurable: true });
  window.TOCKWHEEL_PLATFORM = 'linux';
  window.posted = [];
  window.webkit = { messageHandlers: { flip: { postMessage: (t) => window.posted.push(JSON.parse(t)) } } };
  window.fetches = [];
  const f = window.fetch;
  window.fetch = function (url, init) {
    const seen = { url: String(url), keepalive: !!(init && init.keepalive), size: init && typeof init.body === 'string' ? init.body.length : 0, done: false };
    window.fetches.push(seen);
    const request = f.apply(this, arguments);
    request.then(() => { seen.done = true; }, () => { seen.done = true; });
    return request;
  };
};

/** The version file the launch's update check reads: this version, nothing to do. */
const CURRENT = { status: 200, body: { linux: { version: '1.0.1', url: 'https://tockwheel.example.com/download' } } };

let stats;
let env;
let plain;
before(async () => {
  stats = await startFake(loopbackCert());
  const doc = await packPage({ door: true, statsKey: TEST_KEY,
    services: { ...SERVICE_DEFAULTS, stats: stats.origin, update: stats.origin, updateFallback: stats.origin } });
  env = await startPage({ doc });
  plain = await startPage();
});
after(async () => { await env.close(); await plain.close(); await stats.close(); });
beforeEach(() => {
  stats.reset();
  stats.answer = (r) => (r.path === '/batch/' ? { status: 200, body: { status: 1 } } : CURRENT);
});

/** Opens the page as the desktop host shows it; flips land at once and the
 * ticker stays still (no test here looks at either). */
function open(opts = {}) {
  return env.open({ init: HOST, allow: [stats.origin], ...opts, stored: { ...STILL, ...(opts.stored || {}) } });
}

/** A test of the stand-in's requests: this many batches received. */
function sentBatches(n) {
  return (rs) => rs.filter((r) => r.path === '/batch/').length === n;
}

/** Waits until the stand-in has received `n` batches and the page has every
 * answer: the stand-in notes a request before it answers, and a send made
 * while the last one is still in flight on the page's side is skipped. */
async function answered(page, n, what) {
  await stats.until(sentBatches(n), what);
  await page.waitForFunction(() => window.fetches.every((f) => f.done));
}

/** The batches the stand-in received, in order. */
function batches() {
  return stats.to('/batch/').map((r) => r.json);
}

/** The events of every batch received, as [event, properties without the common ones]. */
function events() {
  return batches().flatMap((b) => b.batch).map((e) => {
    const { distinct_id, app_version, platform, $geoip_disable, $process_person_profile, ...own } = e.properties;
    return [e.event, own];
  });
}

test('the first batch leaves 10 s after the launch event, in the batch interface\'s shape', async () => {
  const { page, errors } = await open({ time: '2026-03-02T10:00:00Z',
    stored: { h24: false, theme: 'amber', custom: 'ALICE SMITH LIVES HERE', city: 'Oslo' } });
  await page.clock.runFor(4000);
  // The launch is queued at 4 s; nothing leaves before 10 s later.
  await page.clock.runFor(9000);
  assert.equal(stats.to('/batch/').length, 0);
  await page.clock.runFor(1000);
  await stats.until((rs) => rs.some((r) => r.path === '/batch/'), 'the first batch');
  const [req] = stats.to('/batch/');
  assert.equal(req.method, 'POST');
  assert.match(req.headers['content-type'], /^application\/json/);
  assert.equal(req.headers.cookie, undefined);
  const body = req.json;
  assert.deepEqual(Object.keys(body), ['api_key', 'historical_migration', 'batch']);
  assert.equal(body.api_key, TEST_KEY);
  assert.equal(body.historical_migration, false);
  assert.equal(body.batch.length, 1);
  const [e] = body.batch;
  assert.deepEqual(Object.keys(e), ['event', 'properties', 'timestamp']);
  assert.equal(e.event, 'app_opened');
  assert.equal(e.timestamp, '2026-03-02T10:00:04.000Z');
  const id = e.properties.distinct_id;
  assert.match(id, UUID4);
  assert.deepEqual(e.properties, {
    lang: 'en', theme: 'amber', theme_kind: 'builtin', clock: '12h', screen: '1280-1919',
    distinct_id: id, app_version: '1.0.1', platform: 'linux', $geoip_disable: true, $process_person_profile: false,
  });
  // The id is kept, and it is the only identifier: nothing of the user's own goes out.
  assert.equal((await storedRecord(page)).statsId, id);
  assert.doesNotMatch(req.text, /ALICE|Oslo/i);
  assert.deepEqual(errors, []);
});

test('settings reports: a run of changes of one field counts once, 2 s after the last', async () => {
  const { page, errors } = await open({ stored: { bright: 50 } });
  await page.clock.runFor(4000);
  // Five brightness steps within 2 s.
  for (let i = 0; i < 5; i++) {
    await page.keyboard.press('ArrowUp');
    await page.clock.runFor(400);
  }
  assert.equal(await js(page, 'S.bright'), 75);
  await page.keyboard.press('s');
  await page.keyboard.press('h');
  // A bound panel control and the language picker.
  await page.click('#gear');
  await page.click('#oColon');
  await page.selectOption('#oColon', 'solid');
  await page.selectOption('#oLang', 'de');
  await page.clock.runFor(1900);
  assert.deepEqual(events().filter(([n]) => n === 'settings_changed'), [], 'nothing before the 2 s have passed');
  await page.clock.runFor(10000);
  await stats.until((rs) => rs.some((r) => r.path === '/batch/'), 'a batch');
  const keys = events().filter(([n]) => n === 'settings_changed').map(([, p]) => p.key);
  assert.deepEqual(keys.sort(), ['bright', 'colon', 'h24', 'lang', 'seconds']);
  assert.deepEqual(errors, []);
});

test('theme choices on a library card and installs from a file are reported, pack ids only when they are store ids', async () => {
  const { page, errors } = await open();
  await page.clock.runFor(4000);
  await js(page, `(S.theme = 'paper', trackTheme('library'), S.theme = 'pack:Alice Smith', trackTheme('library'),
    statsInstalled({ id: 'neon-nights' }, 'file'), statsInstalled({ id: 'alices-own' }, 'link'), statsInstalled({}, 'file'))`);
  await js(page, 'window.tockWheelFlushStats()');
  await stats.until((rs) => rs.some((r) => r.path === '/batch/'), 'the flushed batch');
  assert.deepEqual(events().slice(1), [
    ['theme_changed', { theme: 'paper', kind: 'builtin', how: 'library' }],
    ['theme_changed', { theme: 'other', kind: 'pack', how: 'library' }],
    ['theme_installed', { theme: 'neon-nights', source: 'file' }],
    ['theme_installed', { theme: 'alices-own', source: 'link' }],
  ]);
  assert.deepEqual(errors, []);
});

test('a library card press reports theme_changed', async () => {
  const { page, errors } = await open();
  await page.clock.runFor(4000);
  // (Pressed from script: the library's opening transition waits on frames, which the test clock holds.)
  await js(page, `(document.getElementById('bThemeLibrary').click(),
    document.querySelector('#themeBuiltinGrid .app-theme-card[data-value="green"] .app-theme-action').click())`);
  assert.equal(await js(page, 'S.theme'), 'green');
  await js(page, 'window.tockWheelFlushStats()');
  await stats.until((rs) => rs.some((r) => r.path === '/batch/'), 'the flushed batch');
  assert.deepEqual(events().filter(([n]) => n === 'theme_changed'), [['theme_changed', { theme: 'green', kind: 'builtin', how: 'library' }]]);
  assert.deepEqual(errors, []);
});

test('150 events queued while offline leave as one batch of the newest 100', async () => {
  const { page, context } = await open();
  // The launch event first (queued at 4 s, its batch due at 14 s), then 150 more while offline.
  await page.clock.runFor(4000);
  await context.setOffline(true);
  await js(page, 'Array.from({ length: 150 }, (_, i) => track("probe", { i })).length');
  await page.clock.runFor(10000);
  assert.equal(stats.to('/batch/').length, 0);
  await context.setOffline(false);
  // Going offline counted as a send: the next try is a minute later.
  await page.clock.runFor(59000);
  assert.equal(stats.to('/batch/').length, 0);
  await page.clock.runFor(1000);
  await stats.until((rs) => rs.some((r) => r.path === '/batch/'), 'the batch after going online');
  const probes = events().filter(([n]) => n === 'probe').map(([, p]) => p.i);
  assert.equal(batches().length, 1);
  assert.equal(batches()[0].batch.length, 100);
  assert.deepEqual(probes, Array.from({ length: 100 }, (_, i) => i + 50));
});

test('a batch refused with 503 is sent again with the next; one refused with 400 is dropped', async () => {
  const statuses = [503, 400, 200];
  stats.answer = (r) => (r.path === '/batch/' ? { status: statuses.shift() ?? 200, body: '' } : CURRENT);
  const { page } = await open();
  await js(page, 'track("probe", { n: 1 })');
  await page.clock.runFor(10000);
  await answered(page, 1, 'the first batch');
  await js(page, 'track("probe", { n: 2 })');
  await page.clock.runFor(60000);
  await answered(page, 2, 'the second batch');
  await js(page, 'track("probe", { n: 3 })');
  await page.clock.runFor(60000);
  await stats.until(sentBatches(3), 'the third batch');
  // (The launch event rides along in the first two.)
  const sent = batches().map((b) => b.batch.filter((e) => e.event === 'probe').map((e) => e.properties.n));
  assert.deepEqual(sent, [[1], [1, 2], [3]]);
});

test('a 429 with Retry-After pauses every send until the pause has passed', async () => {
  const answers = [{ status: 429, body: '', headers: { 'Retry-After': '3600' } }];
  stats.answer = (r) => (r.path === '/batch/' ? answers.shift() || { status: 200, body: { status: 1 } } : CURRENT);
  const { page } = await open();
  await js(page, 'track("probe", { n: 1 })');
  await page.clock.runFor(10000);
  await answered(page, 1, 'the refused batch');
  // An hour of events and minutes: nothing leaves while the pause lasts.
  for (let i = 0; i < 59; i++) {
    await js(page, `track("probe", { n: ${i + 2} })`);
    await page.clock.runFor(60000);
  }
  assert.equal(stats.to('/batch/').length, 1);
  await page.clock.runFor(61000);
  await answered(page, 2, 'the batch after the pause');
  const probes = batches()[1].batch.filter((e) => e.event === 'probe').map((e) => e.properties.n);
  assert.deepEqual([probes.length, probes[0]], [60, 1], 'the refused batch went again with the rest');
});

test('switching statistics off drops the queue, the send in flight and the id; on again makes a new id', async () => {
  let release;
  stats.answer = (r) => (r.path === '/batch/' ? new Promise((ok) => { release = () => ok({ status: 503, body: '' }); }) : CURRENT);
  const { page, errors } = await open();
  await page.clock.runFor(4000);
  await page.clock.runFor(10000);
  await stats.until(sentBatches(1), 'the first batch, held by the stand-in');
  const id = (await storedRecord(page)).statsId;
  assert.match(id, UUID4);
  await js(page, 'track("probe", { n: 1 })');
  await js(page, `document.getElementById('oStats').click()`);
  assert.equal(await js(page, 'S.stats'), false);
  assert.equal((await storedRecord(page)).statsId, '');
  assert.equal(await js(page, 'S.statsId'), '');
  release();
  // Nothing comes back: not the aborted batch, not the queued event, no new report.
  await page.keyboard.press('ArrowDown');
  await page.clock.runFor(130000);
  await js(page, 'window.tockWheelFlushStats()');
  assert.equal(stats.to('/batch/').length, 1);
  assert.equal((await storedRecord(page)).statsId, '');
  // On again: the switch itself is reported, under a new id.
  stats.answer = (r) => (r.path === '/batch/' ? { status: 200, body: '' } : CURRENT);
  await js(page, `document.getElementById('oStats').click()`);
  await page.clock.runFor(2000);
  await js(page, 'window.tockWheelFlushStats()');
  await stats.until(sentBatches(2), 'the batch after switching on');
  const [e] = batches()[1].batch;
  assert.equal(e.event, 'settings_changed');
  assert.equal(e.properties.key, 'stats');
  assert.match(e.properties.distinct_id, UUID4);
  assert.notEqual(e.properties.distinct_id, id);
  assert.deepEqual(errors, []);
});

test('sends on leaving: kept alive past the page only under 60,000 characters', async () => {
  const { page } = await open();
  await js(page, 'track("probe", { n: 1 })');
  await js(page, 'window.dispatchEvent(new Event("pagehide"))');
  await answered(page, 1, 'the small batch');
  // 100 events of five 120-character texts: more than 60,000 characters.
  await js(page, `Array.from({ length: 100 }, (_, i) => track("big", { a: "a".repeat(120), b: "b".repeat(120),
    c: "c".repeat(120), d: "d".repeat(120), e: "e".repeat(120), i })).length`);
  await js(page, 'window.tockWheelFlushStats()');
  await stats.until(sentBatches(2), 'the big batch');
  const sent = await js(page, 'window.fetches.filter((f) => f.url.endsWith("/batch/"))');
  assert.equal(sent.length, 2);
  assert.ok(sent[0].size < 60000 && sent[0].keepalive, 'a small batch outlives the page');
  assert.ok(sent[1].size >= 60000 && !sent[1].keepalive, 'a big one is sent without keepalive');
  assert.equal(batches()[1].batch.length, 100);
});

test('page errors: cleaned, each message once, at most five', async () => {
  const { page } = await open();
  // A real uncaught error, then rejections and errors as the window reports them.
  await js(page, `queueMicrotask(() => { throw new Error('cannot open /home/alice/secret.txt for "Alice"'); })`);
  await js(page, `(() => {
    const reject = (reason) => window.dispatchEvent(new PromiseRejectionEvent('unhandledrejection', { promise: Promise.resolve(), reason }));
    reject(new Error('fetch https://example.com/u/alice failed'));
    reject('plain text reason from alice@example.com');
    reject(new Error('fetch https://example.com/u/bob failed'));
    for (const m of ['two', 'three', 'four', 'five', 'six']) window.dispatchEvent(new ErrorEvent('error', { message: 'error ' + m }));
  })()`);
  await js(page, 'window.tockWheelFlushStats()');
  await stats.until(sentBatches(1), 'the batch');
  const messages = events().filter(([n]) => n === 'page_error').map(([, p]) => p.message);
  assert.deepEqual(messages, [
    // A path from the root goes to the end of its line (it may hold spaces);
    // an address is one word, and the two fetches are one message.
    'Uncaught Error: cannot open',
    'fetch failed',
    'plain text reason from',
    'error two',
    'error three',
  ]);
  assert.doesNotMatch(stats.to('/batch/')[0].text, /alice|bob|secret|example\.com/i);
});

/** The desktop host as the page sees it under automation (the flag left on). */
const AUTOMATED_HOST = () => {
  window.TOCKWHEEL_PLATFORM = 'linux';
};

/** A plain browser: no host, the automation flag hidden. */
const PLAIN_BROWSER = () => {
  Object.defineProperty(Navigator.prototype, 'webdriver', { get: () => false, configurable: true });
};

const VERSION_FILE = '/api/version.json';

// Where the page must ask nothing: the update check and the statistics, each
// where it may not run. `build` is the page packed with a statistics key and
// this file's stand-in for both services ('keyed'), or the plain page ('plain':
// no key, the example addresses, which the test browser refuses). Every row
// also checks that the stand-in heard none of the paths named in `never`. A
// row marked `shares` starts on the page the row before loaded, reset (the
// same host and build; what it checks does not depend on the load).
const SILENT = [
  { name: 'update check: under automation the check never runs and its button stays hidden', build: 'keyed',
    init: AUTOMATED_HOST, never: [VERSION_FILE],
    check: async (page) => {
      await page.clock.runFor(5000);
      assert.equal(await js(page, `document.getElementById('bUpdCheck').hidden`), true);
    } },
  { name: 'statistics: under automation they are impossible and the switch is hidden', build: 'keyed',
    init: AUTOMATED_HOST, never: ['/batch/'], shares: true,
    check: async (page) => {
      assert.equal(await js(page, 'navigator.webdriver'), true);
      assert.equal(await js(page, 'statsPossible()'), false);
      assert.equal(await js(page, 'document.querySelector(\'[data-k="oStats"]\').hidden'), true);
    } },
  { name: 'update check: in a plain browser no check runs and a stored version shows nothing', build: 'keyed',
    init: PLAIN_BROWSER, stored: { updSeen: '1.0.5', updUrl: 'https://tockwheel.example.com/download' }, never: [VERSION_FILE],
    check: async (page) => {
      await page.clock.runFor(5000);
      assert.equal(await js(page, `document.getElementById('bUpdCheck').hidden`), true);
      assert.equal(await js(page, `document.getElementById('updLine').hidden`), true);
      assert.equal(await js(page, `document.getElementById('gear').classList.contains('upd')`), false);
    } },
  { name: 'statistics: switched off, nothing is ever sent and no id is stored', build: 'keyed',
    init: HOST, stored: { stats: false }, never: ['/batch/'],
    check: async (page) => {
      await page.clock.runFor(4000);
      await page.keyboard.press('ArrowUp');
      await js(page, 'window.dispatchEvent(new ErrorEvent("error", { message: "boom" }))');
      await page.clock.runFor(75000);
      await js(page, 'window.tockWheelFlushStats()');
      await js(page, 'window.dispatchEvent(new Event("pagehide"))');
      assert.deepEqual(await js(page, 'window.fetches.filter((f) => f.url.endsWith("/batch/"))'), []);
      assert.equal((await storedRecord(page)).statsId, '');
    } },
  { name: 'statistics: without a key the switch is hidden and nothing is sent', build: 'plain',
    init: HOST, never: [],
    check: async (page, errors) => {
      await page.clock.runFor(4000);
      await page.keyboard.press('ArrowUp');
      await page.clock.runFor(75000);
      await js(page, 'window.tockWheelFlushStats()');
      assert.equal(await js(page, 'document.querySelector(\'[data-k="oStats"]\').hidden'), true);
      assert.equal(await js(page, 'statsPossible()'), false);
      assert.deepEqual(await js(page, 'window.fetches.filter((f) => !f.url.includes("version.json"))'), []);
      assert.equal((await storedRecord(page)).statsId, '');
      // (The update check's requests to the example domain are refused by the test browser.)
      assert.deepEqual(errors.filter((e) => !/ERR_BLOCKED_BY_CLIENT/.test(e)), []);
    } },
];

test('no request where the page must not ask', async (t) => {
  let last = null;
  for (const row of SILENT) {
    await t.test(row.name, async () => {
      stats.reset();
      const stored = { ...STILL, ...row.stored };
      const { page, errors } = row.shares && last ? await env.reset(last, { stored })
        : row.build === 'plain' ? await plain.open({ init: row.init, stored })
          : await env.open({ init: row.init, allow: [stats.origin], stored });
      last = row.build === 'keyed' ? { page } : null;
      await row.check(page, errors);
      assert.deepEqual(stats.requests.map((r) => r.path).filter((p) => row.never.includes(p)), []);
    });
  }
});

test('the features report their own events: a fresh countdown, weather on, degrees, hearts, Shuffle and rotation', async () => {
  const { page, errors } = await open({ stored: { timerMin: 7.6 } });
  await page.clock.runFor(4000);
  // (Pressed from script: the panel's transitions wait on frames, which the test clock holds.)
  await js(page, `(() => {
    const go = document.getElementById('oTimerGo');
    go.click();            // a fresh start
    go.click();            // pause
    go.click();            // resume: not a new start
    const w = document.getElementById('oWeather');
    if (!w.checked) w.click();
    const u = document.getElementById('oUnits');
    u.value = 'F';
    u.dispatchEvent(new Event('input', { bubbles: true }));
    // The hearts of two built-in themes, on the library's cards.
    openThemeLibrary('mine');
    for (const id of ['green', 'amber']) document.querySelector('#themeBuiltinGrid .fav-heart[data-fav="' + id + '"]').click();
    document.getElementById('bFavShuffle').click();
    const every = document.getElementById('oFavEvery');
    every.value = '10';
    every.dispatchEvent(new Event('change', { bubbles: true }));
  })()`);
  await page.clock.runFor(2500);
  await js(page, 'window.tockWheelFlushStats()');
  await stats.until((rs) => rs.some((r) => r.path === '/batch/'), 'the flushed batch');
  const seen = events().filter(([n]) => n !== 'app_opened');
  assert.deepEqual(seen.filter(([n]) => n === 'timer_started'), [['timer_started', { minutes: 8 }]]);
  assert.deepEqual(seen.filter(([n]) => n === 'weather_turned_on'), [['weather_turned_on', {}]]);
  assert.deepEqual(seen.filter(([n]) => n === 'favorites_changed').map(([, p]) => p.count), [1, 2]);
  const shuffled = seen.filter(([n, p]) => n === 'theme_changed' && p.how === 'shuffle');
  assert.equal(shuffled.length, 1);
  assert.ok(['green', 'amber'].includes(shuffled[0][1].theme));
  const keys = seen.filter(([n]) => n === 'settings_changed').map(([, p]) => p.key).sort();
  for (const k of ['favEvery', 'tempF', 'weather']) assert.ok(keys.includes(k), k + ' in ' + keys);
  assert.deepEqual(errors, []);
});
