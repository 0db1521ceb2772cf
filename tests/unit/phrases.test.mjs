// Edits of the user's lines without a browser: writing the list back in
// canonical order, and switching lines off and resting built-ins, all stored.
// The editor's list, which these edits also redraw, has no element here (a bare
// document stands in); it is tested in the page (tests/page/list_editor.test.mjs).
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { listModel, phrasePool } from '../../page/js/state/lines.js';
import { setHidden, setRested, writeModel } from '../../page/js/features/phrases.js';
import { useBareDocument } from './bare_document.mjs';
import { KEY, loadSettings } from './fakes.mjs';

beforeEach(() => useBareDocument());

/** The settings record loaded in English with the given stored fields. */
const load = (fields) => loadSettings({ [KEY]: { lang: 'en', ...fields } });
/** The stored settings record. */
const stored = () => JSON.parse(globalThis.window.localStorage.getItem(KEY));
/** The category a heading line names, else null (the line format's heading form, tested in lines.test.mjs). */
const catName = (l) => { const m = /^\s*##\s*(\S.*?)\s*$/s.exec(l); return m ? m[1] : null; };

test('reminders are written first, then each heading with its phrases, and the list is stored', () => {
  const S = load({ custom: '## Family\nCALL MOM\n08:00 PILLS', phraseOff: ['@built'] });
  writeModel(listModel());
  assert.equal(S.custom, '08:00 PILLS\n## Family\nCALL MOM');
  assert.equal(stored().custom, S.custom, 'the written list is stored');
});

test('two headings of one name become one category when the list is written', () => {
  const S = load({ custom: '## Work\nA\n## Home\nB\n## Work\nC' });
  writeModel(listModel());
  assert.equal(S.custom, '## Work\nA\nC\n## Home\nB');
});

test('reminders are sorted by time with ties in text order, and stale day entries go', () => {
  const S = load({
    custom: '9:00 B\n07:00 A\n9:00 C\n!08:15 D\nX',
    remDays: { '9:00 C': [1, 2], 'GONE 1': [3], '07:00 A': 'once' },
    remRep: { 'GONE 2': 'once', '!08:15 D': 'once' },
  });
  writeModel(listModel());
  assert.equal(S.custom, '07:00 A\n!08:15 D\n9:00 B\n9:00 C\nX');
  assert.deepEqual(S.remDays, { '9:00 C': [1, 2], '07:00 A': 'once' });
  assert.deepEqual(S.remRep, { '!08:15 D': 'once' });
});

test('switching lines off and resting built-ins is stored and leaves the pool', () => {
  const S = load({ custom: 'A\nB', phraseOff: [] });
  setHidden('  A ', true);
  setHidden('B', true);
  setHidden('A', true);
  assert.deepEqual(S.hidden, ['B', 'A'], 'a line switched off again moves to the end');
  setHidden('B', false);
  setRested('TRUST THYSELF', true);
  const pool = phrasePool();
  assert.deepEqual(S.hidden, ['A', 'TRUST THYSELF']);
  assert.deepEqual(S.rested, ['TRUST THYSELF']);
  assert.ok(pool.includes('B') && !pool.includes('A') && !pool.includes('TRUST THYSELF'));
  assert.deepEqual(stored().hidden, ['A', 'TRUST THYSELF']);
  assert.deepEqual(stored().rested, ['TRUST THYSELF']);
});

test('writing the list back never loses a line, whatever the list holds', () => {
  // Control characters, very long lines, almost-reminders, duplicate headings,
  // stray carriage returns and thousands of lines.
  const lines = [
    '7:5 ALMOST', '24:00 ALMOST', '7:05', ' 7:05 REAL ', 'X\u0001Y\u0002Z', '##', '## Dup', 'IN DUP 1',
    '## Other', 'IN OTHER', '## Dup', 'IN DUP 2', 'W'.repeat(5000), 'A B '.repeat(3000).trim(), '\u202e\u0660\u06f1 RTL',
    '🙂🙂🙂', '08:00 \u0000\u0000',
  ];
  for (let i = 0; i < 3000; i++) lines.push(i % 7 === 0 ? `${i % 24}:${String(i % 60).padStart(2, '0')} R${i}` : `LINE ${i}`);
  const S = load({ custom: lines.join('\r\n') + '\n\n   \n', phraseOff: [] });
  const trimmed = (t) => t.split(/\r?\n/).map((l) => l.trim()).filter((l) => l !== '' && catName(l) === null).sort();
  const before = trimmed(S.custom);
  const heads = [...new Set(S.custom.split(/\r?\n/).map(catName).filter((c) => c !== null))];
  writeModel(listModel());
  const once = S.custom;
  writeModel(listModel());
  assert.deepEqual(trimmed(S.custom), before, 'every non-empty line is still there');
  assert.equal(S.custom, once, 'writing the canonical list again changes nothing');
  assert.deepEqual(S.custom.split('\n').map(catName).filter((c) => c !== null), heads, 'headings of one name are merged, none is lost');
  assert.ok(before.length > 3000);
});
