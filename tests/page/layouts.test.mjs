// Language layouts in the packed page in Chromium: the drums the strip and
// board modules carry per language, and redrawing when they change. The
// layout table, dates, calendar names, character sets and the letter drum
// are tested without a browser (tests/unit/layouts.test.mjs).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js } from './harness.mjs';
import { POOLS } from '../../page/js/state/layouts.js';
import { STRIP_LAND } from '../../page/js/state/plans.js';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

// One page: each check applies its language and list as the settings panel
// would (S changed, then commit()), after the page started in Japanese.
test('on one page: the drums of strip and board modules in each kind of language', async (t) => {
  const { page: p, errors } = await env.open({ time: '2026-09-30T10:00:00', stored: { lang: 'ja', weather: false } });

  await t.test('Japanese strip positions carry only the faces that occur there, topped up from the pool', async () => {
    const got = await js(p, `(() => {
      const seen = strip.map(() => new Set());
      for (const line of stripLines()) cellsFor(line).forEach((f, j) => seen[j].add(f));
      return { n: strip.length, drums: strip.map(m => m.drum), text: strip.every(m => m.text && m.strip),
        seen: seen.map(s => [...s]) };
    })()`);
    Object.assign(got, { pool: POOLS.JA, land: STRIP_LAND });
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

  await t.test('a Japanese phrase with a landing face: the drums carry every date of the year and never the landing face', async () => {
    const r = await js(p, `(() => {
      S.custom = 'おはよう?'; S.phraseOff = [];
      commit();
      const lines = stripLines();
      const today = cellsFor(dateLine(new Date()));
      const pool = langPool();
      return {
        count: lines.length,
        has2030: lines.includes(dateLine(new Date(2030, 4, 17, 12))),
        fits: today.every((f, j) => Array.from(strip[j].drum).includes(f)),
        land: strip.some((m) => /[?!\u00b0]/.test(m.drum)),
        sizes: strip.map((m) => Array.from(m.drum).length),
        onlySeenOrPool: strip.every((m, j) => Array.from(m.drum).every((f) => pool.includes(f) || lines.some((l) => cellsFor(l)[j] === f))),
      };
    })()`);
    assert.ok(r.count > 366, 'every day of a year gives its own date line');
    assert.equal(r.has2030, true);
    assert.equal(r.fits, true, "today's date is on the drums");
    assert.equal(r.land, false);
    assert.ok(r.sizes.every((n) => n >= 13), r.sizes.join(','));
    assert.equal(r.onlySeenOrPool, true);
  });

  await t.test('letter languages share one drum on strip and board; lower-case phrases widen it', async () => {
    const got = await js(p, `(() => { S.lang = 'de'; S.custom = 'Grüße'; commit();
      return { drum: boardDrum(), strip: strip.map(m => m.drum), board: board.flat().map(m => m.drum),
        text: strip.concat(board.flat()).every(m => m.text) }; })()`);
    assert.ok(got.drum.includes('ß') && got.drum.includes('ä') && got.drum.includes('a'));
    for (const d of got.strip.concat(got.board)) assert.equal(d, got.drum);
    assert.equal(got.text, true);
  });

  await t.test('word languages give every board column the word list and the strip word drums', async () => {
    const got = await js(p, `(() => { S.lang = 'ta'; S.custom = ''; S.phraseOff = []; commit();
      return { cols: board.map(r => r.length), board: board.flat().map(m => m.drum), strip: strip.map(m => m.drum),
        pool: boardPool() }; })()`);
    assert.deepEqual(got.cols, [3, 3, 3, 3]);
    const words = got.board[0];
    assert.equal(words[0], '');
    for (const d of got.board) assert.deepEqual(d, words);
    assert.ok(got.pool.length > 0);
    for (const line of got.pool) for (const w of line.split(/\s+/).filter(Boolean)) assert.ok(words.includes(w), w);
    assert.equal(got.strip.length, 7);
    for (const d of got.strip) assert.ok(Array.isArray(d) && d.length > 0);
  });

  await t.test('a changed drum signature re-assigns the drums and redraws the clock at once; an unchanged one does nothing', async () => {
    await js(p, `(() => { S.lang = 'en'; S.custom = ''; commit(); })()`);
    await p.clock.runFor(6000); // the flaps the change of language started land
    const got = await js(p, `(() => {
      const m = document.querySelector('#clock .digit');
      const face = m.val;
      const still = !(m.classList.contains('flipping') || m.t || m.st);
      const before = drumSig();
      // Marks that only a re-assignment of the drums and a redraw of the clock take away.
      m.val = 'Z';
      strip[0].drum = 'MARK';
      refitDrums(before);
      const quiet = [m.val, strip[0].drum];
      S.custom = 'Ωmega';
      refitDrums(before);
      return { still, face, quiet, val: m.val, moving: m.classList.contains('flipping') || !!m.t || !!m.st,
        sig: drumSig(), stripHas: strip[0].drum.includes('Ω') };
    })()`);
    assert.equal(got.still, true, 'the clock stands still before');
    assert.deepEqual(got.quiet, ['Z', 'MARK'], 'the same signature leaves drums and clock alone');
    assert.equal(got.val, got.face, 'the clock is drawn again');
    assert.equal(got.moving, false, 'without a flap');
    assert.ok(got.sig.includes('Ω'));
    assert.equal(got.stripHas, true);
  });

  assert.deepEqual(errors, []);
});
