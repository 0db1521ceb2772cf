#!/usr/bin/env node
// Packs the page's sources into the one document the host embeds.
//
//   node tools/pack.mjs [output.html] [--service name=https://host ...] [--stats-key=KEY] [--door]
//
// Reads page/manifest.json and writes its document with, in the head, the
// content security policy and one <style> (the carried fonts as data: URLs,
// then the manifest's style sheets in order) and, before </body>, the inert
// data blocks, the templates and one strict-mode classic <script>: the page's
// ES modules bundled by esbuild from the manifest's entry (format iife, not
// minified, names kept), so the packed document stays readable and stays one
// document. A missing import or export fails the build.
//
// --door (test builds only) also puts the internal names that the tests'
// interface lists (tests/page/door.mjs) on window: each readable, and those the
// list lets tests replace also writable, so that a test can look inside or
// wrap a function. Nothing else is put there, and a listed name that its module
// does not declare fails the pack. The shipped page never has it.

import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname, join, resolve, relative, sep } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import * as esbuild from 'esbuild';
import * as acorn from 'acorn';
import * as walk from 'acorn-walk';
import { assertLayered, jsFiles, parseModule } from './layers.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');
export const DEFAULT_OUT = join(ROOT, 'build/page/slatedeck.html');

// The defaults live in the page's own services module; a build replaces them.
export const { SERVICES: SERVICE_DEFAULTS, STATS_KEY: STATS_KEY_DEFAULT } = await import(pathToFileURL(join(ROOT, 'page/js/rules/services.js')).href);
// Addresses the page only links to (shown or opened, never fetched): they stay
// out of the policy's connect-src.
const LINK_ONLY = new Set(['prank']);

// The carried fonts. Archivo SemiBold in three subsets (the base one without a
// range), and Roboto Condensed for Cyrillic and Greek under our own family
// name so that it never collides with an installed Roboto Condensed.
export const FALLBACK_FAMILY = 'Slatedeck Narrow';
const FONTS = [
  { family: 'Archivo', file: '@fontsource/archivo/files/archivo-latin-600-normal.woff2' },
  { family: 'Archivo', file: '@fontsource/archivo/files/archivo-latin-ext-600-normal.woff2',
    range: 'U+0100-02BA,U+02BD-02C5,U+02C7-02CC,U+02CE-02D7,U+02DD-02FF,U+0304,U+0308,U+0329,U+1D00-1DBF,U+1E00-1E9F,U+1EF2-1EFF,U+2020,U+20A0-20AB,U+20AD-20C0,U+2113,U+2C60-2C7F,U+A720-A7FF' },
  { family: 'Archivo', file: '@fontsource/archivo/files/archivo-vietnamese-600-normal.woff2',
    range: 'U+0102-0103,U+0110-0111,U+0128-0129,U+0168-0169,U+01A0-01A1,U+01AF-01B0,U+0300-0301,U+0303-0304,U+0308-0309,U+0323,U+0329,U+1EA0-1EF9,U+20AB' },
  { family: FALLBACK_FAMILY, file: '@fontsource/roboto-condensed/files/roboto-condensed-cyrillic-600-normal.woff2',
    range: 'U+0301,U+0400-045F,U+0490-0491,U+04B0-04B1,U+2116' },
  { family: FALLBACK_FAMILY, file: '@fontsource/roboto-condensed/files/roboto-condensed-greek-600-normal.woff2',
    range: 'U+0370-0377,U+037A-037F,U+0384-038A,U+038C,U+038E-03A1,U+03A3-03FF' },
];

/** An https origin with nothing in it that could change the policy's meaning. */
export function checkServiceAddress(name, value) {
  let u;
  try { u = new URL(value); } catch { throw new Error(`service ${name}: not an address: ${value}`); }
  if (u.protocol !== 'https:' || u.username || u.password || /[\s;,'"<>]/.test(value)) {
    throw new Error(`service ${name}: must be a plain https address: ${value}`);
  }
  return u.origin;
}

// Addresses whose path is part of the setting: the document store's documents
// root names its project. The policy still lists only the origin.
const WITH_PATH = new Set(['docStore']);

/** The address the page is given: the origin, or for WITH_PATH services the
 * origin and a plain path (no query, no fragment, no trailing slash). */
export function serviceBase(name, value) {
  const origin = checkServiceAddress(name, value);
  if (!WITH_PATH.has(name)) return origin;
  const u = new URL(value);
  if (u.search || u.hash || value.includes('?') || value.includes('#') || !/^[A-Za-z0-9._~()/-]*$/.test(u.pathname) ||
    value.includes('..')) {
    throw new Error(`service ${name}: only a plain path may follow the host: ${value}`);
  }
  return origin + u.pathname.replace(/\/+$/, '');
}

/** The statistics project's key: empty (statistics never run), or the
 * service's form: a four-character prefix ending in "_", then 44 letters
 * and digits. Anything else fails the build rather than reach the page. */
export function checkStatsKey(value) {
  const v = String(value);
  if (v !== '' && !/^[A-Za-z0-9]{3}_[A-Za-z0-9]{44}$/.test(v)) {
    throw new Error('stats key: must be empty or a 4-character prefix ending in "_" and 44 letters and digits');
  }
  return v;
}

/** The content security policy: scripts and styles from ourselves and inline,
 * pictures, fonts and media also from data: and blob:, connections to
 * ourselves and the services, and no frames, workers, objects or forms. */
export function contentSecurityPolicy(services) {
  const fetched = Object.entries(services).filter(([k]) => !LINK_ONLY.has(k));
  const origins = [...new Set(fetched.map(([k, v]) => checkServiceAddress(k, v)))];
  return [
    "default-src 'self'",
    "script-src 'self' 'unsafe-inline'",
    "style-src 'self' 'unsafe-inline'",
    "img-src 'self' data: blob:",
    "font-src 'self' data: blob:",
    "media-src 'self' data: blob:",
    `connect-src 'self' ${origins.join(' ')}`,
    "frame-src 'none'",
    "child-src 'none'",
    "worker-src 'none'",
    "object-src 'none'",
    "form-action 'none'",
  ].join('; ');
}

/** JSON that is safe inside an inline script (no "</script", no "<!--"). */
export function scriptJson(value) {
  return JSON.stringify(value)
    .replace(/</g, '\\u003c')
    .replace(/\u2028/g, '\\u2028')
    .replace(/\u2029/g, '\\u2029');
}

function readJson(path) {
  try { return JSON.parse(readFileSync(path, 'utf8')); } catch (e) { throw new Error(`${path}: ${e.message}`); }
}

function fontFaces(root) {
  return FONTS.map(({ family, file, range }) => {
    const data = readFileSync(join(root, 'node_modules', file)).toString('base64');
    return '@font-face{' +
      `font-family:"${family}";font-style:normal;font-weight:100 900;font-display:block;` +
      `src:url(data:font/woff2;base64,${data}) format("woff2");` +
      (range ? `unicode-range:${range};` : '') + '}';
  }).join('\n');
}

function readSource(root, rel, closer) {
  const text = readFileSync(join(root, rel), 'utf8');
  if (text.toLowerCase().includes(closer)) throw new Error(`${rel} contains "${closer}"`);
  return `/* ${rel} */\n${text.replace(/\s*$/, '')}\n`;
}

/** Style sheets kept inert in <template> elements (manifest "templates":
 * [{ "id", "file" }]) until a script takes them out, e.g. the vintage textures. */
function templates(root, manifest) {
  return (manifest.templates || []).map((t) => {
    if (!/^[A-Za-z][A-Za-z0-9_-]*$/.test(t.id || '')) throw new Error(`bad template id: ${t.id}`);
    return `<template id="${t.id}"><style>\n${readSource(root, t.file, '</style')}</style></template>\n`;
  }).join('');
}

/** Data blocks (manifest "data": [{ "id", "name", "file" }]): each JSON file
 * as an inert script element of type "text/plain" whose text is
 * "var <name>=<json>;", read by the page once, on first use (embeddedData). */
function dataBlocks(root, manifest) {
  return (manifest.data || []).map((d) => {
    if (!/^[A-Za-z][A-Za-z0-9_-]*$/.test(d.id || '')) throw new Error(`bad data block id: ${d.id}`);
    if (!/^[A-Za-z_$][A-Za-z0-9_$]*$/.test(d.name || '')) throw new Error(`bad data block name: ${d.name}`);
    const json = scriptJson(readJson(join(root, d.file)));
    return `<script type="text/plain" id="${d.id}">var ${d.name}=${json};</script>\n`;
  }).join('');
}

/** The names a module declares at its top level, each with whether it can be
 * assigned (function, let, var) or not (const, class). */
export function topLevelNames(source, path = 'module') {
  const ast = parseModule(source, path);
  const out = [];
  const add = (id, writable) => { if (id && id.type === 'Identifier') out.push({ name: id.name, writable }); };
  for (let n of ast.body) {
    if (n.type === 'ExportNamedDeclaration' && n.declaration) n = n.declaration;
    if (n.type === 'FunctionDeclaration') add(n.id, true);
    else if (n.type === 'ClassDeclaration') add(n.id, false);
    else if (n.type === 'VariableDeclaration') for (const d of n.declarations) add(d.id, n.kind !== 'const');
  }
  return out;
}

// Names the page may use without declaring or importing them: the browser's.
const BROWSER_GLOBALS = new Set([
  'window', 'document', 'navigator', 'location', 'history', 'screen', 'console', 'performance', 'localStorage',
  'sessionStorage', 'indexedDB', 'crypto', 'fetch', 'AbortController', 'Blob', 'File', 'FileReader', 'URL',
  'URLSearchParams', 'TextEncoder', 'TextDecoder', 'atob', 'btoa', 'Intl', 'CSS', 'Event', 'CustomEvent',
  'EventTarget', 'Node', 'Element', 'HTMLElement', 'Image', 'DOMParser', 'MutationObserver', 'ResizeObserver',
  'IntersectionObserver', 'requestAnimationFrame', 'cancelAnimationFrame', 'requestIdleCallback',
  'cancelIdleCallback', 'setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'queueMicrotask',
  'structuredClone', 'getComputedStyle', 'matchMedia', 'AudioContext', 'OfflineAudioContext', 'webkitAudioContext',
  'EventSource', 'WebSocket', 'devicePixelRatio', 'innerWidth', 'innerHeight', 'OffscreenCanvas', 'ImageData',
  'createImageBitmap', 'Response', 'Request', 'Headers', 'FormData', 'DOMException', 'visualViewport',
]);

// Node's own globals, which the name check runs beside but the page never has.
const NODE_ONLY = new Set(['process', 'Buffer', 'global', 'setImmediate', 'clearImmediate', 'require', 'module',
  'exports', '__filename', '__dirname']);

/** The names a module uses that it neither declares anywhere nor imports, and
 * that are neither the language's nor the browser's: each one would be a
 * ReferenceError (or a silent read of some stray global) when it runs. */
export function freeNames(source, path = 'module') {
  const ast = acorn.parse(source, { ecmaVersion: 'latest', sourceType: 'module' });
  const declared = new Set();
  const declare = (p) => {
    if (!p) return;
    if (p.type === 'Identifier') declared.add(p.name);
    else if (p.type === 'ObjectPattern') for (const q of p.properties) declare(q.type === 'RestElement' ? q.argument : q.value);
    else if (p.type === 'ArrayPattern') for (const q of p.elements) declare(q);
    else if (p.type === 'RestElement') declare(p.argument);
    else if (p.type === 'AssignmentPattern') declare(p.left);
  };
  walk.full(ast, (n) => {
    if (n.type === 'VariableDeclarator') declare(n.id);
    else if (n.type === 'FunctionDeclaration' || n.type === 'FunctionExpression' || n.type === 'ArrowFunctionExpression') {
      if (n.id) declare(n.id);
      for (const p of n.params) declare(p);
    } else if (n.type === 'ClassDeclaration' || n.type === 'ClassExpression') declare(n.id);
    else if (n.type === 'CatchClause') declare(n.param);
    else if (n.type === 'ImportSpecifier' || n.type === 'ImportDefaultSpecifier' || n.type === 'ImportNamespaceSpecifier') declare(n.local);
  });
  const free = new Set();
  walk.fullAncestor(ast, (n, _s, anc) => {
    if (n.type !== 'Identifier') return;
    const p = anc[anc.length - 2];
    if (p && (p.type === 'MemberExpression' || p.type === 'MetaProperty') && p.property === n && !p.computed) return;
    if (p && (p.type === 'Property' || p.type === 'PropertyDefinition' || p.type === 'MethodDefinition') && p.key === n && !p.computed && !(p.shorthand && p.value === n)) return;
    if (p && (p.type === 'ExportSpecifier' || p.type === 'ImportSpecifier' || p.type === 'LabeledStatement' ||
      p.type === 'BreakStatement' || p.type === 'ContinueStatement')) return;
    if (declared.has(n.name) || BROWSER_GLOBALS.has(n.name)) return;
    if (n.name in globalThis && !NODE_ONLY.has(n.name)) return;
    free.add(n.name);
  });
  return [...free].sort();
}

/** The tests' interface of the page (tests/page/door.mjs): for each module,
 * by its path under page/js, the names tests may read and those they may also
 * replace. */
export const DOOR_LIST = join(ROOT, 'tests/page/door.mjs');

/** The door's list checked against its shape: module path -> { read, write },
 * each an array of names, a name listed once. Returns module -> Map(name ->
 * replaceable). Whether each module declares its names is checked when the
 * module is read. */
export function doorEntries(list) {
  if (!list || typeof list !== 'object' || Array.isArray(list)) throw new Error('door: the list must map modules to names');
  const out = new Map();
  const owner = new Map();
  for (const [module, entry] of Object.entries(list)) {
    if (!entry || typeof entry !== 'object' || Object.keys(entry).some((k) => k !== 'read' && k !== 'write')) {
      throw new Error(`door: ${module}: give { read: [...], write: [...] }`);
    }
    const names = new Map();
    for (const [kind, replaceable] of [['read', false], ['write', true]]) {
      const given = entry[kind] ?? [];
      if (!Array.isArray(given)) throw new Error(`door: ${module}: ${kind} must be a list of names`);
      for (const name of given) {
        if (typeof name !== 'string' || !/^[A-Za-z_$][\w$]*$/.test(name)) throw new Error(`door: ${module}: not a name: ${name}`);
        // Every listed name stands on one window: two modules cannot both offer one.
        if (owner.has(name)) throw new Error(`door: ${name} is listed twice (${owner.get(name)}, ${module})`);
        owner.set(name, module);
        names.set(name, replaceable);
      }
    }
    out.set(module, names);
  }
  return out;
}

/** The list the test build uses unless it is given one. */
async function defaultDoor() {
  return (await import(pathToFileURL(DOOR_LIST).href)).DOOR;
}

/** The text appended to a listed module in door builds: getters of the names
 * the list gives it, and setters of those it lets tests replace, exported as
 * __door. A listed name the module does not declare, or a constant listed as
 * replaceable, stops the pack: the list cannot name what is not there. */
function doorExport(module, declared, listed) {
  const kinds = new Map(declared.map((n) => [n.name, n.writable]));
  for (const [name, replaceable] of listed) {
    if (!kinds.has(name)) throw new Error(`door: ${module} declares no top-level ${name} (tests/page/door.mjs lists it)`);
    if (replaceable && !kinds.get(name)) throw new Error(`door: ${module}: ${name} is a constant; list it under read`);
  }
  const get = [...listed.keys()].map((name) => `${name}: () => ${name}`).join(', ');
  const set = [...listed].filter(([, w]) => w).map(([name]) => `${name}: (v) => { ${name} = v; }`).join(', ');
  return `\nexport const __door = { get: { ${get} }, set: { ${set} } };\n`;
}

const DOOR_INSTALL = `
for (const door of DOORS) {
  for (const name of Object.keys(door.get)) {
    try {
      Object.defineProperty(window, name, { configurable: true, enumerable: false, get: door.get[name],
        set: door.set[name] || (() => { throw new TypeError(name + ' is read-only in the test build (tests/page/door.mjs)'); }) });
    } catch (e) { console.warn('slatedeck: door: ' + name + ': ' + e.message); }
  }
}
`;

/** Bundles the page's modules into one classic script. */
async function bundle(root, manifest, services, statsKey, door) {
  const js = join(root, 'page/js');
  const entry = join(root, manifest.entry);
  const modules = jsFiles(js);
  // The services module (in whichever folder it stands) is replaced by the build's addresses.
  const servicesPath = join(js, modules.find((m) => m === 'services.js' || m.endsWith('/services.js')) || 'services.js');
  /** Door builds: the listed names of each module, by its full path. */
  const listed = new Map();
  if (door) {
    for (const [module, names] of doorEntries(door)) {
      if (!modules.includes(module)) throw new Error(`door: no module page/js/${module} (tests/page/door.mjs lists it)`);
      if (join(js, module) === entry) throw new Error(`door: ${module} is the entry; its names cannot be listed`);
      listed.set(join(js, module), names);
    }
  }
  const plugin = {
    name: 'tockwheel-page',
    setup(build) {
      build.onLoad({ filter: /\.js$/ }, (args) => {
        if (args.path === servicesPath) {
          const text = `export const SERVICES = Object.freeze(${scriptJson(services)});\n` +
            `export const STATS_KEY = ${scriptJson(statsKey)};\n`;
          const names = listed.get(args.path);
          return { contents: names ? text + doorExport(relative(js, args.path), topLevelNames(text), names) : text, loader: 'js' };
        }
        const text = readFileSync(args.path, 'utf8');
        const free = freeNames(text, args.path);
        if (free.length) throw new Error(`${relative(root, args.path)}: not declared, not imported: ${free.join(', ')}`);
        const names = listed.get(args.path);
        if (!names) return { contents: text, loader: 'js' };
        return { contents: text + doorExport(relative(js, args.path).split(sep).join('/'), topLevelNames(text, args.path), names), loader: 'js' };
      });
      // A table the page imports is one string read by JSON.parse: the browser reads
      // JSON several times faster than the same data written as object literals
      // (the 43 text tables are read at every start).
      build.onLoad({ filter: /\.json$/ }, (args) => {
        const text = JSON.stringify(readJson(args.path));
        return { contents: `export default JSON.parse(${JSON.stringify(text).replace(/</g, '\\u003c')});\n`, loader: 'js' };
      });
      build.onResolve({ filter: /^door:install$/ }, () => ({ path: 'install', namespace: 'door' }));
      build.onLoad({ filter: /.*/, namespace: 'door' }, () => {
        const own = [...listed.keys()].map((p) => relative(js, p).split(sep).join('/'));
        const imports = own.map((n, i) => `import { __door as d${i} } from ${JSON.stringify(join(js, n))};`).join('\n');
        return { contents: `${imports}\nconst DOORS = [${own.map((n, i) => `d${i}`).join(', ')}];\n${DOOR_INSTALL}`,
          loader: 'js', resolveDir: js };
      });
    },
  };
  const stdin = door
    ? { contents: `import 'door:install';\nimport ${JSON.stringify('./' + relative(js, entry))};\n`, resolveDir: js, sourcefile: 'door-entry.js' }
    : undefined;
  const result = await esbuild.build({
    ...(stdin ? { stdin } : { entryPoints: [entry] }),
    absWorkingDir: root,
    bundle: true,
    write: false,
    format: 'iife',
    platform: 'browser',
    target: 'es2022',
    minify: false,
    keepNames: true,
    charset: 'utf8',
    legalComments: 'none',
    logLevel: 'silent',
    plugins: [plugin],
  }).catch((e) => {
    const first = (e.errors || []).map((m) => `${m.location ? `${m.location.file}:${m.location.line}: ` : ''}${m.text}`);
    throw new Error(first.length ? first.join('\n') : e.message);
  });
  // Nothing in the script may end its element or open an HTML comment there:
  // such text can only stand in a string, a template, a pattern or a comment,
  // where "\x3C" reads as "<" again.
  const text = result.outputFiles[0].text.replace(/<(\/script|!--)/gi, '\\x3C$1');
  return `'use strict';\n${text}`;
}

/** Builds the document text. `door`: false (the shipped page), true (the
 * test build with the tests' list) or a list of the same shape. */
export async function packPage({ root = ROOT, services = SERVICE_DEFAULTS, statsKey = STATS_KEY_DEFAULT, door = false } = {}) {
  if (door === true) door = await defaultDoor();
  // Modules that break their layers refuse to pack (a still flat page/js is
  // not in layers yet and is let through; TOCKWHEEL_LAYERS_CHECK=off skips it).
  if (process.env.TOCKWHEEL_LAYERS_CHECK !== 'off') assertLayered(join(root, 'page/js'));
  const manifest = readJson(join(root, 'page/manifest.json'));
  let doc = readFileSync(join(root, manifest.document), 'utf8');

  const css = [fontFaces(root), ...manifest.styles.map((f) => readSource(root, f, '</style'))].join('\n');
  const checked = {};
  for (const [k, v] of Object.entries(services)) checked[k] = serviceBase(k, v);
  const js = await bundle(root, manifest, checked, checkStatsKey(statsKey), door);

  const meta = `<meta http-equiv="Content-Security-Policy" content="${contentSecurityPolicy(checked)}">`;
  if (!/<head>/.test(doc) || !/<\/head>/.test(doc) || !/<\/body>/.test(doc)) {
    throw new Error(`${manifest.document} needs <head>, </head> and </body>`);
  }
  // The policy must come before anything it governs; a function replacer
  // keeps "$" sequences in the sources from being read as patterns.
  doc = doc.replace(/(<head>(?:\s*<meta charset="[^"]*">)?)/, (m) => `${m}\n${meta}`);
  doc = doc.replace('</head>', () => `<style>\n${css}\n</style>\n</head>`);
  doc = doc.replace('</body>', () => `${dataBlocks(root, manifest)}${templates(root, manifest)}<script>\n${js}</script>\n</body>`);
  return doc;
}

function parseArgs(argv) {
  let out = DEFAULT_OUT;
  let door = false;
  let statsKey = STATS_KEY_DEFAULT;
  const services = { ...SERVICE_DEFAULTS };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--service') {
      const m = /^([A-Za-z]+)=(.+)$/.exec(argv[++i] || '');
      if (!m || !(m[1] in SERVICE_DEFAULTS)) throw new Error(`--service needs one of ${Object.keys(SERVICE_DEFAULTS).join(', ')}=https://...`);
      services[m[1]] = m[2];
    } else if (a.startsWith('--stats-key=')) {
      statsKey = a.slice('--stats-key='.length);
    } else if (a === '--door') {
      door = true;
    } else {
      out = resolve(a);
    }
  }
  return { out, services, statsKey, door };
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  try {
    const { out, services, statsKey, door } = parseArgs(process.argv.slice(2));
    const doc = await packPage({ services, statsKey, door });
    mkdirSync(dirname(out), { recursive: true });
    writeFileSync(out, doc);
  } catch (e) {
    process.stderr.write(`pack: ${e.message}\n`);
    process.exit(1);
  }
}
