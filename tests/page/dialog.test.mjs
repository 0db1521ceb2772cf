// The confirmation dialog and the first-run hint: focus kept inside and the
// rest inert, the settle time of the Yes button, keys stopped, accessibility
// (axe-core), and the hint's one showing with the room it makes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { startPage, js, storedRecord, modules, STILL, RECORDING_HOST } from './harness.mjs';

const AXE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

const HOST = RECORDING_HOST;

const BASE = { lang: 'en', seen: true, h24: true, h24Chosen: true, pages: 'clock' };

// The questions' tests share one started page: a question asks nothing of the
// start-up, and each test puts back what it changed (see fresh()).
let shared = null;
async function sharedPage() {
  if (!shared) {
    shared = await env.open({ time: '2026-03-02T10:00:30', init: HOST, stored: { ...BASE, seconds: false } });
    await shared.page.clock.runFor(1500);
  }
  return shared;
}

/** The shared page with no question open, the settings the tests start from,
 * nothing posted and the focus nowhere. */
async function fresh(fields = {}) {
  const r = await sharedPage();
  await js(r.page, `(() => {
    if (askNow) askDone(false);
    Object.assign(S, { lang: 'en', uiTheme: 'auto', seconds: false }, arg);
    commit();
    posted.length = 0;
    if (document.activeElement) document.activeElement.blur();
    return 1;
  })()`, fields);
  await r.page.clock.runFor(1);
  return r;
}

/** Opens a question; its answer lands in window.answer. */
function ask(page, args) {
  return js(page, `(window.answer = 'none', askFirst(...arg).then((a) => { window.answer = a; }), 1)`, args);
}

const answer = async (page) => { await page.clock.runFor(1); return js(page, 'window.answer'); };

test('Yes ignores presses for 450 ms after opening; after that it confirms, and the focus goes back', async () => {
  const { page, errors } = await fresh();
  await js(page, `document.getElementById('gear').focus()`);
  await ask(page, ['Delete it?', 'Delete']);
  assert.equal(await js(page, 'document.activeElement.id'), 'bAskNo');
  await page.clock.runFor(200);
  await page.click('#bAskYes');
  assert.equal(await answer(page), 'none');
  assert.equal(await js(page, `document.getElementById('ask').hidden`), false);
  await page.clock.runFor(300);
  await page.click('#bAskYes');
  assert.equal(await answer(page), true);
  assert.equal(await js(page, `document.getElementById('ask').hidden`), true);
  assert.equal(await js(page, 'document.activeElement.id'), 'gear');
  assert.deepEqual(await js(page, `[...document.body.children].filter((e) => e.inert).map((e) => e.id)`), []);
  assert.deepEqual(errors, []);
});

test('while open: the rest is inert, Tab stays on its buttons, F does nothing, Escape answers Cancel', async () => {
  const { page } = await fresh();
  await ask(page, ['Remove the pack?\nIt cannot be undone.', 'Remove']);
  const inert = await js(page, `[...document.body.children].filter((e) => e.id && e.id !== 'ask' && e.tagName !== 'SCRIPT' && e.tagName !== 'TEMPLATE').every((e) => e.inert)`);
  assert.equal(inert, true);
  assert.equal(await js(page, `document.getElementById('askText').textContent`), 'Remove the pack?\nIt cannot be undone.');
  assert.deepEqual(await js(page, `[document.getElementById('bAskNo').textContent, document.getElementById('bAskYes').className]`), ['Cancel', 'warn']);
  const focus = [];
  for (let i = 0; i < 3; i++) {
    await page.keyboard.press('Tab');
    focus.push(await js(page, 'document.activeElement.id'));
  }
  assert.deepEqual(focus, ['bAskYes', 'bAskNo', 'bAskYes']);
  await page.keyboard.press('Shift+Tab');
  assert.equal(await js(page, 'document.activeElement.id'), 'bAskNo');
  await page.keyboard.press('f');
  await page.keyboard.press('s');
  assert.deepEqual(await js(page, `posted.filter((m) => m.type === 'window-mode')`), []);
  assert.equal(await js(page, 'S.seconds'), false);
  await page.keyboard.press('Escape');
  assert.equal(await answer(page), false);
});

test('a calm question without an action, a second question, and a click on the backdrop', async () => {
  const { page } = await fresh();
  await ask(page, ['Waiting for the other computer', null, false, 'Stop']);
  assert.deepEqual(await js(page, `[document.getElementById('bAskYes').hidden, document.getElementById('bAskNo').textContent]`), [true, 'Stop']);
  await page.keyboard.press('Tab');
  assert.equal(await js(page, 'document.activeElement.id'), 'bAskNo', 'Tab stays on the one button');
  const first = js(page, `askFirst('First?', 'Yes')`);
  await page.clock.runFor(1);
  await js(page, `(window.second = 'none', askFirst('Second?', 'Go', true).then((a) => { window.second = a; }), 1)`);
  assert.equal(await first, false, 'the first question is answered false');
  assert.equal(await js(page, `document.getElementById('bAskYes').className`), '', 'calm: no warning style');
  await page.mouse.click(5, 5);
  await page.clock.runFor(1);
  assert.equal(await js(page, 'window.second'), false);
});

test('right-to-left languages mirror the dialog', async () => {
  const { page } = await fresh({ lang: 'ar' });
  await ask(page, ['?', 'OK']);
  assert.deepEqual(await js(page, `[document.getElementById('ask').lang, document.getElementById('ask').dir]`), ['ar', 'rtl']);
});

test('axe-core finds nothing serious or critical in the open dialog, in dark and light menus', async () => {
  for (const uiTheme of ['dark', 'light']) {
    const { page } = await fresh({ uiTheme });
    await ask(page, ['Reset every setting?\n\n3 lines you wrote will be deleted.', 'Reset']);
    await page.addScriptTag({ content: AXE });
    // axe waits on timers of its own: the paused page clock runs while it works.
    await page.evaluate(() => {
      window.axeFound = null;
      window.axe.run(document.getElementById('ask'), { resultTypes: ['violations'] }).then((r) => {
        window.axeFound = r.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
          .map((v) => v.id + ': ' + v.nodes.map((n) => n.target.join(' ')).join(', '));
      });
    });
    let found = null;
    for (let i = 0; i < 600 && found === null; i++) {
      await page.clock.runFor(50);
      found = await js(page, 'window.axeFound');
    }
    assert.deepEqual(found, [], uiTheme);
  }
});

const hintHidden = (page) => js(page, `document.getElementById('hint').hidden`);

// The flips play no part in the hint's time: still settings keep the 21 s run cheap.
test('the first start shows the hint once and stores that; it goes after 20 s; the next start shows none', async () => {
  const { page } = await env.open({ time: '2026-03-02T10:00:30', init: HOST, stored: { lang: 'en', h24: true, ...STILL } });
  await page.clock.runFor(1000);
  assert.equal(await hintHidden(page), false);
  assert.equal(await js(page, `document.getElementById('hintText').textContent`),
    'Move the mouse to show Settings, Sound and Full screen. Click the board to flip it.');
  assert.equal((await storedRecord(page)).seen, true);
  await page.clock.runFor(18000);
  assert.equal(await hintHidden(page), false, 'still there at 19 s');
  await page.clock.runFor(2000);
  assert.equal(await hintHidden(page), true, 'gone at 21 s');
  await page.reload();
  await page.clock.runFor(1000);
  assert.equal(await hintHidden(page), true);
});

test('a click on the clock takes the hint away and still flips the clock', async () => {
  const { page } = await env.open({ time: '2026-03-02T10:00:30', init: HOST, stored: { lang: 'en' } });
  await page.clock.runFor(500);
  // The start-up flips landed at once: nothing on the clock moves before the click.
  await js(page, '([...D.h, ...D.m].forEach((m) => snapDigit(m, m.want !== null ? m.want : m.val)), 1)');
  const moving = async () => (await modules(page)).slice(0, 4).map((m) => m.flipping || m.running || m.waiting);
  assert.deepEqual(await moving(), [false, false, false, false]);
  assert.equal(await hintHidden(page), false);
  await page.click('#clock');
  assert.deepEqual(await moving(), [true, true, true, true], 'the whole clock flips');
  await page.clock.runFor(800);
  assert.equal(await hintHidden(page), true);
});

/** Waits until the style sheet's transitions have run out (they run on the
 * browser's own time, not the page clock). */
async function settled(page) {
  for (let i = 0; i < 300; i++) {
    if (await js(page, 'document.getAnimations().length === 0')) return;
    await new Promise((ok) => setTimeout(ok, 50));
  }
  throw new Error('transitions still running');
}

// A store link opens the library with no press that would take the hint away: a side sheet
// from 900 px, a sheet over the whole window below.
for (const [w, h] of [[900, 420], [640, 360]]) {
  test(`${w}×${h}: the library opened by a store link while the hint is up hides the hint and gives the clock its room back; closed, both come back`, async () => {
    const { page } = await env.open({ time: '2026-03-02T10:00:30', init: HOST, viewport: { width: w, height: h },
      stored: { lang: 'en', pages: 'clock', ...STILL } });
    await page.clock.runFor(1000);
    const state = () => js(page, `(() => { const hint = document.getElementById('hint');
      return { shown: !hint.hidden && getComputedStyle(hint).visibility === 'visible', room: document.body.classList.contains('hint-room') }; })()`);
    assert.deepEqual(await state(), { shown: true, room: true }, 'the hint is up, with room made for it');
    // The sheet's own transitions run on the browser's time: each step waits for them to end.
    await js(page, `window.tockWheelOpenStoreTheme('night-owl')`);
    await page.clock.runFor(400);
    await settled(page);
    assert.deepEqual(await state(), { shown: false, room: false }, 'with the library open');
    await js(page, 'closeThemeLibrary()');
    await page.clock.runFor(400);
    await settled(page);
    await page.clock.runFor(400);
    assert.deepEqual(await state(), { shown: true, room: true }, 'with the library closed');
    await page.clock.runFor(20000);
    assert.equal(await hintHidden(page), true, 'gone at 21 s all the same');
  });
}

test('on a short window the clock moves up out of the hint\'s way and comes back when it goes', async () => {
  const { page } = await env.open({ time: '2026-03-02T10:00:30', init: HOST, viewport: { width: 900, height: 420 },
    stored: { lang: 'en', pages: 'clock' } });
  await page.clock.runFor(1000);
  const measure = () => js(page, `(() => { const c = document.getElementById('cabinet').getBoundingClientRect();
    const h = document.getElementById('hint').getBoundingClientRect();
    return { cabBottom: c.bottom, cabTop: c.top, hintTop: h.top, room: document.body.classList.contains('hint-room') }; })()`);
  await page.clock.runFor(400);
  await settled(page);
  const m = await measure();
  assert.equal(m.room, true);
  assert.ok(Math.abs(m.cabBottom - (m.hintTop - 8)) < 1.5, JSON.stringify(m));
  assert.ok(m.cabTop >= 8 - 0.5, JSON.stringify(m));
  await page.keyboard.press('x');
  await page.clock.runFor(1000);
  await settled(page);
  const back = await measure();
  assert.equal(back.room, false);
  assert.equal(await js(page, `document.getElementById('stage').style.getPropertyValue('--hint-scale')`), '');
});
