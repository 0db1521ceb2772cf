// The user's lines without a browser: the line format, the views the board
// and the editor read from them, switched-off lines and groups, the board
// form of a line and the built-in phrases.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  cleanLine, customGroups, langSets, listModel, liveRows, phraseOffFrom, phrasePool, reminders,
} from '../../page/js/state/lines.js';
import { PHRASE_SETS } from '../../page/js/rules/phrase_sets.js';
import { loadSettings } from './fakes.mjs';

const BUILT = ['LIFE IS OUR DICTIONARY', 'SIMPLIFY, SIMPLIFY', 'I MUST BE MYSELF', 'TRUST THYSELF', 'I WENT TO THE WOODS'];

/** The settings record, fresh and in English for every test. */
let S;
beforeEach(() => { S = loadSettings({ 'slatedeck.v32': { lang: 'en' } }); });

/** What the editor's model makes of the first of S.custom's lines:
 * ['rem', hour, minute, text, bang], ['cat', name], or ['phrase'] when the
 * nameless group holds all `phrases` lines (the first and those after it). */
function formOfFirst(phrases) {
  const md = listModel();
  const named = md.groups.filter((g) => g.name !== null);
  if (md.reminders.length) { const r = md.reminders[0]; return ['rem', r.hour, r.minute, r.text, r.bang]; }
  if (named.length) return ['cat', named[0].name];
  return md.groups[0].lines.length === phrases ? ['phrase'] : ['?'];
}

test('each line is a heading, a reminder or a phrase by its form', () => {
  const cases = [
    // line, expected: ['rem', hour, minute, text, bang] | ['cat', name] | ['phrase']
    ['7:05 TEA', ['rem', 7, 5, 'TEA', false]],
    ['07:05 TEA', ['rem', 7, 5, 'TEA', false]],
    ['  23:59   LATE NIGHT  ', ['rem', 23, 59, 'LATE NIGHT', false]],
    ['0:00 MIDNIGHT', ['rem', 0, 0, 'MIDNIGHT', false]],
    ['19:30 X', ['rem', 19, 30, 'X', false]],
    ['!07:30 WAKE UP', ['rem', 7, 30, 'WAKE UP', true]],
    ['!  7:30 WAKE UP', ['rem', 7, 30, 'WAKE UP', true]],
    ['24:00 X', ['phrase']],
    ['7:5 X', ['phrase']],
    ['12:60 X', ['phrase']],
    ['7:05', ['phrase']],
    ['7:05TEA', ['phrase']],
    ['123:00 X', ['phrase']],
    ['29:00 X', ['phrase']],
    ['## Family', ['cat', 'Family']],
    ['##Family   ', ['cat', 'Family']],
    ['   ##   Two words  ', ['cat', 'Two words']],
    ['###Deep', ['cat', '#Deep']],
    ['##', ['phrase']],
    ['# Not a heading', ['phrase']],
    ['BE HERE NOW', ['phrase']],
  ];
  for (const [line, want] of cases) {
    S.custom = line;
    assert.deepEqual(formOfFirst(1), want, JSON.stringify(line));
  }
});

// A long run of spaces inside a line once took quadratic time to read (50,000
// spaces inside a heading's name: 35 s). Every line form is read in one pass;
// a run that is quadratic again would take minutes here.
test('lines with 100,000 spaces inside are read in every form, quickly', { timeout: 20000 }, () => {
  const gap = ' '.repeat(100000);
  const cases = [
    // line, expected as in the table above
    ['##a' + gap + 'b', ['cat', 'a' + gap + 'b']],
    ['##' + gap + 'name' + gap, ['cat', 'name']],
    ['##' + gap, ['phrase']],
    ['07:30' + gap + 'TEA' + gap, ['rem', 7, 30, 'TEA', false]],
    ['!7:30' + gap, ['phrase']],
    ['A' + gap + 'B', ['phrase']],
  ];
  for (const [line, want] of cases) {
    S.custom = line + '\nNEXT';
    assert.deepEqual(formOfFirst(2), want, line.slice(0, 12) + '…');
    // The board's and the alerts' views read the same lines.
    assert.ok(customGroups().length >= 1);
    assert.ok(Array.isArray(reminders()));
  }
});

test('a heading gathers the phrases below it; reminders belong to no category', () => {
  Object.assign(S, { custom: '## Family\nCALL MOM\n08:00 PILLS', phraseOff: ['@built'] });
  assert.deepEqual(customGroups(), [{ name: 'Family', lines: ['CALL MOM'] }]);
  assert.deepEqual(reminders().map((x) => x.line), ['08:00 PILLS']);
  assert.deepEqual(phrasePool(), ['CALL MOM']);
  const md = listModel();
  assert.deepEqual(md.reminders.map((r) => r.line), ['08:00 PILLS']);
  assert.deepEqual(md.groups, [{ name: null, lines: [] }, { name: 'Family', lines: ['CALL MOM'] }]);
});

test('two headings of one name are two board groups, but one category in the editor', () => {
  S.custom = '## Work\nA\n## Home\nB\n## Work\nC';
  assert.deepEqual(customGroups().map((g) => g.name), ['Work', 'Home', 'Work']);
  assert.deepEqual(listModel().groups.map((g) => [g.name, g.lines]), [[null, []], ['Work', ['A', 'C']], ['Home', ['B']]]);
});

test('the editor lists reminders by time of day, ties in text order, switched off or not', () => {
  Object.assign(S, { custom: '9:00 B\n07:00 A\n9:00 C\n!08:15 D\nX', hidden: ['9:00 C'], remDays: { '07:00 A': 'once' } });
  const rems = listModel().reminders;
  assert.deepEqual(rems.map((r) => r.line), ['07:00 A', '!08:15 D', '9:00 B', '9:00 C']);
  assert.deepEqual(rems[0].days, 'once');
  assert.deepEqual(rems[2].days, [1, 2, 3, 4, 5, 6, 7]);
  assert.deepEqual(reminders().map((r) => r.line), ['9:00 B', '07:00 A', '!08:15 D'], 'only the ones that ring, in text order');
});

test('the phrase pool follows switched-off lines, rested built-ins and groups', () => {
  const cases = [
    { name: 'built-ins off: repeats stay', set: { custom: 'HELLO\nHELLO', phraseOff: ['@built'] }, pool: ['HELLO', 'HELLO'] },
    { name: 'built-ins on: repeats go', set: { custom: 'HELLO\nHELLO', phraseOff: [] }, pool: ['HELLO', ...BUILT] },
    { name: 'a user line equal to a built-in shows once', set: { custom: 'TRUST THYSELF', phraseOff: [] },
      pool: ['TRUST THYSELF', ...BUILT.filter((b) => b !== 'TRUST THYSELF')] },
    { name: 'hidden user line', set: { custom: 'A\nB', hidden: ['A'], phraseOff: ['@built'] }, pool: ['B'] },
    { name: 'hidden built-in', set: { custom: '', hidden: ['I MUST BE MYSELF'], phraseOff: [] },
      pool: BUILT.filter((b) => b !== 'I MUST BE MYSELF') },
    { name: 'category off', set: { custom: 'A\n## Work\nB\n## Home\nC', phraseOff: ['@built', 'Work'] }, pool: ['A', 'C'] },
    { name: 'no-category group off', set: { custom: 'A\n## Work\nB', phraseOff: ['@built', '@none'] }, pool: ['B'] },
    { name: 'reminders are never phrases', set: { custom: '08:00 PILLS\n## W\n09:00 X', phraseOff: ['@built'] }, pool: [] },
    { name: 'board form: spaces made single', set: { custom: '  BE   HERE \t NOW ', phraseOff: ['@built'] }, pool: ['BE HERE NOW'] },
    { name: 'a reminder of control characters only', set: { custom: '08:00 \u0001\u0002\u0003', phraseOff: ['@built'] }, pool: [] },
  ];
  for (const c of cases) {
    Object.assign(S, { hidden: [], rested: [], phraseOff: [], custom: '' }, c.set);
    assert.deepEqual(phrasePool(), c.pool, c.name);
  }
});

test('live rows: reminders always, phrases only of groups that are on, nothing switched off', () => {
  Object.assign(S, { custom: 'A\n08:00 PILLS\n## Off\nB\n09:00 UNDER OFF\n## On\nC\n\n## Empty', phraseOff: ['Off'], hidden: ['C'] });
  assert.deepEqual(liveRows(), ['A', '08:00 PILLS', '09:00 UNDER OFF']);
  assert.deepEqual(customGroups().map((g) => [g.name, g.lines]), [[null, ['A']], ['Off', ['B']], ['On', []], ['Empty', []]]);
});

test('a reminder whose text is only control characters rings nowhere', () => {
  S.custom = '08:00 \u0001\u0007\u001f\n08:01   TEA \u0007 TIME ';
  assert.deepEqual(reminders().map((r) => [r.hour, r.minute, r.text, r.line]), [[8, 1, 'TEA TIME', '08:01   TEA \u0007 TIME']]);
});

test('board form: letters of the board drum stay, other scripts widen it, emoji and marks do not', () => {
  Object.assign(S, { custom: 'ΚΑΛΗΜΕΡΑ 🙂 WORLD\nCAFE\u0301 ✓ OK?', phraseOff: ['@built'] });
  assert.deepEqual([cleanLine('ΚΑΛΗΜΕΡΑ 🙂 WORLD'), cleanLine('CAFE\u0301 ✓ OK?'), cleanLine('  A\t\tB  '), cleanLine('\u0001\u0002')],
    ['ΚΑΛΗΜΕΡΑ WORLD', 'CAFE OK?', 'A B', '']);
  // Per-cell languages keep every character; only white space and control characters go.
  S.lang = 'ja';
  assert.equal(cleanLine('  猫\u0001が 🙂  '), '猫 が 🙂');
});

test('the old phrase source becomes groups that are off', () => {
  S.custom = 'A\n## Work\nB\n## Home\nC\n## Work\nD';
  const got = ['mine', 'mine:Home', 'mine:Nowhere', 'built', undefined].map(phraseOffFrom);
  assert.deepEqual(got, [['@built'], ['@built', '@none', 'Work'], ['@built'], [], []]);
});

test('built-in phrases: English by default and for a language without a set; the language set when there is one', () => {
  S.custom = '';
  const en = langSets();
  assert.deepEqual(en, { starter: BUILT });
  S.lang = 'xx-unknown';
  assert.deepEqual(langSets(), en);
  for (const code of Object.keys(PHRASE_SETS)) {
    S.lang = code;
    assert.equal(langSets(), PHRASE_SETS[code], `the set of ${code} is used`);
  }
});
