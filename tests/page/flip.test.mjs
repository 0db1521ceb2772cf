import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, recordFlaps, js } from './harness.mjs';

let env;
let page;
// Every test makes modules of its own in one started page and sets what it
// needs of the settings (read at each flip) itself; the page's own strip stays
// still and on the clock page, so that its work does not weigh on the runs.
const SETTINGS = { drum: 'num', drumClock: 'num', random: false, flipAll: 'hour' };
before(async () => {
  env = await startPage();
  ({ page } = await env.open({ stored: { ...SETTINGS, ticker: false, pages: 'clock' } }));
  await recordFlaps(page);
});
after(async () => { await env.close(); });

/** Settings for the next flips, from SETTINGS; the flap record emptied. */
function use(fields = {}) {
  return page.evaluate((f) => { Object.assign(S, f); window.flaps = []; window.lands = []; window.doneAt = {}; },
    { ...SETTINGS, ...fields });
}

/** Runs the page clock in short steps until `expr` holds (at most `max` ms):
 * the runs end when the flips do, not after a fixed long stretch. */
async function runUntil(expr, max = 10000) {
  for (let t = 0; t < max; t += 250) {
    if (await js(page, expr)) return;
    await page.clock.runFor(250);
  }
  assert.fail(`not met within ${max} ms: ${expr}`);
}

// A module in the document, shaped like a clock digit, a seconds digit or a
// strip cell, showing `shown`, and marked for the flap recorder.
async function makeModule(page, id, kind, shown) {
  await page.evaluate(([id, kind, shown]) => {
    const m = newDigit(false);
    m.dataset.rec = id;
    if (kind === 'seconds') m.fast = true;
    if (kind === 'strip') { m.strip = true; m.text = true; }
    document.body.appendChild(m);
    if (shown !== null) snapDigit(m, shown);
    (window.mods ||= {})[id] = m;
  }, [id, kind, shown]);
}

function setDigitIn(page, id, ...args) {
  return page.evaluate(([id, args]) => {
    const m = window.mods[id];
    window.doneAt ||= {};
    const [value, animate, force, revs, plan] = args;
    setDigit(m, value, animate, force, revs, () => { window.doneAt[id] = performance.now(); }, plan);
    return { val: m.val, want: m.want, running: !!m.t };
  }, [id, args]);
}

test('setDigit sequences: no-op, laps, fast modules, spins, landing face, cut short', async () => {
  await use();
  const cases = [
    // id, kind, shown, value, force, expected faces (null: not checked), expected length
    { id: 'same', kind: 'clock', shown: '7', value: '7', force: false, faces: [], doneAt: 0 },
    { id: 'lap', kind: 'clock', shown: '7', value: '7', force: true, faces: ['8', '9', '0', '1', '2', '3', '4', '5', '6', '7'] },
    { id: 'hu', kind: 'clock', shown: '4', value: '5', force: false, faces: ['5', '6', '7', '8', '9', '0', '1', '2', '3', '4', '5'] },
    { id: 'sec', kind: 'seconds', shown: '4', value: '5', force: false, faces: ['5'], doneAt: 425 },
    { id: 'mt', kind: 'clock', shown: '3', value: '9', force: false, faces: ['4', '5', '6', '7', '8', '9'] },
  ];
  for (const c of cases) {
    await makeModule(page, c.id, c.kind, c.shown);
    await setDigitIn(page, c.id, c.value, true, c.force, 0);
  }
  await runUntil(`${JSON.stringify(cases.map((c) => c.id))}.every((id) => id in doneAt)`);
  const r = await page.evaluate(() => ({ flaps: window.flaps, doneAt: window.doneAt, t0: performance.now() }));
  for (const c of cases) {
    const seq = r.flaps.find((f) => f.id === c.id);
    assert.deepEqual(seq ? seq.seq : [], c.faces, c.id);
    const val = await page.evaluate((id) => window.mods[id].val, c.id);
    assert.equal(val, c.value, `${c.id} lands on its value`);
  }
  // The seconds module's one flap: 400 ms plus the 25 ms settle; the no-op reports at once.
  const sec = r.flaps.find((f) => f.id === 'sec');
  assert.equal(Math.round(r.doneAt.sec - sec.start), 425);
  assert.ok(r.doneAt.same <= sec.start + 1, 'the no-op calls done at once');

  // A strip cell asked for the degree sign spins to the face 9 places on and lands with one more flap.
  await makeModule(page, 'deg', 'strip', 'A');
  await setDigitIn(page, 'deg', '\u00b0', true, false, 0);
  await runUntil(`'deg' in doneAt`);
  const deg = await page.evaluate(() => ({ seq: window.flaps.find((f) => f.id === 'deg').seq, val: window.mods.deg.val }));
  const drum = ' ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:\'-';
  assert.equal(deg.seq.at(-1), '\u00b0');
  assert.equal(deg.seq.at(-2), drum[(drum.indexOf('A') + 9) % drum.length]);
  assert.ok(deg.seq.length >= 5 && deg.seq.length <= 8, `short roll plus landing: ${deg.seq.length}`);
  assert.equal(deg.val, '\u00b0');
  // Without animation it simply shows the sign.
  await makeModule(page, 'deg2', 'strip', 'A');
  await setDigitIn(page, 'deg2', '\u00b0', false, false, 0);
  assert.equal(await page.evaluate(() => window.mods.deg2.val), '\u00b0');
  assert.equal(await page.evaluate(() => window.flaps.some((f) => f.id === 'deg2')), false);

  // A value on no drum appears without a flap.
  await makeModule(page, 'odd', 'clock', '1');
  await setDigitIn(page, 'odd', 'X', true, false, 0);
  assert.equal(await page.evaluate(() => window.mods.odd.val), 'X');
  assert.equal(await page.evaluate(() => window.flaps.some((f) => f.id === 'odd')), false);
});

test('a text module asked again for its target keeps spinning; asked for another, it cuts the flap short', async () => {
  await use({ drum: 'full' });
  await makeModule(page, 's', 'strip', 'A');
  await setDigitIn(page, 's', 'Z', true, false, 0);
  await page.clock.runFor(320);
  const before = await page.evaluate(() => ({ n: window.flaps.length, val: window.mods.s.val }));
  const again = await setDigitIn(page, 's', 'Z', true, false, 0);
  assert.equal(again.running, true);
  assert.equal(await page.evaluate(() => window.flaps.length), before.n, 'no new sequence for the same target');
  // A spin shows random faces on its way: the other target must not be the
  // face showing now, or there would be nothing left to spin.
  const target = before.val === 'B' ? 'C' : 'B';
  const other = await setDigitIn(page, 's', target, true, false, 0);
  const after = await page.evaluate(() => ({ n: window.flaps.length, seq: window.flaps.at(-1).seq }));
  assert.equal(after.n, before.n + 1, 'a new spin starts at once');
  assert.equal(other.want, target);
  assert.equal(after.seq.at(-1), target);
  await runUntil('window.mods.s.val === arg && !window.mods.s.t'.replace('arg', JSON.stringify(target)));
  assert.equal(await page.evaluate(() => window.mods.s.val), target);
  assert.equal(await page.evaluate(() => window.mods.s.classList.contains('flipping')), false);
});

test('flipAll "off" snaps everything; reduced motion makes every change one 400 ms flap', async (t) => {
  await use({ flipAll: 'off' });
  const off = { page };
  await makeModule(off.page, 'a', 'clock', '1');
  await setDigitIn(off.page, 'a', '2', true, true, 0, ['2', '3', '2']);
  await makeModule(off.page, 'b', 'strip', 'A');
  await setDigitIn(off.page, 'b', 'Q', true, true, 0);
  assert.deepEqual(await off.page.evaluate(() => [window.flaps.length, window.mods.a.val, window.mods.b.val]), [0, '2', 'Q']);

  await use();
  // The page asks the media query at each flip: the preference can change under it.
  await page.emulateMedia({ reducedMotion: 'reduce' });
  t.after(() => page.emulateMedia({ reducedMotion: 'no-preference' }));
  const calm = { page };
  await makeModule(calm.page, 'a', 'clock', '1');
  await setDigitIn(calm.page, 'a', '2', true, true, 0, ['2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '2']);
  await makeModule(calm.page, 'b', 'strip', 'A');
  await setDigitIn(calm.page, 'b', 'Q', true, true, 0);
  await makeModule(calm.page, 'c', 'strip', 'A');
  await setDigitIn(calm.page, 'c', '\u00b0', true, false, 0);
  await calm.page.clock.runFor(1000);
  const r = await calm.page.evaluate(() => ({ flaps: window.flaps, done: window.doneAt }));
  assert.deepEqual(r.flaps.map((f) => [f.id, f.seq]), [['a', ['2']], ['b', ['Q']], ['c', ['\u00b0']]]);
  for (const f of r.flaps) assert.equal(Math.round(r.done[f.id] - f.start), 425, f.id);
});

test('module look: cards, tiles and ink from the creation counters; the 23rd board cell is card 5', async () => {
  const r = await page.evaluate(() => {
    boardCellsDealt = 0;
    const cells = Array.from({ length: 24 }, () => newDigit(true));
    const read = (m, k) => m.style.getPropertyValue(k);
    const w0 = wearAt;
    const plain = newDigit(false);
    return {
      c22: [read(cells[22], '--tile-x'), read(cells[22], '--tile-y'), read(cells[22], '--bot-tile-x'), read(cells[22], '--bot-tile-y')],
      c1: [read(cells[1], '--tile-x'), read(cells[1], '--tile-y')],
      plain: { card: (w0 * 5) % 6, tx: read(plain, '--tile-x'), wearX: read(plain, '--wear-x'), tone: read(plain, '--ink-tone'), s: (w0 * 13 + 5) % 20 },
      kids: [...plain.children].map((c) => c.className),
      val: plain.val,
    };
  });
  // Card 5: upper tile 10 (column 4 of the second row), lower tile 11.
  assert.deepEqual(r.c22, ['80%', '100%', '100%', '100%']);
  // Counter 1: card 3, upper tile 6 (first column of the second row).
  assert.deepEqual(r.c1, ['0%', '100%']);
  assert.equal(r.plain.tx, `${((r.plain.card * 2) % 6) * 20}%`);
  assert.deepEqual(r.kids, ['half top back', 'half bot back', 'half top fold', 'half bot unfold', 'seam']);
  assert.equal(r.val, null);
});

test('a flap moves three layers by transform, opacity and filter alone, and writes each face once', async () => {
  await use();
  await makeModule(page, 'paint', 'clock', '3');
  const r = await page.evaluate(() => {
    const m = window.mods.paint;
    let writes = 0;
    new MutationObserver((recs) => { writes += recs.length; })
      .observe(m, { subtree: true, childList: true, characterData: true });
    setDigit(m, '7', true, false, 0, null);
    const anims = m.getAnimations({ subtree: true });
    const props = new Set();
    for (const a of anims) for (const k of a.effect.getKeyframes()) {
      for (const p of Object.keys(k)) if (!['offset', 'computedOffset', 'easing', 'composite'].includes(p)) props.add(p);
    }
    window.paintWrites = () => writes;
    return { animated: new Set(anims.map((a) => a.effect.target)).size, props: [...props].sort() };
  });
  // The folding flap, the landing flap and the shade on the lower back: a
  // shading overlay of their own on each flap would double the layers to move.
  assert.equal(r.animated, 3);
  assert.deepEqual(r.props, ['filter', 'opacity', 'transform']);
  await runUntil(`window.mods.paint.val === '7' && !window.mods.paint.t && !window.mods.paint.st`);
  const { val, writes } = await page.evaluate(() => ({ val: window.mods.paint.val, writes: window.paintWrites() }));
  assert.equal(val, '7');
  // 3 -> 7 walks four flaps; each writes the upper back, the two flaps and, as
  // it lands, the lower back: the lower back already shows the face a flap
  // starts from, and is not written again.
  assert.equal(writes, 4 * 4);
});
