// Shared helpers of the page tests: pack the page once per test process,
// serve it from a loopback HTTP server, drive /usr/bin/chromium through
// playwright-core with a controlled clock, and read back what the page shows.
//
//   import { startPage } from './harness.mjs';
//   const env = await startPage();                       // once per test file
//   const { page, errors } = await env.open({ time: '2026-03-02T12:59:00', stored: {...} });
//   ...
//   await env.close();                                   // in after()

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
  // The flap sounds start without a click or key first, as in the host's web view.
  '--autoplay-policy=no-user-gesture-required',
];
export const KEY = 'slatedeck.v32';

// Headless Chromium builds the address bar's pop-up (a page of its own, some
// 400 scripts and style sheets) for every new browser context, which more than
// doubled what opening the page costs the tests. Chromium keeps only the last
// --disable-features switch, so the driver's own list is taken over and these
// are added to it; if that list cannot be found the browser starts as before.
const SPARED_FEATURES = ['WebUIOmniboxPopup', 'WebUIOmniboxFullPopup', 'WebUIOmniboxAimPopup'];

/** The launch options: the driver's disabled features with SPARED_FEATURES added. */
function launchOptions() {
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
/** The packed document, built once per test process: the test build, whose
 * door puts every top-level name of every module on window (readable, and
 * writable where the binding is not a constant), so that tests can look
 * inside and wrap the page's functions. */
export function pagedoc() {
  if (packed === null) packed = packPage({ door: true });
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

/** Launches Chromium and the server. Returns { open, close, origin, browser }. */
export async function startPage({ doc } = {}) {
  const { server, origin } = await serve(doc ?? await pagedoc());
  // playwright-core gives every launch a fresh, temporary --user-data-dir.
  const browser = await chromium.launch(launchOptions());
  const contexts = new Set();

  /**
   * Opens the page in a fresh browser context.
   *  time:        wall-clock time the page starts at (Date, ms or text); page.clock is installed before load
   *  stored:      object (stored as JSON) or text (stored as is) under "slatedeck.v32"; undefined = nothing
   *  storage:     extra localStorage entries { key: text or object } (older records, ".pane", ...)
   *  lang:        navigator.language (the browser's locale)
   *  reducedMotion: 'reduce' or 'no-preference'
   *  viewport:    { width, height }
   *  init:        a function or script text run before the page's own script (e.g. to stub a host)
   *  pause:       true (default) keeps the page clock paused at `time` until the test advances it
   *  prepare:     async (context) => … run before the page loads (routes, permissions, geolocation)
   *  allow:       further loopback origins the page may reach (a test's fake services, whose
   *               certificates are made for the test and not checked)
   */
  async function open({ time = '2026-03-02T10:00:00', stored, storage = {}, lang = 'en-US', reducedMotion = 'no-preference',
    viewport = { width: 1280, height: 720 }, init, pause = true, path = '/slatedeck.html', prepare, allow = [] } = {}) {
    for (const a of allow) if (!/^https?:\/\/127\.0\.0\.1:\d+$/.test(a)) throw new Error('only loopback origins: ' + a);
    const context = await browser.newContext({ locale: lang, reducedMotion, viewport, serviceWorkers: 'block',
      ignoreHTTPSErrors: allow.length > 0 });
    contexts.add(context);
    // A busy machine can take long to load a page; waits end as soon as they are met.
    context.setDefaultTimeout(180000);
    context.setDefaultNavigationTimeout(180000);
    // Nothing leaves the machine: every request off the loopback server is refused.
    const reachable = [origin, ...allow].map((o) => o + '/');
    await context.route((url) => !reachable.some((o) => url.href.startsWith(o)), (route) => route.abort('blockedbyclient'));
    const page = await context.newPage();
    const errors = [];
    const warnings = [];
    page.on('pageerror', (e) => errors.push(String(e && e.stack || e)));
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); if (m.type() === 'warning') warnings.push(m.text()); });
    const start = new Date(time);
    // Paused from the start: nothing in the page moves until the test advances
    // the clock (page.clock.runFor / fastForward / setSystemTime). The clock is
    // installed an hour early so that pausing at `start` is never "in the past"
    // however slowly the browser answers.
    if (pause) {
      await page.clock.install({ time: new Date(start.getTime() - 3600000) });
      await page.clock.pauseAt(start);
    } else {
      await page.clock.install({ time: start });
    }
    const entries = { ...storage };
    if (stored !== undefined) entries[KEY] = stored;
    if (Object.keys(entries).length) {
      await page.goto(origin + '/blank');
      await page.evaluate((e) => {
        localStorage.clear();
        for (const [k, v] of Object.entries(e)) localStorage.setItem(k, typeof v === 'string' ? v : JSON.stringify(v));
      }, entries);
    }
    if (init) await page.addInitScript(init);
    if (prepare) await prepare(context);
    await page.goto(origin + path);
    return { page, context, errors, warnings };
  }

  async function close() {
    for (const c of contexts) await c.close().catch(() => {});
    await browser.close().catch(() => {});
    await new Promise((ok) => server.close(ok));
  }

  return { open, close, origin, browser };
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
