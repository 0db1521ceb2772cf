// Writing the user's lines without a browser or settings: the canonical order
// of a written list, the stored forms of a typed phrase, category name and
// reminder, where a dragged phrase lands and moving it in the list model.
// That the editor's forms and drags store these is checked in the page
// (tests/page/list_editor.test.mjs); writing through the settings in phrases.test.mjs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  catClean, dropAt, lineCount, modelRows, moveInModel, phraseClean, reminderLine, reminderText, sortByTime,
} from '../../page/js/rules/list_writing.js';

/** A reminder of the list model at h:m. */
const rem = (line, hour, minute) => ({ line, hour, minute });

test('a list model is written as reminders by time, phrases without a category, then each category under its heading', async (t) => {
  const cases = [
    // name, model, rows
    ['reminders first, by time, ties in their order',
      { reminders: [rem('9:00 B', 9, 0), rem('07:00 A', 7, 0), rem('9:00 C', 9, 0), rem('!08:15 D', 8, 15)], groups: [{ name: null, lines: ['X'] }] },
      ['07:00 A', '!08:15 D', '9:00 B', '9:00 C', 'X']],
    ['the nameless group comes first wherever it stands',
      { reminders: [], groups: [{ name: 'Work', lines: ['A'] }, { name: null, lines: ['B'] }, { name: 'Home', lines: [] }] },
      ['B', '## Work', 'A', '## Home']],
    ['an empty name counts as no category', { reminders: [], groups: [{ name: '', lines: ['A'] }, { name: undefined, lines: ['B'] }] }, ['A', 'B']],
    ['missing parts are empty', { groups: [{ name: 'Cat', lines: 'not a list' }] }, ['## Cat']],
    ['no model at all', null, []],
  ];
  for (const [name, md, want] of cases) await t.test(name, () => assert.deepEqual(modelRows(md), want));
});

test('sorting reminders by time leaves the list given as it was', () => {
  const rems = [rem('B', 9, 0), rem('A', 7, 0)];
  assert.deepEqual(sortByTime(rems).map((r) => r.line), ['A', 'B']);
  assert.deepEqual(rems.map((r) => r.line), ['B', 'A']);
});

test('typed texts as stored: phrases that would read as headings, category names, reminder texts and lines', async (t) => {
  const cases = [
    // function, input, stored
    [phraseClean, '  BE HERE NOW ', 'BE HERE NOW'],
    [phraseClean, '## NOT A HEADING', 'NOT A HEADING'],
    [phraseClean, '##', ''],
    [phraseClean, '# ONE HASH STAYS', '# ONE HASH STAYS'],
    [phraseClean, '#1 FAN', '#1 FAN'],
    [catClean, '## Home', 'Home'],
    [catClean, '  # # Work  ', 'Work'],
    [catClean, 'C#', 'C#'],
    [catClean, '###', ''],
    [reminderText, ' TEA\u0007TIME\u007f ', 'TEA TIME'],
    [reminderText, '\u0000\u001f', ''],
    // Explicit embeddings and overrides go; every other character, marks and isolates too, stays.
    [phraseClean, 'RLO \u202Eevil\u202C END', 'RLO evil END'],
    [phraseClean, '\u202A\u202B\u202C\u202D\u202E', ''],
    [phraseClean, '\u202E## NOT A HEADING', 'NOT A HEADING'],
    [phraseClean, '\u200fשלום \u2067ABC\u2069 \u200e1', '\u200fשלום \u2067ABC\u2069 \u200e1'],
    [catClean, '\u202B## Home\u202C', 'Home'],
    [reminderText, '\u202Dlive\u202C', 'live'],
  ];
  for (const [fn, input, want] of cases) await t.test(`${fn.name} ${JSON.stringify(input)}`, () => assert.equal(fn(input), want));
  await t.test('reminder lines are HH:MM and the text', () => {
    assert.equal(reminderLine(7, 5, 'TEA'), '07:05 TEA');
    assert.equal(reminderLine(22, 59, 'X'), '22:59 X');
  });
});

test('the lines counted against the limit are the reminders and every group\'s phrases', () => {
  assert.equal(lineCount({ reminders: [rem('07:00 A', 7, 0)], groups: [{ name: null, lines: ['B', 'C'] }, { name: 'W', lines: ['D'] }] }), 4);
  assert.equal(lineCount({ reminders: [], groups: [] }), 0);
});

test('a dropped phrase lands before the row it is dropped on; within its own group a later row counts one less', async (t) => {
  const cases = [
    // name, source {gi, li}, target {gi, at}, landing (undefined: nothing happens)
    ['onto the third row of its group', { gi: 0, li: 0 }, { gi: 0, at: 2 }, 1],
    ['onto an earlier row', { gi: 0, li: 3 }, { gi: 0, at: 1 }, 1],
    ['onto its own place', { gi: 0, li: 2 }, { gi: 0, at: 2 }, undefined],
    ['onto the end of its group', { gi: 0, li: 1 }, { gi: 0, at: null }, null],
    ['into another group', { gi: 0, li: 1 }, { gi: 1, at: 1 }, 1],
    ['onto the same index in another group', { gi: 0, li: 2 }, { gi: 1, at: 2 }, 2],
  ];
  for (const [name, src, dst, want] of cases) await t.test(name, () => assert.equal(dropAt(src, dst), want));
});

test('moving a phrase in the model: to a place or the end, and nothing when it is not where it was said to be', async (t) => {
  const model = () => ({ reminders: [], groups: [{ name: null, lines: ['A', 'B', 'C', 'D'] }, { name: 'Work', lines: ['X'] }] });
  const cases = [
    // name, [srcGi, srcLi, line, dstGi, at], moved, groups' lines after
    ['before the old third line', [0, 0, 'A', 0, 1], true, [['B', 'A', 'C', 'D'], ['X']]],
    ['to the end of another group', [0, 1, 'B', 1, null], true, [['A', 'C', 'D'], ['X', 'B']]],
    ['past the end is the end', [0, 3, 'D', 1, 9], true, [['A', 'B', 'C'], ['X', 'D']]],
    ['a negative place is the start', [0, 2, 'C', 1, -4], true, [['A', 'B', 'D'], ['C', 'X']]],
    ['a line no longer at its place', [0, 0, 'B', 1, null], false, [['A', 'B', 'C', 'D'], ['X']]],
    ['a group that is gone', [0, 0, 'A', 5, null], false, [['A', 'B', 'C', 'D'], ['X']]],
  ];
  for (const [name, args, moved, want] of cases) {
    await t.test(name, () => {
      const md = model();
      assert.equal(moveInModel(md, ...args), moved);
      assert.deepEqual(md.groups.map((g) => g.lines), want);
    });
  }
});
