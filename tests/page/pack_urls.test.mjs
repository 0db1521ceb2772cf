// The object URLs a pack's pictures and the library's thumbnails are shown
// through: each is given back once nothing shows it any more, so installing
// the same pack again and again, removing it, redrawing it or rebuilding the
// library leaves the number of live URLs flat. A re-installed pack is drawn
// from its new URLs, and they load.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js, STILL } from './harness.mjs';
import { plainPack } from './fixtures_pack.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

/** Counts the page's live object URLs (made and not yet revoked), and the
 * Blobs and Files the page's script makes itself. While `heldPictures` is a
 * list, a canvas's encoded picture waits there for `releasePictures()` (the
 * library's thumbnail is made so), so that a test decides when a new
 * thumbnail lands. */
const SPY = () => {
  window.madeBlobs = 0;
  for (const name of ['Blob', 'File']) {
    window[name] = new Proxy(window[name], {
      construct(target, args) {
        window.madeBlobs++;
        return Reflect.construct(target, args);
      },
    });
  }
  window.liveUrls = new Set();
  window.heldPictures = null;
  const toBlob = HTMLCanvasElement.prototype.toBlob;
  HTMLCanvasElement.prototype.toBlob = function (done, ...rest) {
    return toBlob.call(this, (blob) => {
      if (window.heldPictures) window.heldPictures.push(() => done(blob));
      else done(blob);
    }, ...rest);
  };
  window.releasePictures = () => {
    const held = window.heldPictures || [];
    window.heldPictures = null;
    for (const land of held) land();
  };
  const make = URL.createObjectURL.bind(URL);
  const drop = URL.revokeObjectURL.bind(URL);
  URL.createObjectURL = (o) => {
    const url = make(o);
    window.liveUrls.add(url);
    return url;
  };
  URL.revokeObjectURL = (url) => {
    window.liveUrls.delete(url);
    drop(url);
  };
};

const ID = 'tide';
/** The scene of the k-th install: blue and red take turns, so a picture left
 * over from the install before shows as the wrong colour. The third is a blue
 * of other bytes (packs with the same picture share its URL). */
const COLOURS = ['#2050c0', '#c03020', '#2050c4'];
const REPEATS = 4;

async function openRow() {
  const opened = await env.open({ init: SPY, pause: false, stored: { ...STILL, pages: 'clock' } });
  opened.page.setDefaultTimeout(60000);
  const { page } = opened;
  await js(page, 'window.restoreThemePacks()');
  await js(page, `(async () => {
    window.scenes = [];
    for (const colour of arg) {
      const c = new OffscreenCanvas(64, 36);
      const g = c.getContext('2d');
      g.fillStyle = colour;
      g.fillRect(0, 0, 64, 36);
      const blob = await c.convertToBlob({ type: 'image/png' });
      window.scenes.push(await new Promise((ok) => { const r = new FileReader(); r.onload = () => ok(r.result); r.readAsDataURL(blob); }));
    }
  })()`, COLOURS);
  return opened;
}

/** Installs the k-th version of the pack (its scene in COLOURS[k % 2], or
 * COLOURS[scene]); `id` installs the same under another id. */
function install(page, k, quiet = false, id = ID, scene = k % 2) {
  return js(page, `(() => {
    const pack = ${JSON.stringify(plainPack(ID, 'Tide'))};
    pack.id = arg.id;
    pack.assets = { scene: window.scenes[arg.scene] };
    return installThemePackText(JSON.stringify(pack), '', arg.quiet).then((p) => p.id);
  })()`, { k, quiet, id, scene });
}

/** Page side: which of the two colours a picture address shows at its
 * centre: "blue", "red", or why it shows neither ("fails" when it does not
 * load). The load begins in the task that calls it. */
const COLOUR_OF = `async (url) => {
  const img = new Image();
  img.src = url;
  try { await img.decode(); } catch (e) { return 'fails'; }
  const c = new OffscreenCanvas(img.naturalWidth, img.naturalHeight);
  const g = c.getContext('2d');
  g.drawImage(img, 0, 0);
  const [r, , b] = g.getImageData(img.naturalWidth >> 1, img.naturalHeight >> 1, 1, 1).data;
  return b > r + 60 ? 'blue' : r > b + 60 ? 'red' : 'grey ' + r + ',' + b;
}`;

/** Which colour a picture address shows; for addresses only the test lets go of. */
function colourOf(page, url) {
  return js(page, `(${COLOUR_OF})(arg)`, url);
}

const want = (k) => (k % 2 ? 'red' : 'blue');

/** Page side: the address of the library card's thumbnail of the pack, "" before one is made. */
const THUMB_URL = `(() => {
  const el = document.querySelector('#themeInstalledGrid .tm-pack[data-pack="${ID}"]');
  const v = el ? el.style.getPropertyValue('--tm-thumb') : '';
  const m = /url\\("?([^")]*)"?\\)/.exec(v);
  return m ? m[1] : '';
})()`;

/** The library card's thumbnail of the pack: its address, or "" before it is made. */
function thumb(page) {
  return js(page, THUMB_URL);
}

/** The card's thumbnail and the colour it shows, read and loaded in one step:
 * the page gives a thumbnail back the moment a newer one replaces it, and a
 * load begun before that still finishes, but an address read in one step may
 * be gone by the next. `meanwhile` (page side) runs once the load has begun. */
function shownThumb(page, meanwhile = '') {
  return js(page, `(async () => {
    const url = ${THUMB_URL};
    const colour = url ? (${COLOUR_OF})(url) : '';
    await null;
    ${meanwhile};
    return { url, colour: await colour };
  })()`);
}

/** Waits until the library's thumbnail of the pack shows its k-th scene; answers its address. */
async function thumbShows(page, k) {
  for (;;) {
    await page.waitForFunction((id) => {
      const el = document.querySelector('#themeInstalledGrid .tm-pack[data-pack="' + id + '"]');
      return el && /blob:/.test(el.style.getPropertyValue('--tm-thumb'));
    }, ID);
    const { url, colour } = await shownThumb(page);
    if (colour === want(k)) {
      assert.ok(await js(page, 'liveUrls.has(arg)', url), 'the thumbnail shown is live');
      return url;
    }
    // An older thumbnail is still up while the new one is being made.
    await page.waitForFunction((old) => {
      const el = document.querySelector('#themeInstalledGrid .tm-pack[data-pack="' + old.id + '"]');
      return !el || !el.style.getPropertyValue('--tm-thumb').includes(old.url);
    }, { id: ID, url });
  }
}

/** The drawn pack's layer: it shows a live picture of the k-th install, which
 * loads; unless an older version is drawn (`older`), the registered one. */
async function drawnFrom(page, k, older = false) {
  const layers = await js(page, `[...document.querySelectorAll('#themeLayers .theme-pack-art')]
    .map((el) => (/url\\("?([^")]*)"?\\)/.exec(getComputedStyle(el).backgroundImage) || [])[1] || '')`);
  assert.equal(layers.length, 1, 'one layer drawn');
  const scene = await js(page, `customThemes['${ID}'].assets.scene`);
  if (!older) assert.equal(layers[0], scene, 'the layer shows the registered picture');
  assert.ok(await js(page, 'liveUrls.has(arg)', layers[0]), 'the picture drawn is live');
  assert.equal(await colourOf(page, layers[0]), want(k), 'the picture drawn loads and is the right one');
}

/** Removes the current pack as the user does: Remove in the library, then yes. */
async function removeCurrent(page) {
  await js(page, `openThemeLibrary('installed')`);
  await page.click('#bThemeRemove');
  // The question takes no yes in its first moments (ASK_SETTLE_MS, 450 ms).
  await page.waitForFunction(() => askNow && performance.now() - askNow.at >= 450);
  await page.click('#bAskYes');
  await page.waitForFunction(() => S.theme === 'classic');
}

/** Waits until the library card of the pack shows a thumbnail, and answers it. */
async function thumbMade(page) {
  await page.waitForFunction((id) => {
    const el = document.querySelector('#themeInstalledGrid .tm-pack[data-pack="' + id + '"]');
    return el && /blob:/.test(el.style.getPropertyValue('--tm-thumb'));
  }, ID);
  const url = await thumb(page);
  assert.ok(await js(page, 'liveUrls.has(arg)', url), 'the thumbnail shown is live');
  return url;
}

// Each row: what is there before the first step, and one step, done REPEATS
// times; after each step the number of live URLs is read. A thumbnail being
// made for the library takes the place of the one it replaces in one go, so
// the number is the same whenever it is read.
const ROWS = [
  {
    name: 'the same pack installed again as the current theme',
    setup: async (page) => { await install(page, 0); await thumbMade(page); },
    step: async (page, k) => { await install(page, k + 1); await drawnFrom(page, k + 1); },
  },
  {
    name: 'the same pack installed again quietly while it is drawn',
    // The version drawn has a picture of its own, which no later version shares.
    setup: async (page) => { await install(page, 0, false, ID, 2); await install(page, 1, true); await thumbMade(page); },
    step: async (page, k) => { await install(page, k + 2, true); await drawnFrom(page, 0, true); },
  },
  {
    name: 'the pack installed and removed',
    step: async (page, k) => {
      await install(page, k);
      await thumbMade(page);
      await removeCurrent(page);
      assert.equal(await js(page, `'${ID}' in customThemes`), false);
      assert.equal(await js(page, `document.querySelectorAll('#themeLayers *').length`), 0);
    },
  },
  {
    name: 'the library drawn anew',
    setup: async (page) => { await install(page, 0); await thumbMade(page); },
    step: async (page) => { await js(page, 'renderThemeLibrary()'); await thumbShows(page, 0); await drawnFrom(page, 0); },
  },
  {
    name: 'the pack drawn anew after another theme',
    setup: async (page) => { await install(page, 0); await thumbMade(page); },
    step: async (page) => {
      await js(page, `(() => { S.theme = 'classic'; commit(); S.theme = 'pack:${ID}'; commit(); })()`);
      await drawnFrom(page, 0);
    },
  },
];

for (const row of ROWS) {
  test(`live object URLs stay flat: ${row.name}`, async () => {
    const { page, errors } = await openRow();
    if (row.setup) await row.setup(page);
    const live = [];
    for (let k = 0; k < REPEATS; k++) {
      await row.step(page, k);
      live.push(await js(page, 'liveUrls.size'));
    }
    assert.deepEqual(live, live.map(() => live[0]), 'live URLs after each step');
    assert.deepEqual(errors, []);
  });
}

test('the library shows a re-installed pack\'s new picture, and gives back the thumbnail it replaces', async () => {
  const { page, errors } = await openRow();
  await install(page, 0);
  const first = await thumbShows(page, 0);
  await js(page, 'heldPictures = []');
  await install(page, 1);
  await page.waitForFunction(() => heldPictures.length > 0);
  // While the new thumbnail is being made the earlier one stays up; it is
  // replaced and given back while a look at it is under way, which that look
  // survives.
  assert.deepEqual(await shownThumb(page, 'releasePictures()'), { url: first, colour: 'blue' });
  assert.equal(await js(page, 'liveUrls.has(arg)', first), false, 'the earlier thumbnail is given back');
  assert.notEqual(await thumbShows(page, 1), first);
  assert.deepEqual(errors, []);
});

test('a pack installed quietly while an older version is drawn gives the older pictures back once it is no longer drawn', async () => {
  const { page, errors } = await openRow();
  await install(page, 0);
  const drawn = await js(page, `customThemes['${ID}'].assets.scene`);
  await install(page, 1, true);
  // Still on the screen: kept.
  assert.equal(await js(page, 'liveUrls.has(arg)', drawn), true, 'kept while drawn');
  await drawnFrom(page, 0, true);
  await js(page, `(() => { S.theme = 'classic'; commit(); })()`);
  assert.equal(await js(page, 'liveUrls.has(arg)', drawn), false, 'given back once cleared');
  await js(page, `(() => { S.theme = 'pack:${ID}'; commit(); })()`);
  await drawnFrom(page, 1);
  assert.deepEqual(errors, []);
});

test('a picture installed again keeps its URL, and packs with the same picture share one URL until the last of them goes', async () => {
  const { page, errors } = await openRow();
  const OTHER = 'tide-copy';
  const url = (id) => js(page, `customThemes[arg].assets.scene`, id);
  const live = (u) => js(page, 'liveUrls.has(arg)', u);
  // Both scenes are files of one size: only their bytes tell them apart.
  assert.equal(await js(page, 'scenes[0].length === scenes[1].length'), true);

  await install(page, 0);
  const blue = await url(ID);
  await install(page, 0);
  assert.equal(await url(ID), blue, 'installed again: the same URL');
  await drawnFrom(page, 0);

  await install(page, 0, false, OTHER);
  assert.equal(await url(OTHER), blue, 'another pack with the same picture shares the URL');
  await install(page, 1);
  const red = await url(ID);
  assert.notEqual(red, blue, 'another picture of the same size gets a URL of its own');
  assert.equal(await live(blue), true, 'kept while the other pack uses it');
  await drawnFrom(page, 1);

  await removeCurrent(page);
  assert.equal(await live(red), false, 'given back with the last pack that used it');
  assert.equal(await live(blue), true, 'still used by the other pack');
  await js(page, `(() => { S.theme = 'pack:' + arg; commit(); })()`, OTHER);
  assert.equal(await js(page, `getComputedStyle(document.querySelector('#themeLayers .theme-pack-art')).backgroundImage`),
    `url("${blue}")`);
  assert.equal(await colourOf(page, blue), 'blue');
  await removeCurrent(page);
  assert.equal(await live(blue), false, 'given back with the last pack that used it');
  assert.deepEqual(errors, []);
});

test('a pack dropped again, or installed again quietly, makes no new copy of its text or of a picture the page holds', async () => {
  const { page, errors } = await openRow();
  // Each new Blob or File would hold its bytes in the web view's blob storage
  // until the page's garbage is collected, however often the pack comes again.
  const text = (k) => js(page, `(() => {
    const pack = ${JSON.stringify(plainPack(ID, 'Tide'))};
    pack.assets = { scene: window.scenes[arg] };
    return JSON.stringify(pack);
  })()`, k);
  const drop = async (k) => {
    const id = await js(page, `tockWheelDroppedPack('tide.sdpack', arg).then((p) => p && p.id)`, await text(k));
    assert.equal(id, ID);
  };
  await drop(0);
  const made = await js(page, 'madeBlobs');
  const counts = [];
  for (let k = 0; k < REPEATS; k++) {
    await drop(0);
    await install(page, 0, true);
    counts.push(await js(page, 'madeBlobs') - made);
  }
  assert.deepEqual(counts, counts.map(() => 0), 'Blobs and Files made after each step');
  await drawnFrom(page, 0);
  // Another picture is a new Blob, and shows.
  await drop(1);
  assert.ok(await js(page, 'madeBlobs') > made);
  await drawnFrom(page, 1);
  assert.deepEqual(errors, []);
});

test('a pack installed again that draws as the one drawn now is kept as it is drawn; one that draws otherwise is drawn anew', async () => {
  const { page, errors } = await openRow();
  // Every layer or sprite made anew costs the web view memory it keeps after
  // the old one is taken away: an install again of the same pack makes none.
  await install(page, 0);
  await js(page, `(() => {
    window.stageMade = 0;
    new MutationObserver((records) => { for (const r of records) window.stageMade += r.addedNodes.length; })
      .observe(document.getElementById('themeLayers'), { childList: true, subtree: true });
  })()`);
  const live = await js(page, 'liveUrls.size');
  const seen = [];
  for (let k = 0; k < REPEATS; k++) {
    await install(page, 0);
    seen.push([await js(page, 'stageMade'), await js(page, 'liveUrls.size')]);
    await drawnFrom(page, 0);
  }
  assert.deepEqual(seen, seen.map(() => [0, live]), 'elements made on the stage, and live URLs, after each install');
  await install(page, 1);
  assert.ok(await js(page, 'stageMade') > 0, 'another picture is drawn anew');
  await drawnFrom(page, 1);
  assert.deepEqual(errors, []);
});
