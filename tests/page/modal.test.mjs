// The page's three modal layers, the confirmation dialog, the theme library and
// the prank card, hold the page the same way: while one is open, Tab stays
// inside it and nothing outside takes a click or the focus; closing it gives
// the focus back to the element that opened it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { packPage, SERVICE_DEFAULTS } from '../../tools/pack.mjs';
import { startPage, js, STILL } from './harness.mjs';
import { startFakes } from './remote_fakes.mjs';

let env;
let fake;
let opened;

const PIXEL = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
const PACK = JSON.stringify({
  format: 'slatedeck-themepack/1', id: 'haunt', name: 'haunt', layers: [{ src: 'scene', role: 'scene', z: 0, drift: { amp: 10, period: 60 } }],
  palette: { page: '#102030', card: ['#223344', '#1a2a3a'], cardBottom: ['#1c2c3c', '#142434'], ink: '#f0e0c0',
    inkAlt: '#c0b090', hinge: ['#445566', '#334455'], gloss: 'rgba(255,255,255,.1)', shadow: 'rgba(0,0,0,.5)',
    strip: '#0a0a0a', stripCell: '#202020', stripCellInset: 'rgba(255,255,255,.05)', stripInk: '#eeeeee' },
  assets: { scene: PIXEL },
});

before(async () => {
  // The prank card shows only with a realtime database to claim a room on and a pack with a scare.
  fake = await startFakes();
  const doc = await packPage({ door: true, services: { ...SERVICE_DEFAULTS, realtime: fake.origin } });
  env = await startPage({ doc });
  opened = await env.open({ allow: [fake.origin], stored: { ...STILL, pages: 'clock' }, viewport: { width: 1280, height: 720 } });
  const { page } = opened;
  await js(page, `installThemePackText(arg, 'haunt')`, PACK);
  await js(page, `(() => {
    packScare = { id: 'haunt', config: {}, assets: {}, setIndex: 0 };
    runThemePackScareNow = () => true;
    prankSync();
  })()`);
});
after(async () => {
  await env.close();
  await fake.close();
});

/** Each modal: the element that opens it, how it opens, and how it is closed by the user. */
const MODALS = [
  { name: 'the confirmation dialog', id: 'ask', opener: 'bHudPrank', open: `askFirst('Remove the pack?', 'Remove')` },
  { name: 'the theme library', id: 'themeLibrary', opener: 'bHudFull', open: `openThemeLibrary()` },
  { name: 'the prank card', id: 'prank', opener: 'bHudPrank', open: `prankShow()` },
];

/** Whether the focus is inside the modal. */
const focusInside = (page, id) => js(page, `document.getElementById(arg).contains(document.activeElement)`, id);

for (const m of MODALS) {
  test(`${m.name}: Tab stays inside, nothing outside takes a click or the focus, and closing gives the focus back`, async () => {
    const { page, errors } = opened;
    // Whatever a failed row before left open is put away.
    await js(page, `(askNow && askDone(false), closeThemeLibrary(), document.getElementById('prank').hidden || document.getElementById('bPrankHide').click(), 1)`);
    // The HUD shows on a mouse move; its buttons are the openers.
    await page.mouse.move(640, 300);
    await page.mouse.move(650, 310);
    await page.focus('#' + m.opener);
    const inertBefore = await js(page, `[...document.querySelectorAll('[inert]')].map((el) => el.id || el.tagName)`);
    assert.equal(await js(page, 'document.activeElement.id'), m.opener);
    await js(page, `(${m.open}, 1)`);
    await page.waitForFunction((id) => !document.getElementById(id).hidden, m.id);
    assert.equal(await focusInside(page, m.id), true, 'the focus moves into it');

    for (const key of ['Tab', 'Tab', 'Tab', 'Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab']) {
      await page.keyboard.press(key);
      assert.equal(await focusInside(page, m.id), true, `after ${key}`);
    }

    // Every element outside that could take the focus refuses it, and a click beside the modal reaches
    // none of them (nor anything else outside it but the document itself).
    const outside = await js(page, `(() => {
      const modal = document.getElementById(arg);
      const before = document.activeElement;
      const all = [...document.querySelectorAll('button, input, select, textarea, a[href], [tabindex]')]
        .filter((el) => !modal.contains(el) && !el.contains(modal));
      window.outsideClicks = [];
      window.stopCounting = new AbortController();
      document.addEventListener('click', (ev) => {
        const t = ev.target;
        if (!modal.contains(t) && t !== document.body && t !== document.documentElement) window.outsideClicks.push(t.id || t.tagName);
      }, { capture: true, signal: window.stopCounting.signal });
      const took = all.filter((el) => { el.focus(); return document.activeElement === el; }).map((el) => el.id || el.tagName);
      before.focus();
      return { count: all.length, took };
    })()`, m.id);
    assert.ok(outside.count > 10, 'the page has controls outside the modal');
    assert.deepEqual(outside.took, []);
    await page.mouse.click(100, 360);
    assert.deepEqual(await js(page, '(window.stopCounting.abort(), window.outsideClicks)'), []);

    // The click outside closed it; the focus is back on its opener.
    await page.waitForFunction((id) => document.getElementById(id).hidden, m.id);
    assert.equal(await js(page, 'document.activeElement.id'), m.opener);
    assert.deepEqual(await js(page, `[...document.querySelectorAll('[inert]')].map((el) => el.id || el.tagName)`), inertBefore,
      'what it made inert is given back');
    assert.deepEqual(errors, []);
  });
}
