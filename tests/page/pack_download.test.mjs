// The page's own pack downloads against a loopback service that answers
// without end: the store site's pack fetched without a host, and the host's
// saved pack fetched by library sync. Each read stops just past the longest
// pack the page installs and fails as a pack too large; a pack within the
// limit installs as before.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { packPage, SERVICE_DEFAULTS } from '../../tools/pack.mjs';
import { startPage, js, STILL } from './harness.mjs';
import { startFake, loopbackCert } from './fake_service.mjs';
import { plainPack as pack } from './fixtures_pack.mjs';
import { T } from '../../page/js/state/texts.js';

const MIB = 1024 * 1024;
/** The longest pack text the page installs. */
const LIMIT = 16 * MIB;
/** What the service would send: four times the limit. */
const FLOOD = 64 * MIB;
const ROOT = '/v1/projects/test/databases/(default)/documents';

let env;
let fake;
before(async () => {
  fake = await startFake(loopbackCert());
  // The fake is the store site (packs without a host) and the document store (library sync).
  const doc = await packPage({ door: true, services: { ...SERVICE_DEFAULTS, site: fake.origin, docStore: fake.origin + ROOT } });
  env = await startPage({ doc });
});
after(async () => {
  await env.close();
  await fake.close();
});

/** The filler answer to a pack request; declared: with a Content-Length of the whole. */
const flood = (declared) => ({ status: 200, body: '{"id":"harbour-night",', flood: FLOOD,
  headers: declared ? { 'content-length': String(FLOOD) } : {} });

/** The read stopped early: the page hung up having been sent well under the whole. */
async function stoppedEarly(path, name) {
  const entry = fake.requests.find((r) => r.path === path);
  assert.ok(entry, name + ': requested');
  await fake.floodEnded(entry);
  assert.equal(entry.hungUp, true, name + ': the page hung up');
  assert.ok(entry.sent < LIMIT * 2, `${name}: ${entry.sent} bytes sent of ${FLOOD}`);
}

test('without a host, a store download past the pack limit stops early and fails as too large; one within it installs', async () => {
  const path = '/themepack/packs/city-lights/harbour-night.sdpack';
  const { page, errors } = await env.open({ pause: false, stored: STILL, allow: [fake.origin] });
  page.setDefaultTimeout(60000);
  const status = () => js(page, `(() => { const s = document.getElementById('themeLibraryStatus');
    return s.getAttribute('aria-busy') === 'true' ? null : [s.textContent, s.classList.contains('bad')]; })()`);
  await js(page, `window.tockWheelOpenStoreTheme('harbour-night')`);
  for (const [name, declared] of [['an answer of no declared length', false], ['an answer that declares its length', true]]) {
    fake.reset();
    fake.answer = (r) => (r.path === path ? flood(declared) : { status: 404 });
    await page.click('.app-theme-card.linked .app-theme-action');
    await page.waitForFunction(() => document.getElementById('themeLibraryStatus').getAttribute('aria-busy') === 'false');
    assert.deepEqual(await status(), [T('themePacks.bad') + 'the file is too large', true], name);
    await stoppedEarly(path, name);
    assert.equal(await js(page, 'S.theme'), 'classic', name);
  }
  fake.reset();
  fake.answer = (r) => (r.path === path ? { status: 200, body: pack('harbour-night', 'Harbour Night') } : { status: 404 });
  await page.click('.app-theme-card.linked .app-theme-action');
  await page.waitForFunction(() => S.theme === 'pack:harbour-night');
  assert.deepEqual(await status(), ['Theme installed: Harbour Night', false]);
  // Without a host the preview pictures come from the store site, which the page's policy does not let in.
  assert.deepEqual(errors.filter((e) => !/^Loading the image '[^']*\/store\/assets\/harbour-night\.webp' violates/.test(e)), []);
});

test('library sync: a saved pack past the pack limit stops early and is skipped; the next one installs', async () => {
  const key = 'K1_'.padEnd(43, 'abcdefghij-');
  const big = '/store/downloads/deep-sea.sdpack';
  const small = '/store/downloads/neon-arcade.sdpack';
  fake.reset();
  fake.answer = (r) => {
    if (r.path === ROOT + '/links/' + key) {
      return { status: 200, body: { name: 'x', fields: { ids: { arrayValue: { values: [{ stringValue: 'deep-sea' }, { stringValue: 'neon-arcade' }] } } } } };
    }
    if (r.path === big) return flood(false);
    if (r.path === small) return { status: 200, body: pack('neon-arcade', 'Neon arcade') };
    return { status: 404 };
  };
  const init = () => {
    window.TOCKWHEEL_PLATFORM = 'linux';
    window.posted = [];
    window.webkit = { messageHandlers: { flip: { postMessage: (text) => window.posted.push(JSON.parse(text)) } } };
  };
  const { page, errors } = await env.open({ init, pause: false, allow: [fake.origin], stored: { ...STILL, link: key, theme: 'paper' } });
  page.setDefaultTimeout(60000);
  const posted = async (n) => {
    await page.waitForFunction((k) => window.posted.filter((m) => m.type === 'install-theme').length >= k, n);
    return js(page, `window.posted.filter((m) => m.type === 'install-theme').map((m) => m.id)`);
  };
  assert.deepEqual(await posted(1), ['deep-sea']);
  // The host saved it; the page fetches it from where the host says.
  await js(page, `(window.tockWheelThemeDownloadReady('deep-sea', arg), 1)`, fake.origin + big);
  // The job ends as failed and the next one starts.
  assert.deepEqual(await posted(2), ['deep-sea', 'neon-arcade']);
  await stoppedEarly(big, 'the saved pack');
  await js(page, `(window.tockWheelThemeDownloadReady('neon-arcade', arg), 1)`, fake.origin + small);
  await page.waitForFunction(() => !!document.getElementById('syncNote') && !document.getElementById('syncNote').hidden);
  assert.deepEqual(await js(page, `[Object.keys(customThemes).sort(), S.theme, document.getElementById('syncNote').textContent]`),
    [['neon-arcade'], 'paper', 'A new theme from your library']);
  assert.deepEqual(errors, []);
});
