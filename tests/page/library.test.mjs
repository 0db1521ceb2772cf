// The theme library in the packed page: tabs and cards, the linked card of a
// theme link with its Install, downloading and failure states, the status
// line's life, removing the current pack, and how the dialog opens and closes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { routeDownloads, startPage, js, storedRecord, STILL } from './harness.mjs';
import { plainPack as pack } from './fixtures_pack.mjs';
import { RTL } from '../../page/js/rules/langs.js';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

/** Opens the page as under the desktop host: posts to "flip" are recorded in window.posted.
 * Flips land at once and the ticker stands still: the library never looks at them, and on
 * the running clock their steps only compete with the library for the renderer. */
async function openHosted({ stored = {}, ...opts } = {}) {
  const init = () => {
    window.TOCKWHEEL_PLATFORM = 'linux';
    window.posted = [];
    window.webkit = { messageHandlers: { flip: { postMessage: (t) => window.posted.push(JSON.parse(t)) } } };
  };
  const opened = await env.open({ init, pause: false, ...opts, stored: { ...STILL, ...stored } });
  opened.page.setDefaultTimeout(60000);
  await routeDownloads(opened, env.origin);
  // The preview pictures, as the host serves them from its embedded assets.
  await opened.page.route(env.origin + '/store/assets/*.webp', (route) => {
    const name = new URL(route.request().url()).pathname.split('/').pop();
    route.fulfill({ status: 200, contentType: 'image/webp', body: readFileSync(new URL('../../store/assets/' + name, import.meta.url)) });
  });
  hosted = opened;
  return opened;
}

// The tests that put no pack in storage share one hosted page: the first opens
// it, later ones reset it. A pack stays in the page's storage across a reset,
// and a window of another size lays the page out anew, so a page a pack went
// into (or opened in another size) is loaded anew for the next test.
let hosted = null;
async function hostedRow({ stored = {} } = {}) {
  if (!hosted || hosted.spent) return openHosted({ stored });
  const { page } = hosted;
  await js(page, `(document.getElementById('themeLibrary').hidden || closeThemeLibrary(), 1)`);
  const row = await env.reset(hosted, { pause: false, stored: { ...STILL, ...stored } });
  await js(page, '(window.posted = [], 1)');
  hosted.packs = {};
  hosted.errors = row.errors;
  hosted.warnings = row.warnings;
  return hosted;
}

/** Opens the library from its button by keyboard, as the HUD may be faded out. */
async function openLibrary(page) {
  // The library's button is the theme row of the settings panel's Screen tab.
  await js(page, `(() => { panelOpen(true); showPane('screen'); })()`);
  await page.focus('#bThemeLibrary');
  await page.keyboard.press('Enter');
}

/** What the library shows: its state, tab, each grid's cards and the status line. */
function library(page) {
  return js(page, `(() => {
    const dlg = document.getElementById('themeLibrary');
    const cards = (id) => [...document.getElementById(id).children].map((c) => c.matches('article') ? {
      value: c.dataset.value, name: c.querySelector('.app-theme-name').textContent,
      desc: (c.querySelector('.app-theme-desc') || {}).textContent || '',
      button: c.querySelector('.app-theme-action').textContent,
      disabled: c.querySelector('.app-theme-action').getAttribute('aria-disabled') === 'true',
      badge: c.querySelector('.theme-card-state').hidden ? '' : c.querySelector('.theme-card-state').textContent,
      classes: [...c.classList].filter((k) => k !== 'app-theme-card').sort().join(' '),
      picture: c.querySelector('.app-theme-preview').style.backgroundImage,
      mini: !!c.querySelector('.tm-clock'),
      note: c.querySelector('.theme-card-note') ? c.querySelector('.theme-card-note').textContent : null,
    } : { empty: c.textContent, className: c.className });
    const st = document.getElementById('themeLibraryStatus');
    return {
      open: !dlg.hidden, view: dlg.dataset.view, libraryOpen: document.body.classList.contains('library-open'),
      tabs: [...dlg.querySelectorAll('.theme-tab')].filter((t) => !t.hidden).map((t) => [t.dataset.view, t.getAttribute('aria-selected')]),
      shown: [...dlg.querySelectorAll('.theme-view')].filter((s) => !s.hidden).map((s) => s.dataset.view),
      mine: cards('themeBuiltinGrid'), installed: cards('themeInstalledGrid'),
      status: st.textContent, statusBad: st.classList.contains('bad'), statusBusy: st.getAttribute('aria-busy'),
      focus: document.activeElement ? (document.activeElement.id || document.activeElement.className) : null,
      remove: !document.getElementById('bThemeRemove').hidden,
    };
  })()`);
}

test('built-in themes: eight cards in order with miniatures, the current one marked, Use applies and keeps the focus', async () => {
  const { page, errors } = await hostedRow({ stored: { theme: 'paper' } });
  await openLibrary(page);
  let lib = await library(page);
  assert.equal(lib.open, true);
  assert.equal(lib.libraryOpen, true);
  assert.equal(lib.view, 'mine');
  assert.deepEqual(lib.tabs, [['mine', 'true'], ['installed', 'false'], ['fav', 'false']]);
  assert.deepEqual(lib.shown, ['mine']);
  assert.equal(lib.focus, 'themeTabMine');
  assert.deepEqual(lib.mine.map((c) => [c.value, c.name]), [['classic', 'Classic'], ['paper', 'Paper'],
    ['vintage', 'Vintage'], ['amber', 'Amber'], ['green', 'Green'], ['pink', 'Pink'], ['rose', 'Rose'], ['blue', 'Blue']]);
  assert.ok(lib.mine.every((c) => c.mini && c.desc === '' && c.picture === ''));
  const paper = lib.mine[1];
  assert.deepEqual([paper.button, paper.disabled, paper.badge, paper.classes], ['Current', true, '\u2713 Current', 'current has-fav']);
  const amber = lib.mine[3];
  assert.deepEqual([amber.button, amber.disabled, amber.badge, amber.classes], ['Use', false, '', 'has-fav pick']);
  // Each miniature wears its own theme's colours, classic's where the theme keeps them.
  const minis = await js(page, `[...document.querySelectorAll('#themeBuiltinGrid .app-theme-preview')].map((p) =>
    [p.style.getPropertyValue('--fg'), p.style.getPropertyValue('--top-1'), p.style.getPropertyValue('--rim'),
     [...p.querySelectorAll('.tm-top span')].map((h) => h.textContent).join('')])`);
  assert.deepEqual(minis[1], ['#1b1c1e', '#fbfaf7', 'rgba(0,0,0,.10)', '1028']);
  assert.deepEqual(minis[3], ['#f2c14e', '#26211a', 'rgba(255,255,255,.035)', '1028']);
  // The vintage miniature's pictures come from the loaded textures, its cards from the plates.
  const vintage = await js(page, `(() => { const p = document.querySelectorAll('#themeBuiltinGrid .app-theme-preview')[2];
    return [p.classList.contains('tm-vintage'), getComputedStyle(p).getPropertyValue('--plates-small').trim().slice(0, 9),
      [...p.querySelectorAll('.tm-card')].map((c) => c.style.getPropertyValue('--tm-top-x') + ' ' + c.style.getPropertyValue('--tm-top-y'))]; })()`);
  assert.deepEqual(vintage, [true, 'url("blob', ['0% 0%', '80% 100%', '40% 100%', '0% 100%']]);

  // Pressing the pressed card's Current does nothing; Use on amber applies it and stays on amber's card.
  await page.click('#themeBuiltinGrid article:nth-child(2) .app-theme-action', { force: true });
  assert.equal(await js(page, 'S.theme'), 'paper');
  await page.focus('#themeBuiltinGrid article:nth-child(4) .app-theme-action');
  await page.keyboard.press('Enter');
  lib = await library(page);
  assert.equal(await js(page, 'S.theme'), 'amber');
  assert.equal(await js(page, 'document.body.dataset.theme'), 'amber');
  assert.equal((await storedRecord(page)).theme, 'amber');
  assert.deepEqual([lib.mine[3].button, lib.mine[3].classes, lib.mine[1].button], ['Current', 'current has-fav', 'Use']);
  assert.equal(await js(page, `document.activeElement === document.querySelector('#themeBuiltinGrid article:nth-child(4) .app-theme-action')`), true);
  // A click anywhere on a card that is not current picks it.
  await page.click('#themeBuiltinGrid article:nth-child(8) .app-theme-preview');
  assert.equal(await js(page, 'S.theme'), 'blue');
  assert.deepEqual(errors, []);
});

test('every miniature clock reads 10 28 left to right, in the right-to-left languages too', async () => {
  for (const lang of ['en', ...RTL]) {
    const { page, errors } = await hostedRow({ stored: { lang } });
    await openLibrary(page);
    // Each miniature's cards in the order they stand on the screen, left to right.
    const read = await js(page, `[...document.querySelectorAll('#themeBuiltinGrid .tm-clock')].map((clock) =>
      [...clock.querySelectorAll('.tm-card')].sort((a, b) => a.getBoundingClientRect().left - b.getBoundingClientRect().left)
        .map((c) => c.querySelector('.tm-top span').textContent).join(''))`);
    assert.equal(await js(page, `document.getElementById('themeLibrary').dir || getComputedStyle(document.getElementById('themeLibrary')).direction`),
      lang === 'en' ? 'ltr' : 'rtl', lang);
    assert.deepEqual(read, Array(8).fill('1028'), lang);
    assert.deepEqual(errors, [], lang);
  }
});

test('a failed download shows the host\'s message on the card and in the status line, and Install works again', async () => {
  const opened = await hostedRow();
  const { page, errors } = opened;
  await js(page, `window.tockWheelOpenStoreTheme('misty-moor')`);
  let lib = await library(page);
  // Outside the catalogue: named from the id, a drawn blank flap for a picture.
  assert.deepEqual([lib.installed[0].name, lib.installed[0].picture, lib.installed[0].button], ['Misty Moor', '', 'Install']);
  assert.equal(await js(page, `document.querySelector('.app-theme-card.linked .app-theme-preview').classList.contains('placeholder')`), true);
  await page.click('.app-theme-card.linked .app-theme-action');
  assert.deepEqual(await js(page, 'window.posted.filter((m) => m.type === "install-theme")'), [{ type: 'install-theme', id: 'misty-moor' }]);
  await js(page, `window.tockWheelThemeDownloadFailed('Theme download failed: The store answered 404.', 'misty-moor')`);
  lib = await library(page);
  assert.deepEqual([lib.status, lib.statusBad, lib.statusBusy], ['The theme could not be downloaded. The store answered 404.', true, 'false']);
  assert.equal(lib.installed[0].note, 'The theme could not be downloaded. The store answered 404.');
  assert.match(lib.installed[0].classes, /failed/);
  assert.equal(lib.installed[0].disabled, false);
  // An empty message gives the page's own words.
  await js(page, `window.tockWheelThemeDownloadFailed('', 'misty-moor')`);
  assert.equal((await library(page)).status, 'The theme could not be downloaded.');

  // A download whose pack is not the one asked for is refused; nothing changes.
  await page.click('.app-theme-card.linked .app-theme-action');
  opened.packs['misty-moor'] = JSON.stringify(pack('other-one', 'Other'));
  await js(page, `window.tockWheelThemeDownloadReady('misty-moor', '/store/downloads/misty-moor.sdpack').catch(() => {})`);
  await page.waitForFunction(() => document.getElementById('themeLibraryStatus').classList.contains('bad'));
  lib = await library(page);
  const refused = 'This theme pack could not be installed: the downloaded theme did not match the request';
  assert.deepEqual([lib.status, lib.installed[0].note, lib.installed[0].button], [refused, refused, 'Install']);
  assert.equal(await js(page, 'S.theme'), 'classic');
  // Switching tabs clears a settled message.
  await page.click('#themeTabMine');
  assert.equal((await library(page)).status, '');
  assert.deepEqual(errors, []);
});

test('a status message that arrives while the library is hidden is shown at the next opening, then cleared', async () => {
  const { page, errors } = await hostedRow();
  await js(page, `window.tockWheelThemeDownloadFailed('Theme download failed: The store did not answer.', 'deep-sea')`);
  await openLibrary(page);
  assert.equal((await library(page)).status, 'The theme could not be downloaded. The store did not answer.');
  await page.keyboard.press('Escape');
  await openLibrary(page);
  assert.equal((await library(page)).status, '');
  // A running download's message outlives closing and opening.
  await js(page, `themeLibraryStatus('Downloading and checking the theme...', false, true)`);
  await page.keyboard.press('Escape');
  await openLibrary(page);
  await page.keyboard.press('Escape');
  await openLibrary(page);
  assert.equal((await library(page)).status, 'Downloading and checking the theme...');
  assert.deepEqual(errors, []);
});

test('open and close: the rest of the page is inert while open; Escape and outside clicks close and give the focus back', async () => {
  const opened = await openHosted({ viewport: { width: 700, height: 600 } });
  opened.spent = true;
  const { page, errors } = opened;
  await js(page, `(window.boardClicks = 0, document.getElementById('board').addEventListener('click', () => window.boardClicks++))`);
  await openLibrary(page);
  assert.deepEqual(await js(page, `['stage', 'chrome', 'veil'].map((id) => document.getElementById(id).inert)`), [true, true, true]);
  await page.keyboard.press('Escape');
  let lib = await library(page);
  assert.deepEqual([lib.open, lib.libraryOpen, lib.focus], [false, false, 'bThemeLibrary']);
  assert.deepEqual(await js(page, `['stage', 'chrome', 'veil'].map((id) => document.getElementById(id).inert)`), [false, false, false]);
  // An element inert before opening stays inert after closing.
  await js(page, `document.getElementById('veil').inert = true`);
  await openLibrary(page);
  // A click outside the sheet closes it and reaches nothing else.
  await page.mouse.click(350, 8);
  lib = await library(page);
  assert.equal(lib.open, false);
  assert.equal(await js(page, 'window.boardClicks'), 0);
  assert.equal(await js(page, `document.getElementById('veil').inert`), true);
  assert.deepEqual(errors, []);
});

test('in Arabic a failed download says so once in Arabic, with the host\'s English reason isolated left to right', async () => {
  const { page, errors } = await hostedRow({ stored: { lang: 'ar' } });
  await js(page, `window.tockWheelOpenStoreTheme('misty-moor')`);
  await page.click('.app-theme-card.linked .app-theme-action');
  await js(page, `window.tockWheelThemeDownloadFailed('Theme download failed: The store answered 404.', 'misty-moor')`);
  const got = await js(page, `(() => {
    const st = document.getElementById('themeLibraryStatus');
    const note = document.querySelector('.app-theme-card.linked .theme-card-note');
    const iso = (el) => [...el.querySelectorAll('bdi')].map((b) => [b.textContent, b.dir, getComputedStyle(b).direction,
      getComputedStyle(b).unicodeBidi]);
    // Where the words can be seen: a box with size that is not clipped away.
    const seen = (el) => el.getClientRects().length > 0 && getComputedStyle(el).clipPath === 'none';
    return {
      own: T('themeLibrary.downloadFailed'),
      status: st.textContent, statusIso: iso(st), note: note.textContent, noteIso: iso(note),
      seen: [st, note].filter(seen).length, statusRead: st.getAttribute('role') === 'status' && st.getClientRects().length > 0,
      english: document.getElementById('themeLibrary').textContent.includes('Theme download failed'),
    };
  })()`);
  assert.equal(got.own, 'تعذّر تنزيل السمة.');
  for (const [where, text, iso] of [['status line', got.status, got.statusIso], ['card', got.note, got.noteIso]]) {
    assert.equal(text, got.own + ' The store answered 404.', where);
    assert.deepEqual(iso, [['The store answered 404.', 'ltr', 'ltr', 'isolate']], where);
  }
  assert.equal(got.english, false, 'the host\'s own words for the failure are not shown');
  assert.equal(got.seen, 1, 'the message is seen once: on the card');
  assert.equal(got.statusRead, true, 'the status line still announces it');
  // On another tab the card is out of sight: the status line shows it again.
  await js(page, `(setThemeLibraryView('installed'), themeLibraryStatus(T('themeLibrary.downloading'), false, true))`);
  await js(page, `setThemeLibraryView('mine')`);
  assert.equal(await js(page, `getComputedStyle(document.getElementById('themeLibraryStatus')).clipPath`), 'none');
  assert.deepEqual(errors, []);
});

test('tabs: keyboard moves between them; the installed tab lists packs by id with Remove shown only there', async () => {
  const row = await hostedRow();
  row.spent = true;
  const { page, errors } = row;
  await js(page, `(async () => {
    await installThemePackText(JSON.stringify(arg.b), '', false);
    await installThemePackText(JSON.stringify(arg.a), '', false);
  })()`, { a: pack('alpha-glow', 'Fish &amp; Chips'), b: pack('beta-mist', 'Beta Mist') });
  await openLibrary(page);
  let lib = await library(page);
  // A pack is the theme: the library opens on the installed tab.
  assert.equal(lib.view, 'installed');
  assert.deepEqual(lib.installed.map((c) => [c.value, c.name, c.desc, c.button, c.mini]), [
    ['pack:alpha-glow', 'Fish &amp; Chips', 'Installed on this computer', 'Current', true],
    ['pack:beta-mist', 'Beta Mist', 'Installed on this computer', 'Use', true],
  ]);
  // The name is text, never markup: its entity stays as written.
  assert.equal(await js(page, `document.querySelector('#themeInstalledGrid .app-theme-name').innerHTML`), 'Fish &amp;amp; Chips');
  assert.equal(lib.remove, true);
  assert.notEqual(await js(page, `getComputedStyle(document.getElementById('bThemeRemove')).display`), 'none');
  // The pack's miniature takes its palette.
  assert.deepEqual(await js(page, `(() => { const p = document.querySelector('#themeInstalledGrid .app-theme-preview');
    return [p.classList.contains('tm-pack'), p.dataset.pack, p.style.getPropertyValue('--bg-1'), p.style.getPropertyValue('--top-3')]; })()`),
  [true, 'alpha-glow', '#102030', '#1a2a3a']);
  // Its thumbnail arrives as a WebP object URL.
  await page.waitForFunction(() => /^url\("blob:/.test(document.querySelector('#themeInstalledGrid .tm-pack').style.getPropertyValue('--tm-thumb')));
  await page.keyboard.press('ArrowLeft');
  lib = await library(page);
  assert.deepEqual([lib.view, lib.focus], ['mine', 'themeTabMine']);
  assert.equal(await js(page, `getComputedStyle(document.getElementById('bThemeRemove')).display`), 'none');
  await page.keyboard.press('End');
  assert.deepEqual((await library(page)).view, 'fav');
  assert.deepEqual(errors, []);
});

test('a theme link opens the installed tab on the linked card; Install asks the host, the card shows downloading, then the pack is installed and applied', async () => {
  const opened = await openHosted();
  opened.spent = true;
  const { page, errors } = opened;
  opened.packs['harbour-night'] = JSON.stringify(pack('harbour-night', 'Harbour Night'));
  await js(page, `window.tockWheelOpenStoreTheme('harbour-night')`);
  let lib = await library(page);
  assert.deepEqual([lib.open, lib.view], [true, 'installed']);
  // The linked card comes first, the empty paragraph stays after it.
  assert.equal(lib.installed.length, 2);
  const card = lib.installed[0];
  assert.deepEqual([card.value, card.name, card.button, card.badge, card.classes, card.mini],
    ['pack:harbour-night', 'Harbour at night', 'Install', '', 'linked', false]);
  assert.equal(card.picture, 'url("/store/assets/harbour-night.webp")');
  assert.deepEqual(lib.installed[1], { empty: 'No theme packs installed yet.', className: 'theme-library-empty' });
  assert.equal(await js(page, `document.activeElement === document.querySelector('.app-theme-card.linked .app-theme-action')`), true);
  // The stored packs may arrive after the link opened the library: the grids
  // are rebuilt, and Install keeps the focus, so the user's Enter still lands.
  await js(page, 'renderThemeLibrary()');
  assert.equal(await js(page, `document.activeElement === document.querySelector('.app-theme-card.linked .app-theme-action')`), true);

  await page.keyboard.press('Enter');
  assert.deepEqual(await js(page, 'window.posted.filter((m) => m.type === "install-theme")'), [{ type: 'install-theme', id: 'harbour-night' }]);
  lib = await library(page);
  assert.deepEqual([lib.status, lib.statusBad, lib.statusBusy], ['Downloading and checking the theme...', false, 'true']);
  assert.equal(lib.installed[0].note, 'Downloading and checking the theme...');
  assert.match(lib.installed[0].classes, /downloading/);
  assert.equal(lib.installed[0].disabled, true);
  // A second press while it downloads asks nothing more.
  await page.click('.app-theme-card.linked .app-theme-action', { force: true });
  assert.equal(await js(page, 'window.posted.filter((m) => m.type === "install-theme").length'), 1);

  // The host saved the pack: the page fetches, installs and applies it.
  await js(page, `window.tockWheelThemeDownloadReady('harbour-night', '/store/downloads/harbour-night.sdpack')`);
  await page.waitForFunction(() => S.theme === 'pack:harbour-night');
  lib = await library(page);
  assert.deepEqual(lib.installed.map((c) => [c.value, c.button, c.classes, c.note]), [['pack:harbour-night', 'Current', 'current has-fav', null]]);
  assert.deepEqual([lib.status, lib.statusBad, lib.statusBusy], ['Theme installed: Harbour Night', false, 'false']);
  assert.equal(lib.remove, true);
  assert.equal((await storedRecord(page)).theme, 'pack:harbour-night');
  assert.deepEqual(errors, []);
});

test('theme links: invalid, built-in and installed ids open the installed tab without a linked card; closing forgets the id', async () => {
  const opened = await openHosted();
  opened.spent = true;
  const { page, errors } = opened;
  await js(page, `installThemePackText(JSON.stringify(arg), '', true)`, pack('deep-sea', 'Deep Sea'));
  for (const id of ['Bad_Id', 'classic', '-dash', 'a'.repeat(65), 42, null, 'deep-sea']) {
    await js(page, `window.tockWheelOpenStoreTheme(arg)`, id);
    const lib = await library(page);
    assert.equal(lib.view, 'installed', String(id));
    assert.equal(lib.installed.filter((c) => /linked/.test(c.classes || '')).length, 0, String(id));
    assert.equal(await js(page, 'linkedStoreThemeId'), id === 'deep-sea' ? 'deep-sea' : '', String(id));
    assert.equal(lib.focus, 'themeTabInstalled', String(id));
  }
  await js(page, `window.tockWheelOpenStoreTheme('snow-cabin')`);
  assert.equal((await library(page)).installed[0].value, 'pack:snow-cabin');
  await page.click('#bThemeLibraryClose');
  assert.equal(await js(page, 'linkedStoreThemeId'), '');
  await openLibrary(page);
  assert.deepEqual((await library(page)).installed.map((c) => c.value), ['pack:deep-sea']);
  assert.deepEqual(errors, []);
});

test('removing the current pack asks first, then makes classic current, drops the favourite and skips the id once', async () => {
  const opened = await openHosted({ stored: { favs: ['pack:autumn-grove', 'amber'], linkSkip: ['x'] } });
  opened.spent = true;
  const { page, errors } = opened;
  await js(page, `installThemePackText(JSON.stringify(arg), '', false)`, pack('autumn-grove', 'Autumn Grove'));
  await openLibrary(page);
  await page.click('#bThemeRemove');
  assert.equal(await js(page, `document.getElementById('askText').textContent`), 'Remove this theme pack from this computer?');
  assert.equal(await js(page, `document.getElementById('bAskYes').textContent`), 'Remove');
  // A click inside the question does not close the library; No keeps the pack.
  await page.click('#bAskNo');
  assert.deepEqual([await js(page, 'S.theme'), (await library(page)).open], ['pack:autumn-grove', true]);
  await page.click('#bThemeRemove');
  await page.clock.runFor(500);
  await page.click('#bAskYes');
  await page.waitForFunction(() => S.theme === 'classic');
  const lib = await library(page);
  assert.equal(lib.open, true);
  assert.deepEqual(lib.installed, [{ empty: 'No theme packs installed yet.', className: 'theme-library-empty' }]);
  assert.equal(lib.remove, false);
  const rec = await storedRecord(page);
  assert.deepEqual([rec.theme, rec.favs, rec.linkSkip], ['classic', ['amber'], ['x', 'autumn-grove']]);
  assert.deepEqual(errors, []);
});

test('without a host, Install of a theme with no pack address on the store site reports the failure', async () => {
  const { page, errors } = await env.open({ pause: false, stored: STILL });
  page.setDefaultTimeout(60000);
  await js(page, `window.tockWheelOpenStoreTheme('misty-moor')`);
  await page.click('.app-theme-card.linked .app-theme-action');
  const lib = await library(page);
  assert.deepEqual([lib.status, lib.statusBad, lib.installed[0].note, lib.installed[0].disabled],
    ['The theme could not be downloaded.', true, 'The theme could not be downloaded.', false]);
  assert.deepEqual(errors, []);
});

test('review builds: the store tab opens after 500 ms with every catalogue theme, a search, and a bar that requests one theme at a time', async () => {
  const init = () => {
    window.TOCKWHEEL_PLATFORM = 'linux';
    window.TOCKWHEEL_PREVIEW_REVIEW = true;
    window.TOCKWHEEL_PREVIEW_CATALOG = [{ id: 'harbour-night', name: 'Duplicate' }, { id: 'extra-one', name: 'Extra One', collection: 'Late' }, { id: 'Bad Id' }];
    window.posted = [];
    window.webkit = { messageHandlers: { flip: { postMessage: (t) => window.posted.push(JSON.parse(t)) } } };
  };
  const opened = await env.open({ init });
  const { page, errors } = opened;
  page.setDefaultTimeout(60000);
  // Preview pictures are not under test here: an empty answer keeps the log quiet.
  await page.route(env.origin + '/store/assets/**', (route) => route.fulfill({ status: 200, contentType: 'image/webp', body: '' }));
  await routeDownloads(opened, env.origin);
  assert.equal(await js(page, `document.getElementById('themeLibrary').hidden`), true);
  await page.clock.runFor(500);
  const store = () => js(page, `(() => ({
    view: document.getElementById('themeLibrary').dataset.view,
    open: !document.getElementById('themeLibrary').hidden,
    tabs: [...document.querySelectorAll('.theme-tab')].filter((x) => !x.hidden).map((x) => x.dataset.view),
    heading: document.querySelector('#themeViewStore h3').textContent,
    count: document.getElementById('themeStoreCount').textContent,
    cards: [...document.querySelectorAll('#themeStoreGrid article')].filter((c) => !c.hidden).map((c) =>
      [c.dataset.value, c.querySelector('.app-theme-action').textContent, c.querySelector('.theme-card-state').textContent]),
    bar: document.querySelector('#themeReviewBar .theme-review-name').textContent,
    stepsDisabled: [...document.querySelectorAll('.theme-review-step')].map((b) => b.disabled),
  }))()`);
  let got = await store();
  assert.deepEqual([got.open, got.view, got.tabs, got.heading, got.count], [true, 'store', ['mine', 'installed', 'fav', 'store'], 'All local themes', '8 of 8 themes']);
  assert.equal(got.cards.length, 8);
  assert.deepEqual(got.cards[0], ['pack:harbour-night', 'Show latest on clock', 'Preview']);
  assert.deepEqual(got.cards[7], ['pack:extra-one', 'Show latest on clock', 'Preview']);
  assert.equal(await js(page, `document.querySelector('nav#themeReviewBar').getAttribute('aria-label')`), 'Theme review controls');
  await page.fill('#themeStoreSearch', 'city lights');
  got = await store();
  assert.deepEqual([got.count, got.cards.map((c) => c[0])], ['2 of 8 themes', ['pack:harbour-night', 'pack:neon-arcade']]);

  // Next from a built-in theme asks for the first catalogue theme; a second request waits for the first.
  await js(page, `closeThemeLibrary()`);
  await page.click('#themeReviewBar .theme-review-step >> nth=1');
  await js(page, `requestStoreTheme('deep-sea')`);
  assert.deepEqual(await js(page, 'window.posted.filter((m) => m.type === "install-theme")'), [{ type: 'install-theme', id: 'harbour-night' }]);
  assert.deepEqual((await store()).stepsDisabled, [true, true]);
  // A failed download frees the bar again.
  await js(page, `window.tockWheelThemeDownloadFailed('Theme download failed: The store answered 404.', 'harbour-night')`);
  assert.deepEqual((await store()).stepsDisabled, [false, false]);
  // An installed theme closes the library and becomes current; Previous then wraps to the end.
  await js(page, `(openThemeLibrary('store'), requestStoreTheme('harbour-night'))`);
  opened.packs['harbour-night'] = JSON.stringify(pack('harbour-night', 'Harbour Night'));
  await js(page, `window.tockWheelThemeDownloadReady('harbour-night', '/store/downloads/harbour-night.sdpack')`);
  got = await store();
  assert.deepEqual([got.open, got.bar, got.stepsDisabled], [false, 'Harbour Night', [false, false]]);
  await page.click('#themeReviewBar .theme-review-step >> nth=0');
  assert.deepEqual((await js(page, 'window.posted.filter((m) => m.type === "install-theme")')).pop(), { type: 'install-theme', id: 'extra-one' });
  assert.deepEqual(errors, []);
});

test('a removal that fails says the pack could not be removed, with the reason isolated', async () => {
  for (const [lang, said] of [['en', 'This theme pack could not be removed: '], ['ar', 'تعذّرت إزالة حزمة السمة هذه: ']]) {
    const opened = await openHosted({ stored: { lang } });
    opened.spent = true;
    const { page, errors } = opened;
    await js(page, `installThemePackText(JSON.stringify(arg), '', false)`, pack('autumn-grove', 'Autumn Grove'));
    await js(page, `window.themePackDelete = () => Promise.reject(new Error('locked'))`);
    await openLibrary(page);
    await page.click('#bThemeRemove');
    await page.clock.runFor(500);
    await page.click('#bAskYes');
    await page.waitForFunction(() => document.getElementById('themePackStatus').classList.contains('bad'));
    const got = await js(page, `(() => {
      const el = document.getElementById('themePackStatus');
      return [el.textContent, [...el.querySelectorAll('bdi')].map((b) => [b.textContent, b.dir])];
    })()`);
    assert.deepEqual(got, [said + 'locked', [['locked', 'ltr']]], lang);
    assert.equal(await js(page, 'S.theme'), 'pack:autumn-grove', `${lang}: the pack stays`);
    assert.deepEqual(errors, []);
  }
});
