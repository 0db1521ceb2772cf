// The HUD, the keyboard shortcuts, the window controls (full screen, drag,
// double-click) and the keep-awake request, with a stand-in for the desktop
// host's "flip" channel that records what the page posts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js, modules } from './harness.mjs';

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

const BASE = { lang: 'en', seen: true, h24: true, h24Chosen: true, pages: 'clock' };

async function open(fields = {}, opts = {}) {
  shared = null;
  const r = await env.open({ time: '2026-03-02T10:00:30', init: HOST, ...opts, stored: { ...BASE, ...fields } });
  await r.page.clock.runFor(1500);
  return r;
}

// Most tests share one started page: the settings they need are put in place
// through the page's own commit(), and each test starts from fresh(). What the
// page posted and held at its start is kept for the keep-awake test.
let shared = null;
async function sharedPage() {
  if (!shared) {
    const r = await open({ sound: false, seconds: false, bright: 25 });
    await js(r.page, '(window.S0 = JSON.parse(JSON.stringify(S)), 1)');
    const start = { awake: await posted(r.page, 'awake'), record: await js(r.page, '[S.awake, S.awakeDesk]') };
    shared = { ...r, start };
  }
  return shared;
}

/** The shared page shown, without an alert, a text field or focus, with the
 * settings it started with (`fields` on top) and nothing posted. */
async function fresh(fields = {}) {
  const r = await sharedPage();
  await js(r.page, `(() => {
    if (document.hidden) pageHidden(false);
    for (let i = 0; i < 5 && currentAlert(); i++) ackAlert();
    document.getElementById('box')?.remove();
    Object.assign(S, JSON.parse(JSON.stringify(S0)), arg);
    commit();
    if (document.activeElement) document.activeElement.blur();
    posted.length = 0;
    return 1;
  })()`, fields);
  return r;
}

const posted = (page, type) => js(page, `posted.filter((m) => m.type === arg)`, type);
/** Whether each of the four time modules is flipping or about to. */
const clockMoving = async (page) => (await modules(page)).slice(0, 4).map((m) => m.flipping || m.running || m.waiting);
/** Lands whatever the time modules are flipping to, at once. */
const landClock = (page) => js(page, '([...D.h, ...D.m].forEach((m) => snapDigit(m, m.want !== null ? m.want : m.val)), 1)');

test('the HUD: gear, sound and full-screen buttons with their names; the dismiss button only with a reminder alert', async () => {
  const { page, errors } = await fresh();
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
  const { page } = await fresh();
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
  const { page } = await fresh();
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
  await landClock(page);
  assert.deepEqual(await clockMoving(page), [false, false, false, false]);
  await page.keyboard.press('r');
  assert.deepEqual(await clockMoving(page), [true, true, true, true], 'every time module flips');
});

test('letters typed into a visible text field are not shortcuts; Escape acknowledges but types nothing', async () => {
  const { page } = await fresh();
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

test('a double-click on the empty background toggles full screen; on the clock or a HUD button it does not', async () => {
  const { page } = await fresh();
  await page.dblclick('#clock');
  await page.dblclick('#gear');
  assert.deepEqual(await posted(page, 'window-mode'), []);
  await page.mouse.dblclick(12, 12);
  assert.deepEqual(await posted(page, 'window-mode'), [{ type: 'window-mode', mode: 'toggle' }]);
});

test('the browser menu never opens; stray drags are cancelled', async () => {
  const { page } = await fresh();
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
  const { page, start } = await fresh();
  assert.deepEqual(start.awake, [{ type: 'awake', on: true }]);
  assert.deepEqual(start.record, [true, true]);
  await js(page, '(commit(), commit(), 1)');
  assert.deepEqual(await posted(page, 'awake'), [], 'nothing new to send');
  await js(page, 'pageHidden(true)');
  await js(page, 'pageHidden(true)');
  await js(page, '(S.awake = false, commit(), 1)');
  assert.deepEqual(await posted(page, 'awake'), [{ type: 'awake', on: false }], 'switching off while hidden sends nothing new');
  await js(page, '(S.awake = true, commit(), 1)');
  await js(page, 'pageHidden(false)');
  assert.deepEqual(await posted(page, 'awake'), [{ type: 'awake', on: false }, { type: 'awake', on: true }]);
});

test('a page shown again starts the ticker at its first item and redraws the clock', async () => {
  const { page } = await fresh({ stripDate: true, stripPhrases: true });
  await page.keyboard.press('d');
  const moved = await js(page, 'stripShown');
  await js(page, 'pageHidden(true)');
  await page.clock.runFor(5000);
  // A face gone stale while hidden (no tick falls in the wait) shows the redraw.
  await landClock(page);
  const right = await js(page, 'D.m[1].val');
  const stale = right === '7' ? '3' : '7';
  await js(page, '(snapDigit(D.m[1], arg), 1)', stale);
  await js(page, 'pageHidden(false)');
  assert.notEqual(await js(page, 'stripShown'), moved);
  assert.equal(await js(page, 'stripShown'), await js(page, 'dateLine(new Date())'));
  assert.equal((await modules(page))[3].want, right, 'the clock is drawn again for the time now');
});

test('keep-awake: the user\'s choice stands once made; a reset clears it and keep-awake is on again', async () => {
  const { page } = await open({ awake: false, awakeDesk: true });
  assert.deepEqual(await posted(page, 'awake'), [{ type: 'awake', on: false }]);
  // The panel's Reset, confirmed.
  await page.click('#gear');
  await page.click('.tab[data-pane="clock"]');
  await page.click('#oReset');
  await page.clock.runFor(500);
  await page.click('#bAskYes');
  await page.waitForFunction(() => S.awake === true);
  assert.deepEqual(await js(page, '[S.awake, S.awakeDesk]'), [true, true]);
  assert.deepEqual((await posted(page, 'awake')).at(-1), { type: 'awake', on: true });
});

// Its own start: the board page. The board's flips play no part, so they land at once.
test('a press and a move of 4 px on the empty background drags the window; on the board or the clock it does not', async () => {
  const { page } = await open({ pages: 'board', flipAll: 'off' });
  const box = async (sel) => js(page, `(() => { const r = document.querySelector(arg).getBoundingClientRect(); return [r.left + 5, r.top + 5]; })()`, sel);
  const drag = async ([x, y], dx) => {
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + dx, y, { steps: 2 });
    await page.mouse.up();
  };
  assert.equal(await js(page, `document.body.classList.contains('page-board')`), true);
  await drag(await box('#board .digit'), 10);
  await drag([12, 12], 3);
  assert.deepEqual(await posted(page, 'drag'), []);
  await js(page, `(startAlert('TEA', '', false, '10:01 TEA', 0), 1)`);
  await drag([12, 12], 4);
  assert.deepEqual(await posted(page, 'drag'), [{ type: 'drag' }]);
  assert.equal(await js(page, 'currentAlert()'), null, 'the start of a drag acknowledges');
});

test('in full screen a change of language gives the panel\'s button the new language\'s "Exit full screen" at once', async () => {
  const { page } = await fresh();
  const button = () => js(page, `(() => { const b = document.getElementById('bFull'); return [b.textContent, document.getElementById('bHudFull').getAttribute('aria-label')]; })()`);
  assert.deepEqual(await button(), ['Exit full screen', 'Exit full screen']);
  for (const [lang, exit] of [['de', 'Vollbild beenden'], ['ja', '全画面表示を終了'], ['en', 'Exit full screen']]) {
    // Chosen in the panel's picker, as the user does.
    await js(page, `(() => { const s = document.getElementById('oLang'); s.value = arg; s.dispatchEvent(new Event('change')); })()`, lang);
    assert.deepEqual(await button(), [exit, exit], lang);
  }
});

// The page alone takes a window as large as the screen (no panels, no title bar) for full
// screen; the host knows, and tells the page the mode at load and after every switch.
test('told by the host, the full-screen buttons say what they do, even in a window as large as the screen', async () => {
  const { page, errors } = await open();
  const names = () => js(page, `[document.getElementById('bHudFull').getAttribute('aria-label'), document.getElementById('bFull').textContent,
    document.getElementById('bHudFull').classList.contains('on')]`);
  assert.deepEqual(await names(), ['Exit full screen', 'Exit full screen', true], 'by its size alone');
  await js(page, `(window.tockWheelWindowMode('window'), 1)`);
  assert.deepEqual(await names(), ['Full screen', 'Full screen', false]);
  await js(page, `(dispatchEvent(new Event('resize')), 1)`);
  assert.deepEqual(await names(), ['Full screen', 'Full screen', false], 'a resize keeps what the host said');
  await page.click('#bHudFull');
  assert.deepEqual(await posted(page, 'window-mode'), [{ type: 'window-mode', mode: 'toggle' }]);
  await js(page, `(window.tockWheelWindowMode('full'), 1)`);
  assert.deepEqual(await names(), ['Exit full screen', 'Exit full screen', true]);
  await js(page, `(window.tockWheelWindowMode('maximised'), 1)`);
  assert.deepEqual(await names(), ['Exit full screen', 'Exit full screen', true], 'an unknown mode changes nothing');
  assert.deepEqual(errors, []);
});
