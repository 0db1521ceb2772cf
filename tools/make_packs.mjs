#!/usr/bin/env node
// Writes the sample theme packs into tests/fixtures/packs/ (or the folder given).
//
//   node tools/make_packs.mjs [folder]
//
// Every picture is drawn here, pixel by pixel, from a few seeded formulas (no
// outside art): PNG is written by this script (zlib from Node), WebP by cwebp
// (Debian's webp) and AVIF by avifenc (Debian's libavif-bin), both from the
// PNG. Together the packs use every kind of field of the format:
//   harbour-night     layers with portrait variants, drift, wind and flow,
//                     picture sprites up to the 24-copy limit, per-card
//                     palettes, every housing field; PNG, WebP and AVIF
//   paper-garden      decals on all four clock modules with shown and hidden
//                     variants, vector sprites
//   lantern-wraith    an apparition scare that attacks (four motion pictures)
//   gallery-portrait  a portrait scare with a second set that transforms
//   grave-hand, storm-window, attic-doll, crow-field, candle-procession,
//   harvest-pumpkin, bog-glass, catacomb-watcher
//                     one scare of each other mode (rise, lightning, doll,
//                     scarecrow, procession, pumpkin, swamp, catacomb)
//   deep-field        sizes at the limits: twelve pictures, one with the
//                     largest body a picture may have, and a file of exactly
//                     the largest size a dropped file may have
// The output is the same on every run with the same encoders.

import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateSync } from 'node:zlib';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');
export const PACKS_DIR = join(ROOT, 'tests/fixtures/packs');
const FILE_LIMIT = 12582912; // the largest file a drop installs, and all pictures together
const PICTURE_BYTES = 6291456; // the largest picture: 8 MiB of base64

// ---- pixels ----------------------------------------------------------------

/** A seeded generator (the same numbers on every run). */
function random(seed) {
  let n = seed >>> 0 || 1;
  return () => {
    n = (Math.imul(n, 1664525) + 1013904223) >>> 0;
    return n / 4294967296;
  };
}

const clamp = (v, lo = 0, hi = 1) => Math.min(hi, Math.max(lo, v));
const mix = (a, b, t) => a + (b - a) * t;
const smooth = (e0, e1, x) => { const t = clamp((x - e0) / (e1 - e0)); return t * t * (3 - 2 * t); };
const mixColor = (a, b, t) => [mix(a[0], b[0], t), mix(a[1], b[1], t), mix(a[2], b[2], t), mix(a[3] ?? 255, b[3] ?? 255, t)];

/** A picture of w × h RGBA pixels, each from fn(u, v, x, y) → [r, g, b, a]
 * with u and v from 0 to 1. */
function draw(w, h, fn) {
  const data = new Uint8Array(w * h * 4);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const c = fn((x + 0.5) / w, (y + 0.5) / h, x, y);
      const i = (y * w + x) * 4;
      data[i] = clamp(Math.round(c[0]), 0, 255);
      data[i + 1] = clamp(Math.round(c[1]), 0, 255);
      data[i + 2] = clamp(Math.round(c[2]), 0, 255);
      data[i + 3] = clamp(Math.round(c[3] ?? 255), 0, 255);
    }
  }
  return { w, h, data };
}

/** Soft disc coverage at distance d from the centre, radius r, edge e. */
const disc = (d, r, e = 0.004) => 1 - smooth(r - e, r + e, d);

/** Value noise in 0..1 (smooth, tiles nowhere). */
function noise2(seed) {
  const r = random(seed);
  const p = Array.from({ length: 512 }, () => r());
  const at = (i, j) => p[((i * 31 + j * 17) % 512 + 512) % 512];
  return (x, y) => {
    const i = Math.floor(x), j = Math.floor(y);
    const fx = x - i, fy = y - j;
    const sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    return mix(mix(at(i, j), at(i + 1, j), sx), mix(at(i, j + 1), at(i + 1, j + 1), sx), sy);
  };
}

// ---- PNG ---------------------------------------------------------------------

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
  return Buffer.concat([head, body, crc]);
}

/** A PNG of a picture: RGBA, or RGB when every pixel is opaque. With `size`,
 * a text chunk pads the file to exactly that many bytes. */
export function png(pic, size) {
  const opaque = pic.data.every((v, i) => i % 4 !== 3 || v === 255);
  const channels = opaque ? 3 : 4;
  const rows = Buffer.alloc(pic.h * (pic.w * channels + 1));
  let o = 0;
  for (let y = 0; y < pic.h; y++) {
    rows[o++] = 0;
    for (let x = 0; x < pic.w; x++) {
      const i = (y * pic.w + x) * 4;
      for (let c = 0; c < channels; c++) rows[o++] = pic.data[i + c];
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(pic.w, 0);
  ihdr.writeUInt32BE(pic.h, 4);
  ihdr[8] = 8;
  ihdr[9] = opaque ? 2 : 6;
  const parts = [Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(rows, { level: 9 }))];
  const end = chunk('IEND', Buffer.alloc(0));
  if (size !== undefined) {
    const have = parts.reduce((n, p) => n + p.length, 0) + end.length;
    const room = size - have - 12 - 'Comment'.length - 1;
    if (room < 0) throw new Error(`picture of ${have} bytes does not fit in ${size}`);
    parts.push(chunk('tEXt', Buffer.concat([Buffer.from('Comment\0', 'latin1'), Buffer.alloc(room, 0x2e)])));
  }
  parts.push(end);
  return Buffer.concat(parts);
}

// ---- encoders ----------------------------------------------------------------

let work = null;
function workDir() {
  if (!work) work = mkdtempSync(join(tmpdir(), 'tockwheel-packs-'));
  return work;
}

function webp(pic, quality = 80) {
  const src = join(workDir(), 'in.png');
  const out = join(workDir(), 'out.webp');
  writeFileSync(src, png(pic));
  execFileSync('cwebp', ['-quiet', '-q', String(quality), '-alpha_q', '90', src, '-o', out]);
  return readFileSync(out);
}

function avif(pic, quantizer = 28) {
  const src = join(workDir(), 'in.png');
  const out = join(workDir(), 'out.avif');
  writeFileSync(src, png(pic));
  execFileSync('avifenc', ['-s', '6', '-j', '2', '--min', String(quantizer - 8), '--max', String(quantizer),
    '--minalpha', '0', '--maxalpha', '16', src, out], { stdio: ['ignore', 'ignore', 'inherit'] });
  return readFileSync(out);
}

const dataUrl = (type, bytes) => `data:image/${type};base64,${Buffer.from(bytes).toString('base64')}`;

// ---- pictures ----------------------------------------------------------------

/** Harbour at night: sky, stars, moon, hills and a sea that mirrors the moon.
 * `tall` draws the portrait composition. */
function harbourScene(w, h) {
  const star = random(11);
  const stars = Array.from({ length: 160 }, () => [star(), star() * 0.55, 0.0008 + star() * 0.0016, 0.4 + star() * 0.6]);
  const wave = noise2(5);
  const aspect = w / h;
  const moon = [0.72, 0.2];
  const horizon = 0.62;
  return draw(w, h, (u, v) => {
    let c = mixColor([14, 20, 44], [52, 62, 104], smooth(0, horizon, v));
    for (const [sx, sy, r, a] of stars) {
      const d = Math.hypot((u - sx) * aspect, v - sy);
      if (d < 0.01) c = mixColor(c, [255, 250, 230], disc(d, r, 0.0012) * a);
    }
    const md = Math.hypot((u - moon[0]) * aspect, v - moon[1]);
    c = mixColor(c, [120, 130, 170], (1 - smooth(0.04, 0.2, md)) * 0.5);
    c = mixColor(c, [250, 244, 220], disc(md, 0.045, 0.003));
    const hill = horizon - 0.05 - 0.04 * Math.sin(u * 7.1 + 1) - 0.025 * Math.sin(u * 17.3);
    if (v > hill && v < horizon) c = mixColor(c, [16, 22, 34], smooth(hill, hill + 0.004, v));
    if (v >= horizon) {
      const depth = (v - horizon) / (1 - horizon);
      c = mixColor([30, 40, 72], [8, 12, 26], depth);
      const ripple = wave(u * 40, v * 220);
      const beam = Math.exp(-Math.pow((u - moon[0]) * aspect * 10, 2)) * (0.4 + 0.6 * ripple);
      c = mixColor(c, [230, 220, 180], beam * (1 - depth) * 0.8);
    }
    return c;
  });
}

/** Fog over the water: a translucent band that thins upward, `opacity` of
 * it drawn (the layer's own opacity stays 1, see harbourNight). */
function fogOverlay(w, h, seed, opacity) {
  const n = noise2(seed);
  return draw(w, h, (u, v) => {
    const band = smooth(0.45, 0.7, v) * (1 - smooth(0.85, 1, v));
    const a = band * (0.35 + 0.65 * n(u * 6, v * 3)) * 150 * opacity;
    return [200, 210, 230, a];
  });
}

/** Pier posts and a moored boat in silhouette along the bottom edge, `opacity`
 * of them drawn. */
function pierOverlay(w, h, opacity) {
  return draw(w, h, (u, v) => {
    let a = 0;
    for (let i = 0; i < 7; i++) {
      const x = 0.08 + i * 0.07;
      if (Math.abs(u - x) < 0.008 && v > 0.72 - (i % 2) * 0.03) a = 1;
    }
    if (v > 0.76 && v < 0.79 && u > 0.05 && u < 0.55) a = 1;
    const hull = Math.abs((u - 0.78) / 0.12) + Math.max(0, (0.86 - v) / 0.03);
    if (v > 0.83 && v < 0.9 && hull < 1) a = 1;
    if (Math.abs(u - 0.78) < 0.003 && v > 0.6 && v < 0.84) a = 1;
    return [10, 12, 18, a * 235 * opacity];
  });
}

/** A paper lantern with a warm glow. */
function lantern(size) {
  return draw(size, size, (u, v) => {
    const glow = Math.exp(-Math.pow(Math.hypot(u - 0.5, v - 0.5) * 4, 2));
    const body = Math.pow((u - 0.5) / 0.28, 2) + Math.pow((v - 0.55) / 0.3, 2) < 1;
    const rib = body && Math.abs(Math.sin((v - 0.55) * 40)) < 0.18;
    const cap = Math.abs(u - 0.5) < 0.12 && ((v > 0.2 && v < 0.27) || (v > 0.83 && v < 0.88));
    if (cap) return [60, 30, 20, 255];
    if (body) return rib ? [200, 70, 40, 255] : [255, 150 + 60 * glow, 70, 255];
    return [255, 190, 90, glow * 120];
  });
}

/** A firefly: a bright dot with a soft halo. */
function firefly(size) {
  return draw(size, size, (u, v) => {
    const d = Math.hypot(u - 0.5, v - 0.5);
    return [220, 255, 140, (disc(d, 0.08, 0.02) + Math.exp(-Math.pow(d * 5, 2)) * 0.5) * 255];
  });
}

/** Laid paper: warm, with a faint grain and chain lines. */
function paperScene(w, h) {
  const grain = noise2(21);
  return draw(w, h, (u, v, x) => {
    const g = grain(u * 300, v * 200) * 10 - 5;
    const chain = x % 48 < 2 ? -6 : 0;
    return [236 + g + chain, 228 + g + chain, 210 + g + chain];
  });
}

/** A sheet of eight stamps (4 × 2 cells of 128 px): flowers, stars, rings, leaves. */
function stampSheet() {
  const inks = [[170, 60, 60], [60, 90, 150], [60, 120, 80], [150, 110, 40]];
  return draw(512, 256, (u, v, x, y) => {
    const cell = Math.floor(x / 128) + 4 * Math.floor(y / 128);
    const cu = (x % 128) / 128 - 0.5;
    const cv = (y % 128) / 128 - 0.5;
    const r = Math.hypot(cu, cv);
    const t = Math.atan2(cv, cu);
    let a;
    switch (cell % 4) {
      case 0: a = disc(r, 0.25 + 0.12 * Math.cos(5 * t), 0.01) - disc(r, 0.08, 0.01); break;
      case 1: a = disc(r, 0.18 + 0.2 * Math.pow(Math.abs(Math.cos(2.5 * t)), 6), 0.01); break;
      case 2: a = disc(r, 0.38, 0.01) - disc(r, 0.3, 0.01) + disc(r, 0.12, 0.01); break;
      default: a = disc(Math.hypot(cu * 2.2, cv + Math.abs(cu) * 0.6), 0.42, 0.01);
    }
    const ink = inks[(cell + (cell > 3 ? 1 : 0)) % 4];
    return [...ink, clamp(a) * 230];
  });
}

/** A wraith: a pale hooded shape; `phase` 0..4 picks its pose (rest, blink,
 * reach, awake, lunge). */
function wraith(w, h, phase) {
  const reach = phase === 2 || phase === 4 ? 0.16 : 0;
  const eyes = phase === 1 ? 0.002 : phase >= 3 ? 0.03 : 0.018;
  const scale = phase === 4 ? 1.12 : 1;
  return draw(w, h, (u, v) => {
    const x = (u - 0.5) / scale;
    const y = (v - 0.55) / scale;
    const hem = 0.42 + 0.03 * Math.sin(u * 40);
    const body = Math.abs(x) < 0.22 + 0.12 * (y + 0.3) && y > -0.35 && y < hem ? 1 : 0;
    const head = disc(Math.hypot(x, (y + 0.3) * 1.2), 0.18, 0.01);
    const arm = reach && Math.abs(y + 0.05) < 0.035 && Math.abs(x) < 0.22 + reach * 1.6 ? 1 : 0;
    let a = Math.max(body, head, arm) * (0.55 + 0.45 * (1 - clamp(y + 0.35)));
    let c = [226, 232, 240];
    for (const ex of [-0.065, 0.065]) {
      const e = disc(Math.hypot((x - ex) * 1.3, (y + 0.3) * 2.2 / Math.max(eyes, 0.002) * 0.02), 0.02, 0.004);
      if (e > 0) { c = mixColor(c, phase >= 3 ? [200, 30, 30] : [20, 20, 30], e); a = Math.max(a, e); }
    }
    return [...c.slice(0, 3), a * 240];
  });
}

/** Dark wood at night with a clearing of faint light. */
function forestScene(w, h) {
  const n = noise2(31);
  return draw(w, h, (u, v) => {
    let c = mixColor([8, 14, 12], [28, 40, 34], Math.exp(-Math.pow((u - 0.5) * 2.5, 2)) * (1 - v * 0.7));
    const trunk = n(u * 18, 0.5) > 0.62 && v > 0.1;
    if (trunk) c = mixColor(c, [4, 6, 6], 0.85);
    return [...c.slice(0, 3), 255];
  });
}

/** A gallery wall with wainscot and a picture light. */
function galleryScene(w, h) {
  return draw(w, h, (u, v) => {
    let c = v > 0.7 ? [58, 38, 30] : [96, 84, 70];
    if (Math.abs(v - 0.7) < 0.006) c = [140, 110, 70];
    const lamp = Math.exp(-Math.pow((u - 0.5) * 3, 2) - Math.pow((v - 0.15) * 4, 2));
    return mixColor(c, [255, 236, 190], lamp * 0.45);
  });
}

/** A framed portrait; `set` 0 or 1 is the sitter, `phase` 0..3 the pose (rest,
 * blink, smile, crack). */
function portrait(set, phase) {
  const skin = set ? [214, 190, 160] : [200, 170, 150];
  const coat = set ? [40, 60, 50] : [70, 30, 40];
  return draw(240, 300, (u, v) => {
    if (u < 0.08 || u > 0.92 || v < 0.07 || v > 0.93) {
      const gold = 0.6 + 0.4 * Math.sin((u + v) * 60);
      return [150 * gold + 60, 110 * gold + 40, 40, 255];
    }
    let c = [44, 40, 36];
    if (disc(Math.hypot((u - 0.5) * 1.2, v - 0.38), 0.17, 0.01) > 0.5) c = skin;
    if (v > 0.58 && Math.abs(u - 0.5) < 0.34 - (0.9 - v) * 0.2) c = coat;
    for (const ex of [0.43, 0.57]) {
      const open = phase === 1 ? 0.002 : 0.012;
      if (Math.abs(u - ex) < 0.025 && Math.abs(v - 0.36) < open) c = phase === 3 ? [190, 20, 20] : [20, 18, 16];
    }
    const mouth = phase >= 2 ? 0.02 + 0.01 * Math.sin((u - 0.5) * 30) : 0.004;
    if (Math.abs(u - 0.5) < 0.06 && Math.abs(v - 0.46) < mouth) c = [90, 20, 20];
    if (phase === 3 && Math.abs(v - 0.2 - (u - 0.3) * 1.6) < 0.004 && u > 0.3 && u < 0.7) c = [10, 10, 10];
    return [...c.slice(0, 3), 255];
  });
}

/** Noise that no encoder can shrink: the pixels of a star field recorded by
 * a noisy sensor. */
function sensorNoise(w, h, seed) {
  const r = random(seed);
  return draw(w, h, () => [r() * 255, r() * 255, r() * 255]);
}

/** Scattered stars of every brightness on nothing: transparent between them,
 * so that a layer of them can lie in front of the clock. */
function starField(w, h, seed) {
  const r = random(seed);
  return draw(w, h, () => {
    if (r() > 0.004) return [0, 0, 0, 0];
    const b = 150 + r() * 105;
    return [b, b, 200 + r() * 55, 120 + r() * 135];
  });
}

/** A soft nebula for the field's other layers and sprites. */
function nebula(w, h, seed, tint) {
  const n = noise2(seed);
  return draw(w, h, (u, v) => {
    const d = n(u * 5, v * 5) * 0.7 + n(u * 13, v * 13) * 0.3;
    return [tint[0] * d, tint[1] * d, tint[2] * d, smooth(0.35, 0.75, d) * 200];
  });
}

// ---- palettes ------------------------------------------------------------------

const HARBOUR_PALETTE = {
  page: '#0e1428', ink: '#f3ead2', inkAlt: '#d8cfb6', gloss: 'rgba(255,255,255,.07)', shadow: 'rgba(0,0,0,.62)',
  strip: '#0a0f1e', stripCell: '#141c34', stripCellInset: 'rgba(255, 255, 255, .12)', stripInk: '#f3ead2',
  card: ['#1c2540', '#18203a'], cardBottom: ['#161d34', '#121a2e'], hinge: ['#2c3654', '#1c2440'],
  cards: [
    { card: ['#2a1c2c', '#241828'], cardBottom: ['#201524', '#1c1220'], ink: '#ffd9a0' },
    { card: ['#1c2540', '#18203a'], cardBottom: ['#161d34', '#121a2e'], ink: '#f3ead2' },
    { card: ['#1c2540', '#18203a'], cardBottom: ['#161d34', '#121a2e'], ink: '#f3ead2' },
    { card: ['#1c2c2a', '#182624'], cardBottom: ['#152220', '#121e1c'], ink: '#c8f0e0' },
  ],
};

const PAPER_PALETTE = {
  page: '#ece4d2', ink: '#2b2620', inkAlt: '#4a4238', gloss: 'rgba(255,255,255,.85)', shadow: 'rgba(60,40,20,.25)',
  strip: '#d8ceb8', stripCell: '#f6f0e2', stripCellInset: 'rgba(255,255,255,1)', stripInk: '#2b2620',
  card: ['#fbf7ee', '#f3ede0'], cardBottom: ['#f4eee2', '#ebe4d4'], hinge: ['#bfb49c', '#9c927c'],
};

const NIGHT_PALETTE = {
  page: '#070b0a', ink: '#d6e2dc', inkAlt: '#a8b8b0', gloss: 'rgba(255,255,255,.04)', shadow: 'rgba(0,0,0,.75)',
  strip: '#050807', stripCell: '#0e1412', stripCellInset: 'rgba(200,255,230,.08)', stripInk: '#d6e2dc',
  card: ['#121a17', '#0f1613'], cardBottom: ['#0d1411', '#0a100e'], hinge: ['#24302b', '#17201c'],
};

const GALLERY_PALETTE = {
  page: '#3a2e26', ink: '#f1e3c8', inkAlt: '#d6c6a6', gloss: 'rgba(255,240,200,.1)', shadow: 'rgba(0,0,0,.55)',
  strip: '#2a201a', stripCell: '#3e3028', stripCellInset: 'rgba(255,220,160,.14)', stripInk: '#f1e3c8',
  card: ['#4a382c', '#423226'], cardBottom: ['#3e2e24', '#362820'], hinge: ['#6a5440', '#4a3a2c'],
};

const FIELD_PALETTE = {
  page: '#05060c', ink: '#e6ecff', inkAlt: '#b0b8d8', gloss: 'rgba(255,255,255,.05)', shadow: 'rgba(0,0,0,.8)',
  strip: '#04050a', stripCell: '#0c0f1c', stripCellInset: 'rgba(180,200,255,.1)', stripInk: '#e6ecff',
  card: ['#12162a', '#0f1324'], cardBottom: ['#0d1120', '#0a0e1a'], hinge: ['#222844', '#161a30'],
};

// ---- packs -----------------------------------------------------------------------

const FORMAT = 'slatedeck-themepack/1';

function harbourNight() {
  return {
    format: FORMAT, id: 'harbour-night', name: 'Harbour at night',
    radius: 14, clockScale: 0.86, portraitClockScale: 0.92, stageOffset: [0, -4], portraitStageOffset: [0, -12],
    layers: [
      { src: 'sky', portraitSrc: 'sky-tall', portraitFit: 'contain-top', role: 'scene', z: 0, scale: 1.04,
        drift: { amp: 14, period: 31 } },
      // Drawn 1.4 times as large: its flow and drift (up to 100 px across) and the stage's own
      // drift stay inside its margin down to the smallest window.
      // The fog and the pier move inside their layers (flow, wind), so their translucency is in
      // their pictures, not a layer opacity: WebKit draws a translucent layer through a surface
      // as large as it was last painted, and what its flow or wind then carries in from beyond
      // the window's edge stays missing, a band without fog at the left edge.
      { src: 'fog', role: 'overlay', z: 3, scale: 1.4, offset: [0, 24], portraitOffset: [0, 80], portraitScale: 1.4,
        drift: { amp: 30, period: 37 }, flow: { x: 140, y: 12, period: 11 } },
      { src: 'pier', role: 'overlay', z: 7, flip: true,
        drift: { amp: 4, period: 41 }, wind: { angle: 0.4, period: 13, origin: [78, 100] } },
    ],
    palette: HARBOUR_PALETTE,
    sprites: [
      { id: 'lantern', count: 16, src: 'lantern', ratio: 1, x: [4, 96], z: 6, size: [8, 24], opacity: [0.6, 1],
        periods: [19, 23], sway: 60, seed: 2024 },
      { id: 'firefly', count: 8, src: 'firefly', z: 2, size: [4, 10], opacity: [0.3, 0.9], periods: [29, 43, 47],
        sway: 120, seed: 7 },
    ],
    assets: {
      sky: dataUrl('png', png(harbourScene(960, 540))),
      'sky-tall': dataUrl('webp', webp(harbourScene(540, 960), 82)),
      fog: dataUrl('webp', webp(fogOverlay(960, 540, 3, 0.7), 70)),
      pier: dataUrl('avif', avif(pierOverlay(960, 540, 0.95))),
      lantern: dataUrl('png', png(lantern(256))),
      firefly: dataUrl('avif', avif(firefly(64))),
    },
  };
}

function paperGarden() {
  const petal = 'M0-12C6-8 7 2 0 12C-7 2-6-8 0-12Z';
  const seed = 'M-3 0a3 3 0 1 0 6 0a3 3 0 1 0-6 0z M0 -10 L1.5 -3 L-1.5 -3 Z';
  return {
    format: FORMAT, id: 'paper-garden', name: 'Paper garden',
    layers: [{ src: 'paper', role: 'scene', z: 0, drift: { amp: 0, period: 53 } }],
    palette: PAPER_PALETTE,
    sprites: [
      { id: 'petal', count: 10, path: petal, fill: 'rgba(196,86,92,.85)', ratio: 1.2, x: [0, 100], z: 8, size: [10, 22],
        opacity: [0.5, 0.95], periods: [17, 19], sway: 90, seed: 99 },
      { id: 'seed', count: 6, path: seed, fill: '#6a5a3a', z: 4, size: [6, 12], opacity: [0.4, 0.8], periods: [23],
        sway: 40, seed: 1000000 },
    ],
    decals: [
      { src: 'stamps', card: 0, corner: 'tl', size: 34, canvas: [512, 256], crop: [0, 0, 128, 128], opacity: 0.8,
        variants: [{ crop: [128, 0, 128, 128], corner: 'tr' }, { crop: [256, 0, 128, 128], corner: 'br', hidden: true }] },
      { src: 'stamps', card: 1, corner: 'tr', size: 28, canvas: [512, 256], crop: [384, 0, 128, 128],
        variants: [{ crop: [384, 0, 128, 128], corner: 'tr', hidden: true }] },
      { src: 'stamps', card: 2, corner: 'bl', size: 40, canvas: [512, 256], crop: [0, 128, 128, 128], opacity: 0.65,
        variants: [{ crop: [128, 128, 128, 128], corner: 'bl' }] },
      { src: 'stamps', card: 3, corner: 'br', size: 22, canvas: [512, 256], crop: [256, 128, 256, 128] },
    ],
    assets: {
      paper: dataUrl('webp', webp(paperScene(800, 450), 78)),
      stamps: dataUrl('png', png(stampSheet())),
    },
  };
}

function lanternWraith() {
  return {
    format: FORMAT, id: 'lantern-wraith', name: 'Lantern wraith',
    layers: [{ src: 'wood', role: 'scene', z: 0, drift: { amp: 8, period: 59 }, wind: { angle: 0.2, period: 61, origin: [50, 0] } }],
    palette: NIGHT_PALETTE,
    scare: {
      mode: 'apparition', src: 'wraith', motionSrcs: ['wraith-blink', 'wraith-reach', 'wraith-awake', 'wraith-lunge'],
      z: [3, 9], firstDelay: [20, 60], repeatDelay: [300, 900],
      flashMs: 120, pauseMs: 1400, revealMs: 900, secondPauseMs: 1600, attackMs: 1800, returnPauseMs: 700, stalkMs: 4000,
      scale: [0.9, 1.3], attackScale: [1.2, 2.6], stalkScale: 1.1, offset: [0, 20], sideOffset: [-300, 300],
      opacity: 0.85, hauntOpacity: 0.4,
    },
    assets: {
      wood: dataUrl('avif', avif(forestScene(800, 450), 30)),
      wraith: dataUrl('png', png(wraith(200, 260, 0))),
      'wraith-blink': dataUrl('avif', avif(wraith(200, 260, 1))),
      'wraith-reach': dataUrl('avif', avif(wraith(200, 260, 2))),
      'wraith-awake': dataUrl('webp', webp(wraith(200, 260, 3))),
      'wraith-lunge': dataUrl('webp', webp(wraith(200, 260, 4))),
    },
  };
}

function galleryPortrait() {
  const assets = { hall: dataUrl('webp', webp(galleryScene(800, 450), 80)) };
  for (const set of [0, 1]) {
    const base = set ? 'lady' : 'lord';
    assets[base] = dataUrl('png', png(portrait(set, 0)));
    ['blink', 'smile', 'crack'].forEach((pose, i) => {
      assets[`${base}-${pose}`] = dataUrl(i === 2 ? 'avif' : 'webp', i === 2 ? avif(portrait(set, i + 1)) : webp(portrait(set, i + 1)));
    });
  }
  return {
    format: FORMAT, id: 'gallery-portrait', name: 'Gallery portrait',
    layers: [{ src: 'hall', role: 'scene', z: 0, drift: { amp: 2, period: 67 } }],
    palette: GALLERY_PALETTE,
    scare: {
      mode: 'portrait', src: 'lord', motionSrcs: ['lord-blink', 'lord-smile', 'lord-crack'],
      alternateSrc: 'lady', alternateMotionSrcs: ['lady-blink', 'lady-smile', 'lady-crack'], alternateBehavior: 'transform',
      z: [4, 10], firstDelay: [30, 90], repeatDelay: [600, 1800],
      flashMs: 160, pauseMs: 900, revealMs: 1200, secondPauseMs: 2000, attackMs: 900, returnPauseMs: 600,
      scale: [1, 1.4], offset: [120, -40], opacity: 1,
    },
    assets,
  };
}

// ---- scare pictures ----------------------------------------------------------------
// One figure per mode, each in its poses (0 rest, then the motion pictures in
// the order blink, reach, awake), and a plain scene for each. Drawn with the
// same soft shapes as the pictures above.

/** Distance from p to the segment a-b. */
function segment(px, py, ax, ay, bx, by) {
  const dx = bx - ax, dy = by - ay;
  const t = clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy));
  return Math.hypot(px - ax - t * dx, py - ay - t * dy);
}

/** A scene: a sky gradient over ground, with a few shapes of the place. */
function scareScene(w, h, seed, top, bottom, ground, extra) {
  const n = noise2(seed);
  return draw(w, h, (u, v) => {
    let c = mixColor(top, bottom, smooth(0, 0.7, v));
    const line = 0.72 + 0.03 * Math.sin(u * 9 + seed);
    if (v > line) c = mixColor(ground, [0, 0, 0], (v - line) * 1.6);
    c = mixColor(c, [0, 0, 0], n(u * 8, v * 8) * 0.18);
    return extra ? extra(u, v, c) : c;
  });
}

/** A hand rising from the earth: rest (fingers together), grip (curled),
 * twitch (splayed). */
function graveHand(pose) {
  return draw(180, 300, (u, v) => {
    const x = u - 0.5;
    let a = 0;
    if (Math.abs(x) < 0.16 && v > 0.52) a = 1; // forearm
    a = Math.max(a, disc(Math.hypot(x * 1.1, (v - 0.47) * 1.3), 0.17, 0.01)); // palm
    const spread = pose === 2 ? 0.09 : pose === 1 ? 0.015 : 0.04;
    const length = pose === 1 ? 0.12 : 0.22;
    for (let f = 0; f < 4; f++) {
      const fx = (f - 1.5) * 0.075;
      const tip = [fx + (f - 1.5) * spread, 0.38 - length + (pose === 1 ? 0.05 * (f % 2) : 0)];
      if (segment(x, v, fx, 0.4, tip[0], tip[1]) < 0.032) a = 1;
    }
    if (segment(x, v, 0.15, 0.5, 0.27 + (pose === 2 ? 0.06 : 0), 0.36) < 0.035) a = 1; // thumb
    const rot = 0.55 + 0.45 * smooth(0.2, 0.9, v);
    return [120 * rot, 132 * rot, 104 * rot, a * 255];
  });
}

/** A pale face at a window: rest, blink (eyes shut), reach (mouth open). */
function stormFace(pose) {
  return draw(200, 260, (u, v) => {
    const x = u - 0.5;
    let a = disc(Math.hypot(x, (v - 0.42) * 0.8), 0.3, 0.02);
    if (v > 0.62 && Math.abs(x) < 0.36 - (v - 0.62) * 0.1) a = 1;
    let c = [224, 228, 236];
    for (const ex of [-0.11, 0.11]) {
      const open = pose === 1 ? 0.006 : 0.04;
      if (Math.hypot((x - ex) / 0.07, (v - 0.38) / open) < 1) c = [12, 12, 20];
    }
    const mouth = pose === 2 ? 0.06 : 0.01;
    if (Math.hypot(x / 0.08, (v - 0.55) / mouth) < 1) c = [20, 10, 14];
    return [...c, a * 250];
  });
}

/** A china doll: rest (eyes shut), blink (eyes open), reach (head turned). */
function atticDoll(pose) {
  return draw(180, 300, (u, v) => {
    const tilt = pose === 2 ? 0.06 : 0;
    const hx = u - 0.5 - tilt;
    let a = disc(Math.hypot(hx, v - 0.22), 0.2, 0.01);
    let c = [238, 222, 210];
    if (v > 0.38 && Math.abs(u - 0.5) < 0.12 + (v - 0.38) * 0.5) { a = 1; c = [150, 40, 60]; }
    if (v < 0.2 && disc(Math.hypot(hx, v - 0.2), 0.21, 0.01) > 0 && Math.hypot(hx, v - 0.24) > 0.17) { c = [120, 80, 40]; }
    for (const ex of [-0.07, 0.07]) {
      const open = pose === 0 ? 0.004 : 0.025;
      if (Math.hypot((hx - ex) / 0.035, (v - 0.22) / open) < 1) c = pose === 2 ? [30, 20, 20] : [40, 60, 110];
    }
    if (Math.hypot(hx / 0.03, (v - 0.31) / 0.012) < 1) c = [180, 40, 50];
    return [...c, a * 255];
  });
}

/** A scarecrow on his pole: rest, blink (head turned, eyes lit); reach is
 * the flock of crows that bursts from him. */
function scarecrow(pose) {
  if (pose === 2) {
    const r = random(77);
    const crows = Array.from({ length: 26 }, () => [r(), 0.15 + r() * 0.7, 0.02 + r() * 0.03]);
    return draw(480, 270, (u, v) => {
      let a = 0;
      for (const [cx, cy, s] of crows) {
        const dx = (u - cx) * 1.78, dy = v - cy;
        if (Math.abs(dx) < s * 1.6 && Math.abs(dy + Math.abs(dx) * 0.6) < s * 0.25) a = 1;
        if (Math.hypot(dx, dy) < s * 0.35) a = 1;
      }
      return [14, 12, 16, a * 240];
    });
  }
  return draw(200, 300, (u, v) => {
    const x = u - 0.5;
    let a = 0;
    let c = [120, 90, 50];
    if (Math.abs(x) < 0.03 && v > 0.3) a = 1;
    if (Math.abs(v - 0.42) < 0.03 && Math.abs(x) < 0.42) a = 1;
    if (v > 0.36 && v < 0.72 && Math.abs(x) < 0.16 + (v - 0.36) * 0.2) { a = 1; c = [96, 70, 44]; }
    const hx = x - (pose === 1 ? 0.05 : 0);
    if (disc(Math.hypot(hx, v - 0.24), 0.12, 0.01) > 0.5) { a = 1; c = [200, 170, 110]; }
    if (Math.abs(v - 0.13) < 0.02 && Math.abs(hx) < 0.2) { a = 1; c = [50, 36, 26]; }
    if (v > 0.04 && v < 0.13 && Math.abs(hx) < 0.09) { a = 1; c = [50, 36, 26]; }
    for (const ex of [-0.045, 0.045]) {
      if (Math.hypot(hx - ex, v - 0.23) < 0.018) c = pose === 1 ? [255, 200, 60] : [30, 20, 14];
    }
    return [...c, a * 255];
  });
}

/** A hooded figure carrying a candle: rest (walking), blink (face turned),
 * reach (eyes burning). */
function candleFigure(pose) {
  return draw(160, 320, (u, v) => {
    const x = u - 0.5;
    let a = 0;
    let c = [34, 30, 40];
    if (v > 0.18 && Math.abs(x) < 0.12 + (v - 0.18) * 0.3) a = 1;
    if (disc(Math.hypot(x, v - 0.16), 0.13, 0.01) > 0.5) a = 1;
    if (pose >= 1 && Math.hypot(x / 0.08, (v - 0.17) / 0.07) < 1) c = [70, 60, 58];
    for (const ex of [-0.035, 0.035]) {
      if (pose >= 1 && Math.hypot(x - ex, v - 0.16) < 0.015) c = pose === 2 ? [255, 120, 40] : [10, 8, 10];
    }
    const flame = Math.hypot((x - 0.2) / 0.03, (v - 0.42) / 0.06);
    if (flame < 1) { a = 1; c = [255, 220, 120]; }
    if (Math.abs(x - 0.2) < 0.02 && v > 0.47 && v < 0.56) { a = 1; c = [236, 228, 210]; }
    const glow = Math.exp(-Math.pow(flame * 0.35, 2)) * 0.5;
    return [...mixColor(c, [255, 190, 90], glow).slice(0, 3), Math.max(a, glow * 0.6) * 255];
  });
}

/** A carved pumpkin: rest, blink (eyes narrow), reach (eyes ablaze), awake
 * (the mouth gapes). */
function pumpkin(pose) {
  return draw(280, 240, (u, v) => {
    const x = u - 0.5;
    let a = 0;
    let c = [214, 110, 24];
    for (const k of [-0.22, 0, 0.22]) {
      const d = Math.hypot((x - k) / 0.26, (v - 0.58) / 0.36);
      if (d < 1) { a = 1; c = mixColor([236, 128, 30], [150, 62, 10], d * 0.8); }
    }
    if (Math.abs(x) < 0.03 && v > 0.12 && v < 0.24) { a = 1; c = [70, 80, 30]; }
    const light = pose >= 2 ? [255, 236, 120] : [255, 196, 70];
    const eyeH = pose === 1 ? 0.02 : pose >= 2 ? 0.09 : 0.07;
    for (const ex of [-0.15, 0.15]) {
      if (Math.abs(x - ex) < 0.07 - (v - (0.46 - eyeH)) * 0.6 && v > 0.46 - eyeH && v < 0.46) c = light;
    }
    const mouth = pose === 3 ? 0.14 : 0.05;
    if (Math.abs(x) < 0.26 && v > 0.66 && v < 0.66 + mouth * (1 - Math.pow(x / 0.26, 2)) && !(Math.abs(x) % 0.12 < 0.02 && pose !== 3)) c = light;
    return [...c, a * 255];
  });
}

/** A figure from the bog: rest, blink (hands on the glass), reach (sliding),
 * awake (the face pressed close). */
function bogFigure(pose) {
  return draw(200, 320, (u, v) => {
    const x = u - 0.5;
    let a = 0;
    let c = [70, 92, 66];
    if (v > 0.3 && Math.abs(x) < 0.2 + (v - 0.3) * 0.1) a = 1;
    const head = pose === 3 ? 0.17 : 0.13;
    if (disc(Math.hypot(x, v - 0.2), head, 0.01) > 0.5) { a = 1; c = [96, 118, 90]; }
    if (pose >= 1) {
      for (const hx of [-0.32, 0.32]) {
        const hy = pose === 2 ? 0.36 : 0.24;
        if (disc(Math.hypot(x - hx, v - hy), 0.07, 0.01) > 0.5) { a = 1; c = [110, 130, 100]; }
        if (segment(x, v, hx * 0.6, 0.36, hx, hy) < 0.035) { a = 1; c = [80, 100, 76]; }
      }
    }
    for (const ex of [-0.05, 0.05]) if (Math.hypot(x - ex, v - 0.19) < 0.02) c = [200, 230, 160];
    return [...c, a * (v > 0.85 ? 255 * (1 - (v - 0.85) / 0.15) : 255)];
  });
}

/** A watcher of the catacomb: rest (eyes in the dark), blink (stepping
 * out), reach (lunging), awake (turning away). */
function watcher(pose) {
  return draw(240, 300, (u, v) => {
    const x = u - 0.5 - (pose === 3 ? 0.05 : 0);
    let a = 0;
    let c = [190, 180, 160];
    if (pose > 0 || v < 0.4) {
      if (disc(Math.hypot(x / 0.9, v - 0.25), 0.15, 0.01) > 0.5) a = pose === 0 ? 0 : 1;
      if (pose > 0 && v > 0.38 && Math.abs(x) < 0.18 + (v - 0.38) * 0.25) { a = 1; c = [60, 54, 50]; }
      if (pose === 2 && segment(x, v, 0.15, 0.45, 0.42, 0.3) < 0.04) { a = 1; c = [170, 160, 140]; }
    }
    for (const ex of [-0.05, 0.05]) {
      const e = disc(Math.hypot(x - ex, v - 0.24), 0.025, 0.008);
      if (e > 0) { c = mixColor(c, [250, 210, 90], e); a = Math.max(a, e); }
    }
    return [...c, a * 255];
  });
}

const STORM_PALETTE = {
  page: '#0b0d14', ink: '#dfe6f4', inkAlt: '#aab4c8', gloss: 'rgba(255,255,255,.05)', shadow: 'rgba(0,0,0,.7)',
  strip: '#080a10', stripCell: '#12151f', stripCellInset: 'rgba(200,210,255,.1)', stripInk: '#dfe6f4',
  card: ['#171b27', '#141822'], cardBottom: ['#11141d', '#0e1118'], hinge: ['#2a3042', '#1a1f2c'],
};
const EARTH_PALETTE = {
  page: '#14100c', ink: '#f0dcb4', inkAlt: '#c8b490', gloss: 'rgba(255,230,180,.06)', shadow: 'rgba(0,0,0,.65)',
  strip: '#0e0b08', stripCell: '#1e1812', stripCellInset: 'rgba(255,220,160,.1)', stripInk: '#f0dcb4',
  card: ['#261e16', '#221a13'], cardBottom: ['#1e1711', '#19130e'], hinge: ['#3e3124', '#2a2118'],
};

/** A scare pack: one scene layer, the night palette or another, the scare
 * with its pictures (base first, then the motion pictures in order). */
function scarePack(id, name, mode, scene, palette, poses, scare, drift) {
  const assets = { scene: dataUrl('webp', webp(scene, 78)) };
  const names = poses.map((_, i) => (i === 0 ? 'figure' : `figure-${['blink', 'reach', 'awake'][i - 1]}`));
  poses.forEach((pic, i) => { assets[names[i]] = dataUrl('png', png(pic)); });
  return {
    format: FORMAT, id, name,
    layers: [{ src: 'scene', role: 'scene', z: 0, drift: { amp: 6, period: drift } }],
    palette,
    scare: { mode, src: names[0], motionSrcs: names.slice(1), ...scare },
    assets,
  };
}

function graveHandPack() {
  const scene = scareScene(480, 270, 41, [18, 22, 34], [46, 52, 60], [30, 26, 20], (u, v, c) => {
    const stone = Math.abs(u - 0.22) < 0.05 && v > 0.55 && v < 0.76 && Math.hypot((u - 0.22) / 0.05, (v - 0.58) / 0.04) < 1.6;
    return stone ? [70, 72, 76] : c;
  });
  return scarePack('grave-hand', 'Grave hand', 'rise', scene, NIGHT_PALETTE, [0, 1, 2].map(graveHand), {
    z: [3, 7], firstDelay: [15, 45], repeatDelay: [240, 720], riseMs: 1600, holdMs: 2400, sinkMs: 1200,
    scale: [1, 1.1], offset: [-160, 0], opacity: 0.95,
  }, 71);
}

function stormWindowPack() {
  const scene = scareScene(480, 270, 43, [10, 12, 22], [30, 34, 52], [16, 14, 18], (u, v, c) => {
    const frame = (Math.abs(u - 0.5) < 0.2 && Math.abs(v - 0.42) < 0.3) && (Math.abs(u - 0.5) > 0.19 || Math.abs(v - 0.42) > 0.29 || Math.abs(u - 0.5) < 0.006 || Math.abs(v - 0.42) < 0.006);
    return frame ? [40, 30, 24] : c;
  });
  return scarePack('storm-window', 'Storm window', 'lightning', scene, STORM_PALETTE, [0, 1, 2].map(stormFace), {
    z: [3, 8], firstDelay: [20, 60], repeatDelay: [300, 900],
    flashMs: 300, pauseMs: 900, revealMs: 600, secondPauseMs: 800, attackMs: 900, returnPauseMs: 400,
    scale: [0.9, 1.05], offset: [0, -20], opacity: 0.9,
  }, 73);
}

function atticDollPack() {
  const scene = scareScene(480, 270, 47, [40, 30, 24], [60, 46, 36], [44, 32, 24], (u, v, c) => {
    const beam = Math.abs(u - 0.3 - (v * 0.3)) < 0.03 ? 0.18 : 0;
    return mixColor(c, [255, 230, 180], beam);
  });
  return scarePack('attic-doll', 'Attic doll', 'doll', scene, EARTH_PALETTE, [0, 1, 2].map(atticDoll), {
    z: [4, 8], firstDelay: [25, 70], repeatDelay: [300, 900],
    flashMs: 500, pauseMs: 1200, revealMs: 800, secondPauseMs: 1500, returnPauseMs: 600,
    scale: [1, 1.08], offset: [0, 0], opacity: 1,
  }, 79);
}

function crowFieldPack() {
  const scene = scareScene(480, 270, 53, [60, 50, 60], [150, 110, 80], [90, 74, 36], (u, v, c) => {
    const stalk = v > 0.6 && Math.abs(Math.sin(u * 140)) > 0.92 ? 0.4 : 0;
    return mixColor(c, [150, 120, 50], stalk);
  });
  return scarePack('crow-field', 'Crow field', 'scarecrow', scene, EARTH_PALETTE, [0, 1, 2].map(scarecrow), {
    z: [3, 9], firstDelay: [20, 60], repeatDelay: [300, 900],
    revealMs: 800, secondPauseMs: 1400, attackMs: 1600, returnPauseMs: 600,
    scale: [0.9, 1], offset: [-220, 40], opacity: 1,
  }, 83);
}

function candleProcessionPack() {
  const scene = scareScene(480, 270, 59, [12, 12, 20], [34, 30, 42], [22, 20, 24]);
  return scarePack('candle-procession', 'Candle procession', 'procession', scene, NIGHT_PALETTE, [0, 1, 2].map(candleFigure), {
    z: [3, 8], firstDelay: [20, 60], repeatDelay: [300, 900],
    revealMs: 1800, attackMs: 800, secondPauseMs: 2000, returnPauseMs: 1200, hauntOpacity: 0.35,
    scale: [0.9, 1.05], offset: [0, 10], opacity: 0.95,
  }, 89);
}

function harvestPumpkinPack() {
  const scene = scareScene(480, 270, 61, [30, 20, 30], [90, 50, 40], [40, 30, 18]);
  return scarePack('harvest-pumpkin', 'Harvest pumpkin', 'pumpkin', scene, EARTH_PALETTE, [0, 1, 2, 3].map(pumpkin), {
    z: [4, 9], firstDelay: [20, 60], repeatDelay: [300, 900],
    flashMs: 1400, pauseMs: 800, revealMs: 900, secondPauseMs: 1600, attackMs: 1800, returnPauseMs: 700,
    scale: [0.9, 1.05], offset: [0, 0], opacity: 1,
  }, 97);
}

function bogGlassPack() {
  const scene = scareScene(480, 270, 67, [20, 30, 26], [44, 60, 50], [24, 34, 26]);
  return scarePack('bog-glass', 'Bog glass', 'swamp', scene, NIGHT_PALETTE, [0, 1, 2, 3].map(bogFigure), {
    z: [4, 9], firstDelay: [20, 60], repeatDelay: [300, 900],
    flashMs: 700, pauseMs: 1200, revealMs: 1400, secondPauseMs: 1400, attackMs: 1200, returnPauseMs: 600,
    scale: [1, 1], offset: [0, 0], opacity: 0.92,
  }, 101);
}

function catacombWatcherPack() {
  const scene = scareScene(480, 270, 71, [16, 14, 12], [40, 34, 28], [30, 26, 22], (u, v, c) => {
    const arch = Math.hypot((u - 0.5) / 0.3, (v - 0.5) / 0.45) < 1 && v < 0.9 ? 0.5 : 0;
    return mixColor(c, [6, 5, 4], arch);
  });
  return scarePack('catacomb-watcher', 'Catacomb watcher', 'catacomb', scene, EARTH_PALETTE, [0, 1, 2, 3].map(watcher), {
    z: [4, 9], firstDelay: [20, 60], repeatDelay: [300, 900],
    flashMs: 900, pauseMs: 1500, revealMs: 1200, secondPauseMs: 1600, attackMs: 1200, returnPauseMs: 600,
    scale: [1, 1], offset: [0, 20], opacity: 0.95,
  }, 103);
}

/** Twelve pictures, one with the largest body a picture may have, and the
 * file padded with trailing white space to exactly the largest droppable size. */
function deepField() {
  const third = (n) => n - (n % 3); // whole groups of three bytes: the Blob form counts the same as the text
  const assets = {
    field: dataUrl('png', png(sensorNoise(1440, 1440, 1), PICTURE_BYTES)),
  };
  const small = [
    ['neb-a', 'webp', nebula(320, 180, 2, [120, 80, 200])], ['neb-b', 'webp', nebula(320, 180, 3, [80, 160, 200])],
    ['neb-c', 'avif', nebula(320, 180, 4, [200, 90, 120])], ['neb-d', 'avif', nebula(320, 180, 5, [90, 200, 140])],
    ['dust-a', 'png', nebula(96, 96, 6, [255, 240, 200])], ['dust-b', 'png', nebula(96, 96, 7, [200, 220, 255])],
    ['glow-a', 'webp', firefly(64)], ['glow-b', 'avif', firefly(48)], ['glow-c', 'png', firefly(32)],
    ['ring', 'webp', stampSheet()],
  ];
  for (const [name, type, pic] of small) assets[name] = dataUrl(type, type === 'png' ? png(pic) : type === 'webp' ? webp(pic) : avif(pic));
  const pack = {
    format: FORMAT, id: 'deep-field', name: 'Deep field',
    layers: [
      // Each picture is large enough, and its offset and motion (with the stage's own drift)
      // small enough, that its edge never comes into the window, down to the smallest one.
      { src: 'field', role: 'scene', z: 0, opacity: 0.5, scale: 1.35, drift: { amp: 80, period: 401 } },
      { src: 'neb-a', role: 'overlay', z: 1, scale: 1.5, drift: { amp: 40, period: 397 }, flow: { x: 170, y: 80, period: 179 } },
      { src: 'neb-b', role: 'overlay', z: 2, scale: 1.25, drift: { amp: 20, period: 389 }, wind: { angle: 3, period: 113, origin: [0, 100] } },
      { src: 'neb-c', role: 'overlay', z: 8, opacity: 0.08, drift: { amp: 10, period: 383 } },
      { src: 'neb-d', role: 'overlay', z: 9, opacity: 0.3, scale: 1.5, offset: [-120, 70], drift: { amp: 0, period: 379 } },
      // In front of the clock: stars on nothing, so that the time shows between them.
      { src: 'stars', role: 'overlay', z: 12, drift: { amp: 5, period: 373 } },
    ],
    palette: FIELD_PALETTE,
    sprites: [
      { id: 'dust', count: 8, src: 'dust-a', z: 11, size: [4, 80], ratio: 2.5, opacity: [0.05, 1], periods: [11, 13, 17, 19, 23, 29, 31, 37], sway: 180, seed: 0 },
      { id: 'dust-two', count: 8, src: 'dust-b', z: 10, size: [4, 80], ratio: 0.4, opacity: [0.05, 1], periods: [41, 43, 47, 53, 59, 61, 67, 71], sway: 0, seed: 1 },
      { id: 'glow', count: 4, src: 'glow-a', z: 6, size: [4, 20], opacity: [0.2, 0.9], periods: [73, 79], sway: 30, seed: 2 },
      { id: 'glow-two', count: 4, src: 'glow-b', z: 5, size: [4, 20], opacity: [0.2, 0.9], periods: [83, 89, 97], sway: 30, seed: 3 },
    ],
    decals: [
      { src: 'ring', card: 2, corner: 'tr', size: 12, canvas: [512, 256], crop: [256, 0, 128, 128], opacity: 0.1 },
      { src: 'glow-c', card: 3, corner: 'br', size: 80, canvas: [4096, 4096], crop: [0, 0, 4096, 4096] },
    ],
    assets,
  };
  // The last picture takes what is left of the file, less room for the JSON around it.
  const without = Buffer.byteLength(JSON.stringify({ ...pack, assets: { ...assets, stars: 'data:image/png;base64,' } }));
  const room = third(Math.floor((FILE_LIMIT - without - 64) / 4) * 3);
  pack.assets.stars = dataUrl('png', png(starField(960, 1000, 9), room));
  const text = JSON.stringify(pack);
  return { pack, text: text + '\n' + ' '.repeat(FILE_LIMIT - Buffer.byteLength(text) - 1) };
}

/** Writes every sample pack; returns their file names. */
export function makePacks(folder = PACKS_DIR) {
  mkdirSync(folder, { recursive: true });
  const out = [];
  try {
    for (const make of [harbourNight, paperGarden, lanternWraith, galleryPortrait, graveHandPack, stormWindowPack,
      atticDollPack, crowFieldPack, candleProcessionPack, harvestPumpkinPack, bogGlassPack, catacombWatcherPack]) {
      const pack = make();
      writeFileSync(join(folder, pack.id + '.sdpack'), JSON.stringify(pack) + '\n');
      out.push(pack.id + '.sdpack');
    }
    const field = deepField();
    writeFileSync(join(folder, field.pack.id + '.sdpack'), field.text);
    out.push(field.pack.id + '.sdpack');
  } finally {
    if (work) rmSync(work, { recursive: true, force: true });
    work = null;
  }
  return out;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const folder = process.argv[2] ? resolve(process.argv[2]) : PACKS_DIR;
  for (const name of makePacks(folder)) process.stdout.write(join(folder, name) + '\n');
}
