// The ticker strip: its modules at the language's width, what it shows and
// when it moves on, its phrase pool, the date line the loop keeps and the
// per-cell drums; and strange lists, which break neither the strip nor the
// board. How a text is cut and centred on the strip and which date line fits
// are tested without a browser (tests/unit/strip_cells.test.mjs), the date-order
// labels too (panel_texts.test.mjs). The drums of
// Japanese strip positions are checked in layouts.test.mjs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js, bodyClasses } from './harness.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

// The tests share one loaded page: each later one starts from its own stored
// fields and time, applied as the start-up applies them.
let shared = null;
async function open(fields = {}, { time = '2026-09-30T10:00:00' } = {}) {
  const opts = { time, stored: { lang: 'en', ...fields } };
  if (!shared) {
    shared = await env.open(opts);
    return shared;
  }
  return env.startRow(shared, opts);
}

/** The strip's faces joined with "|" (words) or as one text (letters). */
const FACES = `strip.map((m) => m.val === null ? '?' : m.val)`;

/** Puts the shared page back to English with the stored defaults the checks below start from. */
const ENGLISH = `(() => { Object.assign(S, JSON.parse(arg)); commit(); return [S.lang, STRIP_N, BOARD_N]; })()`;
/** What the checks on the shared page change. */
const TOUCHED = `JSON.stringify({ lang: S.lang, dateOrder: S.dateOrder, indic: S.indic, custom: S.custom, phraseOff: S.phraseOff,
  stripDate: S.stripDate, stripPhrases: S.stripPhrases, stripEvery: S.stripEvery, ticker: S.ticker })`;

// Checks that need no page time share one page; each puts back what it changed.
test('on one page: layout, width, pool, rotation, drums and date lines of the strip', async (t) => {
  const { page, errors } = await open();
  const loaded = await js(page, TOUCHED);
  const english = async () => assert.deepEqual(await js(page, ENGLISH, loaded), ['en', 26, 16]);

  // First, while the page is as loaded: the kept line must match what start-up applied.
  await t.test('the date line the loop keeps for the day follows every setting that shapes it', async () => {
    // Each step changes one input on the same day; the kept line must be the one written afresh.
    const steps = [
      ['as loaded', ''],
      ['the date order', `S.dateOrder = 'intl'; commit();`],
      ['the language', `S.lang = 'hi'; commit();`],
      ['Devanagari digits', `S.indic = true; commit();`],
      ['a per-cell language', `S.lang = 'ja'; commit();`],
      ['back to English', `S.lang = 'en'; S.indic = false; commit();`],
    ];
    const got = await js(page, `arg.map(([name, step]) => {
      new Function(step)();
      const now = new Date(2026, 8, 30, 10);
      return [name, dayLine(now) === dateLine(now), dayLine(now)];
    })`, steps);
    for (const [name, same, line] of got) assert.equal(same, true, name + ': ' + line);
    assert.notEqual(got[0][2], got[1][2], 'the order changed the line');
    assert.notEqual(got[1][2], got[2][2], 'the language changed the line');
    await english();
  });

  await t.test('the strip takes the width of the language: 30 in Polish, 14 square cells in Japanese, 7 words in Arabic', async () => {
    for (const [lang, n] of [['pl', 30], ['ja', 14], ['ar', 7], ['en', 26]]) {
      const r = await js(page, `(() => { S.lang = arg; commit(); return [STRIP_N, strip.length, document.querySelectorAll('#strip .digit').length, strip.every((m) => m.strip)]; })()`, lang);
      assert.deepEqual(r, [n, n, n, true], lang);
    }
  });

  await t.test('the strip takes only phrases that fit, and only the roomier ones when at least two are', async () => {
    const L = (c, n) => c.repeat(n);
    const cases = [
      { lines: [L('A', 25), L('B', 24), L('C', 23)], pool: [L('B', 24), L('C', 23)] },
      { lines: [L('A', 22), L('B', 10), L('C', 24)], pool: [L('A', 22), L('B', 10)] },
      { lines: [L('A', 10), L('C', 24)], pool: [L('A', 10), L('C', 24)] },
      { lines: [L('A', 40)], pool: [] },
    ];
    for (const c of cases) {
      const pool = await js(page, `(() => { S.phraseOff = ['@built']; S.custom = arg.join('\\n'); return stripPool(); })()`, c.lines);
      assert.deepEqual(pool, c.pool, c.lines.map((l) => l.length).join(','));
    }
    const kinds = await js(page, `(() => { S.custom = 'X'.repeat(30); return stripKinds(); })()`);
    assert.deepEqual(kinds, ['date'], 'without a phrase short enough, the ticker shows no phrase slot');
    await english();
  });

  await t.test('rotation: date and phrase take turns, the phrase moves on every even step', async () => {
    const r = await js(page, `(() => {
      S.custom = 'ONE\\nTWO\\nTHREE'; S.phraseOff = ['@built']; S.stripDate = true; S.stripPhrases = true; S.stripEvery = 300;
      commit();
      phraseIdx = 0; stripIdx = 0;
      setStrip(stripText(new Date()), false);
      const seen = [stripShown];
      for (let i = 0; i < 5; i++) { advanceStrip(false); seen.push(stripShown); }
      S.stripDate = false;
      const alone = [];
      for (let i = 0; i < 3; i++) { advanceStrip(false); alone.push(stripShown); }
      return { seen, alone, faces: ${FACES}.join('') };
    })()`);
    const date = 'WEDNESDAY SEPTEMBER 30';
    assert.deepEqual(r.seen, [date, 'ONE', date, 'TWO', date, 'THREE']);
    assert.deepEqual(r.alone, ['ONE', 'TWO', 'THREE'], 'without the date every step takes the next phrase');
    assert.equal(r.faces, ' '.repeat(10) + 'THREE' + ' '.repeat(11), 'shown without flaps, centred');
    await english();
  });

  await t.test('with the ticker off and nothing to announce the strip is hidden and the clock takes its room', async () => {
    const before = await js(page, `document.documentElement.style.getPropertyValue('--dh')`);
    await js(page, `(() => { S.ticker = false; commit(); })()`);
    assert.ok((await bodyClasses(page)).includes('nostrip'));
    assert.deepEqual(await js(page, `[tickerHas(), tickerShown(), getComputedStyle(document.getElementById('strip')).display]`), [false, false, 'none']);
    const after = await js(page, `document.documentElement.style.getPropertyValue('--dh')`);
    assert.notEqual(after, before, 'the layout is applied again');
    await js(page, `(() => { S.ticker = true; commit(); })()`);
    assert.ok(!(await bodyClasses(page)).includes('nostrip'));
  });

  await t.test('per-cell drums: the faces seen at each place in pool order, then the others, topped up; landing faces left off', async () => {
    const r = await js(page, `(() => {
      const letters = cellDrums(['AB', 'AC?'], ' ABCDEFGHIJKLMNOPQRSTUVWXYZ');
      S.lang = 'ar';
      STRIP_N = 7;
      const words = cellDrums(['12 X', '3 Y', '03 Z', '100 Y'], '');
      S.lang = 'en';
      STRIP_N = 26;
      return { n: letters.length, l0: letters[0], l12: letters[12], l13: letters[13], w: words };
    })()`);
    assert.equal(r.n, 26);
    assert.equal(r.l0, ' ABCDEFGHIJKLM');
    assert.equal(r.l12, 'AC BDEFGHIJKLM');
    assert.equal(r.l13, 'B ACDEFGHIJKL', 'the question mark lands by an extra flap, so no drum carries it');
    assert.deepEqual(r.w[3], ['3', '12', '100', '03']);
    assert.deepEqual(r.w[4], ['X', 'Y', 'Z']);
    assert.deepEqual(r.w[0], ['']);
  });

  await t.test('the date order select is labelled with the two orders', async () => {
    const labels = await js(page, `(() => {
      // The settings panel's own select.
      const sel = document.getElementById('oDateOrder');
      fillDateOrder();
      return [...sel.options].map((o) => o.textContent);
    })()`);
    assert.deepEqual(labels, ['SEPTEMBER 10', '10 SEPTEMBER']);
  });

  await t.test('the missed line counts in the board\'s digits', async () => {
    assert.equal(await js(page, `missedLine(1)`), '1 MISSED');
    assert.equal(await js(page, `missedLine(12)`), '12 MISSED');
  });

  assert.deepEqual(errors, []);
});

test('at midnight yesterday\'s date is replaced within a second, and a date switched off goes within a second', async () => {
  const { page } = await open({ stripEvery: 300, pages: 'clock' }, { time: '2026-09-30T23:59:58' });
  await page.clock.runFor(500);
  assert.equal(await js(page, `stripShown`), 'WEDNESDAY SEPTEMBER 30');
  await page.clock.runFor(3000);
  assert.equal(await js(page, `stripShown`), 'THURSDAY OCTOBER 1');
  await js(page, `(() => { S.stripDate = false; S.custom = 'HELLO'; S.phraseOff = ['@built']; })()`);
  await page.clock.runFor(1100);
  assert.equal(await js(page, `stripShown`), 'HELLO');
});

test('an animated text flips only the modules whose face changes; a degree sign lands with an extra flap', async () => {
  const { page } = await open({ random: false, pages: 'clock' });
  await js(page, `setStrip('ABC', false)`);
  const r = await js(page, `(() => { setStrip('ABD', true); return strip.map((m) => !!m.t || !!m.st); })()`);
  assert.deepEqual(r.map((b, i) => (b ? i : -1)).filter((i) => i >= 0), [13], 'only the changed cell runs');
  await page.clock.runFor(4000);
  assert.equal((await js(page, `${FACES}.join('')`)).trim(), 'ABD');
  await js(page, `setStrip('21°C', true)`);
  await page.clock.runFor(6000);
  assert.equal((await js(page, `${FACES}.join('')`)).trim(), '21°C');
  assert.equal(await js(page, `strip.some((m) => m.t || m.st || m.classList.contains('flipping'))`), false);
});

test('a click on the strip moves the ticker on and restarts its time', async () => {
  const { page } = await open({ custom: 'ONE\nTWO', phraseOff: ['@built'], stripEvery: 300 });
  await page.clock.runFor(1000);
  const r = await js(page, `(() => { stripAt = 0; const i = stripIdx; document.getElementById('strip').click(); return [stripIdx - i, Date.now() - stripAt < 1000]; })()`);
  assert.deepEqual(r, [1, true]);
});

// Strange lists: control characters, huge lines and words, bidi overrides and
// thousands of lines. Each row starts with the list stored, so the settings
// are read and applied from it as at start-up; the list itself must come
// through untouched.
const STRANGE = [
  {
    name: 'the board: thousands of lines, huge words, control characters',
    fields: { pages: 'auto', boardEvery: 1800, boardHold: 45, random: false, phraseOff: [] },
    lines: ['Z'.repeat(50000), 'A\u0000B\u0007C', '\u202eBIDI OVERRIDE', 'W '.repeat(20000).trim(), '08:00 \u0001'],
    more: (i) => `LINE ${i}`,
    run: `(() => {
      const pool = phrasePool();
      for (const l of pool.slice(0, 10)) setBoard(l, false);
      setBoard(pool[0], false);
      const huge = board.map((row) => row.map((m) => m.val).join(''));
      setBoard(pool[3], false);
      const many = board.map((row) => row.map((m) => m.val).join(''));
      fitDrums();
      return { pool: pool.length, huge, many, custom: S.custom.split('\\n').length };
    })()`,
    check(r, lines) {
      assert.ok(r.pool > 3000);
      assert.deepEqual(r.huge, [' '.repeat(16), 'Z'.repeat(16), ' '.repeat(16), ' '.repeat(16)]);
      assert.deepEqual(r.many, Array(4).fill('W W W W W W W W '), 'four full rows of the first words');
      assert.equal(r.custom, lines.length);
    },
  },
  {
    name: 'the strip: control characters, huge lines and thousands of phrases',
    fields: { phraseOff: ['@built'] },
    lines: ['A\u0000B\u0007C', 'Z'.repeat(100000), '\u202eRTL OVERRIDE', '🙂 🙃', ''],
    more: (i) => `P${i}`,
    run: `(() => {
      const pool = stripPool();
      let worst = 0;
      for (const l of pool.slice(0, 50)) { setStrip(l, false); worst = Math.max(worst, strip.filter((m) => m.val !== ' ').length); }
      setStrip('Z'.repeat(100000), false);
      return { pool: pool.length, worst, cut: strip.map((m) => m.val).join(''), lines: S.custom.split('\\n').length };
    })()`,
    check(r, lines) {
      assert.ok(r.pool >= 3000);
      assert.ok(r.worst <= 24);
      assert.equal(r.cut, ' ' + 'Z'.repeat(24) + ' ');
      assert.equal(r.lines, lines.length, 'the list itself is untouched');
    },
  },
];

test('strange lists never break the board or the strip', async (t) => {
  for (const row of STRANGE) {
    await t.test(row.name, async () => {
      const lines = [...row.lines];
      for (let i = 0; i < 3000; i++) lines.push(row.more(i));
      const { page, errors } = await open({ ...row.fields, custom: lines.join('\n') });
      row.check(await js(page, row.run), lines);
      assert.deepEqual(errors, []);
    });
  }
});
