// Language layouts in the packed page in Chromium: the drums the strip and
// board modules carry per language, and redrawing when they change. The
// layout table, dates, calendar names, character sets and the letter drum
// are tested without a browser (tests/unit/layouts.test.mjs).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js } from './harness.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

/** Opens the page with a stored record (the start-up applies it); the page closes after the test. */
async function openWith(t, fields) {
  const { page: p, context, errors } = await env.open({ pause: false, stored: { lang: 'en', ...fields } });
  t.after(() => context.close());
  return { p, errors };
}

test('Japanese strip positions carry only the faces that occur there, topped up from the pool', async (t) => {
  const { p, errors } = await openWith(t, { lang: 'ja', weather: false });
  const got = await js(p, `(() => {
    const seen = strip.map(() => new Set());
    for (const line of stripLines()) cellsFor(line).forEach((f, j) => seen[j].add(f));
    return { n: strip.length, drums: strip.map(m => m.drum), text: strip.every(m => m.text && m.strip),
      seen: seen.map(s => [...s]), pool: POOLS.JA, land: STRIP_LAND };
  })()`);
  assert.deepEqual(errors, []);
  assert.equal(got.n, 14);
  assert.equal(got.text, true);
  got.drums.forEach((d, j) => {
    assert.equal(typeof d, 'string');
    assert.ok([...d].length >= 14, `position ${j}: ${d}`);
    for (const f of d) assert.ok(got.seen[j].includes(f) || got.pool.includes(f), `position ${j}: ${f} occurs nowhere there`);
    for (const f of got.seen[j]) if (!got.land.includes(f)) assert.ok(d.includes(f), `position ${j}: ${f} missing`);
  });
  assert.ok(new Set(got.drums).size > 1, 'drums differ by position');
  assert.ok(got.drums.some(d => d.includes('月')));
});

test('letter languages share one drum on strip and board; lower-case phrases widen it', async (t) => {
  const { p, errors } = await openWith(t, { lang: 'de', custom: 'Grüße' });
  const got = await js(p, `({ drum: boardDrum(), strip: strip.map(m => m.drum), board: board.flat().map(m => m.drum),
    text: strip.concat(board.flat()).every(m => m.text) })`);
  assert.deepEqual(errors, []);
  assert.ok(got.drum.includes('ß') && got.drum.includes('ä') && got.drum.includes('a'));
  for (const d of got.strip.concat(got.board)) assert.equal(d, got.drum);
  assert.equal(got.text, true);
});

test('word languages give every board column the word list and the strip word drums', async (t) => {
  const { p, errors } = await openWith(t, { lang: 'ta' });
  const got = await js(p, `({ cols: board.map(r => r.length), board: board.flat().map(m => m.drum), strip: strip.map(m => m.drum),
    pool: boardPool() })`);
  assert.deepEqual(errors, []);
  assert.deepEqual(got.cols, [3, 3, 3, 3]);
  const words = got.board[0];
  assert.equal(words[0], '');
  for (const d of got.board) assert.deepEqual(d, words);
  for (const line of got.pool) for (const w of line.split(/\s+/).filter(Boolean)) assert.ok(words.includes(w), w);
  assert.equal(got.strip.length, 7);
  for (const d of got.strip) assert.ok(Array.isArray(d) && d.length > 0);
});

test('a changed drum signature re-assigns the drums and redraws the clock; an unchanged one does nothing', async (t) => {
  const { p, errors } = await openWith(t, { lang: 'en' });
  const got = await js(p, `(() => {
    const calls = [];
    const real = window.restart;
    window.restart = (animate) => calls.push(animate);
    try {
      const before = drumSig();
      refitDrums(before);
      const quiet = calls.length;
      S.custom = 'Ωmega';
      refitDrums(before);
      return { quiet, calls, sig: drumSig(), stripHas: strip[0].drum.includes('Ω') };
    } finally { window.restart = real; }
  })()`);
  assert.deepEqual(errors, []);
  assert.equal(got.quiet, 0);
  assert.deepEqual(got.calls, [false]);
  assert.ok(got.sig.includes('Ω'));
  assert.equal(got.stripHas, true);
});
