import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, writeFileSync, symlinkSync, rmSync, copyFileSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { spawnSync } from 'node:child_process';
import { full } from 'acorn-walk';
import { importGraph, layerOf, checkLayers, layerProblems, assertLayered, jsFiles, parseModule } from '../../tools/layers.mjs';
import { packPage } from '../../tools/pack.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

// A small tree of files in a temporary folder; removed by the caller.
function tree(files) {
  const root = mkdtempSync(join(tmpdir(), 'tockwheel-layers-'));
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), text);
  }
  return root;
}

function withTree(files, fn) {
  const root = tree(files);
  try { return fn(root); } finally { rmSync(root, { recursive: true, force: true }); }
}

// Modules in a ring: each imports the next, the last the first (folder ''
// puts them at the top).
function ring(folder, n) {
  const files = {};
  for (let i = 0; i < n; i++) {
    files[`${folder ? folder + '/' : ''}m${i}.js`] = `import { m${(i + 1) % n} } from './m${(i + 1) % n}.js';\nexport function m${i}() { return m${(i + 1) % n}; }\n`;
  }
  return files;
}

// Every layer, each importing downward and within itself, plus the things
// that are not page modules: data, a package, a file outside the folder.
const CLEAN = {
  'rules/clock_rules.js': "import NAMES from '../../data/names.json' with { type: 'json' };\nexport const rule = NAMES;\n",
  'rules/more.js': "export * from './clock_rules.js';\n",
  'state/store.js': "import { rule } from '../rules/more.js';\nimport qr from 'qrcode-generator';\nexport const store = [rule, qr];\n",
  'display/board.js': "import { store } from '../state/store.js';\nimport { rule } from '../rules/clock_rules.js';\nexport const board = [store, rule];\n",
  'features/scare.js': "import { board } from '../display/board.js';\nexport const scare = () => import('../display/board.js');\n",
  'controls/panel.js': "import { scare } from '../features/scare.js';\nimport { outside } from '../../outside.js';\nexport const panel = scare;\n",
  'surface.js': "export { panel } from './controls/panel.js';\n",
  'start.js': "import { panel } from './surface.js';\nimport { store } from './state/store.js';\npanel(store);\n",
};

test('a clean layered tree: its graph, and the check passes', () => {
  withTree(CLEAN, (dir) => {
    const { modules, edges } = importGraph(dir);
    assert.deepEqual(modules, ['controls/panel.js', 'display/board.js', 'features/scare.js', 'rules/clock_rules.js',
      'rules/more.js', 'start.js', 'state/store.js', 'surface.js']);
    // The dynamic import repeats a static one: one edge. Data, packages and
    // files outside the folder are no edges.
    assert.deepEqual(edges.map((e) => `${e.from} > ${e.to}`).sort(), [
      'controls/panel.js > features/scare.js',
      'display/board.js > rules/clock_rules.js',
      'display/board.js > state/store.js',
      'features/scare.js > display/board.js',
      'rules/more.js > rules/clock_rules.js',
      'start.js > state/store.js',
      'start.js > surface.js',
      'state/store.js > rules/more.js',
      'surface.js > controls/panel.js',
    ]);
    assert.deepEqual(checkLayers(dir), { upward: [], cycles: [], largest: 0, inCycles: 0 });
    assert.doesNotThrow(() => assertLayered(dir));
  });
});

test('layerOf: the folder gives the layer; a module elsewhere has none', () => {
  const cases = [
    ['rules/a.js', 1], ['state/a.js', 2], ['display/a.js', 3], ['features/a.js', 4], ['controls/a.js', 5],
    ['controls/deep/a.js', 5], ['start.js', 6], ['surface.js', 6],
  ];
  for (const [path, layer] of cases) assert.equal(layerOf(path), layer, path);
  for (const path of ['util/a.js', 'Rules/a.js', 'other/rules/a.js']) {
    assert.throws(() => layerOf(path), new RegExp(`${path}: not in a layer folder`), path);
  }
});

test('a module in an unknown folder is refused, and named', () => {
  withTree({ ...CLEAN, 'helpers/fmt.js': 'export const fmt = 1;\n', 'helpers/pad.js': 'export const pad = 1;\n' }, (dir) => {
    assert.throws(() => checkLayers(dir), /not in a layer folder .*: helpers\/fmt\.js, helpers\/pad\.js$/);
    assert.throws(() => assertLayered(dir), /helpers\/fmt\.js/);
  });
});

test('every form of import counts: static, re-exports and dynamic imports with a literal specifier', () => {
  const cases = [
    ["import { b } from '../state/b.js';", true],
    ["import '../state/b.js';", true],
    ["import * as B from '../state/b.js';", true],
    ["export { b } from '../state/b.js';", true],
    ["export * from '../state/b.js';", true],
    ["export * as B from '../state/b.js';", true],
    ["export const later = () => import('../state/b.js');", true],
    ['export const later = () => import(`../state/b.js`);', true],
    // A computed specifier cannot be followed; it is no edge (and no error).
    ["const name = 'b'; export const later = () => import('../state/' + name + '.js');", false],
  ];
  for (const [line, counts] of cases) {
    withTree({ 'rules/a.js': `${line}\n`, 'state/b.js': 'export const b = 1;\n' }, (dir) => {
      const { upward } = checkLayers(dir);
      assert.deepEqual(upward, counts ? [{ from: 'rules/a.js', to: 'state/b.js', fromLayer: 1, toLayer: 2 }] : [], line);
    });
  }
});

test('an upward import is refused and named, from any layer to any higher one', () => {
  withTree({
    ...CLEAN,
    // Looks down the tree's order of files but up the layers.
    'display/board.js': "import { panel } from '../controls/panel.js';\nexport const board = panel;\n",
    'state/store.js': "import { x } from '../start.js';\nexport const store = x;\n",
  }, (dir) => {
    const result = checkLayers(dir);
    assert.deepEqual(result.upward, [
      { from: 'display/board.js', to: 'controls/panel.js', fromLayer: 3, toLayer: 5 },
      { from: 'state/store.js', to: 'start.js', fromLayer: 2, toLayer: 6 },
    ]);
    assert.deepEqual(layerProblems(result), [
      'upward import: display/board.js (layer 3) imports controls/panel.js (layer 5)',
      'upward import: state/store.js (layer 2) imports start.js (layer 6)',
    ]);
    assert.throws(() => assertLayered(dir), /display\/board\.js \(layer 3\) imports controls\/panel\.js[^]*state\/store\.js/);
  });
});

test('cycles: up to 4 modules pass, 5 are refused; the figures count every cycle', () => {
  const cases = [
    // [ring sizes in one layer each, refused sizes, largest, in cycles]
    [[2], [], 2, 2],
    [[4], [], 4, 4],
    [[5], [5], 5, 5],
    [[3, 4], [], 4, 7],
    [[6, 2, 5], [6, 5], 6, 13],
  ];
  for (const [sizes, refused, largest, inCycles] of cases) {
    const files = Object.assign({}, ...sizes.map((n, i) => ring(['rules', 'state', 'display'][i], n)));
    withTree(files, (dir) => {
      const result = checkLayers(dir);
      const label = `rings of ${sizes.join(', ')}`;
      assert.deepEqual(result.upward, [], label);
      assert.deepEqual(result.cycles.map((c) => c.length), refused, label);
      assert.equal(result.largest, largest, label);
      assert.equal(result.inCycles, inCycles, label);
      if (refused.length) assert.throws(() => assertLayered(dir), /import cycle of \d+ modules \(more than 4\): \w+\/m0\.js/, label);
      else assert.doesNotThrow(() => assertLayered(dir), label);
    });
  }
  // The members are named, and the limit can be set.
  withTree(ring('features', 5), (dir) => {
    assert.deepEqual(checkLayers(dir).cycles, [['features/m0.js', 'features/m1.js', 'features/m2.js', 'features/m3.js', 'features/m4.js']]);
    assert.deepEqual(checkLayers(dir, { maxCycle: 5 }).cycles, []);
  });
});

test("the page's rules layer listens for no event and moves no focus: that is the display's work", () => {
  const dir = join(ROOT, 'page/js/rules');
  const found = [];
  for (const file of jsFiles(dir)) {
    full(parseModule(readFileSync(join(dir, file), 'utf8'), file), (n) => {
      const name = n.type === 'CallExpression' && n.callee.type === 'MemberExpression' && n.callee.property.name;
      if (['addEventListener', 'removeEventListener', 'focus', 'blur'].includes(name)) found.push(`rules/${file}: ${name}`);
    });
  }
  assert.deepEqual(found, []);
});

test('a relative import of a module that is not there is an error', () => {
  withTree({ 'rules/a.js': "import { b } from './b.js';\n" }, (dir) => {
    assert.throws(() => importGraph(dir), /rules\/a\.js: imports \.\/b\.js, which is not a module/);
  });
});

test('a page folder with no layer folder yet is not checked', () => {
  withTree(ring('', 6), (dir) => {
    assert.equal(checkLayers(dir).largest, 6);
    assert.doesNotThrow(() => assertLayered(dir));
  });
});

test('the command line lists what is wrong and exits 1, or prints the figures and exits 0', () => {
  const run = (dir) => spawnSync(process.execPath, [join(ROOT, 'tools/layers.mjs'), dir], { encoding: 'utf8' });
  withTree({ ...ring('rules', 5), ...ring('state', 3), 'display/a.js': "import './b.js';\n", 'display/b.js': "import '../controls/c.js';\n", 'controls/c.js': '' }, (dir) => {
    const r = run(dir);
    assert.equal(r.status, 1);
    assert.equal(r.stdout, [
      'upward import: display/b.js (layer 3) imports controls/c.js (layer 5)',
      'import cycle of 5 modules (more than 4): rules/m0.js, rules/m1.js, rules/m2.js, rules/m3.js, rules/m4.js',
      'largest cycle: 5 modules; modules in cycles: 8',
      '',
    ].join('\n'));
  });
  withTree(CLEAN, (dir) => {
    const r = run(dir);
    assert.equal(r.status, 0);
    assert.equal(r.stdout, 'largest cycle: 0 modules; modules in cycles: 0\n');
  });
  withTree({ 'lib/a.js': '' }, (dir) => {
    const r = run(dir);
    assert.equal(r.status, 1);
    assert.match(r.stderr, /^layers: not in a layer folder .*: lib\/a\.js/);
  });
});

test('without the npm packages the command says what to run first', () => {
  // A copy of the tool outside the project finds no node_modules above it, as in a fresh clone.
  const dir = mkdtempSync(join(tmpdir(), 'layers-bare-'));
  try {
    copyFileSync(join(ROOT, 'tools/layers.mjs'), join(dir, 'layers.mjs'));
    const r = spawnSync(process.execPath, [join(dir, 'layers.mjs'), dir], { encoding: 'utf8' });
    assert.equal(r.status, 2);
    assert.match(r.stderr, /run `npm ci` \(or scripts\/deps\) in the project root first/);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

// The packer on a whole fixture page: the real fonts, a document, a manifest.
const DOC = '<!DOCTYPE html>\n<html>\n<head>\n<meta charset="utf-8">\n<title>t</title>\n</head>\n<body>\n</body>\n</html>\n';
const MANIFEST = JSON.stringify({ document: 'page/index.html', styles: [], entry: 'page/js/start.js' });

async function pack(js, env) {
  const files = { 'page/index.html': DOC, 'page/manifest.json': MANIFEST };
  for (const [path, text] of Object.entries(js)) files[`page/js/${path}`] = text;
  const root = tree(files);
  symlinkSync(join(ROOT, 'node_modules'), join(root, 'node_modules'));
  const before = process.env.TOCKWHEEL_LAYERS_CHECK;
  if (env === undefined) delete process.env.TOCKWHEEL_LAYERS_CHECK;
  else process.env.TOCKWHEEL_LAYERS_CHECK = env;
  try {
    return await packPage({ root });
  } finally {
    if (before === undefined) delete process.env.TOCKWHEEL_LAYERS_CHECK;
    else process.env.TOCKWHEEL_LAYERS_CHECK = before;
    rmSync(root, { recursive: true, force: true });
  }
}

const PAGE = {
  'rules/tick.js': "export const tick = 'TICK-RULE';\n",
  'state/now.js': "import { tick } from '../rules/tick.js';\nexport const now = () => tick;\n",
  'start.js': "import { now } from './state/now.js';\ndocument.title = now();\n",
};

test('the packer packs a layered page and refuses one that breaks its layers, unless the check is off', async () => {
  assert.match(await pack(PAGE), /TICK-RULE/);
  const upward = { ...PAGE, 'rules/tick.js': "import { now } from '../state/now.js';\nexport const tick = 'TICK-RULE' + typeof now;\n" };
  await assert.rejects(pack(upward), /break their layers:\n {2}upward import: rules\/tick\.js \(layer 1\) imports state\/now\.js \(layer 2\)/);
  await assert.rejects(pack(upward, 'on'), /upward import: rules\/tick\.js/);
  assert.match(await pack(upward, 'off'), /TICK-RULE/);
});

test('the packer still packs a flat page, however knotted its imports', async () => {
  const doc = await pack({ ...ring('', 6), 'start.js': "import { m0 } from './m0.js';\ndocument.title = typeof m0;\n" });
  assert.match(doc, /function m5\(\)/);
});
