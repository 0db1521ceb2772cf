import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, writeFileSync, symlinkSync, rmSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { execFileSync } from 'node:child_process';
import { packPage, contentSecurityPolicy, checkServiceAddress, scriptJson, SERVICE_DEFAULTS } from '../../tools/pack.mjs';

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

test('the document gets the policy first, one style with the fonts, one strict script with the data', () => {
  const root = tree({
    'page/index.html': DOC,
    'page/manifest.json': {
      document: 'page/index.html',
      styles: ['page/a.css', 'page/b.css'],
      data: [{ const: 'CALENDAR', file: 'page/data/cal.json' }, { const: 'PHRASE_SETS', dir: 'page/data/phrases' }],
      scripts: ['page/one.js', 'page/two.js'],
    },
    'page/a.css': '.a { color: red; }',
    'page/b.css': '.b { content: "$&"; }',
    'page/one.js': "'use strict';\nfunction one() { return '$1'; }",
    'page/two.js': "'use strict';\none();",
    'page/data/cal.json': { en: { months: ['JAN'] }, x: '</script><!--' },
    'page/data/phrases/fr.json': { starter: ['B'] },
    'page/data/phrases/de.json': { starter: ['A'] },
    'page/data/phrases/notes.txt': 'ignored',
  });
  try {
    const doc = packPage({ root });
    const head = doc.slice(0, doc.indexOf('</head>'));
    assert.ok(head.indexOf('Content-Security-Policy') < head.indexOf('<style>'), 'policy before the style');
    assert.equal(doc.match(/<style>/g).length, 1);
    assert.equal(doc.match(/<script>/g).length, 1);
    assert.match(doc, /@font-face\{font-family:"Archivo";[^}]*font-weight:100 900;font-display:block;src:url\(data:font\/woff2;base64,/);
    assert.equal(doc.match(/font-family:"Archivo"/g).length, 3);
    assert.equal(doc.match(/font-family:"Slatedeck Narrow"/g).length, 2);
    assert.ok(doc.includes('.b { content: "$&"; }'), 'sources are copied literally');
    const script = doc.slice(doc.indexOf('<script>') + 8, doc.indexOf('</script>'));
    assert.ok(script.trimStart().startsWith("'use strict';"));
    assert.ok(script.indexOf('const CALENDAR = ') < script.indexOf('function one()'));
    assert.ok(script.includes("return '$1';"));
    assert.ok(script.includes('const PHRASE_SETS = {"de":{"starter":["A"]},"fr":{"starter":["B"]}};'));
    assert.ok(!script.includes('</script') && !script.includes('<!--'), 'data cannot end the script');
    // The data still reads back as it was written.
    const cal = script.slice(script.indexOf('const CALENDAR = ') + 17, script.indexOf(';\nconst PHRASE_SETS'));
    assert.deepEqual(JSON.parse(cal), { en: { months: ['JAN'] }, x: '</script><!--' });
    assert.ok(doc.indexOf('<script>') > doc.indexOf('<div id="clock">'), 'the script runs after the markup');
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});

test('a source that would end its element, or a broken manifest entry, stops the build', () => {
  const base = {
    'page/index.html': DOC,
    'page/ok.css': '.a{}',
    'page/ok.js': 'x();',
  };
  const rows = [
    { name: 'script closer', files: { 'page/bad.js': 'let s = "</SCRIPT>";' }, manifest: { styles: ['page/ok.css'], scripts: ['page/bad.js'] }, err: /contains/ },
    { name: 'style closer', files: { 'page/bad.css': '/* </style> */' }, manifest: { styles: ['page/bad.css'], scripts: ['page/ok.js'] }, err: /contains/ },
    { name: 'bad constant name', files: { 'page/d.json': '{}' }, manifest: { styles: [], scripts: [], data: [{ const: 'x; alert(1)', file: 'page/d.json' }] }, err: /bad data constant/ },
    { name: 'bad JSON', files: { 'page/d.json': '{' }, manifest: { styles: [], scripts: [], data: [{ const: 'D', file: 'page/d.json' }] }, err: /d\.json/ },
    { name: 'missing file', files: {}, manifest: { styles: ['page/none.css'], scripts: [] }, err: /ENOENT/ },
  ];
  for (const r of rows) {
    const root = tree({ ...base, ...r.files, 'page/manifest.json': { document: 'page/index.html', ...r.manifest } });
    try {
      assert.throws(() => packPage({ root }), r.err, r.name);
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  }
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
  assert.equal(parts['connect-src'], "'self' https://tockwheel.example.com https://stats.example.com https://api.met.no " +
    'https://firestore.example.com https://realtime.example.com');
  assert.equal(scriptJson('a</b\u2028'), '"a\\u003c/b\\u2028"');
});

test('the command line writes the document where it is told and takes service addresses', () => {
  const dir = mkdtempSync(join(tmpdir(), 'tockwheel-pack-out-'));
  try {
    const out = join(dir, 'sub', 'page.html');
    execFileSync(process.execPath, [join(ROOT, 'tools/pack.mjs'), out, '--service', 'weather=https://weather.example.org']);
    const doc = readFileSync(out, 'utf8');
    assert.match(doc, /connect-src 'self' [^;]*https:\/\/weather\.example\.org/);
    assert.ok(doc.includes('"weather":"https://weather.example.org"'));
    assert.throws(() => execFileSync(process.execPath, [join(ROOT, 'tools/pack.mjs'), out, '--service', 'weather=http://plain.example.org'],
      { stdio: 'pipe' }));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
