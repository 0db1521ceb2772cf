// The sample packs in tests/fixtures/packs (made by tools/make_packs.mjs):
// each is valid, and together they use every field of the format, the three
// picture types, every limit that matters at its edge; and every layer's
// picture covers the window at every moment.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { PACK_LIMIT, validateThemePack } from '../../page/js/rules/pack_format.js';
import { DRIFT_PATH, amplitudePx } from '../../page/js/rules/drift.js';

const DIR = resolve(dirname(fileURLToPath(import.meta.url)), '../fixtures/packs');
const FILES = readdirSync(DIR).filter((n) => n.endsWith('.sdpack')).sort();
const PACKS = Object.fromEntries(FILES.map((n) => [n, JSON.parse(readFileSync(join(DIR, n), 'utf8'))]));

const FIELDS = {
  top: ['format', 'id', 'name', 'radius', 'clockScale', 'portraitClockScale', 'stageOffset', 'portraitStageOffset', 'layers',
    'palette', 'sprites', 'decals', 'scare', 'assets'],
  layer: ['src', 'portraitSrc', 'portraitFit', 'portraitOffset', 'portraitScale', 'role', 'z', 'flip', 'scale', 'offset',
    'opacity', 'drift', 'wind', 'flow'],
  palette: ['page', 'card', 'cardBottom', 'ink', 'inkAlt', 'hinge', 'gloss', 'shadow', 'strip', 'stripCell', 'stripCellInset',
    'stripInk', 'cards'],
  sprite: ['id', 'count', 'path', 'fill', 'src', 'ratio', 'x', 'z', 'size', 'opacity', 'periods', 'sway', 'seed'],
  decal: ['src', 'card', 'corner', 'size', 'canvas', 'crop', 'variants', 'opacity'],
  variant: ['crop', 'corner', 'hidden'],
  scare: ['mode', 'src', 'motionSrcs', 'alternateSrc', 'alternateMotionSrcs', 'alternateBehavior', 'z', 'firstDelay',
    'repeatDelay', 'flashMs', 'pauseMs', 'revealMs', 'secondPauseMs', 'attackMs', 'returnPauseMs', 'stalkMs', 'scale',
    'attackScale', 'stalkScale', 'offset', 'sideOffset', 'opacity', 'hauntOpacity', 'riseMs', 'holdMs', 'sinkMs'],
};

test('there are at least four sample packs and each one is valid', () => {
  assert.ok(FILES.length >= 4, FILES.join(', '));
  for (const [name, pack] of Object.entries(PACKS)) {
    assert.doesNotThrow(() => validateThemePack(pack), name);
    assert.equal(name, pack.id + '.sdpack');
  }
});

test('together the sample packs use every field of the format', () => {
  const used = Object.fromEntries(Object.keys(FIELDS).map((k) => [k, new Set()]));
  const add = (kind, obj) => { for (const k of Object.keys(obj)) used[kind].add(k); };
  const cards = new Set();
  const types = new Set();
  let loops = { drift: 0, wind: 0, flow: 0 };
  for (const p of Object.values(PACKS)) {
    add('top', p);
    add('palette', p.palette);
    for (const l of p.layers) { add('layer', l); for (const k of Object.keys(loops)) if (l[k]) loops[k]++; }
    for (const s of p.sprites || []) add('sprite', s);
    for (const d of p.decals || []) { add('decal', d); cards.add(d.card); for (const v of d.variants || []) add('variant', v); }
    if (p.scare) add('scare', p.scare);
    for (const v of Object.values(p.assets)) types.add(/^data:image\/(\w+);/.exec(v)[1]);
  }
  for (const [kind, all] of Object.entries(FIELDS)) {
    assert.deepEqual(all.filter((k) => !used[kind].has(k)), [], `${kind} fields not used`);
  }
  assert.deepEqual([...cards].sort(), [0, 1, 2, 3], 'decals on all four clock modules');
  for (const t of ['png', 'webp', 'avif']) assert.ok(types.has(t), t);
  assert.ok(loops.drift && loops.wind && loops.flow);
  const modes = Object.values(PACKS).filter((p) => p.scare).map((p) => p.scare.mode).sort();
  assert.deepEqual(modes, [...SCARE_PACKS.map(([mode]) => mode)].sort(), 'one sample pack per scare mode');
  const vectors = Object.values(PACKS).flatMap((p) => p.sprites || []).filter((s) => s.path);
  assert.ok(vectors.length > 0, 'a vector sprite');
});

// The sample scare packs, one per mode, under the ids the page's scare sound banks are keyed by.
const SCARE_PACKS = [
  ['apparition', 'lantern-wraith'], ['portrait', 'gallery-portrait'], ['rise', 'grave-hand'], ['lightning', 'storm-window'],
  ['doll', 'attic-doll'], ['scarecrow', 'crow-field'], ['procession', 'candle-procession'], ['pumpkin', 'harvest-pumpkin'],
  ['swamp', 'bog-glass'], ['catacomb', 'catacomb-watcher'],
];

test('each scare mode has its sample pack under its fixed id', () => {
  for (const [mode, id] of SCARE_PACKS) {
    const pack = PACKS[id + '.sdpack'];
    assert.ok(pack, id);
    assert.equal(pack.scare.mode, mode, id);
  }
});

test('sprite copies reach the limit of 24 in a pack with picture sprites', () => {
  const full = Object.values(PACKS).filter((p) => (p.sprites || []).reduce((n, s) => n + s.count, 0) === 24);
  assert.ok(full.some((p) => p.sprites.some((s) => s.src)), full.map((p) => p.id).join(', '));
});

test('one pack sits at the size limits: twelve pictures, an 8 MiB body, a 12 MiB file', () => {
  const big = Object.entries(PACKS).filter(([name]) => statSync(join(DIR, name)).size === PACK_LIMIT);
  assert.equal(big.length, 1, 'one file of exactly 12 MiB, the largest a drop installs');
  const [, pack] = big[0];
  const bodies = Object.values(pack.assets).map((v) => v.length - v.indexOf(',') - 1);
  assert.equal(bodies.length, 12);
  assert.equal(Math.max(...bodies), 8388608, 'the largest body a picture may have');
  const total = bodies.reduce((a, b) => a + b, 0);
  assert.ok(total <= PACK_LIMIT && total > PACK_LIMIT - 16384, `pictures total ${total}`);
});

// ---- the pictures cover the window --------------------------------------------------
//
// A layer's picture covers its box, 6 % larger than the window on every side, placed by
// its offset and scale (portrait windows take the portrait placement); the box then moves
// with the layer's flow (inside), its wind (a turn about its origin, and a lift) and its
// drift (outside). Where the motion carries the box's edge into the window, a band of the
// window goes without the picture for a while. The loops run at their own periods, so
// every combination of their extremes comes: drift at its waypoints, flow at both ends,
// wind along its path between its waypoints. Around all of that, screen protection drifts
// the whole stage, the layers with it, along its closed path (its corners are its extremes)
// up to the style sheet's amplitude, a share of the window's smaller side.

/** Window sizes in CSS px, from the host's smallest window to a 4K screen, and portrait ones. */
const WINDOWS = [[420, 260], [640, 360], [1280, 720], [1920, 1080], [3840, 2160], [420, 746], [1080, 1920]];

/** The screen protection's amplitude, as the style sheet gives it (`--amp` on the root). */
const AMP = /--amp:\s*([^;]+);/.exec(readFileSync(resolve(DIR, '../../../page/css/base.css'), 'utf8'))[1];

/** How far (px) the window reaches past the layer's picture at the worst moment; 0 when it never does.
 * `protect` false leaves the stage's own drift out. */
function uncovered(layer, W, H, protect = true) {
  const portrait = H >= W && (layer.portraitOffset !== undefined || layer.portraitScale !== undefined);
  const [ox, oy] = (portrait ? layer.portraitOffset ?? layer.offset : layer.offset) ?? [0, 0];
  const k = portrait ? layer.portraitScale ?? 1 : layer.scale ?? 1;
  const cx = W / 2 + ox;
  const cy = H / 2 + oy;
  const hx = 0.56 * W * k;
  const hy = 0.56 * H * k;
  const a = layer.drift ? layer.drift.amp : 0;
  const own = [[0, 0], [a, -0.4 * a], [0.3 * a, 0.6 * a], [-0.7 * a, 0.2 * a]];
  const s = protect ? amplitudePx(AMP, W, H) : 0;
  const stage = protect ? DRIFT_PATH.map(([x, y]) => [x * s, y * s]) : [[0, 0]];
  const drifts = own.flatMap(([x, y]) => stage.map(([u, v]) => [x + u, y + v]));
  const fx = layer.flow ? (layer.flow.x ?? 0) / 2 : 0;
  const fy = layer.flow ? (layer.flow.y ?? 0) / 2 : 0;
  const flows = [[-fx, -fy], [fx, fy]];
  const g = layer.wind ? layer.wind.angle ?? 0 : 0;
  const [px, py] = layer.wind ? layer.wind.origin ?? [50, 50] : [50, 50];
  const O = [px / 100 * W, py / 100 * H];
  const stops = [[-0.32, 0.2], [1, -1.7], [-0.64, 0.8], [0.43, -0.6]].map(([r, y]) => [r * g, y * g]);
  const winds = [];
  stops.forEach((s, i) => {
    const n = stops[(i + 1) % stops.length];
    for (let t = 0; t < 1; t += 1 / 16) winds.push([s[0] + (n[0] - s[0]) * t, s[1] + (n[1] - s[1]) * t]);
  });
  let worst = 0;
  for (const [deg, lift] of winds) {
    const cos = Math.cos(-deg * Math.PI / 180);
    const sin = Math.sin(-deg * Math.PI / 180);
    for (const [dx, dy] of drifts) {
      for (const [qx, qy] of [[0, 0], [W, 0], [0, H], [W, H]]) {
        // The window's corner taken back through the drift and the wind into the flow's frame.
        const ux = qx - dx - O[0];
        const uy = qy - dy - lift - O[1];
        const rx = O[0] + cos * ux - sin * uy;
        const ry = O[1] + sin * ux + cos * uy;
        for (const [tx, ty] of flows) {
          worst = Math.max(worst, Math.abs(rx - tx - cx) - hx, Math.abs(ry - ty - cy) - hy);
        }
      }
    }
  }
  return worst;
}

test('every layer of every sample pack covers the window at every moment, at every window size', () => {
  const bad = [];
  for (const [name, pack] of Object.entries(PACKS)) {
    pack.layers.forEach((layer, i) => {
      for (const [W, H] of WINDOWS) {
        const gap = uncovered(layer, W, H);
        if (gap > 0) bad.push(`${name} layer ${i} (${layer.src}) at ${W}×${H}: a band of ${gap.toFixed(1)} px without it`);
      }
    });
  }
  assert.deepEqual(bad, []);
});

test('a layer that moves inside itself (flow or wind) is drawn at full layer opacity', () => {
  // WebKit draws a translucent layer through a surface as large as the layer was when last
  // painted: what the flow or the wind then carries in from beyond the window's edge stays
  // missing, a band along the edge that comes and goes (seen in the real window: its
  // integration test). Translucency belongs in such a layer's picture.
  const bad = [];
  for (const [name, pack] of Object.entries(PACKS)) {
    pack.layers.forEach((layer, i) => {
      if ((layer.flow || layer.wind) && (layer.opacity ?? 1) < 1) bad.push(`${name} layer ${i} (${layer.src}): opacity ${layer.opacity}`);
    });
  }
  assert.deepEqual(bad, []);
});

test('the cover check sees a band: motion beyond the margin leaves one, motion within it none', () => {
  // 6 % of 1000 px is 60 px each side.
  assert.equal(uncovered({ src: 'a' }, 1000, 1000, false), 0);
  assert.equal(uncovered({ src: 'a', flow: { x: 110, y: 0, period: 7 } }, 1000, 1000, false), 0);
  assert.ok(Math.abs(uncovered({ src: 'a', flow: { x: 160, y: 0, period: 7 } }, 1000, 1000, false) - 20) < 1e-9);
  assert.ok(Math.abs(uncovered({ src: 'a', drift: { amp: 70, period: 7 } }, 1000, 1000, false) - 10) < 1e-9);
  assert.ok(Math.abs(uncovered({ src: 'a', offset: [0, 70] }, 1000, 1000, false) - 10) < 1e-9);
  // Scaled down, the box is 1000 × 1.12 × 0.85 = 952 px wide: 24 px short on each side.
  assert.ok(Math.abs(uncovered({ src: 'a', scale: 0.85 }, 1000, 1000, false) - 24) < 1e-9);
  // A portrait window takes the portrait placement.
  assert.equal(uncovered({ src: 'a', offset: [0, 200], portraitOffset: [0, 0] }, 1000, 1500, false), 0);
  assert.ok(uncovered({ src: 'a', offset: [0, 200], portraitOffset: [0, 0] }, 1500, 1000, false) > 0);
  // A turn of 5° about the bottom left corner lifts the far top corner past the margin.
  assert.ok(uncovered({ src: 'a', wind: { angle: 5, period: 7, origin: [0, 100] } }, 1000, 1000, false) > 0);
  assert.equal(uncovered({ src: 'a', wind: { angle: 0.4, period: 7, origin: [50, 50] } }, 1000, 1000, false), 0);
  // The stage's own drift reaches 3.4 % of the smaller side (34 px here) and adds to the layer's.
  assert.equal(uncovered({ src: 'a', drift: { amp: 26, period: 7 } }, 1000, 1000), 0);
  assert.ok(Math.abs(uncovered({ src: 'a', drift: { amp: 36, period: 7 } }, 1000, 1000) - 10) < 1e-9);
});
