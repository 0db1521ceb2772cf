// The confirmation dialog and the first-run hint: focus kept inside and the
// rest inert, the settle time of the Yes button, keys stopped, accessibility
// (axe-core), and the hint's one showing with the room it makes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { startPage, js, storedRecord } from './harness.mjs';

const AXE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

const HOST = `(() => {
  window.TOCKWHEEL_PLATFORM = 'linux';
  window.posted = [];
  window.webkit = { messageHandlers: { flip: { postMessage: (t) => posted.push(JSON.parse(t)) } } };
})();`;

async function open(fields = {}, opts = {}) {
  const r = await env.open({ time: '2026-03-02T10:00:30', init: HOST, ...opts,
    stored: { lang: 'en', seen: true, h24: true, h24Chosen: true, pages: 'clock', ...fields } });
  await r.page.clock.runFor(1500);
  return r;
}

/** Opens a question; its answer lands in window.answer. */
function ask(page, args) {
  return js(page, `(window.answer = 'none', askFirst(...arg).then((a) => { window.answer = a; }), 1)`, args);
}

const answer = async (page) => { await page.clock.runFor(1); return js(page, 'window.answer'); };

test('Yes ignores presses for 450 ms after opening; after that it confirms, and the focus goes back', async () => {
  const { page, errors } = await open();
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
  const { page } = await open({ seconds: false });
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
  const { page } = await open();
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
  const { page } = await open({ lang: 'ar' });
  await ask(page, ['?', 'OK']);
  assert.deepEqual(await js(page, `[document.getElementById('ask').lang, document.getElementById('ask').dir]`), ['ar', 'rtl']);
});

test('axe-core finds nothing serious or critical in the open dialog, in dark and light menus', async () => {
  for (const uiTheme of ['dark', 'light']) {
    const { page } = await open({ uiTheme });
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

test('the first start shows the hint once and stores that; the second start shows none', async () => {
  const { page, context } = await env.open({ time: '2026-03-02T10:00:30', init: HOST, stored: { lang: 'en', h24: true } });
  await page.clock.runFor(1000);
  assert.equal(await js(page, `document.getElementById('hint').hidden`), false);
  assert.equal(await js(page, `document.getElementById('hintText').textContent`),
    'Move the mouse to show Settings, Sound and Full screen. Click the board to flip it.');
  assert.equal((await storedRecord(page)).seen, true);
  await page.reload();
  await page.clock.runFor(1000);
  assert.equal(await js(page, `document.getElementById('hint').hidden`), true);
  await context.close();
});

test('the hint goes after 20 s, or at a click on the clock, which still flips the clock', async () => {
  const first = await env.open({ time: '2026-03-02T10:00:30', init: HOST, stored: { lang: 'en' } });
  await first.page.clock.runFor(19000);
  assert.equal(await js(first.page, `document.getElementById('hint').hidden`), false);
  await first.page.clock.runFor(2000);
  assert.equal(await js(first.page, `document.getElementById('hint').hidden`), true);

  const { page } = await env.open({ time: '2026-03-02T10:00:30', init: HOST, stored: { lang: 'en' } });
  await page.clock.runFor(500);
  await js(page, `(() => { window.flips = 0; const r = refreshBoard; window.refreshBoard = () => { flips++; r(); }; })()`);
  await page.click('#clock');
  await page.clock.runFor(800);
  assert.equal(await js(page, `document.getElementById('hint').hidden`), true);
  assert.equal(await js(page, 'flips'), 1);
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
