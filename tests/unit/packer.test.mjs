import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, writeFileSync, symlinkSync, rmSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { execFileSync } from 'node:child_process';
import { packPage, contentSecurityPolicy, checkServiceAddress, checkStatsKey, scriptJson, serviceBase, topLevelNames, SERVICE_DEFAULTS } from '../../tools/pack.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

// A small page tree with the real fonts, packed in a temporary folder.
function tree(files) {
  const root = mkdtempSync(join(tmpdir(), 'tockwheel-pack-'));
  symlinkSync(join(ROOT, 'node_modules'), join(root, 'node_modules'));
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), typeof text === 'string' ? text : JSON.stringify(text));
  }
  return root;
}

const DOC = '<!DOCTYPE html>\n<html>\n<head>\n<meta charset="utf-8">\n<title>t</title>\n</head>\n<body>\n<div id="clock"></div>\n</body>\n</html>\n';
const MANIFEST = { document: 'page/index.html', styles: ['page/a.css', 'page/b.css'], entry: 'page/js/start.js' };
const SERVICES_JS = "export const SERVICES = Object.freeze({ site: 'https://tockwheel.example.com' });\n";

test('the document gets the policy first, one style with the fonts, one strict script bundled from the modules', async () => {
  const root = tree({
    'page/index.html': DOC,
    'page/manifest.json': MANIFEST,
    'page/a.css': '.a { color: red; }',
    'page/b.css': '.b { content: "$&"; }',
    'page/js/services.js': SERVICES_JS,
    'page/js/one.js': "import CAL from '../data/cal.json' with { type: 'json' };\n" +
      "export function one() { return '$1' + CAL.en.months[0] + '</SCRIPT>'.length + CAL.x + /<!--/.test('<!--'); }\n",
    'page/js/start.js': "import { one } from './one.js';\nimport { SERVICES } from './services.js';\ndocument.title = one() + SERVICES.site;\n",
    'page/data/cal.json': { en: { months: ['JAN'] }, x: '</script><!--' },
  });
  try {
    const doc = await packPage({ root });
    const head = doc.slice(0, doc.indexOf('</head>'));
    assert.ok(head.indexOf('Content-Security-Policy') < head.indexOf('<style>'), 'policy before the style');
    assert.equal(doc.match(/<style>/g).length, 1);
    assert.equal(doc.match(/<script>/g).length, 1);
    assert.match(doc, /@font-face\{font-family:"Archivo";[^}]*font-weight:100 900;font-display:block;src:url\(data:font\/woff2;base64,/);
    assert.equal(doc.match(/font-family:"Archivo"/g).length, 3);
    assert.equal(doc.match(/font-family:"Slatedeck Narrow"/g).length, 2);
    assert.ok(doc.includes('.b { content: "$&"; }'), 'style sheets are copied literally');
    const script = doc.slice(doc.indexOf('<script>') + 8, doc.indexOf('</script>'));
    assert.ok(script.trimStart().startsWith("'use strict';"), 'strict mode');
    assert.match(script, /\(\(\) => \{/, 'one function scope (iife)');
    assert.ok(script.includes('function one()'), 'names are kept, nothing minified');
    assert.ok(script.includes("return \"$1\" + ") || script.includes("return '$1' + "), '"$" sequences are kept');
    assert.ok(!/<\/script|<!--/i.test(script), 'data cannot end the script');
    assert.match(script, /JSON\.parse\(/, 'a JSON table is one string read by JSON.parse, not object literals');
    assert.ok(script.includes('"https://tockwheel.example.com"'), 'the services module carries the build\'s addresses');
    assert.ok(!script.includes('__door'), 'no door in a plain build');
    assert.ok(doc.indexOf('<script>') > doc.indexOf('<div id="clock">'), 'the script runs after the markup');
    // The bundle runs and the data reads back as it was written.
    const seen = {};
    new Function('document', script)(seen);
    assert.equal(seen.title, '$1JAN9</script><!--truehttps://tockwheel.example.com');
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});

test('data blocks go before the script as inert text the page parses back; text that would end the element is escaped', async () => {
  const root = tree({
    'page/index.html': DOC,
    'page/manifest.json': { ...MANIFEST, data: [{ id: 'dataX', name: 'DATA_X', file: 'page/data/x.json' }] },
    'page/a.css': '.a{}',
    'page/b.css': '.b{}',
    'page/js/services.js': SERVICES_JS,
    'page/js/start.js': 'document.title = 1;\n',
    'page/data/x.json': [{ pcm: 'AAA=', note: '</script><!--' }],
  });
  try {
    const doc = await packPage({ root });
    const m = /<script type="text\/plain" id="dataX">([^<]*)<\/script>/.exec(doc);
    assert.ok(m, 'the block is there, whole');
    assert.ok(doc.indexOf(m[0]) < doc.indexOf('<script>'), 'before the script');
    const text = m[1];
    assert.ok(text.startsWith('var DATA_X=') && text.endsWith(';'));
    assert.deepEqual(JSON.parse(text.slice(text.indexOf('=') + 1, text.lastIndexOf(';'))), [{ pcm: 'AAA=', note: '</script><!--' }]);
    for (const bad of [{ id: '1x', name: 'A', file: 'page/data/x.json' }, { id: 'x', name: 'a-b', file: 'page/data/x.json' }]) {
      writeFileSync(join(root, 'page/manifest.json'), JSON.stringify({ ...MANIFEST, data: [bad] }));
      await assert.rejects(packPage({ root }), /bad data block/);
    }
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});

test('a missing import or export, an undeclared name, or a source that would end its element stops the build', async () => {
  const base = {
    'page/index.html': DOC,
    'page/manifest.json': MANIFEST,
    'page/a.css': '.a{}',
    'page/b.css': '.b{}',
    'page/js/services.js': SERVICES_JS,
    'page/js/start.js': "import { one } from './one.js';\none();\n",
    'page/js/one.js': 'export function one() { return 1; }\n',
  };
  const rows = [
    { name: 'missing export', files: { 'page/js/one.js': 'export function uno() { return 1; }\n' }, err: /No matching export/ },
    { name: 'missing module', files: { 'page/js/start.js': "import { two } from './two.js';\ntwo();\n" }, err: /two\.js/ },
    { name: 'name never imported', files: { 'page/js/start.js': "import { one } from './one.js';\none(); applyAll();\n" }, err: /not imported: applyAll/ },
    { name: 'guard over a missing name', files: { 'page/js/start.js': "typeof initPanel === 'function' && initPanel();\n" }, err: /not imported: initPanel/ },
    { name: 'style closer', files: { 'page/b.css': '/* </style> */' }, err: /contains/ },
    { name: 'missing style sheet', files: { 'page/manifest.json': { ...MANIFEST, styles: ['page/none.css'] } }, err: /ENOENT/ },
    { name: 'broken manifest', files: { 'page/manifest.json': '{' }, err: /manifest\.json/ },
  ];
  for (const r of rows) {
    const root = tree({ ...base, ...r.files });
    try {
      await assert.rejects(packPage({ root }), r.err, r.name);
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  }
});

test('the test build puts only the listed names on window, replaceable where the list says; the shipped one none', async () => {
  const root = tree({
    'page/index.html': DOC,
    'page/manifest.json': MANIFEST,
    'page/a.css': '', 'page/b.css': '',
    'page/js/services.js': SERVICES_JS,
    'page/js/one.js': 'let hidden = 1;\nconst FIXED = 2;\nlet unlisted = 3;\nexport function one() { return hidden + FIXED; }\n',
    'page/js/start.js': "import { one } from './one.js';\nwindow.first = one();\n",
  });
  const list = { 'one.js': { read: ['FIXED'], write: ['hidden', 'one'] } };
  try {
    assert.deepEqual(topLevelNames('let a = 1, b;\nexport const C = 2;\nexport function f() {}\nclass K {}\n'),
      [{ name: 'a', writable: true }, { name: 'b', writable: true }, { name: 'C', writable: false },
        { name: 'f', writable: true }, { name: 'K', writable: false }]);
    const run = (doc) => {
      const script = doc.slice(doc.indexOf('<script>') + 8, doc.indexOf('</script>'));
      const win = {};
      new Function('window', 'console', script)(win, console);
      return win;
    };
    const plain = run(await packPage({ root }));
    assert.equal(plain.first, 3);
    assert.equal(Object.getOwnPropertyDescriptor(plain, 'one'), undefined);
    const win = run(await packPage({ root, door: list }));
    assert.equal(win.first, 3, 'the door is open before the start-up runs');
    assert.equal(win.hidden, 1);
    assert.equal(win.FIXED, 2);
    assert.ok(!('unlisted' in win), 'a name the list does not give stays inside');
    win.hidden = 10;
    assert.equal(win.one(), 12, 'a write reaches the module');
    assert.throws(() => { win.FIXED = 5; }, /read-only/);
    const real = win.one;
    win.one = () => 'wrapped';
    assert.equal(win.one(), 'wrapped');
    win.one = real;
    // A list that names what is not there, or lets a constant be replaced, stops the pack.
    const bad = [
      [{ 'one.js': { read: ['gone'] } }, /one\.js declares no top-level gone/],
      [{ 'one.js': { write: ['FIXED'] } }, /FIXED is a constant/],
      [{ 'two.js': { read: ['x'] } }, /no module page\/js\/two\.js/],
      [{ 'one.js': { read: ['hidden'], write: ['hidden'] } }, /hidden is listed twice/],
      [{ 'start.js': { read: ['one'] } }, /is the entry/],
      [{ 'one.js': { reach: ['hidden'] } }, /give \{ read/],
    ];
    for (const [door, err] of bad) await assert.rejects(packPage({ root, door }), err, JSON.stringify(door));
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});

test('the tests\' list of the page\'s internals names only what the page declares', async () => {
  // The real page packed with the real list: a name the page lost fails here, not in a browser.
  const doc = await packPage({ door: true });
  assert.ok(doc.includes('__door'));
});

test('service addresses: plain https origins only, and they make the policy', () => {
  const good = [['https://api.met.no', 'https://api.met.no'], ['https://stats.example.com/batch/', 'https://stats.example.com'],
    ['https://x.example.com:8443', 'https://x.example.com:8443']];
  for (const [v, origin] of good) assert.equal(checkServiceAddress('s', v), origin);
  const bad = ['http://api.met.no', 'https://a.example.com; script-src *', "https://a.example.com'", 'https://u:p@a.example.com',
    'javascript:alert(1)', 'not a url', 'https://a.example.com x'];
  for (const v of bad) assert.throws(() => checkServiceAddress('s', v), /service s/, v);
  const csp = contentSecurityPolicy(SERVICE_DEFAULTS);
  const parts = Object.fromEntries(csp.split('; ').map((d) => [d.split(' ')[0], d.split(' ').slice(1).join(' ')]));
  assert.equal(parts['script-src'], "'self' 'unsafe-inline'");
  assert.equal(parts['style-src'], "'self' 'unsafe-inline'");
  for (const k of ['img-src', 'font-src', 'media-src']) assert.equal(parts[k], "'self' data: blob:", k);
  for (const k of ['frame-src', 'child-src', 'worker-src', 'object-src', 'form-action']) assert.equal(parts[k], "'none'", k);
  assert.equal(parts['connect-src'], "'self' https://tockwheel.example.com https://update-fallback.tockwheel.example.com " +
    'https://stats.example.com https://api.met.no https://firestore.example.com https://realtime.example.com',
  'the prank page is linked to, never fetched');
  assert.deepEqual(Object.keys(SERVICE_DEFAULTS), ['site', 'update', 'updateFallback', 'stats', 'weather', 'docStore', 'realtime', 'prank']);
  assert.equal(scriptJson('a</b\u2028'), '"a\\u003c/b\\u2028"');
});

test('the statistics key: empty, or the form of the service; nothing else reaches the page', () => {
  const key = 'abc_' + '0123456789abcdefghijklmnopqrstuvwxyzABCDEFGH';
  assert.equal(checkStatsKey(''), '');
  assert.equal(checkStatsKey(key), key);
  for (const bad of [key.slice(0, -1), key + 'x', 'abcd' + key.slice(4), key.slice(0, 10) + '"' + key.slice(11), 'ab_' + key.slice(3) + 'x']) {
    assert.throws(() => checkStatsKey(bad), /stats key/, bad);
  }
});

test('the command line writes the document where it is told and takes service addresses', () => {
  const dir = mkdtempSync(join(tmpdir(), 'tockwheel-pack-out-'));
  try {
    const out = join(dir, 'sub', 'page.html');
    execFileSync(process.execPath, [join(ROOT, 'tools/pack.mjs'), out, '--service', 'weather=https://weather.example.org']);
    const doc = readFileSync(out, 'utf8');
    assert.match(doc, /connect-src 'self' [^;]*https:\/\/weather\.example\.org/);
    for (const bad of ['weather=http://plain.example.org', 'nosuch=https://a.example.org']) {
      assert.throws(() => execFileSync(process.execPath, [join(ROOT, 'tools/pack.mjs'), out, '--service', bad], { stdio: 'pipe' }), bad);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('the document store keeps the path of its documents root; other services are origins; the policy lists origins', () => {
  const root = 'https://firestore.example.com/v1/projects/p-1/databases/(default)/documents';
  assert.equal(serviceBase('docStore', root + '/'), root);
  assert.equal(serviceBase('stats', 'https://stats.example.com/batch/'), 'https://stats.example.com');
  for (const bad of [root + '?key=1', root + '#x', 'https://d.example.com/a b', 'https://d.example.com/a/../b',
    "https://d.example.com/a'b", 'http://d.example.com/v1']) {
    assert.throws(() => serviceBase('docStore', bad), /service docStore/, bad);
  }
  const csp = contentSecurityPolicy({ ...SERVICE_DEFAULTS, docStore: root });
  assert.match(csp, /connect-src [^;]*https:\/\/firestore\.example\.com( |;|$)/);
  assert.equal(csp.includes('/v1/'), false);
});
