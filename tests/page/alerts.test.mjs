// Alerts of reminders: the board for a minute, then the strip until
// acknowledged; minutes the page did not see (asleep, hidden) caught up and
// counted as missed. (A wall clock set back moving the alert's times with it:
// clock_set_back.test.mjs.)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js, KEY } from './harness.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

// Lets tests hide and show the page: headless Chromium never hides it by
// itself. A page opened with HIDDEN stored starts hidden.
const HIDDEN = { 'test.startHidden': '1' };
const VISIBILITY = `(() => {
  let hidden = localStorage.getItem('test.startHidden') === '1';
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
  window.pageHidden = (h) => { hidden = h; document.dispatchEvent(new Event('visibilitychange')); };
})();`;

const STATE = `({ page, turning, missed, alert: currentAlert() && { text: currentAlert().text, shows: currentAlert().shows,
  rang: currentAlert().rang, holding: currentAlert().showUntil > 0 }, strip: stripShown,
  stripOnScreen: !document.body.classList.contains('nostrip') })`;

// Flips land at once: the tests look at where the alerts and pages end up.
const stored = (fields) => ({ lang: 'en', seen: true, h24: true, h24Chosen: true, pages: 'auto', flipAll: 'off', ...fields });

async function open(time, fields = {}, prepare, opts = {}) {
  const r = await env.open({ time, init: VISIBILITY, prepare, ...opts, stored: stored(fields) });
  await r.page.clock.runFor(1500);
  return r;
}

const state = (page) => js(page, STATE);

/** Starts a test again on a page an earlier test loaded, for tests that raise
 * their alerts themselves: the page remembers which reminder minutes have
 * rung, so a test that waits for a reminder to come due loads its own. The
 * test before must leave no alert and no missed count, which is checked. */
async function again(r, time, fields = {}) {
  if (!r) return open(time, fields);
  const s = await state(r.page);
  assert.deepEqual([s.alert, s.missed], [null, 0], 'the test before left nothing up');
  const row = await env.reset(r, { time, stored: stored(fields) });
  await row.page.clock.runFor(1500);
  return row;
}
let shared = null;

test('a reminder holds the board for a minute, then stays on the strip until a click acknowledges it', async () => {
  const { page, errors } = await open('2026-03-02T10:00:30', { custom: '10:01 TAKE A BREAK' });
  await page.clock.runFor(35000);
  let s = await state(page);
  assert.equal(s.page, 'board');
  assert.deepEqual(s.alert, { text: 'TAKE A BREAK', shows: 1, rang: true, holding: true });
  assert.equal(await js(page, `!document.getElementById('bHudRem').hidden`), true, 'the dismiss button shows');

  await page.clock.runFor(70000);
  s = await state(page);
  assert.equal(s.page, 'clock');
  assert.equal(s.alert.holding, false);
  assert.equal(s.strip, 'TAKE A BREAK');

  // The ticker does not move it on.
  await page.clock.runFor(120000);
  assert.equal((await state(page)).strip, 'TAKE A BREAK');

  await page.click('#stage', { position: { x: 20, y: 20 } });
  await page.clock.runFor(1000);
  s = await state(page);
  assert.equal(s.alert, null);
  assert.equal(s.missed, 0);
  assert.notEqual(s.strip, 'TAKE A BREAK');
  assert.equal(await js(page, `document.getElementById('bHudRem').hidden`), true);
  assert.deepEqual(errors, []);
});

test('in mode "clock" a reminder goes straight to the strip; in mode "board" it stays on the board', async () => {
  for (const [mode, where] of [['clock', 'clock'], ['board', 'board']]) {
    const { page } = await open('2026-03-02T10:00:50', { custom: '10:01 STRETCH', pages: mode });
    await page.clock.runFor(15000);
    let s = await state(page);
    assert.equal(s.page, where, mode);
    assert.equal(s.alert.text, 'STRETCH', mode);
    if (mode === 'clock') assert.equal(s.strip, 'STRETCH');
    await page.clock.runFor(90000);
    s = await state(page);
    assert.equal(s.page, where, mode + ' after the minute');
    assert.equal(s.alert.text, 'STRETCH', mode + ' after the minute');
  }
});

test('a reminder that becomes due during its own minute, after the page looked at that minute, still rings in it', async () => {
  const line = '10:01 WATER THE PLANTS';
  const cases = [
    { name: 'a line added to the list', fields: {}, act: `writeRows([${JSON.stringify(line)}])` },
    { name: 'a switched-off line switched on', fields: { custom: line, hidden: [line] }, act: `setHidden(${JSON.stringify(line)}, false)` },
    // 2 March 2026 is a Monday (ISO day 1); the day map is changed in place.
    { name: 'its days changed to include today', fields: { custom: line, remDays: { [line]: [2] } },
      act: `(S.remDays[${JSON.stringify(line)}] = [1], writeRows([${JSON.stringify(line)}]))` },
    // The page starts on UTC and the machine moves one hour east: the same
    // minute is 11:01 there. The zone is changed from outside, which a context
    // given a zone refuses: this row's context has none of its own.
    { name: 'a new time zone', time: '2026-03-02T10:00:50Z', fields: { custom: '11:01 WATER THE PLANTS' }, ownZone: true,
      act: () => zone.send('Emulation.setTimezoneOverride', { timezoneId: 'Etc/GMT-1' }) },
  ];
  let zone = null;
  for (const c of cases) {
    const time = c.time || '2026-03-02T10:00:50';
    const stored = { lang: 'en', seen: true, h24: true, h24Chosen: true, pages: 'clock', flipAll: 'off', ...c.fields };
    // The zone is set through the page's own DevTools session, so that the
    // row can move it later; the context gets none of its own.
    const setZone = async (context) => {
      zone = await context.newCDPSession(context.pages()[0]);
      await zone.send('Emulation.setTimezoneOverride', { timezoneId: 'Etc/UTC' });
    };
    const opened = await open(time, stored, c.ownZone ? setZone : undefined, c.ownZone ? { zone: null } : {});
    const { page, errors } = opened;
    await page.clock.runFor(12000);
    assert.equal((await state(page)).alert, null, c.name + ': nothing due before');
    if (typeof c.act === 'function') await c.act(page);
    else await js(page, c.act);
    await page.clock.runFor(1500);
    const s = await state(page);
    assert.equal(s.alert && s.alert.text, 'WATER THE PLANTS', c.name);
    assert.deepEqual(errors, [], c.name);
  }
});

test('the machine asleep: missed reminders are caught up and counted, the last one still due shows', async () => {
  const rows = [
    // wake at, missed count, alert on display, ticker
    { wake: '2026-03-02T09:30:00', missed: 1, alert: 'NINE', ticker: true },
    { wake: '2026-03-02T10:55:00', missed: 2, alert: null, ticker: true },
    // With the ticker off the strip still comes out for the count, and goes once it is acknowledged.
    { wake: '2026-03-02T10:55:00', missed: 2, alert: null, ticker: false },
  ];
  for (const r of rows) {
    const { page, errors } = await open('2026-03-02T07:55:00', { custom: '08:00 EIGHT\n09:00 NINE', ticker: r.ticker });
    // Asleep: the wall clock jumps while no timer runs.
    await page.clock.setSystemTime(new Date(r.wake));
    // Long enough for the page to turn to the board.
    await page.clock.runFor(10000);
    const s = await state(page);
    assert.equal(s.missed, r.missed, r.wake);
    assert.equal(s.alert && s.alert.text, r.alert, r.wake);
    if (r.alert) {
      assert.equal(s.page, 'board');
    } else {
      assert.deepEqual([s.strip, s.stripOnScreen], [`${r.missed} MISSED`, true], r.wake);
      await page.keyboard.press('x');
      await page.clock.runFor(1000);
      const after = await state(page);
      assert.deepEqual([after.missed, after.stripOnScreen], [0, r.ticker], 'acknowledged');
    }
    assert.deepEqual(errors, []);
  }
});

test('asleep for ten days: only the last eight days are looked at', async () => {
  const { page } = await open('2026-03-02T07:55:00', { custom: '08:00 DAILY' });
  await page.clock.setSystemTime(new Date('2026-03-12T10:00:00'));
  await page.clock.runFor(2000);
  assert.equal((await state(page)).missed, 8);
});

test('hidden from 07:55 to 09:30: both reminders ring while hidden, the 08:00 one counts as missed', async () => {
  const { page, errors } = await open('2026-03-02T07:55:00', { custom: '08:00 EIGHT\n09:00 NINE' });
  await js(page, 'pageHidden(true)');
  await page.clock.runFor(5 * 60000 + 1000);
  let s = await state(page);
  assert.deepEqual([s.alert.text, s.alert.rang, s.alert.shows, s.missed], ['EIGHT', true, 0, 0], 'rang at 08:00, not shown');
  await page.clock.runFor(60 * 60000);
  s = await state(page);
  assert.deepEqual([s.alert.text, s.alert.rang, s.missed], ['NINE', true, 1]);
  await page.clock.runFor(29 * 60000);
  await js(page, 'pageHidden(false)');
  await page.clock.runFor(10000);
  s = await state(page);
  assert.equal(s.page, 'board');
  assert.deepEqual(s.alert, { text: 'NINE', shows: 1, rang: true, holding: true });
  await page.clock.runFor(60000);
  assert.equal((await state(page)).strip, 'NINE');
  // Acknowledged, the strip shows the missed count until the next acknowledgement.
  await page.keyboard.press('x');
  await page.clock.runFor(1000);
  s = await state(page);
  assert.deepEqual([s.alert, s.missed, s.strip], [null, 1, '1 MISSED']);
  await page.keyboard.press('x');
  await page.clock.runFor(1000);
  s = await state(page);
  assert.equal(s.missed, 0);
  assert.notEqual(s.strip, '1 MISSED');
  assert.deepEqual(errors, []);
});

test('a page loaded hidden arms the wake timer before it is ever shown', async () => {
  const { page } = await env.open({ time: '2026-03-02T07:59:00', stored: { lang: 'en', seen: true, custom: '08:00 EIGHT' },
    storage: HIDDEN, init: VISIBILITY });
  assert.equal(await js(page, 'document.hidden'), true);
  await page.clock.runFor(62000);
  const s = await state(page);
  assert.deepEqual([s.alert && s.alert.text, s.alert && s.alert.rang], ['EIGHT', true]);
});

test('the last of two reminders of one minute wins; a one-shot reminder switches itself off', async () => {
  const { page } = await open('2026-03-02T10:00:50', {
    custom: '10:01 FIRST\n10:01 SECOND\n10:02 ONCE', remDays: { '10:02 ONCE': 'once' }, pages: 'clock' });
  await page.clock.runFor(15000);
  assert.equal((await state(page)).alert.text, 'SECOND');
  await page.clock.runFor(60000);
  assert.equal((await state(page)).alert.text, 'ONCE');
  assert.deepEqual(await js(page, 'S.hidden'), ['10:02 ONCE']);
  assert.equal(JSON.parse(await js(page, `localStorage.getItem('slatedeck.v32')`)).hidden[0], '10:02 ONCE');
});

test('deleting the line of the alert on display removes it without counting it as missed', async () => {
  // The next two tests start again on this page.
  const { page } = shared = await open('2026-03-02T10:00:50', { custom: '10:01 TEA\nHELLO', pages: 'clock' });
  await page.clock.runFor(15000);
  assert.equal((await state(page)).alert.text, 'TEA');
  // The "!" of older versions does not make it another line.
  await js(page, `(S.custom = '!10:01 TEA\\nHELLO', remSyncAlert(), 1)`);
  assert.equal((await state(page)).alert.text, 'TEA');
  await js(page, `(S.custom = 'HELLO', remSyncAlert(), 1)`);
  const s = await state(page);
  assert.deepEqual([s.alert, s.missed], [null, 0]);

  // Through the list's own edits: rewriting keeps it, switching its line off ends it.
  await js(page, `(S.custom = '10:01 TEA\\nHELLO', startAlert('TEA', '', false, '10:01 TEA', 0), 1)`);
  await js(page, `(writeRows(['10:01 TEA', 'HELLO', 'WORLD']), 1)`);
  assert.equal((await state(page)).alert.text, 'TEA');
  await js(page, `(setHidden('10:01 TEA', true), 1)`);
  const t = await state(page);
  assert.deepEqual([t.alert, t.missed], [null, 0]);
});

test('one click on the strip clears the alert and leaves the missed count; one on the clock clears both', async () => {
  // One page: each row sets the count and raises the alert afresh.
  const { page } = await again(shared, '2026-03-02T10:00:50', { pages: 'clock' });
  for (const [target, missed] of [['#strip', 2], ['#clock', 0]]) {
    await js(page, `(missed = 2, startAlert('TEA', '', false, '10:01 TEA', 0), 1)`);
    assert.deepEqual(await js(page, '[currentAlert().text, missed]'), ['TEA', 2], target + ': up');
    await page.clock.runFor(3000);
    await page.click(target);
    await page.clock.runFor(500);
    const s = await state(page);
    assert.deepEqual([s.alert, s.missed], [null, missed], target);
  }
});

test('a click on the clock while an alert is up only acknowledges it; the next click flips the clock', async () => {
  const { page } = await again(shared, '2026-03-02T10:00:50', { pages: 'clock' });
  await js(page, `(() => { window.flips = 0; const r = refreshBoard; window.refreshBoard = () => { flips++; r(); }; })()`);
  await js(page, `(startAlert('TEA', '', false, '10:01 TEA', 0), 1)`);
  await page.clock.runFor(3000);
  await page.click('#clock');
  assert.equal(await js(page, 'flips'), 0);
  assert.equal(await js(page, 'currentAlert()'), null);
  await page.click('#clock');
  assert.equal(await js(page, 'flips'), 1);
});

test('an alert acknowledged before, during or after its turn to the board is not left on the board', async () => {
  // What raises each kind: the countdown's end (its alert follows in the same
  // moment), and a reminder's alert as its minute raises it.
  const RAISE = {
    countdown: `(S.timerMin = 1, countStart(), countEnd(), 1)`,
    reminder: `(startAlert('TEA', '', false, '10:01 TEA', 0), 1)`,
  };
  const rows = [];
  for (const kind of ['countdown', 'reminder']) {
    rows.push(
      // The alert waited for the hidden window; a key comes as it shows again, before the board turns in.
      { kind, when: 'before', turns: false },
      { kind, when: 'during', turns: true },
      { kind, when: 'after', turns: true },
    );
  }
  // One page; phrases turn in only every 30 minutes, so every turn here is
  // the alert's. The ticker is off: a turn masks the strip too, which is
  // costly to restyle at every step.
  let r = shared;
  for (const row of rows) {
    const name = `${row.kind}, acknowledged ${row.when} the turn`;
    r = await again(r, '2026-03-02T10:00:50', { pages: 'auto', boardEvery: 1800, ticker: false });
    const { page, errors } = r;
    await js(page, 'markBoardTime()');
    if (row.when === 'before') {
      await js(page, 'pageHidden(true)');
      await js(page, RAISE[row.kind]);
      await js(page, 'pageHidden(false)');
      assert.deepEqual(await js(page, '[page, turning]'), ['clock', false], name + ': not turning yet');
    } else {
      await js(page, RAISE[row.kind]);
      await page.clock.runFor(row.when === 'during' ? 600 : 3500);
      assert.deepEqual(await js(page, '[page, turning]'), row.when === 'during' ? ['clock', true] : ['board', false],
        name + ': where the turn is');
    }
    await page.keyboard.press('x');
    // Every 100 ms until the page stands on the clock after its turns (at
    // least 2 s when it should not turn, at most 8 s): the board never rests
    // with the alert gone.
    const seen = [];
    for (let i = 0; i < 80; i++) {
      await page.clock.runFor(100);
      const s = await js(page, '({ page, turning, alert: !!currentAlert(), done: count.done })');
      seen.push(s);
      const turned = seen.some((x) => x.turning);
      if (s.page === 'clock' && !s.turning && (row.turns ? turned : i >= 20)) break;
    }
    assert.equal(seen.some((s) => s.alert || s.done), false, name + ': acknowledged');
    const rests = seen.findIndex((s) => s.page === 'board' && !s.turning);
    assert.equal(rests, -1, name + `: the board rests ${rests * 100 + 100} ms after the key`);
    assert.equal(seen.some((s) => s.turning), row.turns, name + ': turns back to the clock');
    assert.deepEqual(seen.at(-1), { page: 'clock', turning: false, alert: false, done: false }, name + ': back on the clock');
    assert.deepEqual(errors, [], name);
  }
});
