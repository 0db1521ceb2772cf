// The settings panel in the page: every control writes its field, applies and
// stores it and changes what the clock shows; the search, the rows that
// depend on others, the timer box, the remembered tab, and opening and
// closing by mouse and keyboard.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js, storedRecord, bodyClasses, KEY } from './harness.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

/** Opens the page in English with the given stored fields, panel open on `tab`. */
async function openPanel(fields = {}, tab = 'clock', opts = {}) {
  const r = await env.open({ stored: { lang: 'en', ...fields }, ...opts });
  await r.page.waitForFunction(() => !!document.getElementById('gear'));
  await r.page.click('#gear');
  await r.page.click(`.tab[data-pane="${tab}"]`);
  return r;
}

/** Sets a control the way a user does: ticks a switch, chooses an option, drags a slider. */
async function setControl(page, id, value) {
  const kind = await page.$eval('#' + id, (e) => (e.type === 'checkbox' ? 'check' : e.tagName === 'SELECT' ? 'select' : e.type));
  if (await page.$eval('#' + id, (e) => e.hidden)) {
    // The theme select is never shown: the theme library sets it.
    await page.$eval('#' + id, (e, v) => { e.value = v; e.dispatchEvent(new Event('input', { bubbles: true })); }, String(value));
  } else if (kind === 'check') await page.setChecked('#' + id, value);
  else if (kind === 'select') await page.selectOption('#' + id, String(value));
  else if (kind === 'range') {
    await page.$eval('#' + id, (e, v) => { e.value = v; e.dispatchEvent(new Event('input', { bubbles: true })); }, String(value));
  } else {
    await page.fill('#' + id, String(value));
  }
}

const stripText = (page) => js(page, 'stripShown');

// One row per control: where it lives, what to set, the field it writes, and
// what the page then shows.
const CONTROLS = [
  { id: 'o24', tab: 'clock', set: true, field: { h24: true, h24Chosen: true },
    shows: async (p) => assert.equal(await js(p, `document.getElementById('ampm').textContent.trim()`), '', 'the clock drops AM/PM') },
  { id: 'oSec', tab: 'clock', set: true, field: { seconds: true },
    shows: async (p) => assert.notEqual(await js(p, `document.getElementById('gS').style.display`), 'none', 'the seconds group shows') },
  { id: 'oColon', tab: 'clock', set: 'solid', field: { colon: 'solid' },
    shows: async (p) => assert.ok((await bodyClasses(p)).includes('colon-solid')) },
  // oStats: its row shows only where statistics can run (a build with a key); stats.test.mjs switches it.
  { id: 'oPages', tab: 'board', set: 'board', field: { pages: 'board' },
    shows: async (p) => assert.equal(await js(p, `page === 'board' || turning`), true, 'the page turns to the board') },
  { id: 'oTicker', tab: 'board', set: false, field: { ticker: false },
    shows: async (p) => assert.ok((await bodyClasses(p)).includes('nostrip'), 'the strip goes') },
  { id: 'oShowDate', tab: 'board', from: { custom: 'CALL MOM\nBE KIND', phraseOff: ['@built'] }, set: false, field: { stripDate: false },
    shows: async (p) => assert.ok(['CALL MOM', 'BE KIND'].includes(await stripText(p)), 'the ticker moves to a phrase') },
  { id: 'oShowPhrases', tab: 'board', from: { stripDate: false, custom: 'CALL MOM', phraseOff: ['@built'] }, set: false, field: { stripPhrases: false },
    shows: async (p) => assert.ok((await bodyClasses(p)).includes('nostrip'), 'the ticker has nothing left and goes') },
  { id: 'oWeather', tab: 'board', set: true, field: { weather: true } },
  { id: 'oUnits', tab: 'board', set: 'F', field: { tempF: true } },
  { id: 'oDateOrder', tab: 'board', set: 'intl', field: { dateOrder: 'intl' },
    shows: async (p) => assert.equal(await stripText(p), 'MONDAY 2 MARCH') },
  { id: 'oStripEvery', tab: 'board', from: { custom: 'A\nB', phraseOff: [] }, set: 60, field: { stripEvery: 60 } },
  { id: 'oBoardEvery', tab: 'board', set: 900, field: { boardEvery: 900 } },
  { id: 'oBoardHold', tab: 'board', set: 45, field: { boardHold: 45 } },
  { id: 'oBoardSize', tab: 'board', set: 11, field: { boardSize: 11 },
    shows: async (p) => assert.match(await js(p, `document.documentElement.style.getPropertyValue('--bdh-h')`), /11vh/) },
  { id: 'oRefresh', tab: 'flip', set: 'off', field: { flipAll: 'off', refresh: 0 },
    shows: async (p) => assert.equal(await js(p, `document.querySelector('[data-k="oDrum"]').classList.contains('off')`), true, 'the roll rows go off') },
  { id: 'oDrumClock', tab: 'flip', set: 'single', field: { drumClock: 'single' },
    shows: async (p) => assert.equal(await js(p, `document.getElementById('oDrumClock-h').textContent`), 'Each digit flips once, straight to the new number') },
  { id: 'oDrum', tab: 'flip', set: 'full', field: { drum: 'full' },
    shows: async (p) => assert.equal(await js(p, `document.getElementById('oDrum-h').textContent`), 'Each letter rolls a long way through the alphabet before it lands') },
  { id: 'oSound', tab: 'flip', set: true, field: { sound: true },
    shows: async (p) => assert.equal(await js(p, `document.querySelector('[data-k="oVolume"]').classList.contains('off')`), false, 'the volume comes on') },
  { id: 'oVolume', tab: 'flip', from: { sound: true }, set: 50, field: { volume: 50 },
    shows: async (p) => assert.equal(await js(p, `document.getElementById('oVolumeOut').textContent`), '50%') },
  { id: 'oTheme', tab: 'screen', set: 'paper', field: { theme: 'paper' },
    shows: async (p) => {
      assert.equal(await js(p, 'document.body.dataset.theme'), 'paper');
      assert.equal(await js(p, `document.getElementById('themeCurrentName').textContent`), 'Paper');
    } },
  { id: 'oUiTheme', tab: 'screen', set: 'light', field: { uiTheme: 'light' },
    shows: async (p) => assert.ok((await bodyClasses(p)).includes('uilight')) },
  { id: 'oBright', tab: 'screen', set: 60, field: { bright: 60 },
    shows: async (p) => assert.match(await js(p, `document.getElementById('oBrightOut').textContent`), /^60%/) },
  { id: 'oIdle', tab: 'screen', set: false, field: { idle: false } },
  { id: 'oProtect', tab: 'screen', set: false, field: { protect: false, drift: false },
    shows: async (p) => {
      assert.ok((await bodyClasses(p)).includes('nodrift'));
      assert.equal(await js(p, `document.getElementById('oProtect-h').textContent`), 'Switched off, a still picture can burn into an OLED screen for good');
    } },
];

for (const c of CONTROLS) {
  test(`${c.id} writes ${Object.keys(c.field).join(', ')}, stores it and changes the display`, async () => {
    const { page, errors } = await openPanel({ ...(c.from || {}) }, c.tab, { time: '2026-03-02T10:00:00' });
    if (c.id === 'oSec' || c.id === 'o24') await js(page, 'render(new Date(), false, false)');
    await setControl(page, c.id, c.set);
    const got = await js(page, `Object.fromEntries(arg.map((k) => [k, S[k]]))`, Object.keys(c.field));
    assert.deepEqual(got, c.field);
    const stored = await storedRecord(page);
    for (const [k, v] of Object.entries(c.field)) assert.deepEqual(stored[k], v, `${k} is stored`);
    if (c.shows) await c.shows(page);
    assert.deepEqual(errors, []);
  });
}

test('every control of the panel writes a field: none is left unbound', async () => {
  const { page } = await openPanel();
  const ids = await js(page, `[...document.querySelectorAll('#panel .pane .row .ctl :is(input, select)')].map((e) => e.id).filter((id) => id && id !== 'oTheme')`);
  // The statistics switch is tested with a statistics key, in the statistics tests.
  const tested = new Set(CONTROLS.map((c) => c.id).concat(['oIndic', 'oTimerMin', 'oCity', 'oUpdAuto', 'oAwake', 'oFace', 'oStats']));
  assert.deepEqual(ids.filter((id) => !tested.has(id)), []);
});

test('the timer box keeps 1 to 99: 150 stores 99, an empty box stores 1, 7.6 stores 8', async () => {
  const { page } = await openPanel();
  for (const [typed, want] of [['150', 99], ['', 1], ['7.6', 8], ['-3', 1]]) {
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

test('a language with a fixed date order switches "Date order" off with its reason', async () => {
  const { page } = await openPanel({ lang: 'de' }, 'board');
  assert.equal(await js(page, `document.getElementById('oDateOrder-h').textContent`), 'Diese Sprache stellt den Tag immer voran');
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
  const { page } = await openPanel({}, 'flip');
  assert.equal(await js(page, `localStorage.getItem(arg)`, KEY + '.pane'), 'flip');
  await page.reload();
  await page.click('#gear');
  assert.equal(await js(page, `document.querySelector('.tab.on').dataset.pane`), 'flip');
  assert.equal(await page.isVisible('[data-k="oRefresh"]'), true);
});

test('keyboard only: the gear opens on the chosen tab, Tab reaches every row, Escape clears then closes', async () => {
  const { page } = await env.open({ stored: { lang: 'en', sound: true } });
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
