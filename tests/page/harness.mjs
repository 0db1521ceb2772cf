// Shared helpers of the page tests: the packed page, a loopback HTTP server
// for it, /usr/bin/chromium driven through playwright-core with a controlled
// clock, and readers of what the page shows.
//
//   import { startPage } from './harness.mjs';
//   const env = await startPage();                       // once per test file
//   const { page, errors } = await env.open({ time: '2026-03-02T12:59:00', stored: {...} });
//   ...
//   await env.reset(r, { stored: {...} });               // a table's next row on the same page
//   await env.startRow(r, { time, stored });             // ... started as a load would (turns, ticker, idle)
//   await env.close();                                   // in after()
//
// tests/page/run.mjs packs the page once and starts one browser for the whole
// run (TOCKWHEEL_TEST_PAGE, TOCKWHEEL_BROWSER_WS); a file run on its own packs
// and launches for itself.

import http from 'node:http';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { chromium } from 'playwright-core';
import { packPage } from '../../tools/pack.mjs';

export const CHROMIUM = process.env.TOCKWHEEL_CHROMIUM || '/usr/bin/chromium';
export const CHROMIUM_ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];
export const KEY = 'slatedeck.v32';
/** The time zone every page runs in unless a test names another: the machine's
 * own zone never decides a result. */
export const ZONE = 'UTC';
/** Settings that make every flip land at once and keep the ticker still, for
 * tests that check where the page ends up rather than how it gets there. */
export const STILL = Object.freeze({ flipAll: 'off', ticker: false });

/** An init script: the desktop host as the page sees it, its platform and a
 * channel that records what the page posts (window.posted, parsed). */
export const RECORDING_HOST = `(() => {
  window.TOCKWHEEL_PLATFORM = 'linux';
  window.posted = [];
  window.webkit = { messageHandlers: { flip: { postMessage: (t) => posted.push(JSON.parse(t)) } } };
})();`;

// Headless Chromium builds the address bar's pop-up (a page of its own, some
// 400 scripts and style sheets) for every new browser context, which more than
// doubled what opening the page costs the tests. Chromium keeps only the last
// --disable-features switch, so the driver's own list is taken over and these
// are added to it; if that list cannot be found the browser starts as before.
const SPARED_FEATURES = ['WebUIOmniboxPopup', 'WebUIOmniboxFullPopup', 'WebUIOmniboxAimPopup'];

/** The launch options: the driver's disabled features with SPARED_FEATURES added. */
export function launchOptions() {
  const options = { executablePath: CHROMIUM, headless: true, args: [...CHROMIUM_ARGS] };
  let own = [];
  try {
    const main = createRequire(import.meta.url).resolve('playwright-core');
    const bundle = readFileSync(join(dirname(main), 'lib', 'coreBundle.js'), 'utf8');
    const list = /disabledFeatures = \[([\s\S]*?)\]\.filter/.exec(bundle);
    if (list) own = [...list[1].matchAll(/^\s*"([A-Za-z0-9]+)"/gm)].map((m) => m[1]);
  } catch {
    // The driver's bundle is laid out differently: the browser starts as before.
  }
  if (own.length > 0) {
    options.ignoreDefaultArgs = ['--disable-features=' + own.join(',')];
    options.args.push('--disable-features=' + [...own, ...SPARED_FEATURES].join(','));
  }
  return options;
}

let packed = null;
/** The packed document: the test build, whose door puts the internal names
 * that door.mjs lists on window (readable, and writable where the list lets
 * tests replace them), so that a test can look inside or wrap a function where
 * behaviour cannot show what it checks. Packed once per run by run.mjs, else
 * once per test process. */
export function pagedoc() {
  if (packed === null) {
    const file = process.env.TOCKWHEEL_TEST_PAGE;
    packed = file ? Promise.resolve(readFileSync(file, 'utf8')) : packPage({ door: true });
  }
  return packed;
}

/** Serves the page at /slatedeck.html and an empty same-origin page at /blank
 * (used to seed storage before the page loads). Listens on 127.0.0.1 only. */
async function serve(doc) {
  const server = http.createServer((req, res) => {
    const path = new URL(req.url, 'http://127.0.0.1').pathname;
    if (path === '/slatedeck.html' || path === '/') {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      res.end(doc);
    } else if (path === '/blank') {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end('<!DOCTYPE html><title>blank</title>');
    } else {
      res.writeHead(404, { 'content-type': 'text/plain' });
      res.end('not found');
    }
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return { server, origin: `http://127.0.0.1:${server.address().port}` };
}

/** The run's shared browser when run.mjs started one, else one of this process's own. */
async function browserForFile() {
  const ws = process.env.TOCKWHEEL_BROWSER_WS;
  if (ws) return { browser: await chromium.connect(ws), shared: true };
  return { browser: await chromium.launch(launchOptions()), shared: false };
}

const DEFAULT_VIEWPORT = Object.freeze({ width: 1280, height: 720 });
/** The wall-clock time a page starts at unless a test names another. */
const DEFAULT_TIME = '2026-03-02T10:00:00';

/** Launches (or joins) the browser and starts the server. Returns { open, close, origin, browser }. */
export async function startPage({ doc } = {}) {
  const { server, origin } = await serve(doc ?? await pagedoc());
  const { browser } = await browserForFile();
  const contexts = new Set();
  // The file's reusable pages: one context and page for each set of context
  // options (locale, zone, motion, further origins, init script) that opens share.
  const reusable = new Map();
  /** The slot of each page open() gave, for reset(). */
  const slots = new WeakMap();

  async function newContext({ lang, reducedMotion, viewport, screen, zone, allow, init }) {
    const context = await browser.newContext({ locale: lang, reducedMotion, viewport, screen, timezoneId: zone ?? undefined,
      serviceWorkers: 'block', ignoreHTTPSErrors: allow.length > 0 });
    contexts.add(context);
    context.on('close', () => contexts.delete(context));
    // A busy machine can take long to load a page; waits end as soon as they are met.
    context.setDefaultTimeout(180000);
    context.setDefaultNavigationTimeout(180000);
    // Nothing leaves the machine: every request off the loopback server is refused.
    const reachable = [origin, ...allow].map((o) => o + '/');
    await context.route((url) => !reachable.some((o) => url.href.startsWith(o)), (route) => route.abort('blockedbyclient'));
    const page = await context.newPage();
    const sink = { errors: [], warnings: [] };
    page.on('pageerror', (e) => sink.errors.push(String(e && e.stack || e)));
    page.on('console', (m) => {
      if (m.type() === 'error') sink.errors.push(m.text());
      if (m.type() === 'warning') sink.warnings.push(m.text());
    });
    if (init) await page.addInitScript(init);
    const slot = { context, page, sink, clocked: false };
    slots.set(page, slot);
    return slot;
  }

  /** Puts the clock at `start`, paused or running. The first call on a context installs it. */
  async function setClock(slot, start, pause) {
    const { page } = slot;
    if (!slot.clocked) {
      slot.clocked = true;
      // Installed an hour early so that pausing at `start` is never "in the past"
      // however slowly the browser answers.
      if (pause) {
        await page.clock.install({ time: new Date(start.getTime() - 3600000) });
        await page.clock.pauseAt(start);
      } else {
        await page.clock.install({ time: start });
      }
      return;
    }
    if (pause) {
      // An hour early for the same reason: a clock left running by the last
      // test moves on between two calls, and pausing at `start` would then be
      // "in the past" (the page is blank here, so the hour's timers are cheap).
      await page.clock.setSystemTime(new Date(start.getTime() - 3600000));
      await page.clock.pauseAt(start);
    } else {
      await page.clock.setSystemTime(start);
      await page.clock.resume();
    }
  }

  /**
   * Opens the page. Opens with the same context options (locale, zone, motion,
   * further origins and init script) share one context and page in this file:
   * the earlier test's page is left for a blank one, every storage is emptied,
   * routes, network and viewport are put back, the clock is set and the page
   * loads anew. An open with a prepare step, or with `fresh`, gets a context
   * of its own.
   *  time:        wall-clock time the page starts at (Date, ms or text); page.clock is installed before load
   *  stored:      object (stored as JSON) or text (stored as is) under "slatedeck.v32"; undefined = nothing
   *  storage:     extra localStorage entries { key: text or object } (older records, ".pane", ...)
   *  lang:        navigator.language (the browser's locale)
   *  zone:        the time zone (default ZONE); null leaves it to the test, which must then set it
   *               itself (Emulation.setTimezoneOverride in `prepare`), since a context given a zone
   *               refuses a change of zone from outside
   *  reducedMotion: 'reduce' or 'no-preference'
   *  viewport:    { width, height }
   *  screen:      { width, height } of the screen the window stands on; unset, the screen is the
   *               viewport's size and the page sees itself full screen; larger, a window on it
   *  init:        a function or script text run before the page's own script (e.g. to stub a host);
   *               it runs on the blank page that seeds storage too
   *  pause:       true (default) keeps the page clock paused at `time` until the test advances it
   *  prepare:     async (context) => … run before the page loads (routes, permissions, geolocation)
   *  allow:       further loopback origins the page may reach (a test's fake services, whose
   *               certificates are made for the test and not checked)
   *  fresh:       true gives a context of its own
   */
  async function open({ time = DEFAULT_TIME, stored, storage = {}, lang = 'en-US', zone = ZONE,
    reducedMotion = 'no-preference', viewport = DEFAULT_VIEWPORT, screen, init, pause = true, path = '/slatedeck.html',
    prepare, allow = [], fresh = false } = {}) {
    for (const a of allow) if (!/^https?:\/\/127\.0\.0\.1:\d+$/.test(a)) throw new Error('only loopback origins: ' + a);
    const options = { lang, reducedMotion, viewport, screen, zone, allow, init };
    const shared = !fresh && !prepare;
    const key = JSON.stringify([lang, zone, reducedMotion, screen ?? null, allow, init === undefined ? null : String(init)]);
    let slot = shared ? reusable.get(key) : undefined;
    if (slot && !contexts.has(slot.context)) slot = undefined;
    if (slot) {
      const { page, context } = slot;
      await page.unrouteAll({ behavior: 'ignoreErrors' });
      await context.setOffline(false);
      const size = page.viewportSize();
      if (!size || size.width !== viewport.width || size.height !== viewport.height) await page.setViewportSize(viewport);
    } else {
      slot = await newContext(options);
      if (shared) reusable.set(key, slot);
    }
    const { page, context, sink } = slot;
    const start = new Date(time);
    // The blank page first: the earlier test's page stops before its storage is emptied.
    await page.goto(origin + '/blank');
    await setClock(slot, start, pause);
    const entries = { ...storage };
    if (stored !== undefined) entries[KEY] = stored;
    await page.evaluate(async (e) => {
      localStorage.clear();
      sessionStorage.clear();
      const dbs = indexedDB.databases ? await indexedDB.databases() : [];
      await Promise.all(dbs.map((db) => new Promise((done) => {
        const q = indexedDB.deleteDatabase(db.name);
        q.onsuccess = q.onerror = q.onblocked = done;
      })));
      for (const [k, v] of Object.entries(e)) localStorage.setItem(k, typeof v === 'string' ? v : JSON.stringify(v));
    }, entries);
    if (prepare) await prepare(context);
    // Each open reports its own page's errors and warnings.
    sink.errors = [];
    sink.warnings = [];
    await page.goto(origin + path);
    return { page, context, errors: sink.errors, warnings: sink.warnings };
  }

  /**
   * Starts a table's next row on the page an earlier open loaded, without
   * loading it again: every storage is emptied and seeded as open() does, the
   * clock is set, and the page builds its settings from storage and applies
   * them through its start-up's own first application (firstApplication: the
   * first full application, the first drawing of clock, strip and board, and
   * the refits of the face that follow). What is not a setting (an open panel,
   * a running countdown, timers, the page turned) stays: a row that needs a
   * fresh page opens one. Options: time, stored, storage, pause, as open().
   * Returns what open() returns, with the row's own errors and warnings.
   */
  async function reset({ page }, { time = DEFAULT_TIME, stored, storage = {}, pause = true } = {}) {
    const start = new Date(time);
    const slot = slots.get(page);
    if (!slot) throw new Error('reset takes a page that open() gave');
    // The clock is held where it stands (a running one a moment later), put
    // at the new time without running the timers the row before left, then
    // held or let run.
    for (let ahead = 0; ; ahead += 50) {
      try {
        await page.clock.pauseAt(await page.evaluate((a) => Date.now() + a, ahead));
        break;
      } catch (e) {
        if (!/to the past/.test(String(e)) || ahead > 5000) throw e;
      }
    }
    await page.clock.setSystemTime(start);
    if (!pause) await page.clock.resume();
    const entries = { ...storage };
    if (stored !== undefined) entries[KEY] = stored;
    await page.evaluate((e) => {
      localStorage.clear();
      sessionStorage.clear();
      for (const [k, v] of Object.entries(e)) localStorage.setItem(k, typeof v === 'string' ? v : JSON.stringify(v));
      initSettings();
      firstApplication();
    }, entries);
    // Each row reports its own errors and warnings from here on.
    slot.sink.errors = [];
    slot.sink.warnings = [];
    return { page, context: slot.context, errors: slot.sink.errors, warnings: slot.sink.warnings };
  }

  /**
   * Starts a row on a loaded page as a load at `opts.time` would: first a
   * still clock page a moment before that time (with `first` added to its
   * stored fields), on which the page's set-back guard sees the wall clock put
   * back and no turn or ticker step of the row before falls due (then
   * `ready(page)` runs); then reset() with `opts`, and the ticker's, board's
   * and input's times start now with the tick loop armed afresh, as on the
   * first frame. For rows whose checks count turns, ticker steps or idle time.
   */
  async function startRow(r, opts = {}, { first = {}, ready } = {}) {
    const { page } = r;
    const at = new Date(opts.time ?? DEFAULT_TIME).getTime();
    await reset(r, { time: at - 1500, stored: { ...STILL, pages: 'clock', ticker: false, ...first } });
    for (let i = 0; await page.evaluate(() => turning || page !== 'clock'); i++) {
      if (i > 40) throw new Error('the page did not turn back to the clock');
      await page.evaluate(() => goTo('clock'));
      await page.clock.runFor(500);
    }
    await page.clock.setSystemTime(new Date(at - 1500));
    await page.clock.runFor(1100);
    if (ready) await ready(page);
    const row = await reset(r, opts);
    await page.evaluate(() => { stripAt = boardAt = idleAt = checkAt = Date.now(); tick(); });
    return row;
  }

  async function close() {
    for (const c of [...contexts]) await c.close().catch(() => {});
    await browser.close().catch(() => {});
    await new Promise((ok) => server.close(ok));
  }

  return { open, reset, startRow, close, origin, browser };
}

/** An opener for tests that share one page: the first call opens it with the
 * test's options, each later call starts the test on it as a load would
 * (env.startRow). `getEnv` gives the file's harness, started in before(). */
export function sharedRows(getEnv) {
  let shared = null;
  return async (opts = {}) => {
    if (!shared) {
      shared = await getEnv().open(opts);
      return shared;
    }
    return getEnv().startRow(shared, opts);
  };
}

// ---- readers ---------------------------------------------------------------

/** val/want/flipping of the modules matched by a selector (default: the six clock modules). */
export function modules(page, selector = '#clock .digit') {
  return page.$$eval(selector, (els) => els.map((m) => ({
    val: m.val, want: m.want === undefined ? null : m.want,
    flipping: m.classList.contains('flipping'), waiting: !!m.st, running: !!m.t,
  })));
}

/** The clock's faces as text, e.g. "1259" (modules without a face give "?"). */
export async function clockFaces(page, count = 4) {
  const ms = await modules(page);
  return ms.slice(0, count).map((m) => (m.val === null ? '?' : m.val)).join('');
}

export function bodyClasses(page) {
  return page.evaluate(() => [...document.body.classList]);
}

/** A custom property as written on an element (root by default), trimmed. */
export function cssVar(page, name, selector = ':root') {
  return page.evaluate(([n, s]) => {
    const el = s === ':root' ? document.documentElement : document.querySelector(s);
    return el ? el.style.getPropertyValue(n).trim() : null;
  }, [name, selector]);
}

/** The computed value of a custom property. */
export function computedVar(page, name, selector = ':root') {
  return page.evaluate(([n, s]) => {
    const el = s === ':root' ? document.documentElement : document.querySelector(s);
    return el ? getComputedStyle(el).getPropertyValue(n).trim() : null;
  }, [name, selector]);
}

/** Serves opened.packs[id] (a text) as the host's saved download of id, under
 * the page's origin; any other download is not found. */
export async function routeDownloads(opened, origin) {
  opened.packs = {};
  await opened.page.route(origin + '/store/downloads/*', (route) => {
    const m = /\/store\/downloads\/([a-z0-9-]+)\.sdpack$/.exec(route.request().url());
    const body = opened.packs && m && opened.packs[m[1]];
    if (body) route.fulfill({ status: 200, contentType: 'application/json', body });
    else route.fulfill({ status: 404, body: 'not found' });
  });
}

/** The stored settings record parsed (null when missing or not JSON). */
export function storedRecord(page, key = KEY) {
  return page.evaluate((k) => { try { return JSON.parse(localStorage.getItem(k)); } catch { return null; } }, key);
}

/** Evaluates an expression in the page and returns its JSON-able value. */
export function js(page, expr, arg) {
  return page.evaluate(new Function('arg', `return (${expr});`), arg);
}

/** The packed document with `code` run just before the start-up script, for
 * tests that watch the start-up itself (wrapping the page's functions). */
export async function docWithPrelude(code) {
  const doc = await pagedoc();
  const mark = '// page/js/start.js';
  const at = doc.indexOf(mark);
  if (at < 0) throw new Error('start-up script not found in the packed page');
  return doc.slice(0, at) + `/* test prelude */\n${code}\n` + doc.slice(at);
}

/** Installs a recorder of every flap in the page: window.flaps gets one entry
 * per flap start { id, face, at } for modules marked with data-rec, and
 * window.lands one { id, at } per finished sequence. Wraps the page's own
 * runFlaps through the test build's door. */
export function recordFlaps(page) {
  return page.evaluate(() => {
    window.flaps = [];
    window.lands = [];
    const run = window.runFlaps;
    window.runFlaps = function (m, seq, rate, span, soundSpan, done) {
      const id = m.dataset.rec;
      if (id !== undefined) window.flaps.push({ id, start: performance.now(), seq: seq.slice(), span });
      return run(m, seq, rate, span, soundSpan, () => {
        if (id !== undefined) window.lands.push({ id, at: performance.now() });
        done();
      });
    };
  });
}
