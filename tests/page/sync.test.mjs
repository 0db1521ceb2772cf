// Library sync in the packed page against a loopback document store: reading
// the library document at start, installing the missing store themes one at a
// time through the host and quietly, the note, the read timing, the 404 grace
// and disconnect, untrusted answers (missing, empty, malformed, slow, 403, ids
// that are no store ids, too large), the connect wait with its check code,
// deep links, and the key never shown.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { packPage, SERVICE_DEFAULTS } from '../../tools/pack.mjs';
import { KEY, routeDownloads, startPage, js, storedRecord, STILL } from './harness.mjs';
import { syncCode } from '../../page/js/rules/sync_rules.js';
import { plainPack as pack } from './fixtures_pack.mjs';
import { startFakes } from './remote_fakes.mjs';

let env;
let fake;
const ROOT = '/v1/projects/test/databases/(default)/documents';

before(async () => {
  fake = await startFakes();
  const doc = await packPage({ door: true, services: { ...SERVICE_DEFAULTS, docStore: fake.origin + ROOT } });
  env = await startPage({ doc });
});
after(async () => {
  await env.close();
  await fake.close();
});

let keySeq = 0;
/** A fresh link key per test, so that the fake's documents never mix. */
function newKey() {
  keySeq++;
  return ('K' + keySeq + '_').padEnd(43, 'abcdefghij-');
}

const library = (ids) => ({ name: 'x', fields: { ids: { arrayValue: { values: ids.map((id) => ({ stringValue: id })) } } } });

/** Opens the page as under the desktop host (posts to "flip" land in
 * window.posted); the host's saved downloads are served from opened.packs.
 * Flips land at once and the ticker stands still: sync never looks at them.
 * The page stays until the file's next open replaces it. */
async function openHosted({ stored = {}, ...opts } = {}) {
  const init = () => {
    window.TOCKWHEEL_PLATFORM = 'linux';
    window.posted = [];
    window.webkit = { messageHandlers: { flip: { postMessage: (text) => window.posted.push(JSON.parse(text)) } } };
  };
  const opened = await env.open({ init, allow: [fake.origin], ...opts, stored: { ...STILL, ...stored } });
  opened.page.setDefaultTimeout(60000);
  await routeDownloads(opened, env.origin);
  return opened;
}

/** A table's next row on the page openHosted loaded: storage and settings as
 * an open with this key gives them, nothing posted yet, and the key read at
 * once through the page's own connect step. */
async function readAgain(opened, key) {
  const row = await env.reset(opened, { stored: { ...STILL, link: key } });
  await js(row.page, `(window.posted = [], syncKeep(arg), 0)`, key);
  return { ...row, packs: opened.packs };
}

/** The document reads of a key the fake has seen. */
const reads = (key) => fake.requests.filter((r) => r.method === 'GET' && r.path === ROOT + '/links/' + key);

/** Waits until the page has posted n "install-theme" messages; answers their ids. */
async function installsPosted(page, n) {
  await page.waitForFunction((k) => window.posted.filter((m) => m.type === 'install-theme').length >= k, n);
  return js(page, `window.posted.filter((m) => m.type === 'install-theme').map((m) => m.id)`);
}

/** The host's answer: the pack was saved and is served at its download address. */
function hostReady(page, id) {
  return js(page, `(window.tockWheelThemeDownloadReady(arg[0], arg[1]), 1)`, [id, env.origin + '/store/downloads/' + id + '.sdpack']);
}

const note = (page) => js(page, `(() => { const n = document.getElementById('syncNote'); return n && !n.hidden ? n.textContent : ''; })()`);

test('at start the listed store themes that are missing install quietly, one at a time, and a note counts them', async () => {
  const key = newKey();
  fake.docs.set(key, { body: library(['deep-sea', 'classic', 'autumn-grove', 'snow-cabin', 'Bad Id', 'deep-sea', 'neon-arcade']) });
  const { page, errors, packs } = await openHosted({ stored: { link: key, linkSkip: ['snow-cabin'], theme: 'paper' } });
  packs['deep-sea'] = JSON.stringify(pack('deep-sea', 'Deep sea'));
  packs['autumn-grove'] = JSON.stringify(pack('autumn-grove', 'Autumn grove'));
  packs['neon-arcade'] = '{"not":"a pack"}';

  assert.deepEqual(await installsPosted(page, 1), ['deep-sea'], 'one job at a time, in the document\'s order');
  assert.equal(reads(key).length, 1);
  const first = reads(key)[0];
  assert.equal(first.headers.cookie, undefined, 'no credentials');
  await hostReady(page, 'deep-sea');
  assert.deepEqual(await installsPosted(page, 2), ['deep-sea', 'autumn-grove']);
  await hostReady(page, 'autumn-grove');
  // A pack that does not validate is skipped silently.
  assert.deepEqual(await installsPosted(page, 3), ['deep-sea', 'autumn-grove', 'neon-arcade']);
  await hostReady(page, 'neon-arcade');
  await page.waitForFunction(() => !!document.getElementById('syncNote') && !document.getElementById('syncNote').hidden);
  assert.equal(await note(page), '2 new themes from your library');
  const state = await js(page, `({ packs: Object.keys(customThemes).sort(), theme: S.theme,
    status: document.getElementById('themeLibraryStatus').textContent,
    bad: document.getElementById('themeLibraryStatus').classList.contains('bad') })`);
  assert.deepEqual(state, { packs: ['autumn-grove', 'deep-sea'], theme: 'paper', status: '2 new themes from your library', bad: false });
  // The note fades after 6 s and is hidden 0.7 s later.
  await page.clock.runFor(6000);
  assert.equal(await js(page, `document.getElementById('syncNote').classList.contains('go')`), true);
  await page.clock.runFor(700);
  assert.equal(await js(page, `document.getElementById('syncNote').hidden`), true);
  assert.deepEqual(errors, []);
  // The key is nowhere in the document.
  assert.equal((await page.content()).includes(key), false);
});

test('reads: two triggers 3 s apart read once; one 10 s after a read waits for 60 s after it; hidden pages wait', async () => {
  const key = newKey();
  fake.docs.set(key, { body: library([]) });
  // The strip and the board stay still through the hour the test runs: they
  // never trigger a read, and each of their steps costs a heavy restyle.
  const { page } = await openHosted({ stored: { link: key, ticker: false, pages: 'clock' } });
  await fake.until(() => reads(key).length === 1, 'the start read');
  // The stand-in has the request; the page must have its answer too before the
  // clock moves on, or the read's own time limit would run out on a slow machine.
  await page.waitForFunction(() => !busy);
  await page.clock.runFor(3000);
  await js(page, `syncSoon()`);
  await page.clock.runFor(7000);
  await js(page, `syncSoon()`);
  await page.clock.runFor(49000);
  assert.equal(reads(key).length, 1, 'nothing before 60 s');
  await page.clock.runFor(1000);
  await fake.until(() => reads(key).length === 2, 'the read 60 s after the first');
  // Then hourly.
  await page.clock.runFor(3599000);
  assert.equal(reads(key).length, 2);
  await page.clock.runFor(1000);
  await fake.until(() => reads(key).length === 3, 'the hourly read');
});

test('untrusted answers: 403, malformed, empty, non-store ids and a slow store install nothing and keep the key', async () => {
  const cases = [
    ['forbidden', { status: 403, body: { error: 'denied' } }],
    ['malformed', { raw: '{"fields": {"ids": ' }],
    ['empty', { body: library([]) }],
    ['a document past 1 MiB', { body: { ...library(['deep-sea']), pad: 'x'.repeat(1024 * 1024) } }],
    ['no ids', { body: { fields: { other: { stringValue: 'deep-sea' } } } }],
    ['ids of the wrong kind', { body: { fields: { ids: { arrayValue: { values: [{ integerValue: '3' },
      { stringValue: '../../etc/passwd' }, { stringValue: '<b>x</b>' }, { stringValue: 'classic' }] } } } } }],
  ];
  // The cases share one loaded page: each stores its own key and reads it at
  // once, as connecting does (a start's read comes once per load).
  let opened = null;
  for (const [name, answer] of cases) {
    const key = newKey();
    fake.docs.set(key, answer);
    const { page, errors } = opened ? await readAgain(opened, key) : (opened = await openHosted({ stored: { link: key } }));
    await fake.until(() => reads(key).length === 1, name);
    // Let the page finish with the answer.
    await page.waitForFunction(() => !busy);
    const seen = await js(page, `({ link: S.link === arg, posted: window.posted.filter((m) => m.type === 'install-theme').length, note: document.getElementById('syncNote').hidden })`, key);
    assert.deepEqual(seen, { link: true, posted: 0, note: true }, name);
    assert.deepEqual(errors.filter((e) => !e.startsWith('Failed to load resource')), [], name);
  }
  // A store that never answers: the read is aborted after 30 s, and the next trigger reads again.
  const key = newKey();
  fake.docs.set(key, { hold: true });
  const { page } = await readAgain(opened, key);
  await fake.until(() => reads(key).length === 1, 'the held read');
  assert.equal(await js(page, `busy`), true);
  await page.clock.runFor(30000);
  await page.waitForFunction(() => !busy);
  fake.docs.set(key, { body: library(['deep-sea']) });
  await page.clock.runFor(30000);
  await js(page, `syncSoon()`);
  assert.deepEqual(await installsPosted(page, 1), ['deep-sea']);
});

test('a missing document is retried within 120 s of connecting, then disconnects with a note', async () => {
  const key = newKey();
  const { page } = await openHosted();
  await page.waitForFunction(() => ready);
  await js(page, `syncKeep(arg)`, key);
  await fake.until(() => reads(key).length === 1, 'the read on connecting');
  await page.waitForFunction(() => !busy);
  assert.equal(await js(page, `S.link`), key);
  await page.clock.runFor(60000);
  await fake.until(() => reads(key).length === 2, 'the retry after 60 s');
  await page.waitForFunction(() => !busy);
  assert.equal(await js(page, `S.link`), key, 'still within the grace');
  await page.clock.runFor(60000);
  await fake.until(() => reads(key).length === 3, 'the retry at 120 s');
  await page.waitForFunction(() => S.link === '');
  assert.equal(await note(page), 'Disconnected from your Tockwheel account');
  assert.equal((await storedRecord(page)).link, '');
});

test('after a restart one 404 never loses the link: a second one at least 120 s later does; a document between starts over', async () => {
  const cases = [
    // name, the answers of the reads in turn, whether the link is kept at the end
    ['404, then 404 again', [404, 404], false],
    ['404, then the document', [404, 'doc'], true],
    ['404, the document, a 404 an hour later', [404, 'doc', 404], true],
  ];
  for (const [name, answers, kept] of cases) {
    const key = newKey();
    const { page } = await openHosted({ stored: { link: key, ticker: false, pages: 'clock' } });
    for (let i = 0; i < answers.length; i++) {
      if (answers[i] === 404) fake.docs.delete(key);
      else fake.docs.set(key, { body: library([]) });
      if (i > 0) {
        // The next read comes when it is due, never sooner than 120 s after a 404.
        const wait = await js(page, `readAt - Date.now()`);
        if (answers[i - 1] === 404) assert.ok(wait >= 120000, `${name}: read ${i + 1} after ${wait} ms`);
        await page.clock.runFor(wait - 1);
        assert.equal(reads(key).length, i, `${name}: not before it is due`);
        await page.clock.runFor(1);
      }
      await fake.until(() => reads(key).length === i + 1, `${name}: read ${i + 1}`);
      await page.waitForFunction(() => !busy);
      if (i < answers.length - 1) assert.equal(await js(page, `S.link`), key, `${name}: kept after read ${i + 1}`);
    }
    assert.equal(await js(page, `S.link`), kept ? key : '', name);
    assert.equal(await note(page), kept ? '' : 'Disconnected from your Tockwheel account', name);
    assert.equal((await storedRecord(page)).link, kept ? key : '', name);
  }
});

test('a stored pack the page refused for its pictures counts as held: no read fetches it again', async () => {
  const key = newKey();
  fake.docs.set(key, { body: library(['vast', 'deep-sea']) });
  const opened = await openHosted();
  const { page, packs } = opened;
  packs['deep-sea'] = JSON.stringify(pack('deep-sea', 'Deep sea'));
  // Stored before pictures were measured: its scene, a JPEG head, declares 9000 × 9000 pixels.
  const jpeg = [0xff, 0xd8, 0xff, 0xc0, 0, 17, 8, 0x23, 0x28, 0x23, 0x28, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1, 0xff, 0xd9];
  const vast = pack('vast', 'Vast sky', { assets: { scene: 'data:image/jpeg;base64,' + Buffer.from(jpeg).toString('base64') } });
  await page.goto(env.origin + '/blank');
  await page.evaluate(async ({ rec, settingsKey, link }) => {
    const db = await new Promise((ok, no) => {
      const r = indexedDB.open('slatedeck-theme-packs-v1', 1);
      r.onupgradeneeded = () => r.result.createObjectStore('packs', { keyPath: 'id' });
      r.onsuccess = () => ok(r.result);
      r.onerror = () => no(r.error);
    });
    const tx = db.transaction('packs', 'readwrite');
    tx.objectStore('packs').put({ sprites: [], decals: [], ...rec });
    await new Promise((ok) => { tx.oncomplete = ok; });
    db.close();
    localStorage.setItem(settingsKey, JSON.stringify({ ...JSON.parse(localStorage.getItem(settingsKey)), link }));
  }, { rec: vast, settingsKey: KEY, link: key });
  await page.goto(env.origin + '/slatedeck.html');

  assert.deepEqual(await installsPosted(page, 1), ['deep-sea'], 'only the pack the page does not hold');
  assert.deepEqual(await js(page, 'Object.keys(refusedThemePacks)'), ['vast']);
  await hostReady(page, 'deep-sea');
  await page.waitForFunction(() => !!customThemes['deep-sea'] && !busy);
  // The next read (a trigger a minute later) finds both held.
  await page.clock.runFor(60000);
  await js(page, 'syncSoon()');
  await fake.until(() => reads(key).length === 2, 'the second read');
  await page.waitForFunction(() => !busy);
  assert.deepEqual(await js(page, `window.posted.filter((m) => m.type === 'install-theme').map((m) => m.id)`), ['deep-sea']);
  assert.deepEqual((await js(page, 'themePackAll()')).map((r) => r.id), ['deep-sea', 'vast'], 'the refused pack stays stored');
});

test('host answers: a failed download is skipped silently; an answer after the job timed out still installs', async () => {
  const key = newKey();
  fake.docs.set(key, { body: library(['deep-sea', 'autumn-grove', 'desert-dawn']) });
  const { page, packs } = await openHosted({ stored: { link: key } });
  packs['desert-dawn'] = JSON.stringify(pack('desert-dawn', 'Desert dawn'));
  packs['autumn-grove'] = JSON.stringify(pack('autumn-grove', 'Autumn grove'));
  await installsPosted(page, 1);
  await js(page, `(window.tockWheelThemeDownloadFailed('Theme download failed: The store answered 404.', 'deep-sea'), 1)`);
  assert.deepEqual(await installsPosted(page, 2), ['deep-sea', 'autumn-grove']);
  assert.equal(await js(page, `document.getElementById('themeLibraryStatus').textContent`), '', 'nothing shown for it');
  // The host does not answer within 300 s: the job ends, the next one starts.
  await page.clock.runFor(300000);
  assert.deepEqual(await installsPosted(page, 3), ['deep-sea', 'autumn-grove', 'desert-dawn']);
  await hostReady(page, 'desert-dawn');
  await page.waitForFunction(() => !document.getElementById('syncNote').hidden);
  assert.equal(await note(page), 'A new theme from your library');
  // The late answer is still sync's: installed quietly, the theme unchanged, nothing in the status line.
  await hostReady(page, 'autumn-grove');
  await page.waitForFunction(() => !!customThemes['autumn-grove']);
  assert.equal(await js(page, `S.theme`), 'classic');
  // A second answer for the same id is the library's again (no job waits for it).
  assert.equal(await js(page, `syncTake('autumn-grove', 'x')`), false);
});

test('connecting through the website: a new key in the connect page, the check code, polls until the document exists', async () => {
  const { page, errors } = await openHosted();
  await js(page, `openThemeLibrary('installed')`);
  const box = () => js(page, `(() => { const b = document.getElementById('themeSync'); return { state: b.dataset.state,
    cls: b.className, text: document.getElementById('themeSyncText').textContent,
    shown: [...b.querySelectorAll('button')].filter((x) => !x.hidden).map((x) => x.id + ':' + x.textContent.trim()),
    focus: document.activeElement && document.activeElement.id }; })()`);
  assert.deepEqual((await box()).shown, ['bThemeSyncLib:Connect to my library \u2197']);
  await page.click('#bThemeSyncLib');
  const open = await js(page, `window.posted.filter((m) => m.type === 'open-url').map((m) => m.url)`);
  assert.equal(open.length, 1);
  const m = /^https:\/\/tockwheel\.example\.com\/connect\?k=([A-Za-z0-9_-]{43})$/.exec(open[0]);
  assert.ok(m, open[0]);
  const key = m[1];
  const waiting = await box();
  const code = syncCode(key);
  assert.deepEqual(waiting, { state: 'waiting', cls: 'theme-library-sync ask',
    text: 'Check that the website shows this code: ' + code, shown: ['bThemeSyncNo:Cancel'], focus: 'bThemeSyncNo' });
  assert.equal((await page.content()).includes(key), false, 'the key is not in the document');
  // Not there yet: polled again every 2 s.
  await page.clock.runFor(2000);
  await fake.until(() => reads(key).length === 1, 'the first poll');
  await page.waitForFunction(() => wait && !wait.busy);
  fake.docs.set(key, { body: { fields: { ids: { arrayValue: {} } } } });
  await page.clock.runFor(2000);
  await page.waitForFunction((k) => S.link === k, key);
  assert.equal((await box()).state, 'connected');
  assert.equal((await storedRecord(page)).link, key);
  // The browser's own line for the 404 of the first poll is no page error.
  assert.deepEqual(errors.filter((e) => !e.startsWith('Failed to load resource')), []);
});

test('the connect wait ends after 10 minutes, and Cancel ends it at once', async () => {
  const { page } = await openHosted();
  await js(page, `openThemeLibrary('installed')`);
  await page.click('#bThemeSyncLib');
  await page.click('#bThemeSyncNo');
  assert.equal(await js(page, `document.getElementById('themeSync').dataset.state`), 'off');
  await page.click('#bThemeSyncLib');
  // The polls run every 2 s; the first one at or after ten minutes past the press ends the
  // wait. The clock jumps to 6 s before the end (the poll due on the way runs once, there),
  // then steps poll by poll; each poll's answer arrives before the next step.
  const end = await js(page, `wait.end`);
  const settled = () => page.waitForFunction(() => !wait || (!wait.busy && wait.timer !== null));
  await page.clock.fastForward(end - 6000 - await js(page, `Date.now()`));
  await settled();
  let last = null;
  for (let i = 0; i < 6 && await js(page, `document.getElementById('themeSync').dataset.state`) === 'waiting'; i++) {
    last = await js(page, `Date.now()`);
    await page.clock.runFor(2000);
    await settled();
  }
  assert.ok(last !== null && last < end && last >= end - 2000, `still waiting 2 s or less before the end (${end - last} ms)`);
  assert.equal(await js(page, `document.getElementById('themeSync').dataset.state`), 'off');
  assert.equal(await js(page, `document.activeElement.id`), 'bThemeSyncLib');
});

test('deep links: the connected key opens the library connected; another asks first; a malformed one is ignored', async () => {
  const key = newKey();
  const other = newKey();
  fake.docs.set(key, { body: library([]) });
  fake.docs.set(other, { body: library([]) });
  const { page } = await openHosted({ stored: { link: key } });
  await page.waitForFunction(() => ready);
  const view = () => js(page, `({ open: !document.getElementById('themeLibrary').hidden,
    tab: document.getElementById('themeLibrary').dataset.view, state: document.getElementById('themeSync').dataset.state,
    text: document.getElementById('themeSyncText').textContent, focus: document.activeElement && document.activeElement.id })`);
  for (const bad of ['short', key + '%', key.slice(0, 31), 42]) {
    await js(page, `window.tockWheelLink(arg)`, bad);
    assert.equal((await view()).open, false, String(bad));
  }
  await js(page, `window.tockWheelLink(arg)`, key);
  assert.deepEqual((await view()).state, 'connected');
  await js(page, `closeThemeLibrary()`);
  await js(page, `window.tockWheelLink(arg)`, other);
  const asked = await view();
  assert.deepEqual(asked, { open: true, tab: 'installed', state: 'ask',
    text: 'This computer is connected to another Tockwheel account. Switch to this one?', focus: 'bThemeSyncNo' });
  // Closing the library drops the question.
  await js(page, `closeThemeLibrary()`);
  await js(page, `openThemeLibrary('installed')`);
  assert.equal((await view()).state, 'connected');
  await js(page, `window.tockWheelLink(arg)`, other);
  await page.click('#bThemeSyncGo');
  assert.equal(await js(page, `S.link`), other);
  await fake.until(() => reads(other).length === 1, 'the read of the new key');
  assert.deepEqual(await view(), { open: true, tab: 'installed', state: 'connected',
    text: 'Connected to your Tockwheel account. Themes you add to your library install here by themselves.', focus: 'themeTabInstalled' });
  await page.click('#bThemeSyncNo');
  assert.equal(await js(page, `S.link`), '');
  assert.equal(await js(page, `document.activeElement.id`), 'bThemeSyncLib');
});

test('three packs give the note with n = 3, in Bengali digits in Bengali', async () => {
  const key = newKey();
  const ids = ['deep-sea', 'autumn-grove', 'desert-dawn'];
  fake.docs.set(key, { body: library(ids) });
  const { page, packs } = await openHosted({ stored: { link: key, lang: 'bn' } });
  for (const id of ids) packs[id] = JSON.stringify(pack(id, id));
  for (let i = 0; i < ids.length; i++) {
    await installsPosted(page, i + 1);
    await hostReady(page, ids[i]);
  }
  await page.waitForFunction(() => !document.getElementById('syncNote').hidden);
  const text = await note(page);
  assert.ok(text.includes('\u09e9'), text);
  assert.equal(/[0-9]/.test(text), false, text);
  assert.equal(await js(page, `document.getElementById('syncNote').lang`), 'bn');
});

test('without a host the box stays hidden and nothing is read', async () => {
  const key = newKey();
  fake.docs.set(key, { body: library(['deep-sea']) });
  const opened = await env.open({ allow: [fake.origin], stored: { ...STILL, link: key } });
  await opened.page.waitForFunction(() => ready);
  await js(opened.page, `openThemeLibrary('installed')`);
  assert.equal(await js(opened.page, `document.getElementById('themeSync').hidden`), true);
  assert.equal(reads(key).length, 0);
});
