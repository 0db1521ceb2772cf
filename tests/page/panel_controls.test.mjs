// The settings panel's controls in the page: every control writes its field,
// applies and stores it and changes what the clock shows, and none is left
// unbound. The panel's other behaviour is in panel.test.mjs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js, storedRecord, bodyClasses } from './harness.mjs';
import { openPanelIn } from './panel_driver.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });
const openPanel = (fields, tab, opts) => openPanelIn(env, fields, tab, opts);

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

// The rows share one page with the panel open: each starts from its stored
// fields, put back through the harness's reset, on its tab.
let shared = null;
async function panelFor(fields, tab) {
  const time = '2026-03-02T10:00:00';
  if (!shared) {
    shared = await openPanel(fields, tab, { time });
    return shared;
  }
  const row = await env.reset(shared, { time, stored: { lang: 'en', ...fields } });
  await row.page.click(`.tab[data-pane="${tab}"]`);
  return row;
}

for (const c of CONTROLS) {
  test(`${c.id} writes ${Object.keys(c.field).join(', ')}, stores it and changes the display`, async () => {
    const { page, errors } = await panelFor({ ...(c.from || {}) }, c.tab);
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

/** Runs in the page: the next start as the page makes it, the record read
 * from storage, applied and saved. A record it could not read whole is copied
 * aside first: the keys of such copies, removed again. */
function nextStart() {
  initSettings();
  commit();
  const copies = Object.keys(localStorage).filter((k) => k.includes('.unreadable.'));
  for (const k of copies) localStorage.removeItem(k);
  return copies;
}

test('whatever a control is given, the record it stores is read whole at the next start', async () => {
  const { page, errors } = await panelFor({}, 'clock');
  // Every setting control of the page, the theme library's included:
  // switches both ways, every option of a select, a slider anywhere on its
  // track (the browser keeps a slider's value on its steps), what a user may
  // type into a box; of the 43 languages, whose codes come from one table,
  // the first, the last and those with a script or region part. Each value is
  // handed on as the browser does, as typed (input) and then as left
  // (change), and the next start follows each.
  const r = await page.evaluate((next) => {
    next = new Function('return ' + next)();
    const fed = [];
    const damaged = [];
    for (const e of document.querySelectorAll('input[id^="o"], select[id^="o"]')) {
      if (e.type === 'search') continue;
      const values = e.type === 'checkbox' ? [true, false] : e.tagName === 'SELECT' ? [...e.options].map((o) => o.value)
          .filter((v, i, all) => e.id !== 'oLang' || i === 0 || i === all.length - 1 || v.includes('-'))
        : e.type === 'range' ? [e.min, e.max, '63', '-5', '1000', '']
        : e.type === 'number' ? ['2.5', '7', '0', '120', '-3', '1e1', '99.9', '']
        : e.type === 'text' ? ['Z\u00fcrich, CH', '  ', ''] : [];
      fed.push([e.id, values.length]);
      for (const v of values) {
        if (e.type === 'checkbox') e.checked = v; else e.value = v;
        for (const type of ['input', 'change']) {
          e.dispatchEvent(new Event(type, { bubbles: true }));
          if (next().length > 0) damaged.push(`${e.id} = ${JSON.stringify(v)} (${type})`);
        }
      }
    }
    return { fed, damaged };
  }, String(nextStart));
  assert.deepEqual(r.fed.filter(([, n]) => n === 0), [], 'every control is a switch, a select, a slider or a box');
  assert.ok(r.fed.length >= 30, r.fed.join(' '));
  assert.deepEqual(r.damaged, []);
  assert.deepEqual(errors, []);
});
