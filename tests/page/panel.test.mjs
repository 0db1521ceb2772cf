// The settings panel in the page: the search, the rows that depend on others,
// the timer box, the remembered tab, and opening and closing by mouse and
// keyboard. What each control writes is in panel_controls.test.mjs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js, storedRecord, KEY } from './harness.mjs';
import { openPanelIn } from './panel_driver.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

// The tests share one loaded page: each starts from its stored fields through
// the harness's reset, with the panel open on its tab and no search left.
let shared = null;
async function openPanel(fields = {}, tab = 'clock') {
  if (!shared) {
    shared = await openPanelIn(env, fields, tab);
    return shared;
  }
  const r = await env.reset(shared, { stored: { lang: 'en', ...fields } });
  const { page } = r;
  if (!(await js(page, `document.body.classList.contains('panel-open')`))) await page.click('#gear');
  if (await page.inputValue('#oFind') !== '') await page.fill('#oFind', '');
  await page.click(`.tab[data-pane="${tab}"]`);
  return r;
}

test('the timer box, when left, writes its whole number back into the box and stores it', async () => {
  // Which number a typed text gives is tested without a browser (tests/unit/panel_texts.test.mjs).
  const { page } = await openPanel();
  for (const [typed, want] of [['150', 99], ['7.6', 8]]) {
    await page.fill('#oTimerMin', typed);
    await page.locator('#oTimerMin').blur();
    assert.equal(await js(page, 'S.timerMin'), want, `typed ${JSON.stringify(typed)}`);
    assert.equal(await page.inputValue('#oTimerMin'), String(want), 'written back into the box');
    assert.equal((await storedRecord(page)).timerMin, want);
  }
});

test('the location box stores its trimmed text when left', async () => {
  const { page } = await openPanel({}, 'board');
  await page.fill('#oCity', '  Oslo ');
  await page.locator('#oCity').blur();
  assert.equal((await storedRecord(page)).city, 'Oslo');
});

test('Devanagari digits are offered only where the board has them, and switch the clock', async () => {
  const { page } = await openPanel({ lang: 'hi' });
  assert.equal(await js(page, `document.querySelector('[data-k="oIndic"]').hidden`), false);
  await page.setChecked('#oIndic', true);
  assert.equal(await js(page, 'S.indic'), true);
  assert.match(await js(page, `[...document.querySelectorAll('#clock .digit')].map((m) => m.val).join('')`), /[\u0966-\u096f]/);
  const en = await openPanel({ lang: 'en' });
  assert.equal(await js(en.page, `document.querySelector('[data-k="oIndic"]').hidden`), true);
});

test('"Clock only" switches Board size off with its reason, and it cannot be focused', async () => {
  const { page } = await openPanel({ pages: 'clock' }, 'board');
  const r = await js(page, `(() => { const row = document.querySelector('[data-k="oBoardSize"]');
    document.getElementById('oBoardSize').focus();
    return { off: row.classList.contains('off'), inert: row.inert, aria: row.getAttribute('aria-disabled'),
      hint: document.getElementById('oBoardSize-h').textContent, focused: document.activeElement.id }; })()`);
  assert.deepEqual(r, { off: true, inert: true, aria: 'true', hint: 'The board is not shown in this mode', focused: '' });
  await page.selectOption('#oPages', 'auto');
  assert.equal(await js(page, `document.getElementById('oBoardSize-h').textContent`), 'How much of the screen the full board fills', 'the hint comes back');
});

test('with the ticker off "The date" keeps its hint, and shows the reason only while searching', async () => {
  const { page } = await openPanel({ ticker: false }, 'board');
  const row = `document.querySelector('[data-k="oShowDate"]')`;
  assert.equal(await js(page, `${row}.classList.contains('quiet')`), true);
  assert.equal(await js(page, `getComputedStyle(${row}.querySelector('.rwhy')).display`), 'none');
  await page.fill('#oFind', 'the date');
  assert.equal(await js(page, `${row}.querySelector('.rwhy').textContent`), 'Only active while the ticker is shown');
  assert.notEqual(await js(page, `getComputedStyle(${row}.querySelector('.rwhy')).display`), 'none');
});

test('"Change the ticker every" needs two things to show: date alone no, two short phrases yes', async () => {
  const live = (p) => js(p, `!document.querySelector('[data-k="oStripEvery"]').classList.contains('off')`);
  const a = await openPanel({ stripPhrases: false, weather: false }, 'board');
  assert.equal(await live(a.page), false);
  assert.equal(await js(a.page, `document.getElementById('oStripEvery-h').textContent`), 'Only active while the ticker has more than one thing to show');
  const b = await openPanel({ stripDate: false, custom: 'A\nB', phraseOff: ['@built'] }, 'board');
  assert.equal(await live(b.page), true);
});

test('a language with a fixed date order switches "Date order" off with its reason, and both choices show the whole date', async () => {
  // Which languages put the month first, and the labels of every language, are checked in tests/unit/panel_texts.test.mjs.
  const cases = [
    ['de', 'Diese Sprache stellt den Tag immer voran', 'DONNERSTAG, 10. SEPTEMBER'],
    ['ja', 'この言語では常に月が先に来ます', '9月10日木曜日'],
  ];
  for (const [lang, why, date] of cases) {
    const { page } = await openPanel({ lang }, 'board');
    assert.equal(await js(page, `document.getElementById('oDateOrder-h').textContent`), why, lang);
    assert.deepEqual(await js(page, `[...document.getElementById('oDateOrder').options].map((o) => o.textContent)`), [date, date], lang);
  }
});

test('switching the ticker off and on shows its first item at once', async () => {
  const { page } = await openPanel({ custom: 'A\nB', phraseOff: ['@built'] }, 'board');
  await js(page, 'advanceStrip(false)');
  assert.notEqual(await js(page, 'stripShown'), 'MONDAY MARCH 2');
  await page.setChecked('#oTicker', false);
  await page.setChecked('#oTicker', true);
  assert.equal(await js(page, 'stripShown'), 'MONDAY MARCH 2');
});

test('searching "oled" finds Protect the screen under its tab name; nonsense finds nothing and keeps the height', async () => {
  const { page } = await openPanel();
  const before = await js(page, `document.getElementById('panel').getBoundingClientRect().height`);
  await page.fill('#oFind', 'oled');
  const shown = await js(page, `[...document.querySelectorAll('#panel .pane .row')].filter((r) => r.offsetParent !== null).map((r) => [r.dataset.k, r.dataset.tabname])`);
  assert.deepEqual(shown, [['oProtect', 'Screen']]);
  await page.fill('#oFind', 'zzqxv');
  assert.equal(await js(page, `[...document.querySelectorAll('#panel .pane .row')].some((r) => r.offsetParent !== null)`), false);
  assert.equal(await page.isVisible('#noMatch'), true);
  assert.equal(await page.textContent('#noMatch'), 'No setting matches that');
  const held = await js(page, `document.getElementById('panel').getBoundingClientRect().height`);
  assert.ok(Math.abs(held - before) <= 1, `the panel keeps its height (${before} before, ${held} now)`);
});

test('searching a language name in English finds the language row, which focuses the picker', async () => {
  const { page } = await openPanel();
  await page.fill('#oFind', 'japanese');
  await page.click('[data-k="oLang"]');
  assert.equal(await js(page, 'document.activeElement.id'), 'oLang');
  assert.equal(await page.inputValue('#oFind'), '', 'the search is cleared');
});

test('the phrase editor row found by search shows the Phrases tab and focuses New reminder', async () => {
  const { page } = await openPanel();
  await page.fill('#oFind', 'reminder');
  await page.click('[data-k="oPhrasesEditor"]');
  assert.equal(await js(page, 'document.activeElement.id'), 'bNewReminder');
  assert.equal(await js(page, `document.querySelector('.tab.on').dataset.pane`), 'list');
});

test('the tab shown last is remembered and opens again after a reload', async () => {
  // Loads the page itself: what a load finds in storage is the check.
  const { page } = await openPanelIn(env, {}, 'flip');
  assert.equal(await js(page, `localStorage.getItem(arg)`, KEY + '.pane'), 'flip');
  await page.reload();
  await page.click('#gear');
  assert.equal(await js(page, `document.querySelector('.tab.on').dataset.pane`), 'flip');
  assert.equal(await page.isVisible('[data-k="oRefresh"]'), true);
});

test('keyboard only: the gear opens on the chosen tab, Tab reaches every row, Escape clears then closes', async () => {
  const { page } = await openPanel({ sound: true });
  // Closed again, as a load leaves it: the keyboard opens it.
  await page.click('#gear');
  await page.focus('#gear');
  await page.keyboard.press('Enter');
  assert.equal(await js(page, `document.activeElement.classList.contains('tab') && document.activeElement.classList.contains('on')`), true);
  for (const tab of ['clock', 'board', 'list', 'flip', 'screen']) {
    await page.focus(`.tab[data-pane="${tab}"]`);
    await page.keyboard.press('Enter');
    const want = await js(page, `[...document.querySelectorAll('.pane:not([hidden]) .row')].filter((r) => r.offsetParent !== null && !r.classList.contains('jump') && r.querySelector('.ctl :is(input, select, button):not([hidden]):not([disabled])')).map((r) => r.dataset.k)`);
    const reached = new Set();
    for (let i = 0; i < 60; i++) {
      await page.keyboard.press('Tab');
      const k = await js(page, `(() => { const r = document.activeElement.closest('.row'); return r ? r.dataset.k : (document.activeElement.id || document.activeElement.tagName); })()`);
      reached.add(k);
      if (k === 'gear' || k === 'bFlipNow') break;
    }
    assert.deepEqual(want.filter((k) => !reached.has(k)), [], `every row of ${tab} is reached`);
  }
  await page.focus('#oFind');
  await page.keyboard.type('sound');
  await page.keyboard.press('Escape');
  assert.equal(await page.inputValue('#oFind'), '');
  assert.equal(await js(page, `document.getElementById('panel').classList.contains('open')`), true, 'the first Escape only clears the search');
  await page.keyboard.press('Escape');
  assert.equal(await js(page, `document.getElementById('panel').classList.contains('open')`), false);
  assert.equal(await js(page, 'document.activeElement.id'), 'gear');
});

test('a click outside the panel closes it; a click on the gear toggles it', async () => {
  const { page } = await openPanel();
  await page.mouse.click(200, 100);
  assert.equal(await js(page, `document.body.classList.contains('panel-open')`), false);
  await page.click('#gear');
  assert.equal(await js(page, `document.body.classList.contains('panel-open')`), true);
  await page.click('#gear');
  assert.equal(await js(page, `document.body.classList.contains('panel-open')`), false);
});

test('Reset asks first; confirmed, every setting goes back and the lines are gone', async () => {
  const { page } = await openPanel({ custom: 'A\nB', colon: 'solid' });
  await page.click('#oReset');
  assert.equal(await page.isVisible('#ask'), true);
  assert.match(await page.textContent('#askText'), /2 lines you wrote will be deleted/);
  await page.click('#bAskNo');
  assert.equal(await js(page, 'S.custom'), 'A\nB');
  await page.click('#oReset');
  await page.clock.runFor(500);
  await page.click('#bAskYes');
  await page.waitForFunction(() => S.custom === '');
  assert.equal(await js(page, 'S.colon'), 'gap');
  assert.equal(await page.inputValue('#oColon'), 'gap', 'the controls follow');
});

test('in Arabic the panel runs right to left', async () => {
  const { page } = await openPanel({ lang: 'ar' });
  assert.equal(await js(page, `document.getElementById('panel').getAttribute('dir')`), 'rtl');
  const r = await js(page, `(() => { const row = document.querySelector('[data-k="oSec"]');
    return { title: row.querySelector('.rtitle').getBoundingClientRect().left, ctl: row.querySelector('.ctl').getBoundingClientRect().left }; })()`);
  assert.ok(r.title > r.ctl, 'the title stands right of the control');
});
