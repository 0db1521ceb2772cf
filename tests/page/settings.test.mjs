import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, storedRecord, js, KEY } from './harness.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

// Rebuilds the record in the page from the given localStorage contents.
function rebuild(page, entries) {
  return page.evaluate((entries) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, typeof v === 'string' ? v : JSON.stringify(v));
    return buildSettings();
  }, entries);
}

test('defaults: 64 fields in order, and the record holds them when nothing is stored', async () => {
  const { page, errors } = await env.open({ lang: 'en-US' });
  const r = await page.evaluate(() => ({ keys: Object.keys(DEFAULTS), frozen: Object.isFrozen(DEFAULTS) && Object.isFrozen(DEFAULTS.favs), S }));
  assert.deepEqual(errors, []);
  assert.equal(r.keys.length, 64);
  assert.deepEqual(r.keys.slice(0, 4), ['lang', 'seen', 'theme', 'favs']);
  assert.deepEqual(r.keys.slice(-3), ['ripple', 'sound', 'volume']);
  assert.ok(r.frozen);
  const want = { lang: 'en', theme: 'classic', colon: 'gap', bright: 100, timerMin: 25, stripEvery: 30, boardEvery: 300, boardHold: 20,
    boardSize: 15, rollMs: 55, riffleMs: 52, flipAll: 'hour', drum: 'num', drumClock: 'num', ripple: 'ltr', volume: 35,
    stats: true, random: true, sound: false, night: true, protect: true, idle: true };
  for (const [k, v] of Object.entries(want)) assert.deepEqual(r.S[k], v, k);
  // Undecided phrase groups are filled from the older phrase source ("built": everything on).
  assert.equal(await js(page, 'DEFAULTS.phraseOff'), null);
  if (await js(page, 'typeof phraseOffFrom === "function"')) assert.deepEqual(r.S.phraseOff, []);
});

test('the browser language picks the interface language', async () => {
  const { page } = await env.open();
  const rows = [
    ['pt-BR', 'pt'], ['zh-TW', 'zh-Hant'], ['zh-CN', 'zh'], ['zh-Hant-HK', 'zh-Hant'], ['zh-mo', 'zh-Hant'], ['nn-NO', 'no'],
    ['nb', 'no'], ['no', 'no'], ['yue-HK', 'yue'], ['de-AT', 'de'], ['EN-gb', 'en'], ['xx-YY', 'en'], ['', 'en'], [undefined, 'en'],
    ['fil', 'fi'], ['tlh', 'en'], ['he-IL', 'he'], ['hi-IN', 'hi'],
  ];
  for (const [tag, code] of rows) assert.equal(await page.evaluate((t) => langFromTag(t), tag), code, String(tag));
  // The default follows navigator.language.
  const de = await env.open({ lang: 'de-DE' });
  assert.equal(await js(de.page, 'S.lang'), 'de');
});

test('carry-over: the newest record below 32 gives its kept fields, and h24 only when chosen', async () => {
  const { page } = await env.open();
  const v31 = { custom: 'HELLO', theme: 'amber', h24: false, h24Chosen: true, seconds: true, stats: false, favs: ['green'] };
  const s = await rebuild(page, { 'slatedeck.v30': { custom: 'OLD' }, 'slatedeck.v31': v31, 'slatedeck.v33': { custom: 'NEWER' }, 'slatedeck.vx': '{}' });
  assert.equal(s.custom, 'HELLO');
  assert.equal(s.theme, 'amber');
  assert.equal(s.h24, false);
  assert.equal(s.h24Chosen, true);
  assert.equal(s.stats, false);
  assert.deepEqual(s.favs, ['green']);
  assert.equal(s.seconds, false, 'a field outside the carried list keeps its default');

  const notChosen = await rebuild(page, { 'slatedeck.v31': { h24: false, h24Chosen: false } });
  assert.equal(notChosen.h24, true);

  // A record under the current key wins and nothing is carried over.
  const current = await rebuild(page, { 'slatedeck.v31': { custom: 'OLD', theme: 'green' }, [KEY]: { theme: 'paper' } });
  assert.equal(current.custom, '');
  assert.equal(current.theme, 'paper');

  // An unreadable old record carries nothing and breaks nothing.
  const bad = await rebuild(page, { 'slatedeck.v29': 'not json' });
  assert.equal(bad.custom, '');
  // Old records are read, never written or deleted.
  assert.equal(await page.evaluate(() => localStorage.getItem('slatedeck.v29')), 'not json');
});

test('stored values are repaired; nothing else the user stored is thrown away', async () => {
  const { page } = await env.open();
  const rows = [
    { name: 'not JSON', stored: '{"theme":', check: { theme: 'classic', custom: '' } },
    { name: 'a list', stored: '[1,2,3]', check: { theme: 'classic' }, absent: ['0'] },
    { name: 'a number', stored: '5', check: { bright: 100 } },
    { name: 'null', stored: 'null', check: { theme: 'classic' } },
    { name: 'lists that are not lists', stored: { hidden: 'X', rested: 5, linkSkip: { a: 1 } }, check: { hidden: [], rested: [], linkSkip: [] } },
    { name: 'wrong types', stored: { seconds: 'yes', h24: 0, bright: '80', theme: 7, custom: ['A'] },
      check: { seconds: false, h24: true, bright: 100, theme: 'classic', custom: '' } },
    { name: 'out of range', stored: { bright: 7, volume: 103, timerMin: 0, colon: 'dots', stripEvery: 45, pages: 'both', favAt: -5 },
      check: { bright: 20, volume: 100, timerMin: 1, colon: 'gap', stripEvery: 30, pages: 'auto', favAt: 0 } },
    { name: 'steps', stored: { bright: 83, volume: 12, timerMin: 12.4 }, check: { bright: 85, volume: 10, timerMin: 12 } },
    { name: 'not a number', stored: '{"bright":1e999,"riffleMs":-3}', check: { bright: 100, riffleMs: 52 } },
    { name: 'unknown language', stored: { lang: 'tlh' }, check: { lang: 'en' } },
    { name: 'legacy values that are mapped later stay', stored: { boardSize: 18, drum: 'single', drumClock: 'full', flipAll: 'sometimes' },
      check: { boardSize: 18, drum: 'single', drumClock: 'full', flipAll: 'sometimes' } },
    { name: 'the user keeps everything valid and every unknown field', stored: { custom: 'A\nB', theme: 'pack:mine', remOnce: { x: '2026-01-01' },
      notifyAsked: true, future: { n: 1 }, favs: ['paper', 3, 'pack:x'], phraseOff: ['@built'], remDays: { '07:30 X': [1, 2] } },
      check: { custom: 'A\nB', theme: 'pack:mine', remOnce: { x: '2026-01-01' }, notifyAsked: true, future: { n: 1 }, favs: ['paper', 'pack:x'],
        phraseOff: ['@built'], remDays: { '07:30 X': [1, 2] } } },
    { name: 'a "__proto__" field stays a field', stored: '{"__proto__":{"polluted":true},"theme":"green"}', check: { theme: 'green' }, noPollution: true },
  ];
  for (const r of rows) {
    const s = await rebuild(page, { [KEY]: r.stored });
    for (const [k, v] of Object.entries(r.check)) assert.deepEqual(s[k], v, `${r.name}: ${k}`);
    for (const k of r.absent || []) assert.equal(k in s, false, `${r.name}: ${k}`);
    if (r.noPollution) {
      assert.equal(await page.evaluate(() => { const s = buildSettings(); return [s.polluted, ({}).polluted]; }).then((x) => x.join()), ',');
    }
  }
});

test('save and saveFields write the record; storage failures are ignored', async () => {
  const { page } = await env.open({ stored: { theme: 'green', custom: 'MINE' } });
  const r = await page.evaluate(() => {
    const out = {};
    // saveFields merges only the given fields into what is stored.
    S.theme = 'paper';
    saveFields({ updAt: 123, updSeen: '1.2.3' });
    out.merged = JSON.parse(localStorage.getItem(KEY));
    // With nothing stored it writes the whole record.
    localStorage.removeItem(KEY);
    saveFields({ updAt: 5 });
    out.whole = JSON.parse(localStorage.getItem(KEY));
    // A stored text that is not an object is left alone.
    localStorage.setItem(KEY, '[1]');
    saveFields({ updAt: 9 });
    out.list = localStorage.getItem(KEY);
    localStorage.setItem(KEY, 'garbage');
    saveFields({ updAt: 9 });
    out.garbage = localStorage.getItem(KEY);
    // A full or disabled storage throws; nothing escapes.
    const set = Storage.prototype.setItem;
    Storage.prototype.setItem = () => { throw new DOMException('full', 'QuotaExceededError'); };
    try { save(); saveFields({ updAt: 1 }); out.quiet = true; } catch (e) { out.quiet = false; } finally { Storage.prototype.setItem = set; }
    save();
    out.saved = JSON.parse(localStorage.getItem(KEY));
    return out;
  });
  assert.equal(r.merged.theme, 'green', 'unsaved changes stay unsaved');
  assert.equal(r.merged.custom, 'MINE');
  assert.equal(r.merged.updAt, 123);
  assert.equal(r.merged.updSeen, '1.2.3');
  assert.equal(r.whole.theme, 'paper');
  assert.equal(Object.keys(r.whole).length >= 64, true);
  assert.equal(r.list, '[1]');
  assert.equal(r.garbage, 'garbage');
  assert.equal(r.quiet, true);
  assert.equal(r.saved.theme, 'paper');
  assert.deepEqual(await storedRecord(page), r.saved);
});

test('a page whose storage throws runs on the defaults without an error', async () => {
  const init = () => {
    Object.defineProperty(window, 'localStorage', { get() { throw new DOMException('denied', 'SecurityError'); } });
  };
  const { page, errors } = await env.open({ init });
  await page.clock.runFor(100);
  assert.deepEqual(errors, []);
  assert.equal(await js(page, 'S.theme'), 'classic');
  assert.equal(await js(page, '(change(), S.flipAll)'), 'hour');
});

test('legacy reminder mode moves onto the lines; day lists are normalised', async () => {
  const { page } = await env.open();
  const r = await page.evaluate(() => {
    S.custom = '07:30 WAKE UP\n!08:00 ALREADY\nA PHRASE\n  9:05 TEA';
    S.remDays = { '07:30 WAKE UP': [1, 2], '9:05 TEA': [7, 1, 1, 9] };
    S.hidden = ['9:05 TEA', 'A PHRASE'];
    S.reminderMode = 'sticky';
    remMigrate();
    const sticky = { custom: S.custom, remDays: S.remDays, hidden: S.hidden, mode: 'reminderMode' in S };
    S.custom = '07:30 WAKE UP\nA PHRASE';
    S.remDays = {};
    S.remRep = 'junk';
    S.reminderMode = 'once';
    remMigrate();
    const once = { remRep: S.remRep, custom: S.custom };
    S.remDays = { a: [7, 1, 1, 9], b: [1, 2, 3, 4, 5, 6, 7], c: 'once', d: 'nonsense' };
    remMigrate();
    return { sticky, once, days: S.remDays, norm: typeof remDaysNorm === 'function' };
  });
  assert.equal(r.sticky.custom, '!07:30 WAKE UP\n!08:00 ALREADY\nA PHRASE\n!9:05 TEA');
  assert.equal(r.sticky.mode, false);
  assert.deepEqual(Object.keys(r.sticky.remDays).sort(), ['!07:30 WAKE UP', '!9:05 TEA']);
  assert.deepEqual(r.sticky.hidden, ['!9:05 TEA', 'A PHRASE']);
  assert.deepEqual(r.once.remRep, { '07:30 WAKE UP': 'once' });
  if (r.norm) assert.deepEqual(r.days, { a: [1, 7], c: 'once' });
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
  const derived = await page.evaluate(() => ['always', 'changed', 'off'].map((f) => { S.flipAll = f; applyAll(); return S.refresh; }));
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
  const t = await page.evaluate(() => [T('reset.ask'), T('reset.lines'), T('misc.114')]);
  assert.deepEqual(r.asked[0], [`${t[0]}\n\n3${t[1]}`, t[2]]);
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
