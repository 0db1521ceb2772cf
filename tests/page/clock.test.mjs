import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { startPage, sharedRows, cssVar, clockFaces, js, STILL } from './harness.mjs';
import { cssString } from '../../page/js/display/clock.js';

// Every test here looks at a still page: flips land at once and the ticker
// does not turn.
let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

// Tests that differ only in their stored settings and time share one loaded page.
// Those that read the hour drums keep a load of their own: the 24-hour drums
// are narrowed when the clock is built, which a reset of the settings does not redo.
const stillPage = sharedRows(() => env);


test('the face: a family that is not installed counts as auto; the carried Archivo always counts', async () => {
  const { page } = await stillPage({ stored: { ...STILL, face: 'No Such Face Anywhere' } });
  // The stack the page falls back on is written out whole: a face it cannot draw adds nothing before it.
  const stack = await cssVar(page, '--face');
  assert.ok(stack.startsWith('"Bahnschrift", "Futura", "DIN Alternate", "DIN Condensed", "Archivo", "Slatedeck Narrow"'));
  assert.ok(stack.endsWith('"Roboto Condensed", system-ui, sans-serif'));
  assert.ok((await js(page, 'faceChoices()')).includes('Archivo'));
  assert.equal(await js(page, '(S.face = "Archivo", commit(), getComputedStyle(document.documentElement).getPropertyValue("--face").trim())'),
    `"Archivo", ${stack}`);
  // A family name cannot break out of its quotes.
  assert.equal(cssString('A"; } body { x: "'), '"A\\22 ; } body { x: \\22 "');
  // The carried face is usable once the fonts are loaded.
  await page.evaluate(() => document.fonts.load('600 72px "Archivo"'));
  assert.equal(await js(page, 'document.fonts.check(\'600 72px "Archivo"\')'), true);
});

// The Font list's first entry and the family the clock's figures are drawn in: the
// entry's name, and whether a canvas measures the figures in the clock's own family
// list exactly as in the named family alone.
const DEFAULT_FACE = `(() => {
  panelOpen(true);
  const first = document.getElementById('oFace').options[0].textContent;
  const named = first.split(' · ')[1] || '';
  const ctx = document.createElement('canvas').getContext('2d');
  const width = (family) => { ctx.font = '700 100px ' + family; return ctx.measureText('0123456789').width; };
  const clock = getComputedStyle(D.h[0].topEl).fontFamily;
  panelOpen(false);
  return { first, drawnInIt: named !== '' && width(clock) === width(JSON.stringify(named)) };
})()`;

test('the Font list\'s default entry names the family the clock is drawn in, with the first family of the stack absent and present', async () => {
  // A stand-in for the first family of the stack: the carried Roboto Condensed's
  // Latin face under that family's name, added to the document's fonts before the
  // page's script runs.
  const face = readFileSync(new URL('../../node_modules/@fontsource/roboto-condensed/files/roboto-condensed-latin-700-normal.woff2',
    import.meta.url)).toString('base64');
  const present = `document.fonts.add(new FontFace('Bahnschrift', Uint8Array.from(atob('${face}'), (c) => c.charCodeAt(0)).buffer,
    { weight: '100 900' }));`;
  for (const [name, init, want] of [['absent', undefined, 'Default · Archivo'], ['present', present, 'Default · Bahnschrift']]) {
    const { page, errors } = await env.open({ stored: STILL, init });
    await page.evaluate(() => document.fonts.ready);
    assert.deepEqual(await js(page, DEFAULT_FACE), { first: want, drawnInIt: true }, name);
    assert.deepEqual(errors, [], name);
  }
});

test('fitFace measures the ink and sets the face sizes; the ink correction goes on each face', async () => {
  const { page } = await stillPage({ stored: STILL });
  await page.evaluate(() => document.fonts.ready);
  await page.clock.runFor(500);
  const r = await page.evaluate(() => {
    fitFace();
    return { fs: document.documentElement.style.getPropertyValue('--fs'), sfs: document.documentElement.style.getPropertyValue('--sfs'),
      bfs: document.documentElement.style.getPropertyValue('--bfs'), nudge: document.documentElement.style.getPropertyValue('--nudge'),
      scale: fitFace.scale, face: fitFace.face };
  });
  assert.match(r.fs, /^calc\(var\(--dh\) \* \d\.\d{3}\)$/);
  assert.match(r.sfs, /^calc\(var\(--sdh\) \* \d\.\d{3}\)$/);
  assert.match(r.bfs, /^calc\(var\(--bdh\) \* \d\.\d{3}\)$/);
  assert.match(r.nudge, /^-?\d\.\d{4}em$/);
  assert.ok(r.scale > 0.5 && r.scale < 2, `scale ${r.scale}`);
  const f = Number(r.fs.match(/\* (\d\.\d{3})/)[1]);
  assert.equal(f, Number((0.96 * r.scale).toFixed(3)));
  const glyph = await page.evaluate(() => {
    INK_X = { 1: 0.01234 };
    const s = D.m[1].topEl;
    setPanel(s, '1');
    const one = s.style.getPropertyValue('--glyph-x');
    setPanel(s, '2');
    return [one, s.style.getPropertyValue('--glyph-x'), s.textContent];
  });
  assert.deepEqual(glyph, ['0.0123em', '', '2']);
  // A measurement that cannot run leaves everything as it was.
  const kept = await page.evaluate(() => {
    const before = document.documentElement.style.getPropertyValue('--fs');
    const make = document.createElement;
    fitFace.ctx = { set font(v) {}, measureText() { throw new Error('no canvas'); } };
    fitFace();
    fitFace.ctx = null;
    return before === document.documentElement.style.getPropertyValue('--fs') && typeof make === 'function';
  });
  assert.ok(kept);
});

/** Where each digit's ink lies in a clock module, against the card: the
 * baseline as laid out (a zero-size inline box on it), the ink from a large
 * canvas in the face's own font scaled to its size. */
const DIGIT_INK = `(() => {
  const m = D.m[1];
  const span = m.topEl;
  const keep = m.val;
  const ctx = document.createElement('canvas').getContext('2d');
  const out = [];
  for (const face of num('0123456789')) {
    snapDigit(m, face);
    const cs = getComputedStyle(span);
    const size = parseFloat(cs.fontSize);
    const mark = document.createElement('i');
    mark.style.cssText = 'display:inline-block;width:0;height:0;vertical-align:baseline';
    span.appendChild(mark);
    const base = mark.getBoundingClientRect().bottom;
    mark.remove();
    ctx.font = cs.fontWeight + ' 1000px ' + cs.fontFamily;
    const t = ctx.measureText(face);
    const card = m.getBoundingClientRect();
    const top = base - t.actualBoundingBoxAscent * size / 1000;
    const bottom = base + t.actualBoundingBoxDescent * size / 1000;
    out.push({ face, off: (top + bottom) / 2 - (card.top + card.height / 2), top: top - card.top, bottom: bottom - card.top, H: card.height });
  }
  snapDigit(m, keep);
  return out;
})()`;

test('every digit\'s ink sits centred on the hinge at the intended share of the card', async () => {
  for (const viewport of [{ width: 1280, height: 720 }, { width: 1920, height: 1080 }, { width: 800, height: 600 }]) {
    const { page } = await env.open({ viewport, stored: STILL });
    await page.evaluate(() => document.fonts.ready);
    await page.clock.runFor(500);
    const ink = await js(page, DIGIT_INK);
    const at = `${viewport.width}×${viewport.height}`;
    // The digits share one baseline and height, as the typeface draws them:
    // their common ink box is centred on the hinge and fills 0.96 × 0.735 of
    // the card. A round top or bottom overshoots that of a flat one, so a digit
    // with only one round end ("2", "5") is off centre by half the overshoot.
    const H = ink[0].H;
    const top = Math.min(...ink.map((d) => d.top));
    const bottom = Math.max(...ink.map((d) => d.bottom));
    const flat = Math.min(...ink.map((d) => d.bottom - d.top));
    const overshoot = (bottom - top - flat) / 2;
    assert.ok(Math.abs((top + bottom) / 2 - H / 2) <= 1, `${at}: the digits' ink ${top.toFixed(1)}..${bottom.toFixed(1)} is centred in ${H.toFixed(1)}`);
    assert.ok(Math.abs(bottom - top - 0.96 * 0.735 * H) <= 1, `${at}: the digits' ink is ${(bottom - top).toFixed(1)} px tall of ${H.toFixed(1)}`);
    assert.ok(overshoot < 0.03 * H, `${at}: overshoot ${overshoot.toFixed(1)} px`);
    for (const d of ink) {
      assert.ok(Math.abs(d.off) <= 1 + overshoot / 2, `${at}: "${d.face}" ink centre ${d.off.toFixed(2)} px from the card's centre`);
    }
    // Digits round at both ends or flat at both ends sit centred themselves.
    const even = ink.filter((d) => Math.abs((d.top - top) - (bottom - d.bottom)) < 0.5);
    assert.ok(even.length >= 5, `${at}: ${even.map((d) => d.face).join('')} are alike at both ends`);
    for (const d of even) {
      assert.ok(Math.abs(d.off) <= 1, `${at}: "${d.face}" ink centre ${d.off.toFixed(2)} px from the card's centre`);
    }
  }
});

test('Devanagari digits only where the board language offers them', async () => {
  const { page } = await env.open({ time: '2026-03-02T09:07:00', stored: { ...STILL, lang: 'hi', indic: true, h24: true, h24Chosen: true } });
  assert.equal(await clockFaces(page), '\u0966\u096f\u0966\u096d');
  assert.equal(await js(page, 'drumOf(D.h[0])'), '\u0966\u0967\u0968');
  // German, the Devanagari setting still on: Western digits, on the face and the drums.
  await page.evaluate(() => { S.lang = 'de'; commit(); });
  await page.clock.runFor(100);
  assert.deepEqual([await js(page, 'S.indic'), await clockFaces(page), await js(page, 'drumOf(D.h[0])')], [true, '0907', '012']);
});

test('the clock: six modules, seconds modules fast, hour units paired with hour tens, narrowed tens drums', async () => {
  const { page } = await env.open({ stored: { ...STILL, h24: true, h24Chosen: true } });
  const r = await page.evaluate(() => ({
    groups: ['gH', 'gM', 'gS'].map((id) => document.getElementById(id).querySelectorAll('.digit').length),
    fast: digits.map((m) => m.fast),
    pair: D.h[1].pair === D.h[0],
    lims: digits.map((m) => m.lim),
    h12: (S.h24 = false, narrowDigits(), D.h[0].lim),
  }));
  assert.deepEqual(r.groups, [2, 2, 2]);
  assert.deepEqual(r.fast, [false, false, false, false, true, true]);
  assert.ok(r.pair);
  assert.deepEqual(r.lims, ['012', null, '012345', null, '012345', null]);
  assert.equal(r.h12, '01');
});

test('the morning/afternoon card takes every word of the language or none of them', async () => {
  const { page } = await env.open({ time: '2026-03-02T13:05:00', lang: 'zh-CN', stored: { ...STILL, lang: 'zh', h24: false, h24Chosen: true } });
  await page.evaluate(() => document.fonts.ready);
  const read = () => page.evaluate(() => ({
    on: D.m[1].classList.contains('pm-on'),
    card: D.m[1].querySelector('.pm-card').textContent,
    under: document.getElementById('ampm').textContent,
  }));
  const wide = await page.evaluate(() => { pmCard.key = null; return pmCard('\u4e0b\u5348'); });
  let r = await read();
  assert.equal(r.on, wide);
  if (wide) assert.equal(r.card, '\u4e0b\u5348');
  // One word of the language too wide for the card sends all of them under the clock.
  const narrow = await page.evaluate(() => {
    const row = boardLang();
    const ampm = row.ampm;
    row.ampm = (h) => (h === 3 ? 'A VERY LONG WORD INDEED' : ampm(h));
    pmCard.key = null;
    const answer = pmCard('\u4e0b\u5348');
    render(new Date(), false, false);
    row.ampm = ampm;
    return answer;
  });
  assert.equal(narrow, false);
  r = await read();
  assert.equal(r.on, false);
  assert.equal(r.under, '\u4e0b\u5348');
  // An empty word hides the card.
  assert.equal(await page.evaluate(() => pmCard('')), false);
});
