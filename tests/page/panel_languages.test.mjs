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
import { readFileSync } from 'node:fs';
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

/** The faults of the panel, its forms and the library in one language (shared with the real-window test). */
const CHECK = readFileSync(new URL('./panel_check.js', import.meta.url), 'utf8');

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
