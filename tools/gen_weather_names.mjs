#!/usr/bin/env node
// Makes page/data/weather_names.json: the weather's condition names.
//
//   node tools/gen_weather_names.mjs [gweather-root]
//
// Input: tools/data/weather_names.src.json, which holds
//  - the forecast service's 41 symbol codes (without their day/night suffix)
//    with their English and Norwegian names, as the service's symbol legend
//    words them;
//  - four tables of state names per interface language (WX_HA, WX_HA22, WX_WD,
//    WX_BREEZY), ten names each in the order of "keys", null where a table
//    has no name; written and proof-read by us;
//  - how the fifth table (WX_GNOME) is read from the weather catalogues
//    (libgweather-4.0.mo) of the Debian package libgweather-4-common (GPL-2+),
//    unpacked under gweather-root (default "/"): one catalogue text per state,
//    with our completions and corrections where a catalogue lacks a name or
//    names another condition.
// The state of every code follows from the code itself (see stateOf).

import { readFileSync, writeFileSync, existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const SRC = join(ROOT, 'tools/data/weather_names.src.json');
const OUT = join(ROOT, 'page/data/weather_names.json');

/** A gettext .mo catalogue as a Map of msgid → translation. */
function readMo(path) {
  const b = readFileSync(path);
  const le = b.readUInt32LE(0) === 0x950412de;
  if (!le && b.readUInt32BE(0) !== 0x950412de) throw new Error(`${path}: not a .mo catalogue`);
  const u32 = (o) => (le ? b.readUInt32LE(o) : b.readUInt32BE(o));
  const n = u32(8), ids = u32(12), strs = u32(16);
  const out = new Map();
  for (let i = 0; i < n; i++) {
    const id = b.toString('utf8', u32(ids + i * 8 + 4), u32(ids + i * 8 + 4) + u32(ids + i * 8));
    const str = b.toString('utf8', u32(strs + i * 8 + 4), u32(strs + i * 8 + 4) + u32(strs + i * 8));
    if (id && str) out.set(id, str.split('\0')[0]);
  }
  return out;
}

/** The state of a symbol code: thunder first (snow with thunder stays snow),
 * then sleet, snow, heavy rain, rain, and the sky codes. */
function stateOf(code) {
  if (code === 'snowandthunder') return 'snowy';
  if (code.includes('thunder')) return 'lightning-rainy';
  if (code.includes('sleet')) return 'snowy-rainy';
  if (code.includes('snow')) return 'snowy';
  if (code.startsWith('heavyrain')) return 'pouring';
  if (code.includes('rain')) return 'rainy';
  return { clearsky: 'sunny', fair: 'partlycloudy', partlycloudy: 'partlycloudy', cloudy: 'cloudy', fog: 'fog' }[code];
}

function main() {
  const src = JSON.parse(readFileSync(SRC, 'utf8'));
  const root = resolve(process.argv[2] || '/');
  const keys = src.keys;
  const check = (name, table) => {
    for (const [lang, row] of Object.entries(table)) {
      if (!Array.isArray(row) || row.length !== keys.length) throw new Error(`${name}.${lang}: needs ${keys.length} names`);
      for (const v of row) if (v !== null && (typeof v !== 'string' || !v.trim())) throw new Error(`${name}.${lang}: bad name`);
    }
  };
  const gnome = {};
  for (const [lang, locale] of Object.entries(src.gnome.langs)) {
    const p = join(root, 'usr/share/locale', locale, 'LC_MESSAGES/libgweather-4.0.mo');
    if (!existsSync(p)) throw new Error(`${p} missing: install libgweather-4-common or give its unpacked root`);
    const mo = readMo(p);
    const fill = src.gnome.fill[lang] || {};
    gnome[lang] = keys.map((k, i) => fill[k] || mo.get(src.gnome.msgids[i]) || null);
  }
  const tables = { WX_HA: src.WX_HA, WX_HA22: src.WX_HA22, WX_WD: src.WX_WD, WX_BREEZY: src.WX_BREEZY, WX_GNOME: gnome };
  for (const [name, t] of Object.entries(tables)) check(name, t);
  const haOf = {};
  for (const code of Object.keys(src.met)) {
    const s = stateOf(code);
    if (!keys.includes(s)) throw new Error(`${code}: no state`);
    haOf[code] = s;
  }
  if (Object.keys(src.met).length !== 41) throw new Error('expected 41 symbol codes');
  const out = { keys, met: src.met, haOf, tables };
  writeFileSync(OUT, JSON.stringify(out, null, 1) + '\n');
  const langs = new Set(Object.values(tables).flatMap((t) => Object.keys(t)));
  process.stdout.write(`${Object.keys(src.met).length} codes, ${langs.size} languages\n`);
}

main();
