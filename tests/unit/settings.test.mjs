// The settings record without a browser: defaults, carry-over from older
// stored versions, repairs of stored values, the brightness read before the
// page's script runs, saving, a storage that fails, and the migration of the
// legacy reminder mode.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';
import { DEFAULTS, buildSettings, save, saveFields } from '../../page/js/state/settings.js';
import { initSettings, remMigrate } from '../../page/js/state/settings_init.js';
import * as settings from '../../page/js/state/settings.js';
import { KEY, loadSettings, useNavigator, useStorage } from './fakes.mjs';

test('defaults: 64 fields in order, frozen, and the record holds them when nothing is stored', () => {
  assert.equal(settings.S, null, 'nothing exists before the start-up builds it');
  const keys = Object.keys(DEFAULTS);
  assert.equal(keys.length, 64);
  assert.deepEqual(keys.slice(0, 4), ['lang', 'seen', 'theme', 'favs']);
  assert.deepEqual(keys.slice(-3), ['ripple', 'sound', 'volume']);
  assert.ok(Object.isFrozen(DEFAULTS) && Object.isFrozen(DEFAULTS.favs));
  const S = loadSettings({});
  const want = { lang: 'en', theme: 'classic', colon: 'gap', bright: 100, timerMin: 25, stripEvery: 30, boardEvery: 300, boardHold: 20,
    boardSize: 15, rollMs: 55, riffleMs: 52, flipAll: 'hour', drum: 'num', drumClock: 'num', ripple: 'ltr', volume: 35,
    stats: true, random: true, sound: false, night: true, protect: true, idle: true };
  for (const [k, v] of Object.entries(want)) assert.deepEqual(S[k], v, k);
  // Undecided phrase groups are filled from the older phrase source ("built": everything on).
  assert.equal(DEFAULTS.phraseOff, null);
  assert.deepEqual(S.phraseOff, []);
  assert.deepEqual(Object.keys(S), keys, 'every field, nothing more');
});

test('the default language follows navigator.language', async () => {
  // DEFAULTS are made when the module loads: a fresh copy of the module sees the navigator set here.
  for (const [tag, code] of [['de-DE', 'de'], ['zh-TW', 'zh-Hant'], ['xx-YY', 'en']]) {
    useNavigator({ language: tag });
    try {
      const fresh = await import(`../../page/js/state/settings.js?navigator=${tag}`);
      assert.equal(fresh.DEFAULTS.lang, code, tag);
    } finally {
      useNavigator(undefined);
    }
  }
  const throwing = {};
  Object.defineProperty(throwing, 'language', { get() { throw new Error('no language'); } });
  useNavigator(throwing);
  try {
    assert.equal((await import('../../page/js/state/settings.js?navigator=throws')).DEFAULTS.lang, 'en');
  } finally {
    useNavigator(undefined);
  }
});

test('carry-over: the newest record below 32 gives its kept fields, and h24 only when chosen', () => {
  const v31 = { custom: 'HELLO', theme: 'amber', h24: false, h24Chosen: true, seconds: true, stats: false, favs: ['green'] };
  useStorage({ 'slatedeck.v30': { custom: 'OLD' }, 'slatedeck.v31': v31, 'slatedeck.v33': { custom: 'NEWER' }, 'slatedeck.vx': '{}' });
  const s = buildSettings();
  assert.equal(s.custom, 'HELLO');
  assert.equal(s.theme, 'amber');
  assert.equal(s.h24, false);
  assert.equal(s.h24Chosen, true);
  assert.equal(s.stats, false);
  assert.deepEqual(s.favs, ['green']);
  assert.equal(s.seconds, false, 'a field outside the carried list keeps its default');

  useStorage({ 'slatedeck.v31': { h24: false, h24Chosen: false } });
  assert.equal(buildSettings().h24, true);

  // A record under the current key wins and nothing is carried over.
  useStorage({ 'slatedeck.v31': { custom: 'OLD', theme: 'green' }, [KEY]: { theme: 'paper' } });
  const current = buildSettings();
  assert.equal(current.custom, '');
  assert.equal(current.theme, 'paper');

  // An unreadable old record carries nothing and breaks nothing.
  const storage = useStorage({ 'slatedeck.v29': 'not json' });
  assert.equal(buildSettings().custom, '');
  // Old records are read, never written or deleted.
  assert.deepEqual(storage.dump(), { 'slatedeck.v29': 'not json' });
});

test('stored values are repaired; nothing else the user stored is thrown away', () => {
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
    useStorage({ [KEY]: r.stored });
    const s = buildSettings();
    for (const [k, v] of Object.entries(r.check)) assert.deepEqual(s[k], v, `${r.name}: ${k}`);
    for (const k of r.absent || []) assert.equal(k in s, false, `${r.name}: ${k}`);
    if (r.noPollution) {
      assert.equal(Object.getPrototypeOf(s), Object.prototype, `${r.name}: the prototype is untouched`);
      assert.deepEqual([s.polluted, ({}).polluted], [undefined, undefined], r.name);
    }
  }
});

/** The two scripts that read the stored brightness before the page's own
 * script runs: the one in the document's head, and the host's boot page
 * (its text as the host's source holds it, in C string pieces). */
function earlyBrightnessScripts() {
  const head = readFileSync(new URL('../../page/index.html', import.meta.url), 'utf8');
  const headScript = /<head>[\s\S]*?<script>([\s\S]*?)<\/script>/.exec(head)[1];
  const source = readFileSync(new URL('../../src/main/scheme.h', import.meta.url), 'utf8');
  const literal = /kBootPage =([\s\S]*?);\n/.exec(source)[1];
  const boot = [...literal.matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((m) => JSON.parse(`"${m[1]}"`)).join('');
  const bootScript = /<script>([\s\S]*?)<\/script>/.exec(boot)[1];
  assert.match(headScript, /bright/);
  assert.match(bootScript, /bright/);
  return { headScript, bootScript };
}

/** Runs an early script with `stored` under KEY (null: nothing) at `hour`;
 * returns what it painted: the veil's level and the page's background. */
function runEarly(script, stored, hour) {
  const paint = { veil: null, background: null };
  const root = { style: { setProperty: (k, v) => { if (k === '--veil') paint.veil = v; } } };
  Object.defineProperty(root.style, 'background', { set: (v) => { paint.background = v; } });
  const context = { localStorage: { getItem: (k) => (k === KEY ? stored : null) }, document: { documentElement: root },
    Date: class { getHours() { return hour; } } };
  context.window = context;
  vm.runInNewContext(script, context);
  return paint;
}

test('the brightness painted before the page\'s script runs (document head, host boot page) is the one the record holds', () => {
  const { headScript, bootScript } = earlyBrightnessScripts();
  const texts = ['{"bright":60}', '{"bright":0}', '{"bright":-5}', '{"bright":19}', '{"bright":22.4}', '{"bright":83}',
    '{"bright":250}', '{"bright":"40"}', '{"bright":null}', '{"bright":true}', '{"bright":1e999}', '{}', '[{"bright":50}]',
    'null', '7', null];
  for (const text of texts) {
    useStorage(text === null ? {} : { [KEY]: text });
    const bright = buildSettings().bright;
    for (const hour of [10, 23]) {
      const f = (bright / 100) * (hour === 23 ? 0.72 : 1);
      const name = `${text} at ${hour}:00`;
      assert.equal(runEarly(headScript, text, hour).veil, (1 - f).toFixed(3), `${name}: the veil`);
      assert.equal(runEarly(bootScript, text, hour).background, `rgb(${[9, 10, 11].map((c) => Math.round(c * f))})`,
        `${name}: the boot page`);
    }
  }
  // A record that is no JSON paints nothing: the page's script sets the veil.
  assert.deepEqual(runEarly(headScript, '{"bright":', 10), { veil: null, background: null });
  assert.deepEqual(runEarly(bootScript, '{"bright":', 10), { veil: null, background: null });
});

// What a user had stored: phrases and categories, city, sync link, favourites and language.
const USER_RECORD = JSON.stringify({ lang: 'pl', theme: 'pack:forest', favs: ['paper', 'pack:forest'], favEvery: '60',
  link: 'k'.repeat(43), linkSkip: ['old-pack'], city: 'Kraków, PL', custom: '# Home\nBUY MILK\n07:30 WAKE UP', remDays: { '07:30 WAKE UP': [1, 2] },
  hidden: ['BUY MILK'], seconds: true, bright: 60 });
const UNREADABLE_1 = 'slatedeck.v32.unreadable.1';

/** Runs fn with console.warn caught; returns the warnings. */
function quietWarnings(fn) {
  const seen = [];
  const warn = console.warn;
  console.warn = (...a) => seen.push(a.join(' '));
  try { fn(); } finally { console.warn = warn; }
  return seen;
}

test('a record that cannot be read whole is kept, byte for byte, before the page first writes over it', () => {
  const defaults = loadSettings({});
  const wrongField = (k, v) => JSON.stringify({ ...JSON.parse(USER_RECORD), [k]: v });
  const rows = [
    // Nothing of these can be read: the page starts on the defaults.
    { name: 'cut short by an interrupted write', text: USER_RECORD.slice(0, -7), defaults: true },
    { name: 'cut after the first brace', text: '{', defaults: true },
    { name: 'one stray byte', text: USER_RECORD.slice(0, 40) + '\u0000' + USER_RECORD.slice(40), defaults: true },
    { name: 'a byte changed', text: USER_RECORD.replace('"favs"', '"favs\''), defaults: true },
    { name: 'an array', text: `[${USER_RECORD}]`, defaults: true },
    { name: 'a number', text: '42', defaults: true },
    { name: 'a JSON text', text: JSON.stringify(USER_RECORD), defaults: true },
    { name: 'null', text: 'null', defaults: true },
    { name: 'an empty text', text: '', defaults: true },
    // A field of the wrong type is put back to its default; the rest of the record is kept.
    ...[['custom', ['BUY MILK']], ['city', 7], ['link', null], ['lang', 'tlh'], ['favs', 'paper'], ['favs', ['paper', 7]],
      ['linkSkip', 'old-pack'], ['hidden', { 0: 'BUY MILK' }], ['theme', false], ['seconds', 'yes'], ['favEvery', 'often'],
      ['bright', 63], ['favAt', -1], ['phraseOff', '@built'], ['remDays', ['07:30 WAKE UP']], ['remDays', { '07:30 WAKE UP': 'mo-fr' }],
      ['remDays', { '07:30 WAKE UP': [1, 9] }], ['remRep', 'once']]
      .map(([k, v]) => ({ name: `${k} = ${JSON.stringify(v)}`, text: wrongField(k, v), field: k })),
  ];
  // The first write is an ordinary save, or the update check or the statistics
  // storing their own fields; either keeps the old text first.
  const firstWrites = [
    ['save', () => save()],
    ['saveFields', () => { settings.S.updAt = 5; saveFields({ updAt: 5 }); }],
  ];
  for (const r of rows) {
    for (const [how, write] of firstWrites) {
      const name = `${r.name}, then ${how}`;
      const storage = useStorage({ [KEY]: r.text });
      initSettings();
      const S = settings.S;
      if (r.defaults) {
        assert.deepEqual(JSON.parse(JSON.stringify(S)), JSON.parse(JSON.stringify(defaults)), `${name}: the page starts on the defaults`);
      } else {
        assert.equal(S.custom, r.field === 'custom' ? '' : '# Home\nBUY MILK\n07:30 WAKE UP', `${name}: the rest is kept`);
        assert.equal(S.link, r.field === 'link' ? '' : 'k'.repeat(43), `${name}: the rest is kept`);
      }
      assert.equal(storage.getItem(KEY), r.text, `${name}: the load alone writes nothing`);
      const warned = quietWarnings(write);
      assert.equal(storage.getItem(UNREADABLE_1), r.text, `${name}: the kept copy holds the old text`);
      assert.deepEqual(warned, [`slatedeck: stored settings could not be read; kept under ${UNREADABLE_1}`], name);
      assert.deepEqual(JSON.parse(storage.getItem(KEY)), JSON.parse(JSON.stringify(S)), `${name}: then the record is saved`);
      // The next writes and the next start find a readable record and keep nothing more.
      save();
      saveFields({ updAt: 6 });
      initSettings();
      save();
      assert.deepEqual(Object.keys(storage.dump()).sort(), [KEY, UNREADABLE_1], name);
    }
  }
});

test('records read whole, and the legacy values the page maps on purpose, keep no copy', () => {
  const legacy = { drum: 'single', boardSize: 18, drumClock: 'full', flipAll: 'sometimes', theme: 'grey', phraseSet: 'mine', phraseOff: null,
    reminderMode: 'sticky', custom: '07:30 WAKE UP', remDays: { '07:30 WAKE UP': [7, 1, 1] }, remRep: {} };
  for (const [name, entries] of [
    ['nothing stored', {}],
    ['a record read whole', { [KEY]: USER_RECORD }],
    ['legacy values', { [KEY]: legacy }],
    ['an unreadable older record is never written', { 'slatedeck.v31': '{"custom":' }],
    ['days written in another form of the same meaning', { [KEY]: { remDays: { a: 'wd', b: 'once', c: [1, 2, 3, 4, 5, 6, 7], d: [] } } }],
  ]) {
    const storage = useStorage(entries);
    initSettings();
    save();
    assert.deepEqual(Object.keys(storage.dump()).filter((k) => k.includes('unreadable')), [], name);
  }
});

test('a later damaged record does not wipe a kept copy, and the same text is kept once', () => {
  const storage = useStorage({ [UNREADABLE_1]: '{"custom":"FIRST', [KEY]: '{"custom":"SECOND' });
  initSettings();
  quietWarnings(save);
  assert.equal(storage.getItem(UNREADABLE_1), '{"custom":"FIRST');
  assert.equal(storage.getItem('slatedeck.v32.unreadable.2'), '{"custom":"SECOND');
  // The same damaged text found again (its record was never written over) is not kept twice.
  storage.setItem(KEY, '{"custom":"FIRST');
  initSettings();
  save();
  assert.equal(storage.getItem('slatedeck.v32.unreadable.3'), null);
  assert.equal(JSON.parse(storage.getItem(KEY)).custom, '');
});

test('while the copy cannot be kept, the damaged record is not written over', () => {
  const storage = useStorage({ [KEY]: '{"custom":"MINE' });
  initSettings();
  const set = storage.setItem;
  storage.setItem = (k, v) => { if (k.includes('unreadable')) throw new Error('QuotaExceededError'); set.call(storage, k, v); };
  assert.doesNotThrow(() => { save(); saveFields({ updAt: 1 }); });
  assert.equal(storage.getItem(KEY), '{"custom":"MINE', 'the record stays as it was');
  // Once there is room, the next save keeps the copy and then writes.
  storage.setItem = set;
  quietWarnings(save);
  assert.equal(storage.getItem(UNREADABLE_1), '{"custom":"MINE');
  assert.equal(JSON.parse(storage.getItem(KEY)).custom, '');
});

test('the record built at start-up is repaired and migrated once', () => {
  const S = loadSettings({ [KEY]: { drum: 'single', bright: 7, phraseSet: 'mine', remDays: { '07:30 X': [7, 1, 1] } } });
  assert.equal(settings.S, S);
  assert.deepEqual([S.drum, S.drumClock], ['num', 'single'], 'the legacy roll mode is mapped');
  assert.equal(S.bright, 20);
  assert.deepEqual(S.phraseOff, ['@built'], 'the older phrase source becomes the groups that are off');
  assert.deepEqual(S.remDays, { '07:30 X': [1, 7] });
});

test('save and saveFields write the record; storage failures are ignored', () => {
  const S = loadSettings({ [KEY]: { theme: 'green', custom: 'MINE' } });
  const ls = window.localStorage;
  // saveFields merges only the given fields into what is stored.
  S.theme = 'paper';
  saveFields({ updAt: 123, updSeen: '1.2.3' });
  const merged = JSON.parse(ls.getItem(KEY));
  assert.equal(merged.theme, 'green', 'unsaved changes stay unsaved');
  assert.equal(merged.custom, 'MINE');
  assert.equal(merged.updAt, 123);
  assert.equal(merged.updSeen, '1.2.3');
  // With nothing stored it writes the whole record.
  ls.removeItem(KEY);
  saveFields({ updAt: 5 });
  const whole = JSON.parse(ls.getItem(KEY));
  assert.equal(whole.theme, 'paper');
  assert.ok(Object.keys(whole).length >= 64);
  // A stored text that is not an object is left alone.
  for (const text of ['[1]', 'garbage']) {
    ls.setItem(KEY, text);
    saveFields({ updAt: 9 });
    assert.equal(ls.getItem(KEY), text);
  }
  // A full or disabled storage throws; nothing escapes.
  const set = ls.setItem;
  ls.setItem = () => { throw new Error('QuotaExceededError'); };
  try {
    assert.doesNotThrow(() => { save(); saveFields({ updAt: 1 }); });
  } finally {
    ls.setItem = set;
  }
  save();
  assert.deepEqual(JSON.parse(ls.getItem(KEY)), JSON.parse(JSON.stringify(S)));
  assert.equal(JSON.parse(ls.getItem(KEY)).theme, 'paper');
});

test('a storage that cannot even be reached gives the defaults, and saving is quietly skipped', () => {
  globalThis.window = {};
  Object.defineProperty(window, 'localStorage', { get() { throw new Error('SecurityError'); } });
  initSettings();
  assert.equal(settings.S.theme, 'classic');
  assert.equal(settings.S.flipAll, 'hour');
  assert.doesNotThrow(() => { save(); saveFields({ updAt: 1 }); });
});

test('legacy reminder mode moves onto the lines; day lists are normalised', () => {
  const S = loadSettings({});
  S.custom = '07:30 WAKE UP\n!08:00 ALREADY\nA PHRASE\n  9:05 TEA';
  S.remDays = { '07:30 WAKE UP': [1, 2], '9:05 TEA': [7, 1, 1, 9] };
  S.hidden = ['9:05 TEA', 'A PHRASE'];
  S.reminderMode = 'sticky';
  remMigrate();
  assert.equal(S.custom, '!07:30 WAKE UP\n!08:00 ALREADY\nA PHRASE\n!9:05 TEA');
  assert.equal('reminderMode' in S, false);
  assert.deepEqual(Object.keys(S.remDays).sort(), ['!07:30 WAKE UP', '!9:05 TEA']);
  assert.deepEqual(S.hidden, ['!9:05 TEA', 'A PHRASE']);

  S.custom = '07:30 WAKE UP\nA PHRASE';
  S.remDays = {};
  S.remRep = 'junk';
  S.reminderMode = 'once';
  remMigrate();
  assert.deepEqual(S.remRep, { '07:30 WAKE UP': 'once' });
  assert.equal(S.custom, '07:30 WAKE UP\nA PHRASE');

  // Every day is the same as no entry; days are sorted, repeated and unknown days dropped.
  S.remDays = { a: [7, 1, 1, 9], b: [1, 2, 3, 4, 5, 6, 7], c: 'once', d: 'nonsense' };
  remMigrate();
  assert.deepEqual(S.remDays, { a: [1, 7], c: 'once' });
});

test('stored lines lose their explicit embeddings and overrides; their per-line settings follow them', () => {
  const RLO = '\u202E';
  const PDF = '\u202C';
  const S = loadSettings({ [KEY]: {
    custom: [
      `RLO ${RLO}evil${PDF} END`,
      `07:30 ${RLO}WAKE`,
      `## \u202BWork${PDF}`,
      'CALL MOM',
      `${RLO}## NOT A HEADING`,
      `## ${RLO}`,
      'IN NO GROUP NOW',
      `08:00 ${RLO}`,
      '\u200fשלום \u2067ABC\u2069',
    ].join('\n'),
    hidden: [`RLO ${RLO}evil${PDF} END`, 'CALL MOM', `08:00 ${RLO}`],
    rested: [`\u202ASTAR${PDF}`],
    phraseOff: ['\u202BWork\u202C', '@built'],
    remDays: { [`07:30 ${RLO}WAKE`]: [1, 2], '07:30 WAKE': 'once', [`08:00 ${RLO}`]: [3] },
    remRep: { [`07:30 ${RLO}WAKE`]: 'once' },
  } });
  assert.equal(S.custom, ['RLO evil END', '07:30 WAKE', '## Work', 'CALL MOM', 'NOT A HEADING', 'IN NO GROUP NOW', '\u200fשלום \u2067ABC\u2069'].join('\n'));
  assert.deepEqual(S.hidden, ['RLO evil END', 'CALL MOM']);
  assert.deepEqual(S.rested, ['STAR']);
  assert.deepEqual(S.phraseOff, ['Work', '@built']);
  // Where two keys become one, the one that was already clean keeps its entry.
  assert.deepEqual(S.remDays, { '07:30 WAKE': 'once' });
  assert.deepEqual(S.remRep, { '07:30 WAKE': 'once' });
  // A record without them is left as it is.
  const plain = loadSettings({ [KEY]: { custom: 'A\r\n  B  ', hidden: ['B'], remDays: { '07:00 X': [1] } } });
  assert.equal(plain.custom, 'A\r\n  B  ');
  assert.deepEqual(plain.hidden, ['B']);
});
