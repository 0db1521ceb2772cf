import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, bodyClasses, cssVar, js } from './harness.mjs';
import { safeV } from '../../page/js/rules/safe_area.js';

const H24 = { h24: true, h24Chosen: true };

// The tests at the window's usual size share one page; each sets the settings
// it looks at through the page's own S and commit()/applyAll().
let env;
let page;
before(async () => {
  env = await startPage();
  ({ page } = await env.open({ stored: H24, viewport: { width: 1280, height: 720 } }));
});
after(async () => { await env.close(); });

// How safeV corrects a length for the safe-area insets is tested without a
// browser (tests/unit/safe_area.test.mjs); here the lengths it gives are drawn.

// The height a clock module is drawn at, in px.
const moduleHeight = (page) => js(page, 'Math.round(D.m[1].getBoundingClientRect().height * 10) / 10');

test('layout: module heights follow the window, the ticker, the seconds and the case', async () => {
  const rows = [
    // settings, --dh as written, module height in px at 1280 x 720
    [{ ticker: true, seconds: false, cabinet: false }, 'min(62vh, 25.5vw)', 326.4],
    [{ ticker: false, seconds: false, cabinet: false }, 'min(80vh, 28.5vw)', 364.8],
    [{ ticker: true, seconds: true, cabinet: false }, 'min(48vh, 17.5vw)', 224],
    [{ ticker: false, seconds: true, cabinet: true }, 'min(62vh, 18.0vw)', 230.4],
    [{ ticker: true, seconds: false, cabinet: true }, 'min(62vh, 24.5vw)', 313.6],
  ];
  for (const [set, dh, px] of rows) {
    const r = await page.evaluate((set) => {
      Object.assign(S, set);
      commit();
      return {
        sep2: getComputedStyle(document.getElementById('sep2')).display,
        gS: getComputedStyle(document.getElementById('gS')).display,
      };
    }, set);
    assert.equal(await cssVar(page, '--dh'), safeV(dh), JSON.stringify(set));
    assert.equal(await moduleHeight(page), px, JSON.stringify(set));
    assert.equal(r.gS === 'none', !set.seconds, 'seconds group');
    assert.equal(r.sep2 === 'none', !set.seconds, 'second separator');
    assert.equal((await bodyClasses(page)).includes('nostrip'), !set.ticker);
  }
});

test('language: strip scale, board size, cell classes and the 12/24-hour default', async () => {
  // As stored by a user who never chose: 24 hours, not chosen.
  await js(page, `(S.h24 = true, S.h24Chosen = false, S.seconds = false, S.ticker = true, S.cabinet = false, commit())`);
  const rows = [
    { lang: 'pl', k: '0.8667', board: 'pl' },
    { lang: 'zh', k: '1.0000', board: 'zh', cls: 'squarecells' },
    { lang: 'hi', k: '1.0000', board: 'hi', cls: 'wordcells', h24: false },
    { lang: 'de', k: '1.0000', board: 'de', h24: true },
  ];
  for (const r of rows) {
    await page.evaluate((l) => { S.lang = l; commit(); }, r.lang);
    assert.equal(await cssVar(page, '--sdh-k'), r.k, r.lang);
    assert.equal(await js(page, 'document.body.dataset.board'), r.board);
    if (r.cls) assert.ok((await bodyClasses(page)).includes(r.cls), `${r.lang} ${r.cls}`);
    if (r.h24 !== undefined) assert.equal(await js(page, 'S.h24'), r.h24, `${r.lang} 24-hour default`);
  }
  // Once the user has chosen, the language no longer changes it.
  assert.equal(await js(page, '(S.h24Chosen = true, S.h24 = true, S.lang = "hi", commit(), S.h24)'), true);
  assert.equal(await js(page, 'D.h[0].lim'), '012');
  // Board size: 11, 13, 15; a missing value counts as 13.
  for (const [size, want] of [[11, '11vh'], [15, '15vh'], [undefined, '13vh']]) {
    await page.evaluate((s) => { if (s === undefined) delete S.boardSize; else S.boardSize = s; commit(); }, size);
    assert.equal(await cssVar(page, '--bdh-h'), safeV(want));
  }
});

test('light page colours make the menus and the board light', async () => {
  await js(page, `(S.lang = 'en', Object.assign(S, arg), commit())`, H24);
  const rows = [
    { bg: '#f0f0f0', theme: 'pack:sunny', ui: 'auto', uilight: true, lightboard: true },
    { bg: '#404040', theme: 'pack:dusk', ui: 'auto', uilight: false, lightboard: false },
    { bg: 'rgba(250,250,250,1)', theme: 'pack:odd', ui: 'auto', uilight: false, lightboard: false },
    { bg: '#f0f0f0', theme: 'pack:sunny', ui: 'dark', uilight: false, lightboard: true },
    { bg: '#101010', theme: 'pack:night', ui: 'light', uilight: true, lightboard: false },
  ];
  for (const r of rows) {
    const got = await page.evaluate((r) => {
      document.body.style.setProperty('--bg-1', r.bg);
      S.theme = r.theme;
      S.uiTheme = r.ui;
      applyAll();
      return { uilight: document.body.classList.contains('uilight'), lightboard: document.body.classList.contains('lightboard'),
        theme: document.body.dataset.theme };
    }, r);
    assert.deepEqual(got, { uilight: r.uilight, lightboard: r.lightboard, theme: r.theme }, JSON.stringify(r));
  }
});

test('portrait stacks the clock and hides the separator before the seconds', async () => {
  // Last: it loads the file's page again, at the portrait size.
  const { page } = await env.open({ stored: { ...H24, seconds: true }, viewport: { width: 600, height: 1000 } });
  assert.ok((await bodyClasses(page)).includes('stack'));
  assert.equal(await cssVar(page, '--dh'), safeV('min(26vh, 60vw)'));
  assert.equal(await cssVar(page, '--sdh'), safeV('calc(min(48vh, 17.5vw) * .175 * var(--sdh-k))'));
  assert.deepEqual(await js(page, '["sep1", "sep2", "gS"].map((id) => getComputedStyle(document.getElementById(id)).display)'),
    ['none', 'none', 'flex']);
  assert.equal(await js(page, 'getComputedStyle(document.getElementById("clock")).flexDirection'), 'column');
});
