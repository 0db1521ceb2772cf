// The HUD, the keyboard shortcuts, the window controls (full screen, drag,
// double-click) and the keep-awake request, with a stand-in for the desktop
// host's "flip" channel that records what the page posts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js } from './harness.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

// The desktop host as the page sees it: its platform and a recording channel;
// and page visibility the test can switch.
const HOST = `(() => {
  window.TOCKWHEEL_PLATFORM = 'linux';
  window.posted = [];
  window.webkit = { messageHandlers: { flip: { postMessage: (t) => posted.push(JSON.parse(t)) } } };
  let hidden = false;
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
  window.pageHidden = (h) => { hidden = h; document.dispatchEvent(new Event('visibilitychange')); };
})();`;

async function open(fields = {}, opts = {}) {
  const r = await env.open({ time: '2026-03-02T10:00:30', init: HOST, ...opts,
    stored: { lang: 'en', seen: true, h24: true, h24Chosen: true, pages: 'clock', ...fields } });
  await r.page.clock.runFor(1500);
  return r;
}

const posted = (page, type) => js(page, `posted.filter((m) => m.type === arg)`, type);
const clearPosted = (page) => js(page, '(posted.length = 0, 1)');

test('the HUD: gear, sound and full-screen buttons with their names; the dismiss button only with a reminder alert', async () => {
  const { page, errors } = await open({ sound: false });
  const hud = () => js(page, `[...document.querySelectorAll('#hud > button')].filter((b) => !b.hidden)
    .map((b) => [b.id, b.getAttribute('aria-label'), b.title, b.getAttribute('aria-pressed')])`);
  assert.deepEqual(await hud(), [
    ['bHudFull', 'Exit full screen', 'Exit full screen (F)', null],
    ['bHudSound', 'Turn sound on', 'Turn sound on (M)', 'false'],
    ['gear', 'Settings', 'Settings', null],
  ]);
  await page.click('#bHudSound');
  assert.equal(await js(page, 'S.sound'), true);
  assert.deepEqual((await hud())[1], ['bHudSound', 'Turn sound off', 'Turn sound off (M)', 'true']);

  await js(page, `(startAlert('TEA', '', false, '10:01 TEA', 0), 1)`);
  assert.deepEqual((await hud())[0], ['bHudRem', 'Dismiss the reminder', 'Dismiss the reminder (Esc)', null]);
  // Its click acknowledges and goes no further; the focus it had moves to the gear.
  await js(page, `(missed = 3, document.getElementById('bHudRem').focus(), 1)`);
  await page.keyboard.press('Enter');
  await page.clock.runFor(100);
  assert.equal(await js(page, 'currentAlert()'), null);
  assert.equal(await js(page, 'missed'), 3, 'the click did not reach the page');
  assert.equal(await js(page, 'document.activeElement.id'), 'gear');
  // The countdown's alert has no dismiss button.
  await js(page, `(startAlert('00:00', '', true, null, 0), 1)`);
  assert.equal(await js(page, `document.getElementById('bHudRem').hidden`), true);
  assert.deepEqual(errors, []);
});

test('the full-screen button and F ask the host to toggle; with an alert up F also acknowledges it', async () => {
  const { page } = await open();
  await page.click('#bHudFull');
  assert.deepEqual(await posted(page, 'window-mode'), [{ type: 'window-mode', mode: 'toggle' }]);
  await js(page, `(startAlert('TEA', '', false, '10:01 TEA', 0), 1)`);
  await page.keyboard.press('f');
  assert.equal(await js(page, 'currentAlert()'), null);
  assert.equal((await posted(page, 'window-mode')).length, 2);
  // The letter comes from the physical key where the layout has no Latin letter there.
  await page.evaluate(() => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'а', code: 'KeyF', bubbles: true })));
  assert.equal((await posted(page, 'window-mode')).length, 3);
  // The page never asks for anything but a toggle, and "fullscreen" would go out as "full".
  await js(page, `(setWindowMode('fullscreen'), 1)`);
  assert.deepEqual((await posted(page, 'window-mode')).at(-1), { type: 'window-mode', mode: 'full' });
});

test('shortcut keys; Ctrl or Meta with a browser letter does nothing but stop the browser', async () => {
  const { page } = await open({ seconds: false, bright: 25 });
  const rows = [
    // key, expression, expected after
    ['s', 'S.seconds', true],
    ['Control+s', 'S.seconds', true],
    ['h', '[S.h24, S.h24Chosen]', [false, true]],
    ['ArrowDown', 'S.bright', 20],
    ['ArrowDown', 'S.bright', 20],
    ['ArrowUp', 'S.bright', 25],
    ['Alt+s', 'S.seconds', true],
    ['m', 'S.sound', true],
  ];
  for (const [key, expr, want] of rows) {
    await page.keyboard.press(key);
    assert.deepEqual(await js(page, expr), want, key);
  }
  const prevented = await page.evaluate(() => ['s', 'p', 'f', 'x'].map((key) => {
    const ev = new KeyboardEvent('keydown', { key, ctrlKey: true, bubbles: true, cancelable: true });
    document.dispatchEvent(ev);
    return ev.defaultPrevented;
  }));
  assert.deepEqual(prevented, [true, true, true, false]);
  assert.equal(JSON.parse(await js(page, `localStorage.getItem('slatedeck.v32')`)).seconds, true);

  // D moves the ticker on now; R flips the whole clock.
  const before = await js(page, 'stripShown');
  await page.keyboard.press('d');
  assert.notEqual(await js(page, 'stripShown'), before);
  await js(page, `(() => { window.flips = 0; const r = refreshBoard; window.refreshBoard = () => { flips++; r(); }; })()`);
  await page.keyboard.press('r');
  assert.equal(await js(page, 'flips'), 1);
});

test('letters typed into a visible text field are not shortcuts; Escape acknowledges but types nothing', async () => {
  const { page } = await open({ seconds: false });
  await js(page, `(() => { const i = document.createElement('input'); i.id = 'box'; i.style.cssText = 'position:fixed;top:0;left:0;z-index:99'; document.body.appendChild(i); })()`);
  await js(page, `(startAlert('TEA', '', false, '10:01 TEA', 0), 1)`);
  await page.click('#box');
  await js(page, `(startAlert('TEA', '', false, '10:01 TEA', 0), 1)`);
  await page.keyboard.type('sf');
  assert.equal(await js(page, `document.getElementById('box').value`), 'sf');
  assert.equal(await js(page, 'S.seconds'), false);
  assert.equal((await posted(page, 'window-mode')).length, 0);
  assert.notEqual(await js(page, 'currentAlert()'), null);
  assert.equal(await js(page, `document.getElementById('box').spellcheck`), false, 'spell checking is off');
  await page.keyboard.press('Escape');
  assert.equal(await js(page, 'currentAlert()'), null);
});

test('a press and a move of 4 px on the empty background drags the window; on the board or the clock it does not', async () => {
  const { page } = await open({ pages: 'board' });
  await page.clock.runFor(8000);
  const box = async (sel) => js(page, `(() => { const r = document.querySelector(arg).getBoundingClientRect(); return [r.left + 5, r.top + 5]; })()`, sel);
  const drag = async ([x, y], dx) => {
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + dx, y, { steps: 2 });
    await page.mouse.up();
  };
  await drag(await box('#board .digit'), 10);
  await drag([12, 12], 3);
  assert.deepEqual(await posted(page, 'drag'), []);
  await js(page, `(startAlert('TEA', '', false, '10:01 TEA', 0), 1)`);
  await drag([12, 12], 4);
  assert.deepEqual(await posted(page, 'drag'), [{ type: 'drag' }]);
  assert.equal(await js(page, 'currentAlert()'), null, 'the start of a drag acknowledges');
});

test('a double-click on the empty background toggles full screen; on the clock or a HUD button it does not', async () => {
  const { page } = await open();
  await page.dblclick('#clock');
  await page.dblclick('#gear');
  assert.deepEqual(await posted(page, 'window-mode'), []);
  await page.mouse.dblclick(12, 12);
  assert.deepEqual(await posted(page, 'window-mode'), [{ type: 'window-mode', mode: 'toggle' }]);
});

test('the browser menu never opens; stray drags are cancelled', async () => {
  const { page } = await open();
  const r = await page.evaluate(() => {
    const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    document.getElementById('stage').dispatchEvent(menu);
    const drag = new Event('dragstart', { bubbles: true, cancelable: true });
    document.getElementById('clock').dispatchEvent(drag);
    return [menu.defaultPrevented, drag.defaultPrevented];
  });
  assert.deepEqual(r, [true, true]);
});

test('keep-awake: on at the first start, sent only when it changes; hidden sends false once, shown true', async () => {
  const { page } = await open({}, {});
  assert.deepEqual(await posted(page, 'awake'), [{ type: 'awake', on: true }]);
  assert.deepEqual(await js(page, '[S.awake, S.awakeDesk]'), [true, true]);
  await clearPosted(page);
  await js(page, '(change(), change(), 1)');
  await js(page, 'pageHidden(true)');
  await js(page, 'pageHidden(true)');
  await js(page, '(S.awake = false, change(), 1)');
  assert.deepEqual(await posted(page, 'awake'), [{ type: 'awake', on: false }], 'switching off while hidden sends nothing new');
  await js(page, '(S.awake = true, change(), 1)');
  await js(page, 'pageHidden(false)');
  assert.deepEqual(await posted(page, 'awake'), [{ type: 'awake', on: false }, { type: 'awake', on: true }]);

  // The user's choice stands once made; a reset clears it and keep-awake is on again.
  const second = await open({ awake: false, awakeDesk: true });
  assert.deepEqual(await posted(second.page, 'awake'), [{ type: 'awake', on: false }]);
  await js(second.page, '(resetRecord(), change(), 1)');
  assert.deepEqual(await js(second.page, '[S.awake, S.awakeDesk]'), [true, true]);
  assert.deepEqual((await posted(second.page, 'awake')).at(-1), { type: 'awake', on: true });
});

test('a page shown again starts the ticker at its first item and redraws the clock', async () => {
  const { page } = await open({ stripDate: true, stripPhrases: true });
  await page.keyboard.press('d');
  const moved = await js(page, 'stripShown');
  await js(page, 'pageHidden(true)');
  await page.clock.runFor(5000);
  await js(page, `(() => { window.restarts = 0; const r = restart; window.restart = (a) => { restarts++; r(a); }; })()`);
  await js(page, 'pageHidden(false)');
  assert.notEqual(await js(page, 'stripShown'), moved);
  assert.equal(await js(page, 'stripShown'), await js(page, 'dateLine(new Date())'));
  assert.equal(await js(page, 'restarts'), 2);
});
