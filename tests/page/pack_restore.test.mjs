// The start's read-back of stored packs against what the user does while it
// runs: an install of a stored id that lands during the read-back wins over
// the older record it read, and a pack removed meanwhile does not come back.
// The read-back is held at a chosen pack's picture check (the page waits on
// the read of that picture) while the test installs or removes, so nothing
// here depends on which of the two is quicker. And a current theme that the
// read-back refuses says why in the note over the window, once.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js, STILL } from './harness.mjs';
import { plainPack } from './fixtures_pack.mjs';
import { png } from '../../tools/make_packs.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

const BAD = 'This theme pack could not be installed: ';
/** How many packs are stored before the page starts. */
const STORED = 80;
const idOf = (i) => 'p' + String(i).padStart(2, '0');
/** The pack installed again during the read-back, and the one removed then. */
const X = idOf(40);
const Y = idOf(50);

/** Runs before the page's own script: reads of picture Blobs (and of slices
 * of them) wait while the gate is shut. sessionStorage "hold" shuts it at the
 * page's start: "*" holds every read, a number only reads of Blobs of that
 * many bytes. gate.held counts the reads waiting; gate.open() lets them go. */
function readGate() {
  const slice = Blob.prototype.slice;
  const read = Blob.prototype.arrayBuffer;
  const parent = new WeakMap();
  Blob.prototype.slice = function (...args) {
    const part = slice.apply(this, args);
    parent.set(part, parent.has(this) ? parent.get(this) : this.size);
    return part;
  };
  const hold = sessionStorage.getItem('hold');
  let open;
  const opened = new Promise((ok) => { open = ok; });
  const gate = window.gate = { shut: hold !== null, held: 0, open: () => { gate.shut = false; open(); } };
  Blob.prototype.arrayBuffer = async function () {
    const size = parent.has(this) ? parent.get(this) : this.size;
    if (gate.shut && (hold === '*' || size === Number(hold))) {
      gate.held++;
      await opened;
    }
    return read.call(this);
  };
}

/** A PNG data URL of w × h pixels of one colour, padded to `size` bytes when given. */
function pngUrl(w, h, [r, g, b], size) {
  const data = new Uint8Array(w * h * 4);
  for (let i = 0; i < data.length; i += 4) data.set([r, g, b, 255], i);
  return 'data:image/png;base64,' + png({ w, h, data }, size).toString('base64');
}

/** Bytes of the picture a data URL holds. */
const bytesOf = (url) => Buffer.from(url.slice(url.indexOf(',') + 1), 'base64').length;

/** Loads the page on `records` (packs of data URL pictures, stored with
 * their pictures as Blobs, as an install stores them) and `settings`, with
 * reads held as readGate reads `hold` (null: none). */
async function startOn(records, settings, hold) {
  const opened = await env.open({ path: '/blank', init: readGate });
  const { page } = opened;
  await page.evaluate(async ({ records, settings, hold }) => {
    const db = await new Promise((ok, no) => {
      const q = indexedDB.open('slatedeck-theme-packs-v1', 1);
      q.onupgradeneeded = () => q.result.createObjectStore('packs', { keyPath: 'id' });
      q.onsuccess = () => ok(q.result);
      q.onerror = () => no(q.error);
    });
    const tx = db.transaction('packs', 'readwrite');
    for (const r of records) {
      const assets = {};
      for (const [name, url] of Object.entries(r.assets)) {
        const bin = atob(url.slice(url.indexOf(',') + 1));
        assets[name] = new Blob([Uint8Array.from(bin, (c) => c.charCodeAt(0))], { type: 'image/png' });
      }
      tx.objectStore('packs').put({ sprites: [], decals: [], ...r, assets });
    }
    await new Promise((ok) => { tx.oncomplete = ok; });
    db.close();
    localStorage.setItem('slatedeck.v32', JSON.stringify(settings));
    if (hold === null) sessionStorage.removeItem('hold');
    else sessionStorage.setItem('hold', String(hold));
  }, { records, settings, hold });
  await page.goto(env.origin + '/slatedeck.html');
  return opened;
}

/** The stored packs: STORED plain ones of one small picture, but X ("Old
 * name") and Y, whose pictures have sizes of their own so that the
 * read-back can be held at either. */
const PICTURES = { [X]: pngUrl(40, 30, [136, 68, 34], 300), [Y]: pngUrl(7, 5, [34, 68, 136], 400) };
const OTHER = pngUrl(1, 1, [51, 102, 153]);
function storedPacks() {
  const packs = [];
  for (let i = 0; i < STORED; i++) {
    const id = idOf(i);
    packs.push({ ...plainPack(id, id === X ? 'Old name' : 'Pack ' + i), assets: { scene: PICTURES[id] || OTHER } });
  }
  return packs;
}

/** What the page holds of one pack id: the registered pack, its option in the
 * theme select, its card in the library, what is drawn and the stored record. */
const holding = (page, id) => js(page, `(async () => {
  const pack = customThemes[arg];
  const option = [...document.getElementById('oTheme').options].find((o) => o.value === 'pack:' + arg);
  const record = (await themePackAll()).find((r) => r.id === arg);
  const art = document.querySelector('#themeLayers .theme-pack-art');
  renderThemeLibrary();
  const card = document.querySelector('#themeInstalledGrid .app-theme-card[data-value="pack:' + arg + '"]');
  return { registered: pack ? pack.name : null, option: option ? option.textContent : null,
    card: card ? card.querySelector('.app-theme-name').textContent : null, record: record ? record.name : null,
    theme: S.theme, drawn: appliedPackId, activePack: document.body.dataset.activePackId || '',
    page: document.body.style.getPropertyValue('--bg-1'), layerIsRegistered: !!pack && !!art && art.style.getPropertyValue('--pack-art') === 'url("' + pack.assets.scene + '")',
    count: Object.keys(customThemes).length };
})()`, id);

test('an install or a removal that lands while the start reads the stored packs back is what stays', async () => {
  const fresh = plainPack(X, 'New name', { assets: { scene: pngUrl(64, 36, [170, 51, 85], 500) } });
  fresh.palette = { ...fresh.palette, page: '#456789' };
  const rows = [
    // [what, the pack whose picture check holds the read-back (null: the first), what the user does]
    ['an install before the read-back reaches the pack', null, 'install'],
    ['an install while the read-back checks the pack', X, 'install'],
    ['a removal before the read-back reaches the pack', null, 'remove'],
    ['a removal while the read-back checks the pack', Y, 'remove'],
  ];
  for (const [what, holdAt, action] of rows) {
    const settings = { ...STILL, pages: 'clock', seen: true, theme: action === 'remove' ? 'pack:' + Y : 'classic' };
    const hold = holdAt === null ? '*' : bytesOf(PICTURES[holdAt]);
    const opened = await startOn(storedPacks(), settings, hold);
    const { page, errors } = opened;
    await page.waitForFunction(() => window.gate.held > 0);
    const before = await js(page, 'Object.keys(customThemes).length');
    assert.equal(before, holdAt === null ? 0 : Number(holdAt.slice(1)), `${what}: the read-back is held where asked`);

    if (action === 'install') {
      // As the host hands over a pack file dropped on the window while the page loaded.
      assert.equal(await js(page, `tockWheelDroppedPack('new.sdpack', arg).then((p) => p && p.id)`, JSON.stringify(fresh)), X, what);
    } else {
      await js(page, 'openThemeLibrary()');
      await page.click('#bThemeRemove');
      await page.clock.runFor(500);
      await page.click('#bAskYes');
      await page.waitForFunction(() => S.theme === 'classic');
      await js(page, 'closeThemeLibrary()');
    }
    await js(page, 'window.gate.open(), restoreThemePacks()');

    if (action === 'install') {
      assert.deepEqual(await holding(page, X), {
        registered: 'New name', option: 'New name', card: 'New name', record: 'New name', theme: 'pack:' + X, drawn: X,
        activePack: X, page: '#456789', layerIsRegistered: true, count: STORED,
      }, what);
      assert.equal(await js(page, `document.getElementById('themePackStatus').textContent`), 'Theme installed: New name', what);
    } else {
      assert.deepEqual(await holding(page, Y), {
        registered: null, option: null, card: null, record: null, theme: 'classic', drawn: '', activePack: '',
        page: '', layerIsRegistered: false, count: STORED - 1,
      }, what);
      assert.equal(await js(page, `document.getElementById('themePackStatus').textContent`), 'Theme removed: ' + Y, what);
    }
    assert.deepEqual(errors, [], what);
  }
});

const u32 = (n) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
/** A PNG that only declares w × h pixels (all that a reader of sizes needs). */
const pngHead = (w, h) => 'data:image/png;base64,' + Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, ...u32(13),
  73, 72, 68, 82, ...u32(w), ...u32(h), 8, 6, 0, 0, 0, ...u32(0), ...u32(0), 73, 69, 78, 68, ...u32(0)]).toString('base64');

test('a current theme that the start refuses says why in the note over the window, once; another refused pack says nothing', async () => {
  const stored = [{ ...plainPack('good', 'Good'), assets: { scene: OTHER } },
    { ...plainPack('vast', 'Vast sky'), assets: { scene: pngHead(20000, 20000) } }];
  const note = (page) => js(page, `(() => { const n = document.getElementById('packNote');
    return { shown: !n.hidden && getComputedStyle(n).display !== 'none', text: n.textContent }; })()`);
  for (const theme of ['pack:vast', 'pack:good']) {
    const { page, errors } = await startOn(stored, { ...STILL, pages: 'clock', seen: true, theme }, null);
    await js(page, 'restoreThemePacks()');
    const shown = await note(page);
    if (theme === 'pack:vast') {
      assert.equal(shown.shown, true, theme);
      // The detail is the picture check's own words, which may name more after the picture's size.
      assert.ok(shown.text.startsWith(BAD + 'a picture is too large: '), shown.text);
      assert.equal(await js(page, 'appliedPackId'), '', 'the refused pack is not drawn');
    } else {
      assert.deepEqual(shown, { shown: false, text: '' }, theme);
      assert.equal(await js(page, 'appliedPackId'), 'good');
    }
    // Once: neither a later change of the settings nor asking for the read-back again shows it anew.
    await page.clock.runFor(8000);
    assert.equal((await note(page)).shown, false, theme);
    await js(page, `(S.seconds = !S.seconds, commit(), applyAll(), restoreThemePacks())`);
    await page.clock.runFor(100);
    assert.equal((await note(page)).shown, false, theme);
    assert.deepEqual(errors, [], theme);
  }
});
