// Drawing theme packs in the packed page: the palette on the colour
// variables, the layers and sprites on the stage, the decal prints stepping
// with the flaps, clearing, and what the page refuses to draw. Screenshots of
// the drawn fixture go to build/shots/ for a person to look at.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startPage } from './harness.mjs';
import { PACK_BODY_VARS, PACK_DIGIT_VARS, PACK_STRIP_VARS, packRandom } from '../../page/js/features/packs/pack_draw.js';
import { CARDS, PALETTE, builtIn, installFixture, meadowPack } from './fixtures_pack.mjs';

const SHOTS = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'build', 'shots');

let env;
before(async () => { env = await startPage(); mkdirSync(SHOTS, { recursive: true }); });
after(async () => { await env.close(); });

/** Opens the page and lets the first render happen. An open in the shared
 * page's context loads that page anew: it is set up again at its next use
 * (an open with reduced motion has a context of its own and leaves it be). */
async function openPage(options = {}) {
  if (options.reducedMotion === undefined) drawing = null;
  const one = await env.open(options);
  await one.page.clock.runFor(100);
  await one.page.waitForFunction(() => D.h[0] && D.h[0].val !== null);
  return one;
}

// Most tests draw on one page, loaded once: each starts from the built-in
// classic theme, the settings as loaded, the landscape window and no page turn.
// Its errors gather over all of them; the tests that check errors see every one.
let drawing = null;
async function drawPage() {
  if (!drawing) {
    drawing = await openPage();
    drawing.settings = await drawing.page.evaluate(() => JSON.stringify(S));
    return drawing;
  }
  const { page } = drawing;
  if (JSON.stringify(page.viewportSize()) !== JSON.stringify({ width: 1280, height: 720 })) {
    await page.setViewportSize({ width: 1280, height: 720 });
    await page.waitForFunction(() => !document.body.classList.contains('stack'));
  }
  await page.evaluate((settings) => {
    turning = false;
    Object.assign(S, JSON.parse(settings));
    commit();
  }, drawing.settings);
  await page.clock.runFor(100);
  return drawing;
}

/** The inline custom properties of an element (selector or a clock module index). */
function inlineVars(page, target, names) {
  return page.evaluate(([t, n]) => {
    const el = typeof t === 'number' ? [...D.h, ...D.m, ...D.s][t] : document.querySelector(t);
    return Object.fromEntries(n.map((k) => [k, el.style.getPropertyValue(k)]));
  }, [target, names]);
}

/** The colour of one screen pixel, as [r, g, b]. */
async function pixel(page, x, y) {
  const png = await page.screenshot({ clip: { x, y, width: 1, height: 1 }, animations: 'disabled' });
  return page.evaluate(async (b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const bmp = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const c = document.createElement('canvas');
    c.width = 1; c.height = 1;
    const g = c.getContext('2d');
    g.drawImage(bmp, 0, 0);
    return [...g.getImageData(0, 0, 1, 1).data.slice(0, 3)];
  }, png.toString('base64'));
}

test('the palette paints the body, the strip and, with cards, the first four clock modules', async () => {
  const { page, errors } = await drawPage();
  await installFixture(page, { ...meadowPack(), palette: { ...PALETTE, cards: CARDS } });
  const P = PALETTE;
  const body = {
    '--fg': P.ink, '--shadow': P.shadow, '--bg-1': P.page, '--bg-2': P.page, '--bg-3': P.page,
    '--top-1': P.card[0], '--top-2': P.card[1], '--top-3': P.card[1],
    '--bot-1': P.cardBottom[0], '--bot-2': P.cardBottom[1], '--bot-3': P.cardBottom[1],
    '--pin-1': P.hinge[0], '--pin-2': P.hinge[1], '--pin-3': P.hinge[1], '--house-1': P.strip, '--house-2': P.strip,
    '--edge-top': P.gloss, '--edge-bot': P.stripCellInset, '--rim': P.stripCellInset, '--glow': 'none',
    '--glow-rim': 'transparent', '--theme-k': '0.8', '--theme-stage-x': '2vw', '--theme-stage-y': '-3vh',
  };
  assert.deepEqual(await inlineVars(page, 'body', Object.keys(body)), body);
  const strip = {
    '--fg': P.stripInk, '--top-1': P.stripCell, '--top-2': P.stripCell, '--top-3': P.stripCell,
    '--bot-1': P.stripCell, '--bot-2': P.stripCell, '--bot-3': P.stripCell,
    '--edge-top': P.stripCellInset, '--edge-bot': P.stripCellInset, '--pack-strip-lift': '.065em',
  };
  assert.deepEqual(await inlineVars(page, '#strip', Object.keys(strip)), strip);
  const digitVars = ['--fg', '--top-1', '--top-2', '--top-3', '--bot-1', '--bot-2', '--bot-3'];
  for (let i = 0; i < 4; i++) {
    const c = CARDS[i];
    assert.deepEqual(await inlineVars(page, i, digitVars), {
      '--fg': c.ink, '--top-1': c.card[0], '--top-2': c.card[1], '--top-3': c.card[1],
      '--bot-1': c.cardBottom[0], '--bot-2': c.cardBottom[1], '--bot-3': c.cardBottom[1],
    }, `clock module ${i}`);
  }
  // The seconds modules keep the body's colours.
  for (const i of [4, 5]) {
    assert.deepEqual(Object.values(await inlineVars(page, i, digitVars)).filter(Boolean), [], `seconds module ${i}`);
    assert.equal(await page.evaluate((k) => getComputedStyle([...D.h, ...D.m, ...D.s][k]).getPropertyValue('--top-1').trim(), i), P.card[0]);
  }
  assert.deepEqual(errors, []);
});

test('a palette without cards leaves all six clock modules on the body colours', async () => {
  const { page } = await drawPage();
  await installFixture(page, meadowPack());
  const tops = await page.evaluate(() => [...D.h, ...D.m, ...D.s].map((m) => [m.style.getPropertyValue('--top-1'),
    getComputedStyle(m).getPropertyValue('--top-1').trim()]));
  assert.deepEqual(tops, Array(6).fill(['', PALETTE.card[0]]));
});

test('switching back to a built-in theme removes everything the pack put on the page', async () => {
  const { page } = await drawPage();
  await installFixture(page, { ...meadowPack(), palette: { ...PALETTE, cards: CARDS }, portraitStageOffset: [0, 4] });
  assert.equal(await page.evaluate(() => document.body.dataset.packPhoneLayout), '1');
  await builtIn(page, 'paper');
  const left = await page.evaluate((packVars) => {
    const own = (el) => [...el.style].filter((n) => packVars.includes(n) || n.startsWith('--theme'));
    return {
      id: appliedPackId,
      body: own(document.body),
      strip: own(document.getElementById('strip')),
      digits: [...D.h, ...D.m, ...D.s].flatMap(own),
      layers: document.getElementById('themeLayers').childElementCount,
      planes: document.querySelectorAll('.theme-pack-card-print-plane').length,
      printed: document.querySelectorAll('[data-theme-print]').length,
      prints: [...D.h, ...D.m].filter((m) => m.themePrint).length,
      data: Object.keys(document.body.dataset).filter((k) => k.startsWith('pack') || k === 'activePackId'),
      fg: getComputedStyle(document.body).getPropertyValue('--fg').trim(),
      bg: getComputedStyle(document.body).getPropertyValue('--bg-1').trim(),
      strip1: getComputedStyle(document.getElementById('strip')).getPropertyValue('--top-1').trim(),
    };
  }, [...PACK_BODY_VARS, ...PACK_STRIP_VARS, ...PACK_DIGIT_VARS]);
  assert.deepEqual(left, { id: '', body: [], strip: [], digits: [], layers: 0, planes: 0, printed: 0, prints: 0, data: [],
    fg: '#1b1c1e', bg: '#e9e7e1', strip1: '#fbfaf7' });
});

test('the page colour decides light menus: #f0f0f0 is light, #404040 and rgba() are not', async () => {
  const { page } = await drawPage();
  const cases = [['#f0f0f0', true], ['#404040', false], ['rgba(240,240,240,1)', false]];
  for (const [colour, light] of cases) {
    await installFixture(page, { ...meadowPack(), id: 'light-' + cases.findIndex((c) => c[0] === colour), palette: { ...PALETTE, page: colour } });
    const cls = await page.evaluate(() => [...document.body.classList]);
    assert.equal(cls.includes('uilight'), light, colour);
    assert.equal(cls.includes('lightboard'), light, colour);
  }
});

test('layers: four nested elements with their loops, portrait art, and the stacking against the clock', async () => {
  const { page } = await drawPage();
  await installFixture(page, meadowPack());
  const layers = await page.evaluate(() => [...document.querySelectorAll('#themeLayers > .theme-pack-layer')].map((w) => {
    const cs = getComputedStyle(w);
    const wind = w.firstElementChild;
    const flow = wind.firstElementChild;
    const arts = [...flow.children];
    return {
      z: cs.zIndex, opacity: cs.opacity, drift: [cs.animationName, cs.animationDuration, cs.animationDelay, cs.animationTimingFunction],
      wind: [wind.className, getComputedStyle(wind).animationName, getComputedStyle(wind).animationDelay, getComputedStyle(wind).transformOrigin],
      flow: [flow.className, getComputedStyle(flow).animationName, getComputedStyle(flow).animationDirection, getComputedStyle(flow).animationDelay],
      arts: arts.map((a) => [a.className, getComputedStyle(a).display, /^url\("data:image\/png;base64,/.test(getComputedStyle(a).backgroundImage)]),
      windStops: ['--wind-r0', '--wind-y0', '--wind-r1', '--wind-y1'].map((n) => wind.style.getPropertyValue(n)),
      drift1: w.style.getPropertyValue('--drift-1'),
    };
  }));
  assert.equal(layers.length, 3);
  const [sky, hills, fog] = layers;
  // Start points: -(period x frac((i + 1) x 0.173)), two decimals.
  assert.deepEqual(sky.drift, ['themePackDrift', '31s', '-5.36s', 'linear']);
  assert.deepEqual(hills.drift, ['themePackDrift', '37s', '-12.8s', 'linear']);
  assert.equal(fog.drift[2], '-21.28s');
  assert.equal(sky.drift1, '24px, -9.6px');
  assert.deepEqual([sky.z, hills.z, fog.z, fog.opacity], ['0', '3', '6', '0.45']);
  assert.deepEqual(sky.wind.slice(0, 2), ['theme-pack-wind', 'none']);
  assert.deepEqual(sky.flow.slice(0, 2), ['theme-pack-flow', 'none']);
  // Wind of angle 1.5 and period 11 at layer 1: start -(11 x frac(0.238)).
  assert.equal(hills.wind[0], 'theme-pack-wind on');
  assert.equal(hills.wind[1], 'themePackWind');
  assert.equal(hills.wind[2], '-2.62s');
  assert.deepEqual(hills.windStops, ['-0.48deg', '0.3px', '1.5deg', '-2.55px']);
  assert.deepEqual(hills.flow.slice(0, 3), ['theme-pack-flow on', 'themePackFlow', 'alternate']);
  assert.equal(hills.flow[3], '-3.56s');
  // In landscape the first art shows, the portrait one does not.
  assert.deepEqual(hills.arts.map((a) => a[1]), ['block', 'none']);
  assert.ok(hills.arts[0][0].includes('has-pack-portrait-image'));
  assert.ok(hills.arts[1][0].includes('pack-portrait-only') && hills.arts[1][0].includes('pack-portrait-contain-top'));
  assert.ok(hills.arts.every((a) => a[2]), 'pictures are data:image/png backgrounds');

  await page.setViewportSize({ width: 540, height: 960 });
  await page.waitForFunction(() => document.body.classList.contains('stack'));
  const portrait = await page.evaluate(() => {
    const arts = [...document.querySelectorAll('.theme-pack-layer')[1].querySelectorAll('.theme-pack-art')];
    return arts.map((a) => [getComputedStyle(a).display, getComputedStyle(a).backgroundSize]);
  });
  assert.deepEqual(portrait.map((a) => a[0]), ['none', 'block']);
  assert.equal(portrait[1][1], '100% auto');
});

test('the housing takes the pack\'s scale and shift, and its portrait ones in portrait', async () => {
  const { page } = await drawPage();
  const geometry = () => page.evaluate(() => {
    const c = getComputedStyle(document.getElementById('cabinet'));
    return [c.scale, c.translate, getComputedStyle(document.getElementById('strip')).scale];
  });
  await installFixture(page, meadowPack());
  assert.deepEqual(await geometry(), ['0.8', '25.6px -21.6px', 'none']);
  // In portrait without portrait values the plain ones hold; the strip is enlarged.
  await page.setViewportSize({ width: 540, height: 960 });
  await page.waitForFunction(() => document.body.classList.contains('stack'));
  assert.deepEqual(await geometry(), ['0.8', '10.8px -28.8px', '1.16']);
  await installFixture(page, { ...meadowPack(), id: 'phone', portraitClockScale: 0.7, portraitStageOffset: [0, 5] });
  assert.deepEqual(await geometry(), ['0.7', '0px 48px', '1.16']);
  await builtIn(page);
  assert.deepEqual(await geometry(), ['1', '0px', 'none']);
});

test('beside an open side sheet only the housing moves: the layers stay over the whole window', async () => {
  const { page } = await drawPage();
  await installFixture(page, meadowPack());
  // Screen drift off holds the layer loops still, so the layers keep their boxes.
  await page.evaluate(() => { S.protect = false; commit(); });
  const boxes = () => page.evaluate(() => {
    for (const id of ['stage', 'cabinet']) for (const a of document.getElementById(id).getAnimations()) a.finish();
    const box = (el) => { const r = el.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom].map(Math.round); };
    const sheet = [document.getElementById('themeLibrary'), document.getElementById('panel')]
      .find((el) => !el.hidden && getComputedStyle(el).visibility !== 'hidden');
    return { arts: [...document.querySelectorAll('#themeLayers .theme-pack-art')].filter((a) => a.getClientRects().length).map(box),
      cabinet: box(document.getElementById('cabinet')), edge: sheet ? Math.round(sheet.getBoundingClientRect().left) : null };
  });
  const alone = await boxes();
  assert.equal(alone.arts.length, 3);
  const sheets = [
    ['library', () => page.evaluate(() => openThemeLibrary('installed')), () => page.evaluate(() => closeThemeLibrary())],
    ['panel', () => page.evaluate(() => panelOpen(true)), () => page.evaluate(() => panelOpen(false))],
  ];
  for (const [name, open, close] of sheets) {
    await open();
    const beside = await boxes();
    assert.deepEqual(beside.arts, alone.arts, `${name}: the layers moved`);
    for (const [l, t, r, b] of beside.arts) assert.ok(l < 0 && t < 0 && r > 1280 && b > 720, `${name}: a layer covers no more than ${[l, t, r, b]}`);
    assert.ok(beside.edge !== null && beside.cabinet[2] <= beside.edge, `${name}: the housing ${beside.cabinet} reaches under the sheet at ${beside.edge}`);
    await close();
    assert.deepEqual((await boxes()).cabinet, alone.cabinet, `${name} closed: the housing is back`);
  }
});

test('a layer without drift amplitude runs no drift loop', async () => {
  const { page } = await drawPage();
  const pack = meadowPack();
  pack.layers[0].drift.amp = 0;
  await installFixture(page, pack);
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.theme-pack-layer')].map((w) => getComputedStyle(w).animationName)),
    ['none', 'themePackDrift', 'themePackDrift']);
});

test('a layer at level 5 lies behind the clock, at level 6 in front of it', async () => {
  const { page } = await drawPage();
  const red = (z) => ({
    ...meadowPack(), id: 'red-' + z, sprites: [], decals: [],
    layers: [{ src: 'red', role: 'scene', z, drift: { amp: 0, period: 31 } }],
    assets: { red: { w: 8, h: 8, kind: 'fill', colour: '#ff0000' } },
  });
  const spot = await page.evaluate(() => {
    const r = D.m[1].getBoundingClientRect();
    return { x: Math.round(r.left + r.width * 0.12), y: Math.round(r.top + r.height * 0.7) };
  });
  await installFixture(page, red(5));
  const behind = await pixel(page, spot.x, spot.y);
  await installFixture(page, red(6));
  const front = await pixel(page, spot.x, spot.y);
  assert.ok(!(behind[0] > 200 && behind[1] < 60), `clock shows at level 5: ${behind}`);
  assert.ok(front[0] > 200 && front[1] < 60 && front[2] < 60, `layer covers the clock at level 6: ${front}`);
});

/** The same LCG as the page's sprite generator, in BigInt arithmetic. */
function lcg(seed) {
  let n = BigInt(seed >>> 0) || 1n;
  return () => { n = (n * 1664525n + 1013904223n) % 4294967296n; return Number(n) / 4294967296; };
}

test('sprites: fifteen draws per copy place each copy, alike on every start; seed 0 is seed 1', async () => {
  const { page } = await drawPage();
  await installFixture(page, meadowPack());
  const read = () => page.evaluate(() => [...document.querySelectorAll('.theme-pack-sprite')].map((s) => s.getAttribute('style') +
    (s.querySelector('img') ? s.querySelector('img').getAttribute('style') : '')));
  const first = await read();
  assert.equal(first.length, 8);
  await builtIn(page);
  await installFixture(page, meadowPack());
  assert.deepEqual(await read(), first);

  // The leaf sprite's first copy, from the rule.
  const r = lcg(7);
  const w = 14 + r() * 12;
  const period = [43, 47][Math.floor(r() * 2)];
  const left = 3 + r() * 94;
  const opacity = 0.6 + r() * 0.4;
  const delay = -r() * period;
  const sign = r() < 0.5 ? -1 : 1;
  const sway = sign * 40 * (0.55 + r() * 0.45);
  const d = r() < 0.5 ? -1 : 1;
  const r0 = -45 + r() * 90;
  const r1 = r0 + d * (65 + r() * 90);
  const got = await page.evaluate(() => {
    const s = document.querySelector('.theme-pack-sprite');
    const cs = getComputedStyle(s);
    return { left: s.style.left, width: s.style.width, height: s.style.height, opacity: s.style.opacity, z: s.style.zIndex,
      anim: [cs.animationName, cs.animationDuration, cs.animationDelay], sway1: s.style.getPropertyValue('--sway-1'),
      sway2: s.style.getPropertyValue('--sway-2'), turn0: s.style.getPropertyValue('--turn-0'),
      turn1: s.style.getPropertyValue('--turn-1'), path: s.querySelector('svg path').getAttribute('d'),
      fill: s.querySelector('svg path').getAttribute('fill'), box: s.querySelector('svg').getAttribute('viewBox') };
  });
  const f = (n, k) => String(Number(n.toFixed(k)));
  assert.deepEqual(got, {
    left: f(left, 2) + 'vw', width: f(w, 1) + 'px', height: f(w * 1.4, 1) + 'px', opacity: f(opacity, 3), z: '7',
    anim: ['themePackFall', period + 's', f(delay, 2) + 's'], sway1: f(sway, 1) + 'px', sway2: f(-0.55 * sway, 1) + 'px',
    turn0: f(r0, 1) + 'deg', turn1: f(r1, 1) + 'deg', path: meadowPack().sprites[0].path, fill: '#d08a3c', box: '-12 -14 24 28',
  });

  // The generator itself (plain logic, run here); seed 0 draws like seed 1.
  const a = packRandom(0); const b = packRandom(1);
  const draws = [[a(), a(), a()], [b(), b(), b()]];
  assert.deepEqual(draws[0], draws[1]);
  const ref = lcg(1);
  assert.deepEqual(draws[1], [ref(), ref(), ref()]);
  assert.equal(draws[1][0], 1015568748 / 4294967296);

  // Picture sprites flutter; vector sprites do not.
  const flutter = await page.evaluate(() => [...document.querySelectorAll('.theme-pack-sprite img')].map((i) => getComputedStyle(i).animationName));
  assert.deepEqual(flutter, ['themePackFlutter', 'themePackFlutter', 'themePackFlutter']);
});

/** Flaps clock module `index` once (to the next face) and runs the flap to its end. */
async function flapOnce(page, index) {
  await page.evaluate((i) => {
    const m = [...D.h, ...D.m][i];
    const next = String((Number(m.val) + 1) % 10);
    setDigit(m, next, true, false, 0, null, [next]);
  }, index);
}

function printState(page, index) {
  return page.evaluate((i) => {
    const m = [...D.h, ...D.m][i];
    const st = m.themePrint;
    if (!st) return null;
    const f = (face) => [st.frames[face].dataset.themePrintCrop, st.frames[face].dataset.themePrintCorner, st.frames[face].style.opacity];
    return { at: st.at, pending: st.pending, top: f('top'), bot: f('bot'), fold: f('fold'), unfold: f('unfold'),
      attr: m.getAttribute('data-theme-print') };
  }, index);
}

test('decal prints: base, first, second, base on successive flaps; one print never changes; others untouched', async () => {
  const { page } = await drawPage();
  await installFixture(page, meadowPack());
  // The clock's own guard would walk the face back to the time: hold it off.
  await page.evaluate(() => { turning = true; });
  const base = ['0,0,32,32', 'tl', '0.9'];
  const first = ['32,0,32,32', 'br', '0.9'];
  const second = ['0,0,32,32', 'tl', '0'];
  let st = await printState(page, 0);
  assert.deepEqual(st, { at: 0, pending: null, top: base, bot: base, fold: base, unfold: base, attr: '0' });

  const expected = [[base, first], [first, second], [second, base]];
  for (const [was, now] of expected) {
    await flapOnce(page, 0);
    // Mid-flap: the new print above and unfolding, the old one below and falling.
    st = await printState(page, 0);
    assert.deepEqual([st.top, st.unfold, st.bot, st.fold], [now, now, was, was]);
    await page.clock.runFor(500);
    st = await printState(page, 0);
    assert.deepEqual([st.top, st.unfold, st.bot, st.fold, st.pending], [now, now, now, now, null]);
  }

  // The decal on module 2 has one print: flaps never change it.
  const one = ['32,0,32,32', 'tr', '1'];
  await flapOnce(page, 2);
  await page.clock.runFor(500);
  st = await printState(page, 2);
  assert.deepEqual([st.at, st.top, st.bot, st.fold, st.unfold, st.attr], [0, one, one, one, one, '2']);
  // Modules without a decal carry no print state and no planes.
  assert.equal(await printState(page, 1), null);
  assert.equal(await page.evaluate(() => D.h[1].querySelectorAll('.theme-pack-card-print-plane').length), 0);
  assert.equal(await page.evaluate(() => D.h[0].querySelectorAll('.theme-pack-card-print-plane').length), 4);

  // A flap cut short by a new value, and a snap, each settle on the print the flap brought.
  await flapOnce(page, 0);
  await page.clock.runFor(100);
  await page.evaluate(() => setDigit(D.h[0], '7', false));
  st = await printState(page, 0);
  assert.deepEqual([st.at, st.pending, st.top, st.bot], [1, null, first, first]);
});

test('print frames sit in their corner and show exactly their crop of the sheet', async () => {
  const { page } = await drawPage();
  await installFixture(page, meadowPack());
  const frame = await page.evaluate(() => {
    const f = D.h[0].themePrint.frames.top;
    const plane = f.parentNode;
    const m = D.h[0].getBoundingClientRect();
    const p = plane.getBoundingClientRect();
    const fr = f.getBoundingClientRect();
    const img = f.querySelector('img');
    return { cls: f.className, ratio: f.style.getPropertyValue('--print-ratio'), width: f.style.getPropertyValue('--print-image-width'),
      left: f.style.getPropertyValue('--print-image-left'), plane: [Math.round(p.height), Math.round(m.height)],
      size: Math.round(fr.width / m.width * 100), img: [img.alt, img.decoding, img.draggable], anim: getComputedStyle(f).animationName };
  });
  assert.equal(frame.cls, 'theme-pack-card-print tl');
  assert.deepEqual([frame.ratio, frame.width, frame.left], ['32 / 32', '200%', '0%']);
  assert.equal(frame.plane[0], frame.plane[1], 'the plane spans the whole module');
  assert.equal(frame.size, 42);
  assert.deepEqual(frame.img, ['', 'async', false]);
  assert.equal(frame.anim, 'themePackPrintBreathe');
});

test('the same pack is not drawn again; a pack that is not installed clears the drawn one', async () => {
  const { page } = await drawPage();
  await installFixture(page, meadowPack());
  const same = await page.evaluate(() => {
    const el = document.querySelector('.theme-pack-layer');
    applyAll();
    return el.isConnected;
  });
  assert.equal(same, true);
  await page.evaluate(() => { S.theme = 'pack:nothere'; commit(); });
  assert.deepEqual(await page.evaluate(() => [appliedPackId, document.getElementById('themeLayers').childElementCount,
    document.body.dataset.theme]), ['', 0, 'pack:nothere']);
});

test('the current name and the remove button follow the theme; a name stays text', async () => {
  const { page } = await drawPage();
  await installFixture(page, { ...meadowPack(), name: '&amp; <b>x</b>'.replace(/[<>]/g, '') });
  assert.deepEqual(await page.evaluate(() => [document.getElementById('themeCurrentName').textContent,
    document.getElementById('themeCurrentName').childElementCount, document.getElementById('bThemeRemove').hidden]),
  ['&amp; bx/b', 0, false]);
  await builtIn(page, 'blue');
  assert.deepEqual(await page.evaluate(() => [document.getElementById('themeCurrentName').textContent,
    document.getElementById('bThemeRemove').hidden]), ['Blue', true]);
});

test('pictures that are not data:image or blob: addresses are never drawn', async () => {
  const { page } = await drawPage();
  const bad = ['data:text/html;base64,PGI+', 'javascript:alert(1)', 'blob:x") , url("http://127.0.0.1/x', 'data:image/svg+xml;base64,PHN2Zz4='];
  const pack = {
    ...meadowPack(), id: 'hostile', decals: [{ src: 'bad3', card: 1, corner: 'tl', size: 40, canvas: [8, 8], crop: [0, 0, 8, 8] }],
    layers: [{ src: 'sky', role: 'scene', z: 0, drift: { amp: 0, period: 31 } },
      ...bad.map((_, i) => ({ src: 'bad' + i, role: 'overlay', z: 1, drift: { amp: 0, period: [37, 41, 43, 47][i] } }))],
    sprites: [{ id: 'evil', count: 2, src: 'bad0', z: 2, size: [10, 20], opacity: [1, 1], periods: [53], sway: 0, seed: 1 }],
    assets: { sky: { w: 8, h: 8, kind: 'sky' }, ...Object.fromEntries(bad.map((b, i) => ['bad' + i, b])) },
  };
  await installFixture(page, pack);
  const drawn = await page.evaluate(() => ({
    layers: document.querySelectorAll('.theme-pack-layer').length,
    sprites: document.querySelectorAll('.theme-pack-sprite').length,
    prints: document.querySelectorAll('.theme-pack-card-print-plane').length,
    id: appliedPackId,
  }));
  assert.deepEqual(drawn, { layers: 1, sprites: 0, prints: 0, id: 'hostile' });
});

test('with reduced motion the layer loops do not run and sprites are not shown', async () => {
  const { page } = await openPage({ reducedMotion: 'reduce' });
  await installFixture(page, meadowPack());
  const got = await page.evaluate(() => ({
    layers: [...document.querySelectorAll('.theme-pack-layer, .theme-pack-wind.on, .theme-pack-flow.on')].map((e) => getComputedStyle(e).animationName),
    sprites: [...document.querySelectorAll('.theme-pack-sprite')].map((e) => getComputedStyle(e).display),
  }));
  assert.ok(got.layers.length === 5 && got.layers.every((n) => n === 'none'), String(got.layers));
  assert.ok(got.sprites.length === 8 && got.sprites.every((d) => d === 'none'));
});

test('screen drift off pauses the layer and sprite loops; the prints keep breathing', async () => {
  const { page } = await drawPage();
  await installFixture(page, meadowPack());
  await page.evaluate(() => { S.protect = false; commit(); });
  const states = await page.evaluate(() => Object.fromEntries(['themePackDrift', 'themePackWind', 'themePackFlow', 'themePackFall',
    'themePackFlutter', 'themePackPrintBreathe'].map((n) => [n, [...new Set(document.getAnimations()
    .filter((a) => a.animationName === n).map((a) => a.playState))].join()])));
  assert.deepEqual(states, { themePackDrift: 'paused', themePackWind: 'paused', themePackFlow: 'paused', themePackFall: 'paused',
    themePackFlutter: 'running', themePackPrintBreathe: 'running' });
});

test('screenshots of the drawn fixture, landscape and portrait', async () => {
  // The drawing page, set back to the loaded settings on the running clock.
  await drawPage();
  const { page, errors } = await env.reset(drawing, { pause: false });
  await installFixture(page, meadowPack());
  await page.evaluate(() => Promise.all([...document.images].map((i) => i.decode().catch(() => {}))));
  await page.screenshot({ path: join(SHOTS, 'pack-landscape.png') });
  // The scene's top left is the sky picture, not the page colour: the layer covers the window.
  const sky = await pixel(page, 2, 2);
  assert.ok(sky[2] > sky[0], `sky at the corner: ${sky}`);
  await page.setViewportSize({ width: 540, height: 960 });
  await page.waitForFunction(() => document.body.classList.contains('stack'));
  await page.screenshot({ path: join(SHOTS, 'pack-portrait.png') });
  assert.deepEqual(errors, []);
});
