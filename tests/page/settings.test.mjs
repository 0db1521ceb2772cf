import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, storedRecord, js, KEY } from './harness.mjs';
import { T, Tn, lfill } from '../../page/js/state/texts.js';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

test('a page whose storage throws runs on the defaults without an error', async () => {
  const init = () => {
    // Only the page's storage throws: the blank page that seeds storage first runs this too.
    if (location.pathname === '/blank') return;
    Object.defineProperty(window, 'localStorage', { get() { throw new DOMException('denied', 'SecurityError'); } });
  };
  const { page, errors } = await env.open({ init });
  await page.clock.runFor(100);
  assert.deepEqual(errors, []);
  assert.equal(await js(page, 'S.theme'), 'classic');
  assert.equal(await js(page, '(commit(), S.flipAll)'), 'hour');
});

test('a record cut short by an interrupted write starts the defaults, and the first save keeps its text first', async () => {
  const whole = JSON.stringify({ custom: 'BUY MILK\n07:30 WAKE UP', city: 'Oslo, NO', link: 'k'.repeat(43), favs: ['paper', 'amber'], lang: 'de', theme: 'amber' });
  const cut = whole.slice(0, -9);
  const { page, errors, warnings } = await env.open({ stored: cut });
  await page.clock.runFor(100);
  assert.deepEqual(await js(page, '[S.theme, S.custom, S.lang, S.link, S.seconds]'), ['classic', '', 'en', '', false]);
  // The user's first change saves the record.
  await page.keyboard.press('s');
  const stored = await page.evaluate(() => Object.fromEntries(Object.keys(localStorage).map((k) => [k, localStorage.getItem(k)])));
  assert.equal(stored[KEY + '.unreadable.1'], cut, 'the old text is kept byte for byte');
  assert.equal(JSON.parse(stored[KEY]).seconds, true, 'then the record is written');
  assert.ok(warnings.includes(`slatedeck: stored settings could not be read; kept under ${KEY}.unreadable.1`), warnings.join('\n'));
  assert.deepEqual(errors, []);
});

test('applying the settings maps retired values and keeps the derived ones', async () => {
  const { page } = await env.open({ stored: { flipAll: 'sometimes', boardSize: 18, drumClock: 'full', drum: 'single', theme: 'grey',
    favs: ['grey', 'paper'], protect: false, drift: true, night: false, refresh: 5 } });
  const s = await js(page, 'S');
  assert.equal(s.flipAll, 'hour');
  assert.equal(s.refresh, 60);
  assert.equal(s.boardSize, 15);
  assert.equal(s.drum, 'num');
  assert.equal(s.drumClock, 'single');
  assert.equal(s.theme, 'classic');
  assert.deepEqual(s.favs, ['paper']);
  assert.equal(s.drift, false);
  assert.equal(s.night, true);
  // Each committed and stored with its derived value.
  const derived = await page.evaluate((k) => ['always', 'changed', 'off'].map((f) => {
    S.flipAll = f;
    commit();
    return JSON.parse(localStorage.getItem(k)).refresh;
  }), KEY);
  assert.deepEqual(derived, [1, 0, 0]);
});

test('reset asks first, then puts every setting back to its default and stores it', async () => {
  const { page } = await env.open({ stored: { custom: 'ONE\n\nTWO\n  \nTHREE', theme: 'amber', link: 'k'.repeat(40), statsId: 'x', updSeen: '9.9' },
    storage: { [KEY + '.pane']: 'list' } });
  // The confirmation answers as the test says.
  await page.evaluate(() => {
    window.asked = [];
    window.confirmStub = (message, action) => { window.asked.push([message, action]); return Promise.resolve(window.answer); };
  });
  const no = await page.evaluate(async () => { window.answer = false; return [await resetSettings(window.confirmStub), S.theme]; });
  assert.deepEqual(no, [false, 'amber']);
  const r = await page.evaluate(async () => {
    window.answer = true;
    const done = await resetSettings(window.confirmStub);
    return { done, asked: window.asked, S, same: JSON.stringify(S) === JSON.stringify(Object.assign(defaultsCopy(), { phraseOff: S.phraseOff })) };
  });
  assert.equal(r.done, true);
  // The English texts (the page runs in English), read from the text tables here.
  const t = [T('reset.ask'), lfill(Tn('reset.lines', 3), { n: 3 }), T('misc.114')];
  assert.deepEqual(r.asked[0], [`${t[0]}\n\n${t[1]}`, t[2]]);
  if (t[0] !== 'reset.ask') assert.equal(r.asked[0][0], 'Reset every setting?\n\n3 lines you wrote will be deleted.');
  assert.equal(r.S.custom, '');
  assert.equal(r.S.theme, 'classic');
  assert.equal(r.S.link, '');
  assert.equal(r.S.statsId, '');
  assert.equal(r.S.updSeen, '');
  assert.ok(r.same, 'the record is the defaults');
  const stored = await storedRecord(page);
  assert.equal(stored.theme, 'classic');
  assert.equal(stored.custom, '');
  assert.equal(await page.evaluate((k) => localStorage.getItem(k), KEY + '.pane'), 'list');
});
