// The settings panel, its list editor's forms and the theme library in all 43
// languages at the sizes of a large monitor, a laptop and small windows down to
// the host's smallest (420×260), as a window on a larger screen (a page that
// takes itself for full screen shows the longer "Exit full screen", which such a
// window never shows). One page per size; the languages are switched on it.
//
// In every language and at every size: the footer buttons and the tab names stay
// inside the panel, whole and apart; the language picker shows its name whole;
// the search box's example and every example in the list editor's fields can be
// read whole; every tab of the panel shows its rows (three whole ones where the
// window is 360 px high, one at the smallest); the library's tab names are whole
// and a whole card can be seen on each tab that has cards. At every size the
// panel hides the clock behind it.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js } from './harness.mjs';
import { LANGS } from '../../page/js/rules/langs.js';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

// A window on a screen larger than any size below.
const SCREEN = { width: 2560, height: 1600 };
// Window size, and the setting rows each tab must show whole.
const SIZES = [[1280, 720, 3], [640, 360, 3], [500, 900, 3], [420, 260, 1]];
const TABS = ['clock', 'board', 'list', 'flip', 'screen'];

/** What is wrong in the open panel, the list editor's forms and the library, in the language `arg.code`. */
const CHECK = `(() => {
  const { code, rows: want } = arg;
  S.lang = code; commit();
  const out = [];
  const box = (el) => { const r = el.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
  const overlaps = (a, b) => a[0] < b[2] - 0.5 && b[0] < a[2] - 0.5 && a[1] < b[3] - 0.5 && b[1] < a[3] - 0.5;
  const inside = (a, b) => a[0] >= b[0] - 0.5 && a[1] >= b[1] - 0.5 && a[2] <= b[2] + 0.5 && a[3] <= b[3] + 0.5;
  const shown = (el) => el.getClientRects().length > 0;
  const ctx = document.createElement('canvas').getContext('2d');
  const textWidth = (el, text) => { const cs = getComputedStyle(el);
    ctx.font = cs.fontStyle + ' ' + cs.fontWeight + ' ' + cs.fontSize + ' ' + cs.fontFamily; return ctx.measureText(text).width; };
  const room = (el) => { const cs = getComputedStyle(el); return el.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight); };
  const name = (el) => el.id || el.dataset.pane || el.dataset.view || el.className;

  // The footer buttons and the tab names: inside the panel's padding, whole, apart.
  const p = document.getElementById('panel');
  const cs = getComputedStyle(p);
  const pb = box(p);
  const inner = [pb[0] + parseFloat(cs.paddingLeft), pb[1], pb[2] - parseFloat(cs.paddingRight), pb[3]];
  for (const els of [[...document.querySelectorAll('.pActions .btn')], [...document.querySelectorAll('#tabs .tab')]]) {
    const seen = els.filter(shown);
    seen.forEach((b, i) => {
      const bb = box(b);
      if (!inside(bb, inner)) out.push(name(b) + ' sticks out of the panel');
      if (b.scrollWidth > b.clientWidth + 1 || b.scrollHeight > b.clientHeight + 1) out.push(name(b) + ' text cut');
      for (const o of seen.slice(i + 1)) if (overlaps(bb, box(o))) out.push(name(b) + ' over ' + name(o));
    });
  }
  if (document.getElementById('bFull').textContent !== T('misc.113')) out.push('the page takes itself for full screen');

  // The picker's name, less the room its drawn arrow takes; the search box's example.
  const lang = document.getElementById('oLang');
  const langName = lang.selectedOptions[0].textContent;
  if (textWidth(lang, langName) > room(lang) + 0.5) out.push('the picker shows ' + JSON.stringify(langName) + ' cut');
  const find = document.getElementById('oFind');
  if (textWidth(find, find.placeholder) > room(find) + 0.5) out.push('the search example is cut');

  // Every tab: its rows that show whole in the panes, from the top.
  const panes = document.getElementById('panes');
  for (const tab of ${JSON.stringify(TABS)}) {
    document.querySelector('.tab[data-pane="' + tab + '"]').click();
    panes.scrollTop = 0;
    const pr = box(panes);
    const all = [...document.querySelectorAll('.pane:not([hidden]) :is(.row, #listEditor button)')]
      .filter((r) => shown(r) && r.getBoundingClientRect().height > 0);
    const whole = all.filter((r) => inside(box(r), pr));
    if (whole.length < want) out.push(tab + ': ' + whole.length + ' whole row(s), the next cut by '
      + Math.round(box(all[whole.length])[3] - pr[3]) + ' px');
  }

  // The list editor's forms: each field's example, where it shows, whole inside its field.
  document.querySelector('.tab[data-pane="list"]').click();
  const example = (fk) => {
    const input = document.querySelector('[data-fk="' + fk + '"]');
    if (!input) { out.push(fk + ': no field'); return; }
    const ex = input.parentElement.querySelector('.fexample');
    if (!ex || !shown(ex) || !ex.textContent || ex.textContent !== input.placeholder) { out.push(fk + ': no example shown'); return; }
    if (ex.scrollWidth > ex.clientWidth + 1 || !inside(box(ex), box(input))) out.push(fk + ': the example is cut');
    if (getComputedStyle(input, '::placeholder').color !== 'rgba(0, 0, 0, 0)') out.push(fk + ': the field draws its example too');
  };
  openForm({ kind: 'reminder', idx: null }); example('fRemText');
  openForm({ kind: 'phrase', gi: null, target: 0 }); example('fPhrText');
  const cat = document.getElementById('fCatSel'); cat.value = 'new'; cat.dispatchEvent(new Event('change')); example('fNewCat');
  openForm({ kind: 'category', gi: null }); example('fCatName');
  closeForm();
  document.querySelector('.tab[data-pane="clock"]').click();

  // The library: whole tab names, and on each tab with cards a card seen whole once it is
  // scrolled to the top of what the sheet shows below its head (which stays where the
  // whole sheet scrolls).
  openThemeLibrary('mine');
  const lib = document.getElementById('themeLibrary');
  lib.scrollTop = 0;
  const tabs = [...lib.querySelectorAll('.theme-tab')].filter(shown);
  tabs.forEach((t, i) => {
    if (!inside(box(t), box(lib))) out.push('library tab ' + t.dataset.view + ' sticks out');
    if (t.scrollWidth > t.clientWidth + 1) out.push('library tab ' + t.dataset.view + ' text cut');
    for (const o of tabs.slice(i + 1)) if (overlaps(box(t), box(o))) out.push('library tab ' + t.dataset.view + ' over ' + o.dataset.view);
  });
  for (const view of ['mine', 'fav']) {
    setThemeLibraryView(view);
    const card = lib.querySelector('.theme-view:not([hidden]) .app-theme-card');
    if (!card) { out.push('library ' + view + ': no card'); continue; }
    const body = lib.querySelector('.theme-library-body');
    const scroller = getComputedStyle(body).overflowY === 'visible' ? lib : body;
    const head = lib.querySelector('.theme-library-head');
    const sr = box(scroller);
    const top = scroller === lib && getComputedStyle(head).position === 'sticky' ? box(head)[3] : sr[1];
    scroller.scrollTop += card.getBoundingClientRect().top - top;
    const seen = [sr[0], top, sr[2], Math.min(sr[3], innerHeight)];
    if (!inside(box(card), seen)) out.push('library ' + view + ': no whole card (' + Math.round(card.getBoundingClientRect().height) + ' px in ' + Math.round(seen[3] - seen[1]) + ')');
  }
  closeThemeLibrary();
  return out;
})()`;

/** The share of pixels that differ by more than a few levels between two pictures
 * (base64 PNG) of one size; the text's edges may be drawn a shade apart. */
const SHOWS_THROUGH = `(async () => {
  const data = async (b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const bmp = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const c = document.createElement('canvas');
    c.width = bmp.width; c.height = bmp.height;
    const g = c.getContext('2d');
    g.drawImage(bmp, 0, 0);
    return g.getImageData(0, 0, c.width, c.height).data;
  };
  const [a, b] = await Promise.all(arg.map(data));
  let n = 0;
  for (let i = 0; i < a.length; i += 4) if (Math.max(Math.abs(a[i] - b[i]), Math.abs(a[i + 1] - b[i + 1]), Math.abs(a[i + 2] - b[i + 2])) > 3) n++;
  return n / (a.length / 4);
})()`;

/** Lets the panel's and the stage's moves (real-time style transitions) end at once. */
const SETTLE = `(() => { for (const a of document.getAnimations()) a.finish(); return true; })()`;

// The sizes' pages run side by side.
describe('every language', { concurrency: true }, () => {
  for (const [w, h, rows] of SIZES) {
    test(`${w}×${h}, a window: in every language the panel, its forms and the library show their texts whole, the panel over nothing`, async () => {
      // A context of its own: a viewport changed on a shared page takes the screen's size with it.
      const { page } = await env.open({ viewport: { width: w, height: h }, screen: SCREEN, fresh: true, stored: {
        lang: 'en', custom: '08:00 PILLS\nONE\nTWO\nTHREE', favs: ['classic', 'paper'], flipAll: 'off' } });
      await page.evaluate(() => document.fonts.ready);
      await page.click('#gear');
      await js(page, SETTLE);

      // The panel hides what lies behind it: its picture is the same with the clock shown and hidden.
      const clip = await js(page, `(() => { const r = document.getElementById('panel').getBoundingClientRect();
        return { x: r.left + 16, y: r.top + 16, width: r.width - 32, height: r.height - 32 }; })()`);
      const shot = async () => (await page.screenshot({ clip, animations: 'disabled', caret: 'hide' })).toString('base64');
      const withClock = await shot();
      await js(page, `(document.getElementById('stage').style.visibility = 'hidden', 1)`);
      const withoutClock = await shot();
      await js(page, `(document.getElementById('stage').style.visibility = '', 1)`);
      assert.ok(await js(page, `!!document.elementsFromPoint(arg.x + arg.width / 2, arg.y + arg.height / 2)
        .find((el) => el.closest('#stage'))`, clip) || w >= 900, 'the panel does not lie over the clock');
      const differ = await js(page, SHOWS_THROUGH, [withClock, withoutClock]);
      assert.ok(differ < 0.002, `the clock shows through the panel: ${(differ * 100).toFixed(1)} % of its pixels change with it`);

      const codes = LANGS.map((l) => l.code);
      assert.equal(codes.length, 43);
      const bad = [];
      for (const code of codes) {
        for (const m of await js(page, CHECK, { code, rows })) bad.push(`${code}: ${m}`);
      }
      assert.deepEqual(bad, []);
    });
  }
});
