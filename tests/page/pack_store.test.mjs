// Installed theme packs in the page: the IndexedDB records across reloads,
// refused packs that change nothing, failed writes that keep the earlier pack
// and the current theme, the read-back at start past a broken record, the
// window's drop target, the host's download callbacks and sprite capping.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startPage, js, storedRecord, clockFaces, STILL, RECORDING_HOST } from './harness.mjs';

const SAMPLES = resolve(dirname(fileURLToPath(import.meta.url)), '../fixtures/packs');

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

const BAD = 'This theme pack could not be installed: ';
/** Stored settings: flips land at once, the strip and the board stay still. */
const QUIET = { ...STILL, pages: 'clock' };

/** A valid pack whose pictures are the given data URLs. */
function pack(id, name, pictures, extra = {}) {
  return {
    format: 'slatedeck-themepack/1', id, name,
    layers: [{ src: 'scene', role: 'scene', z: 0, drift: { amp: 12, period: 31 } }],
    palette: {
      page: '#1a2030', ink: '#f4efe0', inkAlt: '#e0dccc', gloss: 'rgba(255,255,255,.08)', shadow: 'rgba(0,0,0,.6)',
      strip: '#121620', stripCell: '#1c2230', stripCellInset: '#2a3244', stripInk: '#f4efe0',
      card: ['#252c3c', '#202636'], cardBottom: ['#1e2434', '#1a2030'], hinge: ['#3a4256', '#2a3244'],
    },
    assets: { scene: pictures.scene, ...(pictures.more || {}) },
    ...extra,
  };
}

/** Page helpers: a PNG data URL drawn on a canvas, the stored records, the
 * records' picture kinds, a recorder of the library status line. */
async function helpers(page) {
  await page.evaluate(() => {
    window.pngUrl = async (w, h, colour) => {
      const c = new OffscreenCanvas(w, h);
      const g = c.getContext('2d');
      g.fillStyle = colour;
      g.fillRect(0, 0, w, h);
      g.fillStyle = '#ffffff';
      g.fillRect(0, 0, Math.ceil(w / 3), Math.ceil(h / 3));
      const blob = await c.convertToBlob({ type: 'image/png' });
      return await new Promise((ok) => { const r = new FileReader(); r.onload = () => ok(r.result); r.readAsDataURL(blob); });
    };
    window.records = async () => (await window.themePackAll()).map((r) => ({
      id: r.id, name: r.name,
      assets: Object.fromEntries(Object.entries(r.assets || {}).map(([k, v]) => [k, v instanceof Blob ? 'blob ' + v.type : typeof v])),
    }));
    window.libraryLines = [];
    const show = window.themeLibraryStatus;
    // Each line as it reads: the page's words, then any detail from outside.
    window.themeLibraryStatus = (message, bad, busy, detail) => {
      const line = detail ? message + (/\s$/.test(message) ? '' : ' ') + detail : message;
      window.libraryLines.push({ message: line, bad: !!bad, busy: !!busy });
      show(message, bad, busy, detail);
    };
    if (!document.getElementById('oTheme')) {
      const s = document.createElement('select');
      s.id = 'oTheme';
      s.hidden = true;
      document.body.appendChild(s);
    }
  });
}

/** Opens the page on the running clock. Flips land at once and the strip and
 * the board stay still: storing a pack never looks at them, and their steps
 * compete with the installs for the same busy renderer. */
async function openPage(opts = {}) {
  const got = await env.open({ pause: false, stored: QUIET, ...opts });
  await js(got.page, 'window.restoreThemePacks()');
  await helpers(got.page);
  const scene = await js(got.page, 'window.pngUrl(64, 36, "#336699")');
  return { ...got, scene };
}


const install = (page, text, expected = '', quiet = false) => js(page, `window.installThemePackText(arg.text, arg.expected, arg.quiet)
  .then((p) => ({ ok: p.id }), (e) => ({ error: e.message }))`, { text, expected, quiet });

const status = (page) => js(page, `(() => { const el = document.getElementById('themePackStatus');
  return { text: el.textContent, bad: el.classList.contains('bad') }; })()`);

test('an installed pack is stored with Blob pictures, registered, made the theme, and read back after a reload', async () => {
  const { page, errors } = await openPage();
  const scene = await js(page, 'window.pngUrl(64, 36, "#336699")');
  const name = 'Tom & "Jerry"';
  assert.deepEqual(await install(page, JSON.stringify(pack('harbour', name, { scene }))), { ok: 'harbour' });

  assert.deepEqual(await js(page, 'window.records()'), [{ id: 'harbour', name, assets: { scene: 'blob image/png' } }]);
  const reg = await js(page, `(() => { const p = window.customThemes.harbour;
    return { proto: Object.getPrototypeOf(window.customThemes), url: p.assets.scene.slice(0, 5), sprites: p.sprites, decals: p.decals }; })()`);
  assert.deepEqual(reg, { proto: null, url: 'blob:', sprites: [], decals: [] });
  assert.equal(await js(page, 'window.S.theme'), 'pack:harbour');
  assert.equal((await storedRecord(page)).theme, 'pack:harbour', 'the theme is saved');
  assert.deepEqual(await status(page), { text: 'Theme installed: ' + name, bad: false });
  const option = await js(page, `(() => { const o = [...document.getElementById('oTheme').options].find((o) => o.value === 'pack:harbour');
    return { text: o.textContent, pack: o.dataset.pack, children: o.children.length }; })()`);
  assert.deepEqual(option, { text: name, pack: '1', children: 0 });

  // A re-install of the same id replaces its record; the option is not doubled.
  assert.deepEqual(await install(page, JSON.stringify(pack('harbour', 'Harbour at night', { scene }))), { ok: 'harbour' });
  assert.deepEqual((await js(page, 'window.records()')).map((r) => r.name), ['Harbour at night']);
  assert.deepEqual(await js(page, `[...document.getElementById('oTheme').options].filter((o) => o.value === 'pack:harbour').map((o) => o.text)`),
    ['Harbour at night']);

  await page.reload();
  await js(page, 'window.restoreThemePacks()');
  assert.equal(await js(page, 'window.S.theme'), 'pack:harbour');
  assert.deepEqual(await js(page, `Object.keys(window.customThemes)`), ['harbour']);
  assert.equal(await js(page, 'window.customThemes.harbour.name'), 'Harbour at night');
  assert.equal(await js(page, 'window.customThemes.harbour.assets.scene.slice(0, 5)'), 'blob:');
  assert.deepEqual(errors, []);
});

test('a refused pack stores nothing, keeps the theme, and the user sees why', async () => {
  const { page, scene } = await openPage();
  assert.deepEqual(await install(page, JSON.stringify(pack('first', 'First', { scene }))), { ok: 'first' });
  const deep = '{"format":"slatedeck-themepack/1","id":"deep","name":"Deep","layers":' + '['.repeat(100000) + ']'.repeat(100000) + '}';
  const twoIds = JSON.stringify(pack('sunny-day', 'Sunny', { scene })).replace('"id":"sunny-day"', '"id":"sunny-day","id":"elsewhere"');
  const cases = [
    ['markup in the name', JSON.stringify(pack('second', '<img src=x onerror=alert(1)>', { scene })), 'invalid name'],
    ['a javascript: picture', JSON.stringify(pack('second', 'Second', { scene: 'javascript:alert(1)' })), 'invalid image asset'],
    ['an HTML data URL', JSON.stringify(pack('second', 'Second', { scene: 'data:text/html;base64,PHNjcmlwdD4=' })), 'invalid image asset'],
    ['an SVG picture', JSON.stringify(pack('second', 'Second', { scene: 'data:image/svg+xml;base64,PHN2Zz4=' })), 'invalid image asset'],
    ['a built-in id', JSON.stringify(pack('classic', 'Classic', { scene })), 'invalid or reserved id'],
    ['not JSON', '{"format":', 'invalid JSON'],
    ['deeply nested JSON', deep, 'invalid pack structure'],
    ['an unknown key', JSON.stringify({ ...pack('second', 'Second', { scene }), script: 'alert(1)' }), 'theme: unsupported field script'],
  ];
  for (const [what, text, message] of cases) {
    const file = await js(page, `window.installThemePackFile(new File([arg], 'x.sdpack')).then((p) => p)`, text);
    assert.equal(file, null, what);
    assert.deepEqual(await status(page), { text: BAD + message, bad: true }, what);
  }
  // A text over 16 MiB, and a second id written after the first (JSON keeps the
  // last) for a store download that asked for the first.
  assert.deepEqual(await js(page, `window.installThemePackText('x'.repeat(16777217), '').then(() => 'ok', (e) => e.message)`),
    'the file is too large');
  assert.deepEqual(await install(page, twoIds, 'sunny-day'), { error: 'the downloaded theme did not match the request' });
  // Files: a wrong name, and one byte over 12 MiB (nothing is read).
  for (const [expr, message] of [
    [`new File(['{}'], 'theme.json')`, 'choose one .sdpack file'],
    [`new File([new Uint8Array(12582913)], 'big.SDPACK')`, 'the file is too large'],
  ]) {
    await js(page, `window.installThemePackFile(${expr})`);
    assert.deepEqual(await status(page), { text: BAD + message, bad: true }, message);
  }
  assert.deepEqual((await js(page, 'window.records()')).map((r) => r.id), ['first']);
  assert.deepEqual(await js(page, 'Object.keys(window.customThemes)'), ['first']);
  assert.equal(await js(page, 'window.S.theme'), 'pack:first');
  assert.equal(await js(page, `document.querySelectorAll('#oTheme option[value^="pack:"]').length`), 1);
  assert.equal(await js(page, 'document.querySelectorAll("[onerror], img[src=x]").length'), 0,
    'no markup of a pack reached the document');
});

test('a hostile pack is refused before it is built, and a large text is read in slices with the page free between them', async () => {
  const { page, scene } = await openPage();
  assert.deepEqual(await install(page, JSON.stringify(pack('first', 'First', { scene }))), { ok: 'first' });
  // Each text is made in the page (recipe, n) and installed from a dropped
  // file or as a text, while a beat counts the page's own tasks that run
  // before the install settles: the text is read in slices only if the page
  // gets to run between them.
  const cases = [
    // [what, recipe, n, how, message, fewest beats]
    ['a million nested arrays', 'nest', 1000000, 'file', 'invalid pack structure', 0],
    ['a palette of 500,000 keys', 'palette', 500000, 'file', 'invalid pack structure', 0],
    ['100,001 values in a layer list', 'values', 100000, 'text', 'invalid pack structure', 0],
    ['a 16 MiB picture in a field no pack has', 'string', 16777000, 'text', 'theme: unsupported field big', 3],
  ];
  for (const [what, recipe, n, how, message, fewest] of cases) {
    const got = await js(page, `(async () => {
      const head = '{"format":"slatedeck-themepack/1","id":"hostile","name":"Hostile",';
      const text = {
        nest: () => '['.repeat(arg.n),
        palette: () => head + '"palette":{' + Array.from({ length: arg.n }, (_, i) => '"k' + i + '":"#000000"').join(',') + '}}',
        values: () => head + '"layers":[' + '0,'.repeat(arg.n) + '0]}',
        string: () => head + '"big":"' + 'A'.repeat(arg.n) + '"}',
      }[arg.recipe]();
      let settled = false;
      let beats = 0;
      const channel = new MessageChannel();
      channel.port1.onmessage = () => { if (!settled) { beats++; channel.port2.postMessage(0); } };
      const done = arg.how === 'file'
        ? window.installThemePackFile(new File([text], 'hostile.sdpack')).then(() => null)
        : window.installThemePackText(text, '').then(() => null, (e) => e.message);
      channel.port2.postMessage(0);
      const error = await done;
      settled = true;
      channel.port1.close();
      return { error, beats, status: document.getElementById('themePackStatus').textContent };
    })()`, { recipe, n, how });
    if (how === 'file') assert.equal(got.status, BAD + message, what);
    else assert.equal(got.error, message, what);
    assert.ok(got.beats >= fewest, `${what}: the page ran ${got.beats} times while the text was read`);
  }
  assert.deepEqual((await js(page, 'window.records()')).map((r) => r.id), ['first']);
  assert.equal(await js(page, 'window.S.theme'), 'pack:first');
  // The clock goes on: a minute later it shows the next minute.
  const before = await clockFaces(page);
  await page.clock.runFor(60000);
  assert.notEqual(await clockFaces(page), before);
});

test('a failed write keeps the earlier pack and the current theme, and shows the storage error', async () => {
  const { page, scene } = await openPage();
  assert.deepEqual(await install(page, JSON.stringify(pack('keep', 'Keep me', { scene }))), { ok: 'keep' });
  await js(page, `(() => { window.S.theme = 'amber'; window.commit(); })()`);
  const other = await js(page, 'window.pngUrl(32, 32, "#993311")');
  const failures = {
    quota: `(() => { const put = IDBObjectStore.prototype.put; window.undo = () => { IDBObjectStore.prototype.put = put; };
      IDBObjectStore.prototype.put = function () { throw new DOMException('The quota has been exceeded.', 'QuotaExceededError'); }; })()`,
    closed: `(() => { const tx = IDBDatabase.prototype.transaction; window.undo = () => { IDBDatabase.prototype.transaction = tx; };
      IDBDatabase.prototype.transaction = function (...a) { this.close(); return tx.apply(this, a); }; })()`,
    none: `(() => { const open = IDBFactory.prototype.open; window.undo = () => { IDBFactory.prototype.open = open; };
      IDBFactory.prototype.open = function () { throw new Error('local theme storage is unavailable'); }; })()`,
  };
  for (const [what, breakIt] of Object.entries(failures)) {
    await js(page, breakIt);
    const text = JSON.stringify(pack('keep', 'Replaced ' + what, { scene: other }));
    const got = await js(page, `window.installThemePackFile(new File([arg], 'keep.sdpack'))`, text);
    await js(page, 'window.undo()');
    assert.equal(got, null, what);
    const shown = await status(page);
    assert.ok(shown.bad && shown.text.startsWith(BAD) && shown.text.length > BAD.length, `${what}: ${shown.text}`);
    assert.deepEqual((await js(page, 'window.records()')).map((r) => r.name), ['Keep me'], what);
    assert.equal(await js(page, 'window.customThemes.keep.name'), 'Keep me', what);
    assert.equal(await js(page, 'window.S.theme'), 'amber', what);
  }
  assert.equal((await status(page)).text, BAD + 'local theme storage is unavailable');
});

test('when the Blob form cannot be stored, the text form is, and the pack still installs', async () => {
  const { page, scene } = await openPage();
  await js(page, `(() => { const put = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function (v, ...a) {
      if (Object.values(v.assets).some((x) => x instanceof Blob)) throw new DOMException('no blobs here', 'DataCloneError');
      return put.call(this, v, ...a); }; })()`);
  assert.deepEqual(await install(page, JSON.stringify(pack('texty', 'Texty', { scene }))), { ok: 'texty' });
  assert.deepEqual(await js(page, 'window.records()'), [{ id: 'texty', name: 'Texty', assets: { scene: 'string' } }]);
  assert.equal(await js(page, 'window.customThemes.texty.assets.scene'), scene, 'a data URL stays as it came');
  assert.equal(await js(page, 'window.S.theme'), 'pack:texty');
});

test('a quiet install registers the pack without touching the theme or the skip list', async () => {
  const { page, scene } = await openPage();
  await js(page, `(() => { window.S.linkSkip = ['hush']; window.S.theme = 'green'; window.commit(); })()`);
  assert.deepEqual(await install(page, JSON.stringify(pack('hush', 'Hush', { scene })), 'hush', true), { ok: 'hush' });
  assert.deepEqual(await js(page, '[window.S.theme, window.S.linkSkip, Object.keys(window.customThemes)]'), ['green', ['hush'], ['hush']]);
  assert.equal((await status(page)).text, '');
  // A plain install of the same pack, while it is drawn, takes it off the skip
  // list and clears the drawn pack so that the new version is drawn afresh.
  await js(page, `(() => { window.cleared = 0; const clear = window.clearThemePackVisuals;
    window.clearThemePackVisuals = () => { window.cleared++; clear(); }; window.appliedPackId = 'hush'; })()`);
  assert.deepEqual(await install(page, JSON.stringify(pack('hush', 'Hush', { scene })), 'hush', true), { ok: 'hush' });
  assert.equal(await js(page, 'window.cleared'), 0, 'a quiet install leaves the drawing alone');
  assert.deepEqual(await install(page, JSON.stringify(pack('hush', 'Hush', { scene }))), { ok: 'hush' });
  // Cleared by the install, and again by the drawing that replaces it.
  assert.deepEqual(await js(page, '[window.S.theme, window.S.linkSkip, window.cleared > 0, window.appliedPackId]'),
    ['pack:hush', [], true, 'hush']);
});

test('at start every stored pack that still validates is restored; a broken record is skipped with a warning and stays', async () => {
  const { page, scene } = await openPage();
  await page.goto(env.origin + '/blank');
  await page.evaluate(async ({ good, bad, svg }) => {
    const db = await new Promise((ok, no) => {
      const r = indexedDB.open('slatedeck-theme-packs-v1', 1);
      r.onupgradeneeded = () => r.result.createObjectStore('packs', { keyPath: 'id' });
      r.onsuccess = () => ok(r.result);
      r.onerror = () => no(r.error);
    });
    svg.assets.scene = new Blob(['<svg xmlns="http://www.w3.org/2000/svg" onload="alert(1)"/>'], { type: 'image/svg+xml' });
    const tx = db.transaction('packs', 'readwrite');
    for (const rec of [good, bad, svg, { id: 'junk' }]) tx.objectStore('packs').put(rec);
    await new Promise((ok) => { tx.oncomplete = ok; });
    db.close();
    localStorage.setItem('slatedeck.v32', JSON.stringify({ theme: 'pack:good' }));
  }, {
    good: pack('good', 'Good', { scene }),
    bad: pack('bad', 'Bad <b>', { scene }),
    svg: pack('svg', 'Svg', { scene }),
  });
  const warnings = [];
  page.on('console', (m) => { if (m.type() === 'warning') warnings.push(m.text()); });
  await page.goto(env.origin + '/slatedeck.html');
  await js(page, 'window.restoreThemePacks()');
  await helpers(page);
  assert.deepEqual(await js(page, 'Object.keys(window.customThemes)'), ['good']);
  assert.equal(await js(page, 'window.S.theme'), 'pack:good');
  assert.equal(await js(page, 'document.body.dataset.theme'), 'pack:good');
  assert.equal(warnings.filter((w) => w.startsWith('slatedeck: rejected saved theme')).length, 3, warnings.join('\n'));
  assert.deepEqual((await js(page, 'window.records()')).map((r) => r.id), ['bad', 'good', 'junk', 'svg'], 'broken records stay stored');
});

test('without theme storage the start goes on with a warning', async () => {
  const { page, warnings, errors } = await env.open({ pause: false, stored: QUIET, init: () => {
    IDBFactory.prototype.open = function () { throw new Error('blocked'); };
  } });
  await js(page, 'window.restoreThemePacks()');
  assert.ok(warnings.some((w) => w.startsWith('slatedeck: theme storage unavailable')), warnings.join('\n'));
  assert.ok(await js(page, 'document.getElementById("clock").children.length') > 0, 'the clock is built');
  assert.deepEqual(await js(page, 'Object.keys(window.customThemes)'), []);
  assert.deepEqual(errors, []);
});

test('the window is a drop target for one .sdpack file', async () => {
  const { page, scene } = await openPage();
  const text = JSON.stringify(pack('dropped', 'Dropped', { scene }));
  // Dispatches a drag event carrying files named in arg.names ("" content, or the pack text for .sdpack).
  const drag = (type, names, related = null) => js(page, `(() => {
    const dt = new DataTransfer();
    // A script's DataTransfer keeps no drop effect of its own; this one records what the page sets.
    let effect = 'unset';
    Object.defineProperty(dt, 'dropEffect', { get: () => effect, set: (v) => { effect = v; } });
    for (const n of arg.names) dt.items.add(new File([/\\.sdpack$/i.test(n) ? arg.text : 'x'], n));
    const e = new DragEvent(arg.type, { dataTransfer: dt, bubbles: true, cancelable: true, relatedTarget: arg.related ? document.body : null });
    document.body.dispatchEvent(e);
    return { prevented: e.defaultPrevented, effect: dt.dropEffect, drop: document.body.classList.contains('theme-drop'),
      shown: getComputedStyle(document.getElementById('themeDrop')).display };
  })()`, { type, names, text, related });

  assert.deepEqual(await drag('dragenter', ['photo.png']), { prevented: true, effect: 'none', drop: false, shown: 'none' });
  assert.deepEqual(await drag('dragenter', []), { prevented: true, effect: 'none', drop: false, shown: 'none' });
  assert.deepEqual(await drag('dragover', ['photo.png', 'Night.SDPACK']), { prevented: true, effect: 'copy', drop: true, shown: 'flex' });
  assert.equal(await js(page, 'document.getElementById("themeDrop").innerText.replace(/\\s+/g, " ").trim()'), 'Drop to install .sdpack');
  assert.equal(await js(page, 'getComputedStyle(document.getElementById("themeDrop")).pointerEvents'), 'none');
  // During a real drag the browser hides the files' names: a drag of files then may carry a pack.
  assert.deepEqual(await js(page, `(() => {
    const dt = new DataTransfer();
    dt.items.add(new File(['x'], 'hidden.sdpack'));
    Object.defineProperty(dt, 'files', { get: () => [] });
    let effect = 'unset';
    Object.defineProperty(dt, 'dropEffect', { get: () => effect, set: (v) => { effect = v; } });
    const e = new DragEvent('dragover', { dataTransfer: dt, cancelable: true });
    window.dispatchEvent(e);
    return [effect, document.body.classList.contains('theme-drop')];
  })()`), ['copy', true]);
  // Moving between elements keeps the overlay; leaving the window removes it.
  assert.equal((await drag('dragleave', ['a.sdpack'], true)).drop, true);
  assert.equal((await drag('dragleave', ['a.sdpack'])).drop, false);

  // Two packs: none is installed.
  await drag('dragover', ['a.sdpack', 'b.sdpack']);
  const two = await drag('drop', ['a.sdpack', 'b.sdpack']);
  assert.deepEqual([two.prevented, two.drop], [true, false]);
  assert.deepEqual(await status(page), { text: BAD + 'choose one .sdpack file', bad: true });
  assert.deepEqual(await js(page, 'window.records()'), []);

  // No pack: nothing happens.
  await drag('drop', ['photo.png']);
  assert.deepEqual(await js(page, 'window.records()'), []);

  // A pack with a picture: the pack is installed.
  await drag('drop', ['photo.png', 'dropped.sdpack']);
  await page.waitForFunction(() => document.getElementById('themePackStatus').textContent === 'Theme installed: Dropped');
  assert.deepEqual((await js(page, 'window.records()')).map((r) => r.id), ['dropped']);
  assert.equal(await js(page, 'window.S.theme'), 'pack:dropped');
});

test('a pack file dropped from another program arrives from the host and takes the dropped file\'s road', async () => {
  const { page, scene, errors } = await openPage();
  const text = JSON.stringify(pack('handed', 'Handed over', { scene }));
  const overlay = () => js(page, 'getComputedStyle(document.getElementById("themeDrop")).display');
  assert.deepEqual(await js(page, '["tockWheelDroppedPack", "tockWheelDroppedPackFailed", "tockWheelPackDrag"].map((n) => typeof window[n])'),
    ['function', 'function', 'function']);

  // The host shows and hides the overlay while a drag carrying a pack is over the window.
  await js(page, 'window.tockWheelPackDrag("over")');
  assert.equal(await overlay(), 'flex');
  await js(page, 'window.tockWheelPackDrag("left")');
  assert.equal(await overlay(), 'none');

  // What the host refuses, and what the page's own checks refuse, show as a drop's failures.
  await js(page, 'window.tockWheelPackDrag("over")');
  await js(page, 'window.tockWheelDroppedPackFailed("choose one .sdpack file")');
  assert.deepEqual(await status(page), { text: BAD + 'choose one .sdpack file', bad: true });
  assert.equal(await overlay(), 'none');
  for (const [name, body, why] of [
    ['broken.sdpack', '{"format":', 'invalid JSON'],
    ['handed.txt', text, 'choose one .sdpack file'],
    ['huge.sdpack', 'x'.repeat(12 * 1024 * 1024 + 1), 'the file is too large'],
  ]) {
    assert.equal(await js(page, 'window.tockWheelDroppedPack(arg.name, arg.body).then((p) => p)', { name, body }), null, name);
    assert.deepEqual(await status(page), { text: BAD + why, bad: true }, name);
  }
  assert.deepEqual(await js(page, 'window.records()'), []);

  // One pack: installed, drawn and counted as a file install.
  assert.equal(await js(page, 'window.tockWheelDroppedPack("Handed.sdpack", arg).then((p) => p.id)', text), 'handed');
  assert.deepEqual(await status(page), { text: 'Theme installed: Handed over', bad: false });
  assert.equal(await js(page, 'window.S.theme'), 'pack:handed');
  assert.equal(await js(page, 'window.appliedPackId'), 'handed');
  assert.deepEqual(errors, []);
});

test('the host\'s download callbacks install the saved pack or show why not', async () => {
  const { page, scene, errors } = await openPage();
  const good = JSON.stringify(pack('sunny-day', 'Sunny day', { scene }));
  await page.route('**/store/downloads/*.sdpack', (route) => {
    const name = new URL(route.request().url()).pathname.split('/').pop();
    if (name === 'sunny-day.sdpack' || name === 'wrong.sdpack') route.fulfill({ status: 200, contentType: 'application/json', body: good });
    else route.fulfill({ status: 404, body: 'gone' });
  });
  const url = (n) => `${env.origin}/store/downloads/${n}.sdpack`;
  assert.deepEqual(await js(page, '[typeof window.tockWheelThemeDownloadReady, typeof window.tockWheelThemeDownloadFailed]'),
    ['function', 'function']);

  const ready = (id, u) => js(page, `window.tockWheelThemeDownloadReady(arg.id, arg.u).then((p) => p.id, (e) => 'refused: ' + e.message)`, { id, u });
  assert.equal(await ready('sunny-day', url('sunny-day')), 'sunny-day');
  assert.deepEqual(await js(page, 'window.libraryLines'), [
    { message: 'Downloading and checking the theme...', bad: false, busy: true },
    { message: 'Theme installed: Sunny day', bad: false, busy: false },
  ]);
  assert.equal(await js(page, 'window.S.theme'), 'pack:sunny-day');

  await js(page, `(() => { window.libraryLines.length = 0; window.S.theme = 'rose'; window.commit(); })()`);
  assert.equal(await ready('wrong', url('wrong')), 'refused: the downloaded theme did not match the request');
  assert.equal(await ready('gone', url('gone')), 'refused: download failed (404)');
  assert.deepEqual((await js(page, 'window.libraryLines')).filter((l) => l.bad).map((l) => l.message), [
    BAD + 'the downloaded theme did not match the request', BAD + 'download failed (404)',
  ]);
  assert.deepEqual((await js(page, 'window.records()')).map((r) => r.id), ['sunny-day']);
  assert.equal(await js(page, 'window.S.theme'), 'rose');

  // Called as the host calls it, the refusal is left unhandled: the page reports it as an error.
  await js(page, `void window.tockWheelThemeDownloadReady('gone', arg)`, url('gone'));
  await page.waitForFunction(() => window.libraryLines.length >= 6);
  await expectError(errors, /download failed \(404\)/);

  await js(page, 'window.libraryLines.length = 0');
  await js(page, `window.tockWheelThemeDownloadFailed('Theme download failed: The store said "no" \\\\ twice.\\nReally.', 'x')`);
  await js(page, `window.tockWheelThemeDownloadFailed('', 'x')`);
  assert.deepEqual(await js(page, 'window.libraryLines'), [
    { message: 'The theme could not be downloaded. The store said "no" \\ twice.\nReally.', bad: true, busy: false },
    { message: 'The theme could not be downloaded.', bad: true, busy: false },
  ]);
});

/** Waits until the page has reported an error matching re. */
async function expectError(errors, re) {
  for (let i = 0; i < 200 && !errors.some((e) => re.test(e)); i++) await new Promise((ok) => setTimeout(ok, 25));
  assert.ok(errors.some((e) => re.test(e)), errors.join('\n'));
}

test('pictures shown only by sprites are stored at most 4 pixels per CSS pixel of their largest size', async () => {
  const { page, scene } = await openPage();
  const big = await js(page, 'window.pngUrl(400, 400, "#aa3322")');
  const sprite = (src, size, ratio, periods) => ({ id: 'leaf', count: 2, src, z: 7, size, ratio, opacity: [0.5, 1], periods, sway: 10, seed: 3 });
  const p = pack('capped', 'Capped', { scene, more: { small: big, kept: big, shared: big } }, {
    layers: [
      { src: 'scene', role: 'scene', z: 0, drift: { amp: 12, period: 31 } },
      { src: 'shared', role: 'overlay', z: 6, drift: { amp: 0, period: 37 } },
    ],
    sprites: [sprite('small', [10, 20], 1, [41]), sprite('kept', [10, 80], 1.125, [43]), sprite('shared', [10, 20], 1, [47])],
  });
  assert.deepEqual(await install(page, JSON.stringify(p)), { ok: 'capped' });
  const sizes = await js(page, `(async () => {
    const [rec] = await window.themePackAll();
    const out = {};
    for (const [k, v] of Object.entries(rec.assets)) { const b = await createImageBitmap(v); out[k] = [b.width, b.height, v.type]; }
    return out;
  })()`);
  assert.deepEqual(sizes, {
    scene: [64, 36, 'image/png'], small: [80, 80, 'image/png'], kept: [400, 400, 'image/png'], shared: [400, 400, 'image/png'],
  });
});

test('every sample pack installs by a drop, the 12 MiB one too, and all come back after a reload', async () => {
  const { page, errors } = await openPage();
  const names = readdirSync(SAMPLES).filter((n) => n.endsWith('.sdpack')).sort();
  await page.route('**/samples/*.sdpack', (route) => route.fulfill({
    status: 200, contentType: 'application/octet-stream', body: readFileSync(join(SAMPLES, new URL(route.request().url()).pathname.split('/').pop())),
  }));
  for (const name of names) {
    const id = name.replace('.sdpack', '');
    const got = await js(page, `(async () => {
      const blob = await (await fetch('/samples/' + arg)).blob();
      const dt = new DataTransfer();
      dt.items.add(new File([blob], arg));
      window.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, cancelable: true }));
      await new Promise((ok) => { const wait = () => (window.S.theme === 'pack:' + arg.replace('.sdpack', '') ? ok() : setTimeout(wait, 20)); wait(); });
      return { size: blob.size, status: document.getElementById('themePackStatus').textContent };
    })()`, name);
    assert.ok(got.status.startsWith('Theme installed: '), `${name}: ${got.status}`);
    assert.equal(await js(page, `window.customThemes[arg].id`, id), id);
  }
  const stored = await js(page, 'window.records()');
  assert.deepEqual(stored.map((r) => r.id), names.map((n) => n.replace('.sdpack', '')));
  for (const r of stored) assert.ok(Object.values(r.assets).every((k) => /^blob image\/(png|webp|avif)$/.test(k)), `${r.id}: ${JSON.stringify(r.assets)}`);

  await page.reload();
  await js(page, 'window.restoreThemePacks()');
  assert.deepEqual(await js(page, 'Object.keys(window.customThemes).sort()'), names.map((n) => n.replace('.sdpack', '')));
  assert.deepEqual(errors, []);
});

test('the page tells the host it has dealt with a drop once the pack is stored or its refusal shown, not when it arrives', async () => {
  const { page, scene, errors } = await openPage({ init: RECORDING_HOST });
  const text = JSON.stringify(pack('dealt', 'Dealt with', { scene }));
  const got = await js(page, `(async () => {
    // Each word on a drop, with the status line as it read when the word went.
    const heard = [];
    window.webkit.messageHandlers.flip.postMessage = (t) => {
      const msg = JSON.parse(t);
      if (msg.type === 'pack-received') heard.push([msg, document.getElementById('themePackStatus').textContent]);
    };
    // The pack's text is slow to read: the install goes on when the test says.
    let release;
    const gate = new Promise((ok) => { release = ok; });
    const text = Blob.prototype.text;
    File.prototype.text = function () { return gate.then(() => text.call(this)); };
    const installed = window.tockWheelDroppedPack('dealt.sdpack', arg, '5');
    await new Promise((ok) => { const c = new MessageChannel(); c.port1.onmessage = ok; c.port2.postMessage(0); });
    const whileInstalling = heard.length;
    release();
    await installed;
    delete File.prototype.text;
    await window.tockWheelDroppedPack('broken.sdpack', '{"format":', '6');
    await window.tockWheelDroppedPackFailed('the file could not be read', '7');
    // A call without the host's number (not from the host) has nobody to tell.
    await window.tockWheelDroppedPack('other.sdpack', '{"format":');
    return { whileInstalling, heard };
  })()`, text);
  assert.equal(got.whileInstalling, 0, 'nothing is said while the pack is still being installed');
  assert.deepEqual(got.heard, [
    [{ type: 'pack-received', n: 5 }, 'Theme installed: Dealt with'],
    [{ type: 'pack-received', n: 6 }, BAD + 'invalid JSON'],
    [{ type: 'pack-received', n: 7 }, BAD + 'the file could not be read'],
  ]);
  assert.deepEqual((await js(page, 'window.records()')).map((r) => r.id), ['dealt']);
  assert.deepEqual(errors, []);
});

test('dropped files install in the order they were dropped: the last one ends current, a refused one between stops nothing', async () => {
  const { page, scene, errors } = await openPage();
  const first = JSON.stringify(pack('first', 'First', { scene }));
  const second = JSON.stringify(pack('second', 'Second', { scene }));
  const got = await js(page, `(async () => {
    // The first file is slow to read (a large pack, a slow disk): its text comes when the test says.
    let release;
    const gate = new Promise((ok) => { release = ok; });
    const slow = { name: 'first.sdpack', size: arg.first.length, text: () => gate.then(() => arg.first) };
    const seen = () => ({ status: document.getElementById('themePackStatus').textContent, theme: window.S.theme,
      packs: Object.keys(window.customThemes) });
    const before = seen();
    const done = [
      window.installThemePackFile(slow),
      window.tockWheelDroppedPack('broken.sdpack', '{"format":'),
      window.tockWheelDroppedPack('second.sdpack', arg.second),
    ];
    // Time enough for the later drops to be refused or installed, had they not waited.
    for (let k = 0; k < 20; k++) await new Promise((ok) => { const c = new MessageChannel(); c.port1.onmessage = ok; c.port2.postMessage(0); });
    const whileFirstReads = seen();
    release();
    const ids = (await Promise.all(done)).map((p) => p && p.id);
    return { before, whileFirstReads, ids, theme: window.S.theme, status: document.getElementById('themePackStatus').textContent };
  })()`, { first, second });
  assert.deepEqual(got.whileFirstReads, { ...got.before, status: '' }, 'a later drop waits for the earlier one');
  assert.deepEqual(got.ids, ['first', null, 'second']);
  assert.equal(got.theme, 'pack:second');
  assert.equal(got.status, 'Theme installed: Second');
  assert.deepEqual((await js(page, 'window.records()')).map((r) => r.id), ['first', 'second']);
  assert.deepEqual(errors, []);
});

test('a refused drop says why over the window for a few seconds, above every sheet, and a newer one replaces it', async () => {
  const { page } = await env.open({ stored: QUIET });
  await js(page, 'window.restoreThemePacks()');
  await helpers(page);
  const note = () => js(page, `(() => { const n = document.getElementById('packNote'); const r = n.getBoundingClientRect();
    return { shown: !n.hidden && getComputedStyle(n).display !== 'none', text: n.textContent, role: n.getAttribute('role'),
      live: n.getAttribute('aria-live'), inert: !!n.closest('[inert]'), inView: r.top >= 0 && r.bottom <= innerHeight && r.width > 0,
      focused: document.activeElement === n }; })()`);
  assert.equal((await note()).shown, false);
  assert.equal(await js(page, `document.body.classList.contains('panel-open')`), false, 'the panel is closed');

  // Every road a drop can be refused on: the host's word, two files dropped on the page, a file the page refuses.
  const refusals = [
    ['the host', `window.tockWheelDroppedPackFailed('the file could not be read')`, 'the file could not be read'],
    ['two files', `(() => { const dt = new DataTransfer(); dt.items.add(new File(['x'], 'a.sdpack')); dt.items.add(new File(['x'], 'b.sdpack'));
      window.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, cancelable: true })); })()`, 'choose one .sdpack file'],
    ['invalid JSON', `window.tockWheelDroppedPack('broken.sdpack', '{"format":')`, 'invalid JSON'],
    ['a wrong format', `window.tockWheelDroppedPack('old.sdpack', '{"format":"slatedeck-themepack/0"}')`, null],
  ];
  for (const [what, expr, why] of refusals) {
    await page.clock.runFor(8000);
    assert.equal((await note()).shown, false, what);
    await js(page, expr);
    await page.waitForFunction(() => !document.getElementById('packNote').hidden);
    const shown = await note();
    const status = await js(page, `document.getElementById('themePackStatus').textContent`);
    assert.ok(shown.text.startsWith(BAD) && shown.text.length > BAD.length, `${what}: ${shown.text}`);
    if (why) assert.equal(shown.text, BAD + why, what);
    assert.equal(shown.text, status, `${what}: the note says what the status row says`);
    assert.deepEqual([shown.shown, shown.role, shown.live, shown.inView, shown.focused], [true, 'status', 'polite', true, false], what);
  }
  // The detail from outside is text, isolated from the page's words.
  await js(page, `window.tockWheelDroppedPackFailed('<img src=x onerror=alert(1)>')`);
  assert.deepEqual(await js(page, `(() => { const n = document.getElementById('packNote');
    return [n.querySelectorAll('img').length, n.lastElementChild.tagName, n.lastElementChild.dir]; })()`), [0, 'BDI', 'ltr']);

  // It goes after a few seconds; a newer one starts its time again.
  await page.clock.runFor(4000);
  await js(page, `window.tockWheelDroppedPackFailed('choose one .sdpack file')`);
  await page.clock.runFor(4000);
  assert.deepEqual([(await note()).shown, (await note()).text], [true, BAD + 'choose one .sdpack file']);
  await page.clock.runFor(2900);
  assert.equal((await note()).shown, false);

  // Over an open theme library and over the confirmation dialog it still shows on top, and is not inert.
  await js(page, `window.openThemeLibrary()`);
  await page.waitForFunction(() => !document.getElementById('themeLibrary').hidden);
  await js(page, `(window.askFirst('Remove?', 'Remove'), 1)`);
  await page.waitForFunction(() => !document.getElementById('ask').hidden);
  await js(page, `window.tockWheelDroppedPackFailed('invalid JSON')`);
  assert.equal((await note()).inert, false);
  // Whether an element is drawn on top at its centre. Hit testing passes over elements that take no
  // pointer events and inert ones (the open sheets make the overlay inert), so both are lifted for the look.
  const top = (id) => js(page, `(() => { const n = document.getElementById(arg); const was = [n.style.pointerEvents, n.inert];
    n.style.pointerEvents = 'auto'; n.inert = false;
    const r = n.getBoundingClientRect(); const at = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    [n.style.pointerEvents, n.inert] = was; return !!at && n.contains(at); })()`, id);
  assert.equal(await top('packNote'), true, 'the note is above the library and the dialog');
  await js(page, `window.tockWheelPackDrag('over')`);
  assert.equal(await top('themeDrop'), true, 'the drop overlay is above the library and the dialog');
  await js(page, `window.tockWheelPackDrag('left')`);
  // Readable in the light menus too.
  await js(page, `document.body.classList.add('uilight')`);
  assert.equal(await js(page, `getComputedStyle(document.getElementById('packNote')).color`), 'rgb(28, 26, 22)');
});

test('the theme row\'s status line goes once another theme is chosen or the interface language changes, and stays through other settings', async () => {
  const { page, errors, scene } = await openPage();
  const text = JSON.stringify(pack('deep-field', 'Deep field', { scene }));
  const say = {
    installed: [() => install(page, text), { text: 'Theme installed: Deep field', bad: false }],
    refused: [() => js(page, `window.installThemePackFile(new File(['{}'], 'theme.json'))`), { text: BAD + 'choose one .sdpack file', bad: true }],
  };
  const chooseInLibrary = (value) => async () => {
    await js(page, 'window.openThemeLibrary()');
    await page.click('#themeTabMine');
    await page.click(`#themeLibrary .app-theme-card[data-value="${value}"] .app-theme-action`);
    await js(page, 'window.closeThemeLibrary()');
    assert.equal(await js(page, 'S.theme'), value, 'the library chose');
  };
  const pickLanguage = (code) => async () => {
    await js(page, '(window.panelOpen(true), 1)');
    await page.selectOption('#oLang', code);
    await js(page, '(window.panelOpen(false), 1)');
  };
  const rows = [
    // what the line says, what the user does next, whether the line goes
    ['installed', 'Classic chosen in the theme library', chooseInLibrary('classic'), true],
    ['refused', 'Paper chosen in the theme library', chooseInLibrary('paper'), true],
    ['installed', 'the seconds switched on', async () => {
      await page.keyboard.press('s');
      assert.equal(await js(page, 'S.seconds'), true, 'the seconds on');
    }, false],
    ['installed', 'the interface language switched to Arabic', pickLanguage('ar'), true],
    ['refused', 'the interface language switched to Hebrew', pickLanguage('he'), true],
  ].map(([said, what, act, goes]) => ({ said, what, act, goes }));
  for (const r of rows) {
    await js(page, `(S.lang = 'en', S.theme = 'classic', S.seconds = false, commit(), 1)`);
    const [sayIt, line] = say[r.said];
    await sayIt();
    assert.deepEqual(await status(page), line, r.what + ': said');
    await r.act();
    assert.deepEqual(await status(page), r.goes ? { text: '', bad: false } : line, r.what);
  }
  assert.deepEqual(errors, []);
});
