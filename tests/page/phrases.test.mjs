// The user's lines in the page: writing the list back in canonical order,
// and switching lines off and resting built-ins, both stored. The line format,
// the views read from the lines, built-in phrases and the weekday rules of
// reminders are tested without a browser (tests/unit/lines.test.mjs,
// tests/unit/weekdays.test.mjs).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js, storedRecord } from './harness.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

/** Opens the page in English with the given stored fields. */
async function open(fields = {}) {
  const r = await env.open({ stored: { lang: 'en', ...fields } });
  return r;
}

test('reminders are written first, then each heading with its phrases, and the list is stored', async () => {
  const { page } = await open({ custom: '## Family\nCALL MOM\n08:00 PILLS', phraseOff: ['@built'] });
  const custom = await js(page, `(writeModel(listModel()), S.custom)`);
  assert.equal(custom, '08:00 PILLS\n## Family\nCALL MOM');
  assert.equal((await storedRecord(page)).custom, custom, 'the written list is stored');
});

test('two headings of one name become one category when the list is written', async () => {
  const { page } = await open({ custom: '## Work\nA\n## Home\nB\n## Work\nC' });
  assert.equal(await js(page, `(writeModel(listModel()), S.custom)`), '## Work\nA\nC\n## Home\nB');
});

test('reminders are sorted by time with ties in text order, and stale day entries go', async () => {
  const { page } = await open({
    custom: '9:00 B\n07:00 A\n9:00 C\n!08:15 D\nX',
    remDays: { '9:00 C': [1, 2], 'GONE 1': [3], '07:00 A': 'once' },
    remRep: { 'GONE 2': 'once', '!08:15 D': 'once' },
  });
  const r = await js(page, `(() => { writeModel(listModel()); return { custom: S.custom, remDays: S.remDays, remRep: S.remRep }; })()`);
  assert.equal(r.custom, '07:00 A\n!08:15 D\n9:00 B\n9:00 C\nX');
  assert.deepEqual(r.remDays, { '9:00 C': [1, 2], '07:00 A': 'once' });
  assert.deepEqual(r.remRep, { '!08:15 D': 'once' });
});

test('switching lines off and resting built-ins is stored and leaves the pool', async () => {
  const { page } = await open({ custom: 'A\nB', phraseOff: [] });
  const r = await js(page, `(() => {
    setHidden('  A ', true);
    setHidden('B', true);
    setHidden('A', true);
    const h1 = S.hidden.slice();
    setHidden('B', false);
    setRested('TRUST THYSELF', true);
    const pool = phrasePool();
    return { h1, hidden: S.hidden, rested: S.rested, pool };
  })()`);
  assert.deepEqual(r.h1, ['B', 'A'], 'a line switched off again moves to the end');
  assert.deepEqual(r.hidden, ['A', 'TRUST THYSELF']);
  assert.deepEqual(r.rested, ['TRUST THYSELF']);
  assert.ok(r.pool.includes('B') && !r.pool.includes('A') && !r.pool.includes('TRUST THYSELF'));
  const stored = await storedRecord(page);
  assert.deepEqual(stored.hidden, ['A', 'TRUST THYSELF']);
  assert.deepEqual(stored.rested, ['TRUST THYSELF']);
});

test('writing the list back never loses a line, whatever the list holds', async () => {
  // Control characters, very long lines, almost-reminders, duplicate headings,
  // stray carriage returns and thousands of lines.
  const lines = [
    '7:5 ALMOST', '24:00 ALMOST', '7:05', ' 7:05 REAL ', 'X\u0001Y\u0002Z', '##', '## Dup', 'IN DUP 1',
    '## Other', 'IN OTHER', '## Dup', 'IN DUP 2', 'W'.repeat(5000), 'A B '.repeat(3000).trim(), '\u202e\u0660\u06f1 RTL',
    '🙂🙂🙂', '08:00 \u0000\u0000',
  ];
  for (let i = 0; i < 3000; i++) lines.push(i % 7 === 0 ? `${i % 24}:${String(i % 60).padStart(2, '0')} R${i}` : `LINE ${i}`);
  const custom = lines.join('\r\n') + '\n\n   \n';
  const { page, errors } = await open({ custom, phraseOff: [] });
  const r = await js(page, `(() => {
    const trimmed = (t) => t.split(/\\r?\\n/).map((l) => l.trim()).filter((l) => l !== '' && catName(l) === null).sort();
    const before = trimmed(S.custom);
    const heads = [...new Set(S.custom.split(/\\r?\\n/).map(catName).filter((c) => c !== null))];
    writeModel(listModel());
    const once = S.custom;
    writeModel(listModel());
    return { same: JSON.stringify(before) === JSON.stringify(trimmed(S.custom)), stable: once === S.custom,
      heads, headsAfter: S.custom.split('\\n').map(catName).filter((c) => c !== null), count: before.length };
  })()`);
  assert.equal(r.same, true, 'every non-empty line is still there');
  assert.equal(r.stable, true, 'writing the canonical list again changes nothing');
  assert.deepEqual(r.headsAfter, r.heads, 'headings of one name are merged, none is lost');
  assert.ok(r.count > 3000);
  assert.deepEqual(errors, []);
});
