// The update check against two loopback stand-ins of the version file's hosts
// (the maker's site and the fallback): which file counts, when the line and
// the dot show, putting a version off, the download page, the check by hand
// and its dialogs, and the daily schedule. Time is page.clock.
//
// Checks never run under automation (navigator.webdriver), and the browser
// these tests drive is automated: each page gets an init script that hides the
// flag before the page's own script runs. The page has no switch for tests.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js, storedRecord, STILL } from './harness.mjs';
import { packPage, SERVICE_DEFAULTS } from '../../tools/pack.mjs';
import { loopbackCert, startFake } from './fake_service.mjs';

const SITE = 'https://tockwheel.example.com';
const DOWNLOAD = SITE + '/download';
const HOUR = 3600000;
const DAY = 24 * HOUR;

const HOST = () => {
  Object.defineProperty(Navigator.prototype, 'webdriver', { get: () => false, configurable: true });
  window.TOCKWHEEL_PLATFORM = 'linux';
  window.posted = [];
  window.webkit = { messageHandlers: { flip: { postMessage: (t) => window.posted.push(JSON.parse(t)) } } };
};

let primary;
let fallback;
let env;
before(async () => {
  const cert = loopbackCert();
  primary = await startFake(cert);
  fallback = await startFake(cert);
  const doc = await packPage({ door: true, services: { ...SERVICE_DEFAULTS, site: SITE, update: primary.origin,
    updateFallback: fallback.origin } });
  env = await startPage({ doc });
});
after(async () => { await env.close(); await primary.close(); await fallback.close(); });
beforeEach(() => { primary.reset(); fallback.reset(); });

/** A version file naming `version` with `url` for this host kind. */
function file(version, url = DOWNLOAD) {
  return { status: 200, body: { linux: { version, url }, windows: { version: '9.9.9', url: DOWNLOAD } } };
}

/** A valid version file naming `version`, padded past 64 KiB; `declared`
 * sends its length ahead (else it comes in chunks of unknown total). */
function big(version, declared = false) {
  const f = file(version);
  const body = JSON.stringify({ ...f.body, notes: 'x'.repeat(70 * 1024) });
  return { ...f, body, ...(declared ? { headers: { 'content-length': String(Buffer.byteLength(body)) } } : {}) };
}

/** Opens the page as the desktop host shows it; flips land at once and the
 * ticker stays still, since these tests look at where the check ends up. */
function open(opts = {}) {
  return env.open({ init: HOST, allow: [primary.origin, fallback.origin], ...opts, stored: { ...STILL, ...(opts.stored || {}) } });
}

/** Starts a table's next row on the page an earlier row loaded: storage and
 * settings as a fresh open gives them, and the launch's timer set again as
 * the start-up sets it (4 s on), so that the row's launch check runs as after
 * a load. */
async function again(opened, opts = {}) {
  const row = await env.reset(opened, { ...opts, stored: { ...STILL, ...(opts.stored || {}) } });
  await js(row.page, '(setTimeout(appLaunched, 4000), 0)');
  return row;
}

/** Closes the dialog a row before left open, if any (a row waits for one of its own). */
async function closeAsk(page) {
  await js(page, `(askDone(false), 0)`);
  await page.waitForFunction(() => document.getElementById('ask').hidden);
}

/** Runs to the launch's check (4 s after load) and waits for the hosts asked. */
async function launchCheck(page, hosts) {
  await page.clock.runFor(4000);
  for (const h of hosts) await h.until((rs) => rs.length >= 1, 'the version file asked for');
  // The answer travels back; the page has used it once updAt and the line agree.
  await page.clock.runFor(0);
}

/** What the page shows: the line, its text, the dot. */
function shown(page) {
  return js(page, `({ line: !document.getElementById('updLine').hidden, text: document.getElementById('updText').textContent,
    dot: document.getElementById('gear').classList.contains('upd') })`);
}

/** Waits until the check has ended: the stored version or the attempt settles. */
async function settled(page, want) {
  for (let i = 0; i < 9000; i++) {
    if ((await js(page, 'S.updSeen')) === want) return;
    await new Promise((ok) => setTimeout(ok, 20));
  }
  throw new Error('the check never stored ' + want);
}

test('which version file counts, and when the line shows', async (t) => {
  const NOT_FOUND = { status: 404, body: 'not found' };
  const cases = [
    { name: 'the site answers 404, the fallback a newer version', first: NOT_FOUND, second: file('1.0.2'),
      seen: '1.0.2', line: true, hosts: 2 },
    { name: 'the site answers with text that is not JSON', first: { status: 200, body: '<html>', type: 'text/html' },
      second: file('1.0.10'), seen: '1.0.10', line: true, hosts: 2 },
    { name: 'the site sends a file past 64 KiB', first: big('1.0.9'), second: file('1.0.2'), seen: '1.0.2', line: true, hosts: 2 },
    { name: 'the site declares a file past 64 KiB', first: big('1.0.9', true), second: file('1.0.2'), seen: '1.0.2', line: true,
      hosts: 2 },
    { name: 'a version with a suffix fails the check without asking the fallback',
      first: file('1.0.2-beta'), second: file('1.0.3'), seen: '', line: false, hosts: 1 },
    { name: 'no member for this host kind', first: { status: 200, body: { windows: { version: '2.0', url: DOWNLOAD } } },
      second: file('1.0.3'), seen: '', line: false, hosts: 1 },
    { name: 'the same version', first: file('1.0.1'), seen: '1.0.1', line: false, hosts: 1 },
    { name: '1.0 is not newer than 1.0.1', first: file('1.0'), seen: '1.0', line: false, hosts: 1 },
    { name: 'a download page on another host', first: file('1.0.2', 'https://evil.example.net/download'),
      seen: '1.0.2', line: false, hosts: 1 },
    { name: 'a download page on plain http', first: file('1.0.2', 'http://tockwheel.example.com/download'),
      seen: '1.0.2', line: false, hosts: 1 },
    { name: 'a download page with a port', first: file('1.0.2', 'https://tockwheel.example.com:8443/download'),
      seen: '1.0.2', line: false, hosts: 1 },
    { name: 'a download page on www.', first: file('1.0.2', 'https://www.tockwheel.example.com/get'),
      seen: '1.0.2', line: true, hosts: 1 },
  ];
  // The rows share one loaded page: what they check is the launch check's
  // reading of the file, which a reset page repeats with its own launch.
  let opened = null;
  for (const c of cases) {
    await t.test(c.name, async () => {
      primary.reset();
      fallback.reset();
      primary.answer = () => c.first;
      if (c.second) fallback.answer = () => c.second;
      const { page } = opened ? await again(opened) : (opened = await open());
      await launchCheck(page, c.hosts === 2 ? [primary, fallback] : [primary]);
      if (c.seen) await settled(page, c.seen);
      else await page.clock.runFor(100);
      assert.equal(primary.requests.length, 1);
      assert.equal(fallback.requests.length, c.hosts - 1);
      const r = primary.requests[0];
      assert.equal(r.method, 'GET');
      assert.equal(r.path, '/api/version.json');
      assert.equal(r.headers.cookie, undefined);
      assert.equal(await js(page, 'S.updSeen'), c.seen);
      const s = await shown(page);
      assert.equal(s.line, c.line);
      assert.equal(s.dot, c.line);
      if (c.line) assert.equal(s.text, `Tockwheel ${c.seen} is available`);
      const stored = await storedRecord(page);
      assert.equal(stored.updAt, Date.parse('2026-03-02T10:00:04'), 'the attempt is saved');
    });
  }
});

test('nothing from the version file becomes markup', async () => {
  primary.answer = () => file('1.0.2', DOWNLOAD + '?<img src=x onerror="window.hit=1">');
  const { page } = await open();
  await launchCheck(page, [primary]);
  await settled(page, '1.0.2');
  assert.equal((await shown(page)).line, true);
  assert.equal(await js(page, `document.querySelectorAll('#updLine img, #updText *').length`), 0);
  assert.equal(await js(page, 'window.hit === undefined'), true);
});

test('Download opens the page through the host; Not now puts the version off until a newer one', async () => {
  primary.answer = () => file('1.0.2');
  const { page, errors } = await open();
  await launchCheck(page, [primary]);
  await settled(page, '1.0.2');
  // (Pressed from script: the HUD's transitions wait on frames, which the test clock holds.)
  await js(page, `document.getElementById('gear').click()`);
  await js(page, `document.getElementById('bUpdGet').click()`);
  assert.deepEqual(await js(page, `window.posted.filter((m) => m.type === 'open-url')`), [{ type: 'open-url', url: DOWNLOAD }]);
  assert.equal(await js(page, `document.getElementById('panel').classList.contains('open')`), true, 'the press stays at the button');
  await page.focus('#bUpdLater');
  await page.keyboard.press('Enter');
  assert.equal((await shown(page)).line, false);
  assert.equal((await storedRecord(page)).updSkip, '1.0.2');
  assert.equal(await js(page, 'document.activeElement.id'), 'oFind');
  // A day later the same version changes nothing; a newer one shows the line again.
  await page.clock.fastForward(DAY + HOUR);
  await primary.until((rs) => rs.length === 2, 'the next day\'s check');
  await page.clock.runFor(100);
  assert.equal((await shown(page)).line, false);
  primary.answer = () => file('1.0.3');
  await page.clock.fastForward(DAY + HOUR);
  await primary.until((rs) => rs.length === 3, 'the third check');
  await settled(page, '1.0.3');
  assert.deepEqual(await shown(page), { line: true, text: 'Tockwheel 1.0.3 is available', dot: true });
  assert.deepEqual(errors, []);
});

test('the line and dot show from start for a stored pending version, without a check', async () => {
  const { page } = await open({ stored: { updSeen: '1.0.5', updUrl: DOWNLOAD, updAt: Date.parse('2026-03-02T09:00:00') } });
  assert.deepEqual(await shown(page), { line: true, text: 'Tockwheel 1.0.5 is available', dot: true });
  await page.clock.runFor(5000);
  assert.equal(primary.requests.length, 0, 'the last check was an hour ago');
});

test('a check time two minutes ahead (the clock set back) makes the launch check fetch at once', async () => {
  primary.answer = () => file('1.0.1');
  const { page } = await open({ stored: { updAt: Date.parse('2026-03-02T10:02:00') } });
  await launchCheck(page, [primary]);
  assert.equal(primary.requests.length, 1);
});

test('the check by hand: busy while it runs, then a dialog that says what it found', async (t) => {
  const cases = [
    { name: 'up to date', answer: file('1.0.1'), text: "You're up to date", yes: false },
    { name: 'both hosts fail', answer: { status: 503, body: '' }, text: "Couldn't check for updates", yes: false },
    { name: 'a newer version on a page that may not open', answer: file('1.0.2', 'https://evil.example.net/'),
      text: "Couldn't check for updates", yes: false },
    { name: 'a newer version, put off before', answer: file('1.0.2'), stored: { updSkip: '1.0.2' },
      text: 'Tockwheel 1.0.2 is available', yes: 'Download' },
  ];
  // The rows share one loaded page with the panel open; each first closes the
  // dialog the row before ended with, since it waits for a dialog of its own.
  let opened = null;
  for (const c of cases) {
    await t.test(c.name, async () => {
      primary.reset();
      fallback.reset();
      let release;
      primary.answer = () => new Promise((ok) => { release = () => ok(c.answer); });
      fallback.answer = () => c.answer;
      const stored = { ...STILL, updAt: Date.parse('2026-03-02T09:30:00'), ...(c.stored || {}) };
      const { page } = opened ? await env.reset(opened, { stored }) : (opened = await open({ stored }));
      await closeAsk(page);
      if (!await js(page, 'panelIsOpen()')) await js(page, `document.getElementById('gear').click()`);
      assert.equal(await js(page, `document.getElementById('bUpdCheck').hidden`), false);
      await js(page, `document.getElementById('bUpdCheck').click()`);
      await primary.until((rs) => rs.length === 1, 'the check by hand');
      assert.equal(await js(page, `document.getElementById('bUpdCheck').getAttribute('aria-busy')`), 'true');
      // A second press while it runs does nothing.
      await js(page, `document.getElementById('bUpdCheck').click()`);
      release();
      await page.waitForFunction(() => !document.getElementById('ask').hidden);
      assert.equal(primary.requests.length, 1);
      assert.equal(await js(page, `document.getElementById('bUpdCheck').getAttribute('aria-busy')`), null);
      assert.equal(await js(page, `document.getElementById('askText').textContent`), c.text);
      const yes = await js(page, `(() => { const b = document.getElementById('bAskYes'); return b.hidden ? false : b.textContent; })()`);
      assert.equal(yes, c.yes);
      assert.equal(await js(page, `document.getElementById('bAskNo').textContent`), c.yes ? 'Close' : 'OK');
      if (c.stored) assert.equal((await storedRecord(page)).updSkip, '', 'the put-off is cleared');
      assert.equal((await storedRecord(page)).updAt, Date.parse('2026-03-02T10:00:00'));
    });
  }
});

// Where no check may run at all (under automation, in a plain browser) is a row
// of the table of silent cases in stats.test.mjs ('no request where the page must not ask').
