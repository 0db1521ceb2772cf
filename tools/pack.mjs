#!/usr/bin/env node
// Packs the page's sources into the one document the host embeds.
//
//   node tools/pack.mjs [output.html] [--service name=https://host ...]
//
// Reads page/manifest.json and writes page/index.html with, in its head, the
// content security policy, one <style> (the carried fonts as data: URLs, then
// the manifest's style sheets in order) and, before </body>, one strict-mode
// <script> that starts with the service addresses and the data constants and
// goes on with the manifest's scripts in order. Plain concatenation: no
// transpiling, no renaming.

import { readFileSync, writeFileSync, mkdirSync, readdirSync } from 'node:fs';
import { dirname, join, resolve, basename } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');
export const DEFAULT_OUT = join(ROOT, 'build/page/slatedeck.html');

// Addresses of the web services the page talks to. They end up both in the
// policy's connect-src and in the page's SERVICES constant, so the two can
// never disagree. Services without a real public address use the reserved
// example domain; weather is the real forecast service.
export const SERVICE_DEFAULTS = Object.freeze({
  site: 'https://tockwheel.example.com',      // maker's site: pages, update file
  update: 'https://tockwheel.example.com',    // the update version file's host
  stats: 'https://stats.example.com',         // usage statistics (batch interface)
  weather: 'https://api.met.no',              // forecast service
  docStore: 'https://firestore.example.com',  // document store for library sync
  realtime: 'https://realtime.example.com',   // realtime database for the prank remote
});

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

/** The content security policy: scripts and styles from ourselves and inline,
 * pictures, fonts and media also from data: and blob:, connections to
 * ourselves and the services, and no frames, workers, objects or forms. */
export function contentSecurityPolicy(services) {
  const origins = [...new Set(Object.entries(services).map(([k, v]) => checkServiceAddress(k, v)))];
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

function dataConstant(root, entry) {
  if (!/^[A-Z][A-Z0-9_]*$/.test(entry.const || '')) throw new Error(`bad data constant name: ${entry.const}`);
  let value;
  if (entry.file) {
    value = readJson(join(root, entry.file));
  } else if (entry.dir) {
    value = {};
    const names = readdirSync(join(root, entry.dir)).filter((n) => n.endsWith('.json')).sort();
    for (const n of names) value[basename(n, '.json')] = readJson(join(root, entry.dir, n));
  } else {
    throw new Error(`data constant ${entry.const} names neither a file nor a dir`);
  }
  return `const ${entry.const} = ${scriptJson(value)};`;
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

/** Builds the document text. */
export function packPage({ root = ROOT, services = SERVICE_DEFAULTS } = {}) {
  const manifest = readJson(join(root, 'page/manifest.json'));
  let doc = readFileSync(join(root, manifest.document), 'utf8');

  const css = [fontFaces(root), ...manifest.styles.map((f) => readSource(root, f, '</style'))].join('\n');
  const checked = {};
  for (const [k, v] of Object.entries(services)) checked[k] = checkServiceAddress(k, v);
  const js = [
    "'use strict';",
    `const SERVICES = Object.freeze(${scriptJson(checked)});`,
    ...(manifest.data || []).map((e) => dataConstant(root, e)),
    ...manifest.scripts.map((f) => readSource(root, f, '</script')),
  ].join('\n');

  const meta = `<meta http-equiv="Content-Security-Policy" content="${contentSecurityPolicy(checked)}">`;
  if (!/<head>/.test(doc) || !/<\/head>/.test(doc) || !/<\/body>/.test(doc)) {
    throw new Error(`${manifest.document} needs <head>, </head> and </body>`);
  }
  // The policy must come before anything it governs; a function replacer
  // keeps "$" sequences in the sources from being read as patterns.
  doc = doc.replace(/(<head>(?:\s*<meta charset="[^"]*">)?)/, (m) => `${m}\n${meta}`);
  doc = doc.replace('</head>', () => `<style>\n${css}\n</style>\n</head>`);
  doc = doc.replace('</body>', () => `${templates(root, manifest)}<script>\n${js}\n</script>\n</body>`);
  return doc;
}

function parseArgs(argv) {
  let out = DEFAULT_OUT;
  const services = { ...SERVICE_DEFAULTS };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--service') {
      const m = /^([A-Za-z]+)=(.+)$/.exec(argv[++i] || '');
      if (!m || !(m[1] in SERVICE_DEFAULTS)) throw new Error(`--service needs one of ${Object.keys(SERVICE_DEFAULTS).join(', ')}=https://...`);
      services[m[1]] = m[2];
    } else {
      out = resolve(a);
    }
  }
  return { out, services };
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  try {
    const { out, services } = parseArgs(process.argv.slice(2));
    const doc = packPage({ services });
    mkdirSync(dirname(out), { recursive: true });
    writeFileSync(out, doc);
  } catch (e) {
    process.stderr.write(`pack: ${e.message}\n`);
    process.exit(1);
  }
}
