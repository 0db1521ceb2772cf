// The board in the page: the row lead, choosing the next text, its drums, and
// the page turn between clock and board. How a text is broken into balanced,
// centred rows is tested without a browser (tests/unit/board_layout.test.mjs);
// strange lists on the board are one row of the table in strip.test.mjs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js, bodyClasses, STILL } from './harness.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

// The tests share one loaded page: each starts on the clock page from its own
// stored fields, the phrases from the first again, as a load does.
let shared = null;
async function open(fields = {}) {
  // Clock and board take turns only every 30 minutes and the board stays 45 s,
  // so the page timer leaves the turns to the tests.
  const time = '2026-09-30T10:00:00';
  const stored = { lang: 'en', pages: 'auto', boardEvery: 1800, boardHold: 45, random: false, ...fields };
  if (!shared) {
    shared = await env.open({ time, stored });
    return shared;
  }
  return env.startRow(shared, { time, stored }, { ready: (page) => js(page, `(() => { boardIdx = 0; boardOverride = null; })()`) });
}

// Turn tests that look only at the board's modules, the clock and the page keep
// the ticker off: a turn masks the strip as well as the clock, and restyling
// the 26 strip modules at every tile step is costly. Tests that check only
// where a turn ends up keep every flip still (STILL): the turn's own steps
// still run, the modules land as they start.

test('on one page: the row lead, the next text, the board drums and the board width of each language', async (t) => {
  const { page, errors } = await open({ custom: 'ONE\nTWO', phraseOff: ['@built'] });

  await t.test('the middle rows lead, the outer rows follow 110 ms later', async () => {
    assert.deepEqual(await js(page, `board.map((row) => rowLead(row[0]))`), [110, 0, 0, 110]);
  });

  await t.test('the next text: an override once, then the phrases in turn', async () => {
    const r = await js(page, `(() => { boardIdx = 0; boardOverride = 'ALERT'; return [boardText(), boardText(), boardText(), boardText(), boardOverride]; })()`);
    assert.deepEqual(r, ['ALERT', 'ONE', 'TWO', 'ONE', null]);
    const empty = await js(page, `(() => { S.custom = ''; return boardText(); })()`);
    assert.equal(empty, '');
  });

  await t.test('board drums: digits first on per-cell letters, one word list on word boards', async () => {
    const ja = await js(page, `(() => { S.lang = 'ja'; S.custom = '2 1 猫'; commit(); const d = boardCharDrum(); return { n: BOARD_N, rows: d.length, cols: d[0].length, mid: d[1][6], sizes: d.flat().map((x) => Array.from(x).length), mod: board[1][6].drum }; })()`);
    assert.equal(ja.n, 16);
    assert.equal(ja.rows, 4);
    assert.equal(ja.cols, 16);
    assert.ok(ja.sizes.every((n) => n >= 14));
    assert.equal(Array.from(ja.mid)[0], ' ', 'the blank comes first');
    assert.equal(ja.mod, ja.mid, 'the module carries its own cell drum');
    const ar = await js(page, `(() => { S.lang = 'ar'; S.custom = 'ب أ\\nأ ج'; commit(); return { n: BOARD_N, drum: boardCellDrums(), same: boardCells().every((m) => m.drum === board[0][0].drum) }; })()`);
    assert.deepEqual(ar.drum, ['', 'ب', 'أ', 'ج']);
    assert.equal(ar.same, true);
    assert.equal(ar.n, 7);
  });

  await t.test('applying a language rebuilds the board at its width', async () => {
    const got = await js(page, `['ar', 'hi', 'ta', 'ja', 'en'].map((lang) => { S.lang = lang; commit(); return [lang, BOARD_N, board.length, board.every((r) => r.length === BOARD_N), document.querySelectorAll('#board .digit').length]; })`);
    assert.deepEqual(got, [['ar', 7, 4, true, 28], ['hi', 7, 4, true, 28], ['ta', 3, 4, true, 12], ['ja', 16, 4, true, 64], ['en', 16, 4, true, 64]]);
  });

  assert.deepEqual(errors, []);
});

/** Turns and reports how many board modules have appeared after each wait. */
async function turnTimes(page, waits) {
  await js(page, `goTo('board')`);
  const out = [];
  for (const w of waits) {
    await page.clock.runFor(w);
    out.push(await js(page, `[boardCells().filter((m) => !m.classList.contains('gone')).length, turning, page]`));
  }
  return out;
}

test('a turn starts one module every 22 ms on 64 modules and ends when the last lands', async () => {
  const { page } = await open({ custom: 'HELLO THERE', phraseOff: ['@built'], ticker: false });
  assert.equal(await js(page, `boardCells().length`), 64);
  const r = await turnTimes(page, [1, 22, 198, 1100, 79]);
  assert.deepEqual(r.map((x) => x[0]), [1, 2, 11, 61, 64]);
  assert.equal(r[4][1], true, 'the last modules are still spinning');
  await page.clock.runFor(2500); // the last start at 63 x 22 ms plus its spin, well before the time-out
  const end = await js(page, `({ turning, page, shown: boardShown, faces: board[1].map((m) => m.val).join(''),
    gone: boardCells().some((m) => m.classList.contains('gone')),
    mask: document.getElementById('clock').style.getPropertyValue('mask-image') })`);
  assert.deepEqual(end, { turning: false, page: 'board', shown: 'HELLO THERE', faces: '  HELLO THERE   ', gone: false, mask: '' });
  const classes = await bodyClasses(page);
  assert.ok(classes.includes('page-board') && !classes.includes('turning'));
});

test('a turn over 28 word modules starts one every 40 ms', async () => {
  const { page } = await open({ lang: 'ar', custom: 'أ ب ت', phraseOff: ['@built'], ticker: false });
  assert.equal(await js(page, `boardCells().length`), 28);
  const r = await turnTimes(page, [1, 400, 700]);
  assert.deepEqual(r.map((x) => x[0]), [1, 11, 28]);
  await page.clock.runFor(3000);
  assert.deepEqual(await js(page, `[turning, page]`), [false, 'board']);
});

test('turning while a turn runs does nothing', async () => {
  const { page } = await open({ ...STILL, custom: 'X', phraseOff: ['@built'] });
  await js(page, `goTo('board')`);
  await page.clock.runFor(300);
  await js(page, `(() => { goTo('clock'); goTo('board'); })()`);
  await page.clock.runFor(5000);
  assert.deepEqual(await js(page, `[turning, page]`), [false, 'board']);
});

test('masks: the clock shows row by row at first, vanishes under every module, and is whole again after the turn', async () => {
  // Animated: the clock is covered whole only while the last modules still spin.
  const { page } = await open({ custom: 'X', phraseOff: ['@built'], ticker: false });
  const read = `(() => { const s = document.getElementById('clock').style; return { img: s.getPropertyValue('mask-image'), pos: s.getPropertyValue('mask-position'), size: s.getPropertyValue('mask-size'), wk: s.getPropertyValue('-webkit-mask-image') }; })()`;
  await js(page, `goTo('board')`);
  const start = await js(page, read);
  const layers = start.img.split('linear-gradient').length - 1;
  assert.equal(layers, 4, 'one merged rectangle per row while nothing is covered');
  assert.equal(start.wk, start.img, 'the prefixed property carries the same mask');
  const left = await js(page, `-600 - document.getElementById('clock').getBoundingClientRect().left`);
  assert.ok(Math.abs(parseFloat(start.pos.split(' ')[0]) - left) < 1.5, `the first column reaches 600 px beyond the window (${start.pos})`);
  await page.clock.runFor(64 * 22 + 5);
  const covered = await js(page, read);
  assert.match(covered.img, /^linear-gradient\((transparent|rgba\(0, 0, 0, 0\)), ?(transparent|rgba\(0, 0, 0, 0\))\)$/);
  await page.clock.runFor(4000);
  assert.equal((await js(page, read)).img, '');
});

test('back to the clock: every module spins to its blank and goes, the clock shows again, lent drums are taken back', async (t) => {
  const { page } = await open({ custom: 'HELLO', phraseOff: ['@built'], ticker: false });
  await js(page, `goTo('board')`);
  await page.clock.runFor(5500);
  const drum = await js(page, `board[0][0].drum`);
  // The module's own drum is given back for the tests after this one.
  t.after(() => js(page, `board[0][0].drum = arg`, drum));
  await js(page, `(() => { board[0][0].drum = 'ABC'; goTo('clock'); })()`);
  const during = await js(page, `({ lent: board[0][0].lent, drum: board[0][0].drum, img: document.getElementById('clock').style.getPropertyValue('mask-image') })`);
  assert.deepEqual({ ...during, img: /transparent|rgba\(0, 0, 0, 0\)/.test(during.img) }, { lent: 'ABC', drum: 'ABC ', img: true });
  await page.clock.runFor(2000);
  const mid = await js(page, `boardCells().filter((m) => m.classList.contains('gone')).length`);
  assert.ok(mid > 0 && mid < 64, `modules go one by one (${mid})`);
  await page.clock.runFor(3500);
  const end = await js(page, `({ turning, page, lent: boardCells().some((m) => 'lent' in m), drum: board[0][0].drum, gone: boardCells().some((m) => m.classList.contains('gone')), blank: boardCells().every((m) => m.val === ' ') })`);
  assert.deepEqual(end, { turning: false, page: 'clock', lent: false, drum: 'ABC', gone: false, blank: true });
  const classes = await bodyClasses(page);
  assert.ok(!classes.includes('page-board') && !classes.includes('turning'));
});

test('a module that never lands cannot hold the page: the turn ends by its time-out', async () => {
  const { page } = await open({ ...STILL, custom: 'X', phraseOff: ['@built'] });
  await js(page, `goTo('board')`);
  await page.clock.runFor(5);
  // One module whose start never comes (it never reports a landing).
  await js(page, `(() => { const m = boardCells().find((c) => c.st); clearTimeout(m.st); m.st = null; })()`);
  await page.clock.runFor(64 * 22 + 4000 - 100);
  assert.equal(await js(page, `turning`), true, 'still waiting for the lost module');
  await page.clock.runFor(200);
  assert.deepEqual(await js(page, `[turning, page, boardCells().some((m) => m.classList.contains('gone'))]`), [false, 'board', false]);
});

test('a board without any phrase in "auto" turns back to the clock at once when its text is dropped', async () => {
  const { page } = await open({ ...STILL, custom: 'ONLY ONE', phraseOff: ['@built'], pages: 'auto' });
  await js(page, `goTo('board')`);
  await page.clock.runFor(5500);
  assert.deepEqual(await js(page, `[page, boardShown]`), ['board', 'ONLY ONE']);
  await js(page, `(() => { S.custom = ''; boardAt = 0; boardDropOff(); })()`);
  assert.deepEqual(await js(page, `[turning, Date.now() - boardAt < 10]`), [true, true], 'the turn starts at once');
  await page.clock.runFor(5500);
  assert.equal(await js(page, `page`), 'clock');
});

test('with "board" only, a dropped phrase is replaced by the next one at once', async () => {
  const { page } = await open({ ...STILL, custom: 'A\nB', phraseOff: ['@built'], pages: 'board' });
  await page.clock.runFor(6000);
  // Start-up put A up; the turn to the board took the next one.
  assert.deepEqual(await js(page, `[page, boardShown]`), ['board', 'B']);
  await js(page, `(() => { S.custom = 'A'; boardDropOff(); })()`);
  assert.equal(await js(page, `boardShown`), 'A');
  await js(page, `(() => { S.pages = 'clock'; applyPages(); })()`);
  assert.equal(await js(page, `turning`), true);
});

test('a click on the board turns to the clock in "auto", else shows the next text', async () => {
  const { page } = await open({ ...STILL, custom: 'A\nB\nC', phraseOff: ['@built'], pages: 'board' });
  await page.clock.runFor(6000);
  await js(page, `document.getElementById('board').click()`);
  assert.equal(await js(page, `boardShown`), 'C');
  await js(page, `(() => { S.pages = 'auto'; document.getElementById('board').click(); })()`);
  assert.equal(await js(page, `turning`), true);
});
