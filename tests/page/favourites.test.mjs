// Favourite themes in the packed page: hearts on the library's cards, the
// favourites tab, the HUD's arrows and Shuffle, and the rotation that changes
// the theme 300 ms before a minute boundary, every few minutes, daily or at
// start, waiting while the library is open or the prank remote is on.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js, storedRecord, STILL } from './harness.mjs';
import { plainPack as pack } from './fixtures_pack.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

// As under the desktop host; the window's visibility is a test switch
// (pageHidden(true) / pageHidden(false)), visible unless a test hides it.
const HOST = () => {
  window.TOCKWHEEL_PLATFORM = 'linux';
  window.webkit = { messageHandlers: { flip: { postMessage: () => {} } } };
  let hidden = false;
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
  window.pageHidden = (h) => { hidden = h; };
};

// The ticker is off and flips land at once: their steps cost much to draw over
// the minutes the rotation tests run, and the favourites never look at them.
async function open(fields = {}, opts = {}) {
  const r = await env.open({ time: '2026-03-02T12:00:00.500', init: HOST, ...opts,
    stored: { lang: 'en', seen: true, h24: true, h24Chosen: true, pages: 'clock', ...STILL, ...fields } });
  await r.page.clock.runFor(200);
  return r;
}

// The tests that differ only in stored settings and time share one page: the
// first opens it, later ones reset it. Each starts on a day of its own, later
// than the one before: the rotation takes a wall clock set back as the user
// moving the interval's start back with it.
let shared = null;
async function openShared(fields = {}, opts = {}) {
  shared = await open(fields, opts);
  return shared;
}
async function again(fields = {}, { time = '2026-03-02T12:00:00.500' } = {}) {
  if (!shared) return openShared(fields, { time });
  await js(shared.page, `(document.getElementById('themeLibrary').hidden || closeThemeLibrary(), 1)`);
  const r = await env.reset(shared, { time,
    stored: { lang: 'en', seen: true, h24: true, h24Chosen: true, pages: 'clock', ...STILL, ...fields } });
  await r.page.clock.runFor(200);
  return r;
}

async function openLibrary(page, view) {
  await js(page, `(openThemeLibrary(arg), 1)`, view);
}

/** What the favourites controls show. */
function favState(page) {
  return js(page, `(() => {
    const grid = document.getElementById('themeFavGrid');
    const arrow = (id) => { const b = document.getElementById(id); return [b.getAttribute('aria-label'), b.title]; };
    return {
      favs: S.favs.slice(),
      grid: [...grid.children].map((c) => c.matches('article') ? c.dataset.value : 'empty: ' + c.textContent),
      arrows: !document.getElementById('hudFav').hidden,
      prev: arrow('bHudFavPrev'), next: arrow('bHudFavNext'),
      shuffle: !document.getElementById('bFavShuffle').disabled,
      every: !document.getElementById('oFavEvery').disabled,
      hint: !document.getElementById('favHint').hidden,
    };
  })()`);
}

test('hearts on the cards mark favourites; the tab lists them in display order; focus stays on the heart', async () => {
  const { page, errors } = await open({ theme: 'classic' });
  await js(page, `installThemePackText(JSON.stringify(arg), '', false).then(() => 1)`, pack('zeta-pack', 'Zeta'));
  await js(page, `(S.theme = 'classic', commit(), 1)`);
  await openLibrary(page, 'mine');
  let st = await favState(page);
  assert.deepEqual(st.grid, ['empty: No favorites yet. Click the heart on a theme to add it.']);
  assert.deepEqual([st.arrows, st.shuffle, st.every, st.hint], [false, false, false, true]);

  // Every built-in card carries a heart, before its name, labelled by what a press does.
  const hearts = await js(page, `[...document.querySelectorAll('#themeBuiltinGrid .app-theme-card')].map((c) =>
    [c.dataset.value, c.classList.contains('has-fav'), c.querySelector('.app-theme-info').firstElementChild.className,
     c.querySelector('.fav-heart').getAttribute('aria-label')])`);
  assert.equal(hearts.length, 8);
  assert.ok(hearts.every(([, has, first, label]) => has && first === 'fav-heart' && label === 'Add to favorites'));

  // Marked in the order amber, the pack, paper: listed as built-ins in their order, then packs.
  await page.focus('#themeBuiltinGrid .fav-heart[data-fav="amber"]');
  await page.keyboard.press('Enter');
  assert.equal(await js(page, `document.activeElement.dataset.fav`), 'amber', 'the focus stays on the new heart');
  assert.equal(await js(page, `document.activeElement.getAttribute('aria-label')`), 'Remove from favorites');
  st = await favState(page);
  assert.deepEqual(st.grid, ['amber']);
  assert.deepEqual([st.arrows, st.shuffle, st.every, st.hint], [false, false, false, true], 'one favourite is not enough');
  await js(page, `(setThemeLibraryView('installed'), 1)`);
  await page.click('#themeInstalledGrid .fav-heart');
  await js(page, `(setThemeLibraryView('mine'), 1)`);
  await page.click('#themeBuiltinGrid .fav-heart[data-fav="paper"]');
  assert.equal(await js(page, 'S.theme'), 'classic', 'a heart press does not pick the card');
  st = await favState(page);
  assert.deepEqual(st.favs, ['amber', 'pack:zeta-pack', 'paper']);
  assert.deepEqual((await storedRecord(page)).favs, ['amber', 'pack:zeta-pack', 'paper']);
  assert.deepEqual(st.grid, ['paper', 'amber', 'pack:zeta-pack']);
  assert.deepEqual([st.arrows, st.shuffle, st.every, st.hint], [true, true, true, false]);
  assert.equal(await js(page, `document.querySelector('#themeFavGrid [data-value="pack:zeta-pack"] .app-theme-name').textContent`), 'Zeta');

  // On the favourites tab, unmarking takes the card away; the focus goes to the tab.
  await openLibrary(page, 'fav');
  await page.focus('#themeFavGrid .fav-heart[data-fav="amber"]');
  await page.keyboard.press('Enter');
  st = await favState(page);
  assert.deepEqual(st.grid, ['paper', 'pack:zeta-pack']);
  assert.equal(await js(page, 'document.activeElement.id'), 'themeTabFav');
  // A favourite's card picks its theme like any other.
  await page.click('#themeFavGrid [data-value="paper"] .app-theme-action');
  assert.equal(await js(page, 'S.theme'), 'paper');
  assert.deepEqual(errors, []);
});

test('arrows step through the favourites in display order, wrapping; from a theme that is no favourite they start at either end', async () => {
  const { page, errors } = await openShared({ theme: 'blue', favs: ['rose', 'classic', 'amber'] });
  let st = await favState(page);
  assert.deepEqual(st.prev, ['Previous favorite', 'Previous favorite \u00b7 Rose']);
  assert.deepEqual(st.next, ['Next favorite', 'Next favorite \u00b7 Classic']);
  // The group sits left of the full-screen and reminder buttons (after the timer chip and the
  // prank button, hidden here).
  assert.deepEqual(await js(page, `[...document.getElementById('hud').children].map((e) => e.id)`),
    ['bHudTimer', 'bHudPrank', 'hudFav', 'bHudRem', 'bHudFull', 'bHudSound', 'gear']);
  const cases = [
    ['bHudFavNext', 'classic'], ['bHudFavNext', 'amber'], ['bHudFavNext', 'rose'], ['bHudFavNext', 'classic'],
    ['bHudFavPrev', 'rose'], ['bHudFavPrev', 'amber'],
  ];
  await js(page, `(window.pageClicks = 0, document.addEventListener('click', () => pageClicks++), 1)`);
  for (const [button, want] of cases) {
    await page.click('#' + button);
    assert.equal(await js(page, 'S.theme'), want, `${button} to ${want}`);
    assert.equal(await js(page, 'document.body.dataset.theme'), want);
  }
  assert.equal(await js(page, 'pageClicks'), 0, 'arrow presses stay in the HUD');
  assert.ok((await storedRecord(page)).favAt > 0);
  await js(page, `(S.theme = 'green', commit(), 1)`);
  await page.click('#bHudFavPrev');
  assert.equal(await js(page, 'S.theme'), 'rose', 'previous from outside the favourites: the last');
  st = await favState(page);
  assert.deepEqual(st.next, ['Next favorite', 'Next favorite \u00b7 Classic']);
  assert.deepEqual(errors, []);
});

test('Shuffle never picks the current theme and shows every other favourite before repeating', async () => {
  const { page, errors } = await again({ theme: 'classic', favs: ['classic', 'paper', 'amber', 'green'] },
    { time: '2026-03-03T12:00:00.500' });
  await openLibrary(page, 'fav');
  const picks = [];
  for (let i = 0; i < 9; i++) {
    const before = await js(page, 'S.theme');
    await page.click('#bFavShuffle');
    const now = await js(page, 'S.theme');
    assert.notEqual(now, before, `press ${i}: a different theme`);
    picks.push(now);
  }
  // The first bag holds the three others; each later bag every favourite but the current one.
  assert.deepEqual(picks.slice(0, 3).sort(), ['amber', 'green', 'paper']);
  assert.ok(picks.every((p) => ['classic', 'paper', 'amber', 'green'].includes(p)));
  // With a single favourite, Shuffle is disabled and picks nothing.
  assert.equal(await js(page, `(S.favs = ['paper'], favPick())`), '');
  assert.deepEqual(errors, []);
});

// Rotation: [name, setting, S.favAt, page start, when the theme must change].
// The check runs at every minute boundary less 300 ms and changes the theme
// once now + 1.3 s reaches S.favAt + the interval.
// Every row on a day of its own, 4 to 9 March.
const ROTATION = [
  ['every 5 minutes, chosen on the half second', '5', '12:00:00.500', '12:00:00.500', '12:04:59.700'],
  ['every 5 minutes, chosen 10 s into the minute', '5', '12:00:10.000', '12:00:10.000', '12:05:59.700'],
  ['every 10 minutes', '10', '12:00:00.500', '12:08:00.000', '12:09:59.700'],
  ['every 30 minutes', '30', '11:31:00.000', '11:58:30.000', '12:00:59.700'],
  ['every hour', '60', '11:00:00.500', '11:58:00.000', '11:59:59.700'],
  ['once a day', '1440', 'T-1 12:00:00.500', '11:58:00.000', '11:59:59.700'],
];
/** A time of day on the page's day `day` (0: 2 March 2026); "T-1 …" is the day before. */
const atDay = (hms, day = 0) => {
  const back = hms.startsWith('T-1 ') ? 1 : 0;
  return new Date('2026-03-02T' + hms.replace('T-1 ', '') + 'Z').getTime() + (day - back) * 86400000;
};

for (const [i, [name, every, favAt, start, change]] of ROTATION.entries()) {
  test(`rotation ${name}: the theme changes at ${change} and not a minute before`, async () => {
    const day = 2 + i;
    const { page, errors } = await again({ theme: 'classic', favs: ['classic', 'paper'], favEvery: every, favAt: atDay(favAt, day) },
      { time: atDay(start, day) });
    const due = atDay(change, day);
    await page.clock.runFor(due - 60000 - await js(page, 'Date.now()'));
    assert.equal(await js(page, 'S.theme'), 'classic', 'no change at the boundary before');
    await page.clock.runFor(60000 - 1);
    assert.equal(await js(page, 'Date.now()'), due - 1);
    assert.equal(await js(page, 'S.theme'), 'classic', 'nothing before the check');
    await page.clock.runFor(1);
    assert.equal(await js(page, 'S.theme'), 'paper', 'changed 300 ms ahead of the minute');
    assert.equal(await js(page, 'document.body.dataset.theme'), 'paper', 'the new look is in place before the flip');
    const stored = await storedRecord(page);
    assert.deepEqual([stored.theme, stored.favAt], ['paper', due]);
    assert.deepEqual(errors, []);
  });
}

test('rotation chosen in the library counts from that moment; a theme picked later restarts the interval', async () => {
  const at = (hms) => atDay(hms, 8);
  const { page, errors } = await again({ theme: 'classic', favs: ['classic', 'paper'] }, { time: at('12:00:00.500') });
  await openLibrary(page, 'fav');
  await page.selectOption('#oFavEvery', '5');
  assert.deepEqual([await js(page, 'S.favEvery'), await js(page, 'S.favAt')], ['5', at('12:00:00.700')]);
  // While the library is open the rotation waits: the check at 12:04:59.7 comes and goes.
  await page.clock.runFor(at('12:04:59.800') - at('12:00:00.700'));
  assert.equal(await js(page, 'S.theme'), 'classic');
  // Choosing a theme on a card at 12:05:30 starts the five minutes again.
  await page.clock.runFor(at('12:05:30') - at('12:04:59.800'));
  await page.click('#themeFavGrid [data-value="paper"] .app-theme-action');
  await js(page, '(closeThemeLibrary(), 1)');
  await page.clock.runFor(at('12:09:59.700') - at('12:05:30'));
  assert.equal(await js(page, 'S.theme'), 'paper', 'not yet: due at 12:10:30');
  // The first check at which now + 1.3 s reaches 12:10:30.
  await page.clock.runFor(at('12:10:59.699') - at('12:09:59.700'));
  assert.equal(await js(page, 'S.theme'), 'paper');
  await page.clock.runFor(1);
  assert.equal(await js(page, 'S.theme'), 'classic');
  assert.deepEqual(errors, []);
});

test('rotation waits while the prank remote is on, a page turn runs or the window is hidden, and goes on once they end', async () => {
  const at = (hms) => atDay(hms, 9);
  const { page, errors } = await again({ theme: 'classic', favs: ['classic', 'paper'], favEvery: '5', favAt: at('11:50:00') },
    { time: at('12:00:00.500') });
  const blockers = [
    ['the prank remote', 'prank.on = true', 'prank.on = false'],
    ['a page turn', 'turning = true', 'turning = false'],
    ['a hidden window', 'pageHidden(true)', 'pageHidden(false)'],
  ];
  let minute = at('12:00:59.700');
  for (const [what, on, off] of blockers) {
    await js(page, `(${on}, 1)`);
    await page.clock.runFor(minute + 50 - await js(page, 'Date.now()'));
    assert.equal(await js(page, 'S.theme'), 'classic', `no change during ${what}`);
    await js(page, `(${off}, 1)`);
    minute += 60000;
  }
  await page.clock.runFor(minute + 50 - await js(page, 'Date.now()'));
  assert.equal(await js(page, 'S.theme'), 'paper', 'the next check after the last one ended changes it');
  assert.deepEqual(errors, []);
});

test('"at each start" picks another favourite once the stored packs are known; one favourite or "off" leaves the theme', async () => {
  const cases = [
    ['two favourites, at each start', { favs: ['classic', 'amber'], favEvery: 'open' }, 'amber'],
    ['one favourite, at each start', { favs: ['amber'], favEvery: 'open' }, 'classic'],
    ['two favourites, rotation off', { favs: ['classic', 'amber'], favEvery: 'off' }, 'classic'],
    ['an unknown rotation value reads as off', { favs: ['classic', 'amber'], favEvery: 'hourly' }, 'classic'],
  ];
  for (const [name, fields, want] of cases) {
    const { page, errors } = await open({ theme: 'classic', ...fields });
    await page.waitForFunction(() => window.favLaunched === true);
    assert.equal(await js(page, 'S.theme'), want, name);
    // The pick runs once per page: a second call changes nothing.
    await js(page, '(favLaunch(), 1)');
    assert.equal(await js(page, 'S.theme'), want, name + ': once');
    assert.deepEqual(errors, [], name);
  }
});
