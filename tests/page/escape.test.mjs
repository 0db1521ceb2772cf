// Escape on the page: what one press closes, answers or acknowledges, wherever
// the focus is, and the answer the page gives the desktop host (which leaves
// full screen only when nothing on the page used the key); and the keys while
// the theme library is open.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js, STILL, RECORDING_HOST } from './harness.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

// The desktop host as the page sees it: its platform and a recording channel.
const HOST = RECORDING_HOST;

const TIME = '2026-03-02T10:00:30';
const STORED = { ...STILL, lang: 'en', seen: true, sound: false, seconds: false, bright: 50, custom: 'CALL MOM' };

/** The page settled after its start, nothing posted yet. */
async function settle(r) {
  await r.page.clock.runFor(1500);
  await js(r.page, '(posted.length = 0, 1)');
  return r;
}

async function open() {
  return settle(await env.open({ time: TIME, init: HOST, stored: STORED }));
}

/** The page an earlier open() loaded, as a fresh start: what a row left open
 * (the panel on another tab) is closed first, then the settings and clock are
 * put back. Nothing else a row opens outlives its own Escape. */
async function again(r) {
  await js(r.page, `(() => {
    panelOpen(false);
    showPane('clock');
    if (document.activeElement && document.activeElement !== document.body) document.activeElement.blur();
    return 1;
  })()`);
  return settle(await env.reset(r, { time: TIME, stored: STORED }));
}

/** The file's one loaded page, started afresh for each row and test. */
let shared = null;
async function sharedPage() {
  shared = shared ? await again(shared) : await open();
  return shared;
}

/** What is open on the page, and where the focus is. */
const STATE = `(() => {
  const menu = document.getElementById('listMenu');
  const a = document.activeElement;
  return {
    panel: panelIsOpen(), find: document.getElementById('oFind').value, library: libraryOpen(), dialog: askNow !== null,
    form: formOpen() || null, menu: !!menu && !menu.hidden, cities: !document.getElementById('cityList').hidden, alert: currentAlert() !== null,
    countdown: count.done, focus: a && a !== document.body ? a.id || a.className : 'body',
  };
})()`;

const NOTHING = Object.freeze({ panel: false, find: '', library: false, dialog: false, form: null, menu: false,
  cities: false, alert: false, countdown: false, focus: 'body' });

/** The host's channel keeps, with each answer on Escape, what was open on the
 * page when the answer was posted (window.answeredWhile): the answer comes
 * before the page's close work, which a busy machine can make long. */
const NOTE_STATE_AT_ANSWER = `(() => {
  const flip = window.webkit.messageHandlers.flip;
  if (!flip.plain) flip.plain = flip.postMessage;
  window.answeredWhile = [];
  flip.postMessage = (t) => {
    if (JSON.parse(t).type === 'escape') answeredWhile.push(${STATE});
    flip.plain(t);
  };
  return 1;
})()`;

/** Opens the panel with the mouse on the gear (the focus stays where a click leaves it). */
const openPanel = `(panelOpen(true), 1)`;

test('one Escape: the topmost thing open closes or answers, wherever the focus is; the host hears whether it is used before anything closes', async () => {
  const rows = [
    { name: 'nothing open', used: false, want: {} },
    { name: 'a reminder alert', setup: `startAlert('TEA', '', false, '10:01 TEA', 0)`, used: true, want: {} },
    { name: 'two missed alerts', setup: `(missed = 2, 1)`, used: true, want: {} },
    {
      name: 'the panel, focus on the body after a click on a heading',
      setup: openPanel, click: '#panel .pane:not([hidden]) h4', used: true, want: {},
    },
    {
      name: 'the panel, focus on the gear',
      setup: openPanel, focus: '#gear', used: true, want: { focus: 'gear' },
    },
    {
      name: 'the panel, focus on one of its switches',
      setup: openPanel, focus: '#oSec', used: true, want: { focus: 'gear' },
    },
    {
      name: 'a search text, focus on the body',
      setup: `(panelOpen(true), document.getElementById('oFind').value = 'sound', runFind(), 1)`,
      click: ['#panel', { position: { x: 6, y: 6 } }], used: true, want: { panel: true },
    },
    {
      name: 'a reminder alert and the panel: both go',
      setup: `(startAlert('TEA', '', false, '10:01 TEA', 0), panelOpen(true), 1)`, click: '#panel .pane:not([hidden]) h4',
      used: true, want: {},
    },
    {
      name: 'the theme library over the panel',
      setup: `(panelOpen(true), openThemeLibrary(), 1)`, used: true, want: { panel: true, focus: 'gear' },
    },
    {
      name: 'the confirmation dialog over the panel',
      // Nothing had the focus when it opened: it goes to the settings button, as after the library.
      setup: `(panelOpen(true), askFirst('Sure?', 'Yes'), 1)`, used: true, want: { panel: true, focus: 'gear' },
    },
    {
      name: 'a list editor form, focus in it',
      setup: `(panelOpen(true), showPane('list'), document.getElementById('bNewReminder').click(), 1)`,
      used: true, want: { panel: true },
    },
    {
      name: 'a list editor menu, focus in it',
      setup: `(panelOpen(true), showPane('list'), document.querySelector('#listEditor .lmore').click(), 1)`,
      used: true, want: { panel: true, focus: 'lmore' },
    },
    {
      name: 'the city suggestions, focus in the box',
      setup: `(S.ticker = true, S.weather = true, commit(), panelOpen(true), showPane('board'), 1)`,
      type: ['#oCity', 'Par'], used: true, want: { panel: true, focus: 'oCity' },
    },
    {
      name: 'a finished countdown with the panel open',
      setup: `(panelOpen(true), S.timerMin = 1, countStart(), count.end = Date.now() + 1000, 1)`, run: 1500,
      used: true, want: { panel: true },
    },
  ];
  // Every row is checked; the rows that went wrong are reported together.
  const wrong = [];
  // The rows share one loaded page: what one Escape does asks nothing of the
  // start-up, and every row first checks that it starts with nothing open.
  for (const r of rows) {
    const { page, errors } = await sharedPage();
    const start = await js(page, STATE);
    if (r.setup) await js(page, r.setup);
    if (r.run) await page.clock.runFor(r.run);
    if (r.click) await (Array.isArray(r.click) ? page.click(...r.click) : page.click(r.click));
    if (r.focus) await page.focus(r.focus);
    if (r.type) await page.type(r.type[0], r.type[1]);
    const before = await js(page, STATE);
    await js(page, `(posted.length = 0, ${NOTE_STATE_AT_ANSWER})`);
    await page.keyboard.press('Escape');
    await page.clock.runFor(20);
    // The engine moves the focus off a control that the Escape hid (the
    // dialog's button) once it has restyled the page.
    await js(page, '(document.body.getBoundingClientRect(), 1)');
    const got = {
      start,
      state: await js(page, STATE),
      answers: await js(page, `posted.filter((m) => m.type === 'escape' || m.type === 'window-mode')`),
      answeredWhile: await js(page, 'answeredWhile'),
      errors: errors.slice(),
    };
    const want = { start: NOTHING, state: { ...NOTHING, ...r.want }, answers: [{ type: 'escape', used: r.used }],
      answeredWhile: [before], errors: [] };
    try {
      assert.deepEqual(got, want);
    } catch {
      wrong.push({ row: r.name, before, got, want });
    }
  }
  assert.deepEqual(wrong, []);
});

test('while the theme library is open no shortcut acts; only Escape, which closes the library alone', async () => {
  const { page, errors } = await sharedPage();
  assert.deepEqual(await js(page, STATE), NOTHING, 'a clean start');
  const SETTINGS = '[S.bright, S.sound, S.seconds, S.h24, stripShown]';
  const settings = await js(page, SETTINGS);
  await js(page, `(startAlert('TEA', '', false, '10:01 TEA', 0), panelOpen(true), openThemeLibrary(), posted.length = 0, 1)`);
  for (const key of ['ArrowUp', 'ArrowDown', 'm', 's', 'h', 'd', 'f', 'r']) {
    await page.keyboard.press(key);
    await page.clock.runFor(20);
    assert.deepEqual(await js(page, SETTINGS), settings, key);
    assert.deepEqual(await js(page, '[libraryOpen(), currentAlert() !== null, posted]'), [true, true, []], key);
  }
  assert.deepEqual(await js(page, `(() => [...document.querySelectorAll('#clock .digit')].some((m) => m.t || m.st))()`), false,
    'R flipped nothing');
  await page.keyboard.press('Escape');
  await page.clock.runFor(20);
  assert.deepEqual(await js(page, '[libraryOpen(), panelIsOpen(), currentAlert() !== null, posted]'),
    [false, true, true, [{ type: 'escape', used: true }]]);
  assert.deepEqual(errors, []);
});
