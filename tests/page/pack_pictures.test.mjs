// Pack pictures too large to draw: a pack whose picture declares more pixels
// than a 4K layer is refused on every road a pack comes in by (a dropped file,
// a file the host hands over, a store download, a quiet library-sync
// install), before anything decodes the picture or makes an address for it;
// real pictures at the bound install, one pixel over do not; AVIF grids and
// sequences made by avifenc install and decode at the size read, and the same
// files made to lie about their size where the browser does not look are
// refused. A pack stored
// earlier with such a picture stays stored, is never drawn (the clock keeps
// its plain look), and the library lists it with the reason and removes it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { routeDownloads, startPage, js, storedRecord, STILL } from './harness.mjs';
import { plainPack } from './fixtures_pack.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

const BAD = 'This theme pack could not be installed: ';
const u32 = (n) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
/** The head of a PNG that declares w × h pixels (all a reader of sizes needs). */
const pngHead = (w, h) => [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, ...u32(13), 73, 72, 68, 82, ...u32(w), ...u32(h),
  8, 6, 0, 0, 0, ...u32(0), ...u32(0), 73, 69, 78, 68, ...u32(0)];
/** The head of a baseline JPEG that declares w × h pixels. */
const jpegHead = (w, h) => [0xff, 0xd8, 0xff, 0xc0, 0, 17, 8, h >> 8, h & 255, w >> 8, w & 255, 3, 1, 0x22, 0, 2, 0x11, 1, 3,
  0x11, 1, 0xff, 0xd9];
const dataUrl = (type, head) => `data:image/${type};base64,` + Buffer.from(head).toString('base64');

/** A plain pack whose scene is `scene`, with a picture sprite of the same
 * picture (sprite capping would decode it). */
const vastPack = (id, name, scene) => plainPack(id, name, {
  assets: { scene, petal: scene },
  sprites: [{ id: 'petal', count: 2, src: 'petal', z: 7, size: [10, 20], opacity: [0.5, 1], periods: [37], sway: 10, seed: 3 }],
});

/** Records, in the page, every object address made for a Blob (with its
 * size) and every picture decoded to a bitmap. */
function recordDecodes() {
  window.madeUrls = [];
  window.bitmaps = 0;
  const make = URL.createObjectURL;
  URL.createObjectURL = (b) => { window.madeUrls.push(b && b.size); return make.call(URL, b); };
  const bitmap = window.createImageBitmap;
  window.createImageBitmap = (...a) => { window.bitmaps++; return bitmap.apply(window, a); };
}

/** Opens the page as under the desktop host, with the host's saved downloads
 * served from opened.packs. */
async function openHosted(stored = {}) {
  const init = () => {
    window.TOCKWHEEL_PLATFORM = 'linux';
    window.webkit = { messageHandlers: { flip: { postMessage: () => {} } } };
  };
  const opened = await env.open({ init, pause: false, stored: { ...STILL, pages: 'clock', ...stored } });
  opened.page.setDefaultTimeout(60000);
  await routeDownloads(opened, env.origin);
  await js(opened.page, 'window.restoreThemePacks()');
  return opened;
}

const status = (page, id) => js(page, `document.getElementById(arg).textContent`, id);

test('a pack with a picture over the bound is refused on every road before anything decodes it or makes an address for it', async () => {
  const opened = await openHosted();
  const { page, errors } = opened;
  assert.deepEqual(await js(page, `installThemePackText(JSON.stringify(arg), '', false).then((p) => p.id)`,
    plainPack('first', 'First')), 'first');
  const vast = JSON.stringify(vastPack('vast', 'Vast', dataUrl('png', pngHead(20000, 20000))));
  // Declared a WebP, holding a JPEG: read as what it holds.
  const tall = JSON.stringify(vastPack('tall', 'Tall', dataUrl('webp', jpegHead(2420, 4302))));
  opened.packs = { vast, tall };
  const sizes = [pngHead(20000, 20000).length, jpegHead(2420, 4302).length];
  await js(page, '(' + recordDecodes + ')()');

  const roads = [
    // [road, text, how the page is given it, where the message shows]
    ['a file dropped on the window', vast, `(() => { const dt = new DataTransfer();
      dt.items.add(new File([arg.text], 'vast.sdpack'));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true })); })()`,
    'themePackStatus'],
    ['a file dropped from another program', tall, `tockWheelDroppedPack('tall.sdpack', arg.text)`, 'themePackStatus'],
    ['a store download', vast, `tockWheelThemeDownloadReady('vast', location.origin + '/store/downloads/vast.sdpack')
      .then(() => 'installed', (e) => e.message)`, 'themeLibraryStatus'],
    ['a library-sync install', tall, `installThemePackText(arg.text, 'tall', true).then(() => 'installed', (e) => e.message)`, null],
  ];
  const tooLarge = { [vast]: 'a picture is too large: scene is 20000 \u00d7 20000 pixels, at most 4301 \u00d7 2420 pixels',
    [tall]: 'a picture is too large: scene is 2420 \u00d7 4302 pixels, at most 4301 \u00d7 2420 pixels' };
  for (const [road, text, how, where] of roads) {
    const got = await js(page, how, { text });
    if (where) {
      await page.waitForFunction((id) => document.getElementById(id).textContent !== '', where);
      assert.equal(await status(page, where), BAD + tooLarge[text], road);
    } else {
      assert.equal(got, tooLarge[text], road);
    }
    // Addresses are made for other pictures meanwhile (the library's thumbnail of the first pack).
    assert.deepEqual(await js(page, `(async () => [Object.keys(customThemes), (await themePackAll()).map((r) => r.id), S.theme,
      appliedPackId, madeUrls.filter((size) => arg.includes(size)), bitmaps])()`, sizes),
    [['first'], ['first'], 'pack:first', 'first', [], 0], road);
    await js(page, `(document.getElementById(arg).textContent = '', 1)`, where || 'themePackStatus');
  }
  assert.deepEqual(errors, []);
});

test('real pictures at the bound install, either way round; one pixel over is refused', async () => {
  const { page } = await openHosted();
  const rows = [
    // [type, width, height, message or null]
    ['png', 4301, 2420, null],
    ['jpeg', 2420, 4301, null],
    ['png', 4302, 2420, 'a picture is too large: scene is 4302 \u00d7 2420 pixels, at most 4301 \u00d7 2420 pixels'],
    ['webp', 2420, 4302, 'a picture is too large: scene is 2420 \u00d7 4302 pixels, at most 4301 \u00d7 2420 pixels'],
  ];
  for (const [type, w, h, message] of rows) {
    const got = await js(page, `(async () => {
      const c = new OffscreenCanvas(arg.w, arg.h);
      const g = c.getContext('2d');
      g.fillStyle = '#335577';
      g.fillRect(0, 0, arg.w, arg.h);
      const blob = await c.convertToBlob({ type: 'image/' + arg.type, quality: 0.5 });
      const scene = await new Promise((ok) => { const r = new FileReader(); r.onload = () => ok(r.result); r.readAsDataURL(blob); });
      const pack = Object.assign(arg.pack, { assets: { scene } });
      return installThemePackText(JSON.stringify(pack), '', true).then((p) => p.id, (e) => e.message);
    })()`, { w, h, type, pack: plainPack('edge', 'Edge') });
    assert.equal(got, message || 'edge', `${type} ${w} × ${h}`);
  }
});

test('AVIF grids and sequences install and decode at the size read; made to lie about their size, they are refused', async () => {
  const { page } = await openHosted();
  const made = (name) => readFileSync(new URL(`../fixtures/pictures/${name}`, import.meta.url));
  /** The file with one byte run swapped for another of the same length (it occurs once). */
  const rewrite = (b, from, to) => {
    const at = b.indexOf(Buffer.from(from));
    assert.ok(at >= 0 && b.indexOf(Buffer.from(from), at + 1) < 0);
    const out = Buffer.from(b);
    Buffer.from(to).copy(out, at);
    return out;
  };
  const extent = (w, h) => [...Buffer.from('ispe'), 0, 0, 0, 0, ...u32(w), ...u32(h)];
  const tooLarge = (w, h) => `a picture is too large: scene is ${w} \u00d7 ${h} pixels, at most 4301 \u00d7 2420 pixels`;
  const rows = [
    // [what, file, the decoded size or the refusal]
    ['a still', made('still_320x180.avif'), [320, 180]],
    ['a 3840 × 2160 grid in four tiles', made('grid_3840x2160_2x2.avif'), [3840, 2160]],
    ['a short sequence', made('sequence_320x180_3_frames.avif'), [320, 180]],
    ['a 16384 × 16384 grid whose own extent says 1024 × 1024',
      rewrite(made('grid_16384x16384_8x8.avif'), extent(16384, 16384), extent(1024, 1024)), tooLarge(16384, 16384)],
    ['an 8192 × 8192 sequence whose item extent says 1000 × 1000',
      rewrite(made('sequence_8192x8192_2_frames.avif'), extent(8192, 8192), extent(1000, 1000)), tooLarge(8192, 8192)],
  ];
  for (const [what, file, want] of rows) {
    const got = await js(page, `(async () => {
      const pack = Object.assign(arg.pack, { assets: { scene: arg.url } });
      let installed;
      try {
        installed = await installThemePackText(JSON.stringify(pack), '', true);
      } catch (e) {
        return e.message;
      }
      // The picture as the pack draws it: from its registered address.
      const img = new Image();
      img.src = installed.assets.scene;
      await img.decode();
      return [img.naturalWidth, img.naturalHeight];
    })()`, { pack: plainPack('avif', 'AVIF'), url: dataUrl('avif', file) });
    assert.deepEqual(got, want, what);
  }
});

test('a stored pack with a picture over the bound stays stored, is never drawn, and the library says why and removes it', async () => {
  const { page, errors, warnings } = await openHosted({ theme: 'pack:vast', favs: ['pack:vast'] });
  await page.goto(env.origin + '/blank');
  const vastHead = pngHead(20000, 20000);
  await page.evaluate(async ({ good, vast, wide, head }) => {
    const db = await new Promise((ok, no) => {
      const r = indexedDB.open('slatedeck-theme-packs-v1', 1);
      r.onupgradeneeded = () => r.result.createObjectStore('packs', { keyPath: 'id' });
      r.onsuccess = () => ok(r.result);
      r.onerror = () => no(r.error);
    });
    // The Blob form an install stores, and the text form it falls back to.
    vast.assets.scene = new Blob([new Uint8Array(head)], { type: 'image/png' });
    const tx = db.transaction('packs', 'readwrite');
    for (const rec of [good, vast, wide]) tx.objectStore('packs').put({ sprites: [], decals: [], ...rec });
    await new Promise((ok) => { tx.oncomplete = ok; });
    db.close();
  }, {
    good: plainPack('good', 'Good'),
    vast: plainPack('vast', 'Vast sky'),
    wide: plainPack('wide', 'Wide field', { assets: { scene: dataUrl('jpeg', jpegHead(9000, 9000)) } }),
    head: vastHead,
  });
  await page.addInitScript(recordDecodes);
  await page.goto(env.origin + '/slatedeck.html');
  await js(page, 'window.restoreThemePacks()');

  const drawn = await js(page, `({ registered: Object.keys(customThemes), drawn: appliedPackId, theme: S.theme,
    layers: document.querySelectorAll('#themeLayers > *').length, sizes: madeUrls, bitmaps,
    bg: getComputedStyle(document.body).getPropertyValue('--bg-1').trim(),
    classic: getComputedStyle(document.documentElement).getPropertyValue('--bg-1').trim() })`);
  assert.deepEqual(drawn.registered, ['good']);
  assert.deepEqual([drawn.drawn, drawn.theme, drawn.layers, drawn.bitmaps], ['', 'pack:vast', 0, 0]);
  assert.ok(!drawn.sizes.includes(vastHead.length), 'no address was made for the stored picture');
  assert.equal(drawn.bg, drawn.classic, 'the clock keeps its plain look');
  assert.equal(warnings.filter((w) => w.startsWith('slatedeck: rejected saved theme')).length, 2, warnings.join('\n'));
  assert.deepEqual((await js(page, 'themePackAll()')).map((r) => r.id), ['good', 'vast', 'wide'], 'the records stay stored');

  // The library lists both by id among the installed packs, each with its reason.
  await js(page, `openThemeLibrary()`);
  const cards = () => js(page, `[...document.querySelectorAll('#themeInstalledGrid .app-theme-card')].map((c) => [c.dataset.value,
    c.querySelector('.app-theme-name').textContent, c.querySelector('.app-theme-desc').textContent,
    c.classList.contains('refused'), c.classList.contains('current'), !!c.querySelector('.tm-clock')])`);
  assert.deepEqual(await cards(), [
    ['pack:good', 'Good', 'Installed on this computer', false, false, true],
    ['pack:vast', 'Vast sky', BAD + 'a picture is too large: scene is 20000 \u00d7 20000 pixels, at most 4301 \u00d7 2420 pixels', true, true, false],
    ['pack:wide', 'Wide field', BAD + 'a picture is too large: scene is 9000 \u00d7 9000 pixels, at most 4301 \u00d7 2420 pixels', true, false, false],
  ]);
  assert.equal(await js(page, `getComputedStyle(document.getElementById('bThemeRemove')).display !== 'none'`), true);

  // Remove deletes the current one; the other stays listed until a valid version replaces it.
  await page.click('#bThemeRemove');
  await page.clock.runFor(500);
  await page.click('#bAskYes');
  await page.waitForFunction(() => S.theme === 'classic');
  assert.deepEqual((await js(page, 'themePackAll()')).map((r) => r.id), ['good', 'wide']);
  assert.deepEqual((await cards()).map((c) => c[0]), ['pack:good', 'pack:wide']);
  assert.equal(await js(page, `document.getElementById('themePackStatus').textContent`), 'Theme removed: Vast sky');
  assert.deepEqual((await storedRecord(page)).favs, []);
  assert.equal(await js(page, `installThemePackText(JSON.stringify(arg), 'wide', true).then((p) => p.id)`, plainPack('wide', 'Wide field')), 'wide');
  await js(page, 'renderThemeLibrary()');
  assert.deepEqual((await cards()).map((c) => [c[0], c[3]]), [['pack:good', false], ['pack:wide', false]]);
  assert.deepEqual(errors, []);
});
