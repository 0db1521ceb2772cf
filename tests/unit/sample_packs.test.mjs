// The sample packs in tests/fixtures/packs (made by tools/make_packs.mjs):
// each is valid, and together they use every field of the format, the three
// picture types, every limit that matters at its edge.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { PACK_LIMIT, validateThemePack } from '../../page/js/rules/pack_format.js';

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
