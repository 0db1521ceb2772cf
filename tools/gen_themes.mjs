#!/usr/bin/env node
// Draws the vintage theme's five printed-paper textures and writes them, as WebP
// data: URLs, into page/data/vintage_textures.css: one style rule for the vintage
// theme that the page keeps in its template element "vintageTextures" until the
// theme is first chosen.
//
// The pictures are our own artwork, drawn here from seeded noise (the same seed
// gives the same pictures), and encoded with cwebp (Debian package "webp").
//
//   --plates        1722 x 422   6 x 2 printed flap plates (upper halves on even
//                                 indices, lower halves on odd ones)
//   --plates-small   574 x 140   the same sheet, smaller, for board and strip
//   --stain         1365 x 784   ink stains, multiplied over the ink colour
//   --wear          1280 x 1024  wear mask for the clock's characters (alpha)
//   --wall          1280 x 720   the wall behind the clock
//
// Usage: node tools/gen_themes.mjs

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { rng } from './seeded.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const outFile = path.join(root, 'page/data/vintage_textures.css');

// ---- seeded noise ----------------------------------------------------------

/** Smooth value noise in 0..1 on a lattice of random values. */
function valueNoise(seed) {
  const size = 256;
  const r = rng(seed);
  const table = Float32Array.from({ length: size * size }, r);
  const at = (x, y) => table[((y & (size - 1)) * size) + (x & (size - 1))];
  const fade = t => t * t * (3 - 2 * t);
  return (x, y) => {
    const xi = Math.floor(x), yi = Math.floor(y);
    const u = fade(x - xi), v = fade(y - yi);
    const a = at(xi, yi), b = at(xi + 1, yi), c = at(xi, yi + 1), d = at(xi + 1, yi + 1);
    return a + (b - a) * u + (c - a) * v + (a - b - c + d) * u * v;
  };
}

/** Fractal noise: `octaves` layers of value noise, each twice as fine and half as strong. */
function fbm(seed, octaves) {
  const layers = Array.from({ length: octaves }, (_, i) => valueNoise(seed * 31 + i));
  return (x, y) => {
    let sum = 0, amp = 0.5, norm = 0, f = 1;
    for (const n of layers) { sum += amp * n(x * f, y * f); norm += amp; amp *= 0.5; f *= 2; }
    return sum / norm;
  };
}

const clamp = (v, lo = 0, hi = 255) => Math.max(lo, Math.min(hi, v));
const hex = h => [1, 3, 5].map(i => parseInt(h.slice(i, i + 2), 16));
const mix = (a, b, t) => a.map((v, i) => v + (b[i] - v) * t);

/** An RGBA picture. */
function picture(w, h) {
  return { w, h, data: new Uint8ClampedArray(w * h * 4) };
}

function put(img, x, y, rgb, alpha = 255) {
  const i = (y * img.w + x) * 4;
  img.data[i] = rgb[0]; img.data[i + 1] = rgb[1]; img.data[i + 2] = rgb[2]; img.data[i + 3] = alpha;
}

// ---- the five pictures -----------------------------------------------------

const PLATE_W = 287, PLATE_H = 211;

/** Twelve flap plates: dark card with the flap's shading, paper grain, mottling,
    darker worn edges and a few fine scratches. */
function drawPlates() {
  const img = picture(PLATE_W * 6, PLATE_H * 2);
  const mottle = fbm(11, 5), grain = valueNoise(12), fibre = fbm(13, 3);
  const top = [hex('#241f17'), hex('#1d1912'), hex('#17140e')];
  const bot = [hex('#1c1810'), hex('#18150f'), hex('#120f0a')];
  const r = rng(14);
  for (let p = 0; p < 12; p++) {
    const ox = (p % 6) * PLATE_W, oy = Math.floor(p / 6) * PLATE_H;
    const stops = p % 2 === 0 ? top : bot;
    const mid = p % 2 === 0 ? 0.52 : 0.48;
    const scratches = Array.from({ length: 3 + Math.floor(r() * 4) }, () => ({
      x: r() * PLATE_W, y: r() * PLATE_H, a: r() * Math.PI, len: 20 + r() * 90, s: 6 + r() * 10,
    }));
    for (let y = 0; y < PLATE_H; y++) {
      const t = y / (PLATE_H - 1);
      const base = t < mid ? mix(stops[0], stops[1], t / mid) : mix(stops[1], stops[2], (t - mid) / (1 - mid));
      for (let x = 0; x < PLATE_W; x++) {
        const gx = ox + x, gy = oy + y;
        let k = 1 + (mottle(gx / 90, gy / 90) - 0.5) * 0.35;
        k += (grain(gx * 0.9, gy * 0.9) - 0.5) * 0.18;
        k += (fibre(gx / 6, gy / 40) - 0.5) * 0.12;
        const edge = Math.min(x, PLATE_W - 1 - x, y, PLATE_H - 1 - y);
        if (edge < 14) k *= 0.78 + 0.22 * (edge / 14);
        let lift = 0;
        for (const s of scratches) {
          const dx = x - s.x, dy = y - s.y;
          const along = dx * Math.cos(s.a) + dy * Math.sin(s.a);
          const across = -dx * Math.sin(s.a) + dy * Math.cos(s.a);
          if (Math.abs(along) < s.len && Math.abs(across) < 0.7) lift += s.s * (1 - Math.abs(along) / s.len);
        }
        put(img, gx, gy, base.map(v => clamp(v * k + lift)));
      }
    }
  }
  return img;
}

/** The plate sheet at a third of its size (box filter). */
function shrink(img, f) {
  const out = picture(Math.floor(img.w / f), Math.floor(img.h / f));
  for (let y = 0; y < out.h; y++) {
    for (let x = 0; x < out.w; x++) {
      const acc = [0, 0, 0, 0];
      for (let j = 0; j < f; j++) {
        for (let i = 0; i < f; i++) {
          const k = ((y * f + j) * img.w + (x * f + i)) * 4;
          for (let c = 0; c < 4; c++) acc[c] += img.data[k + c];
        }
      }
      const o = (y * out.w + x) * 4;
      for (let c = 0; c < 4; c++) out.data[o + c] = acc[c] / (f * f);
    }
  }
  return out;
}

/** Ink stains: near white (the ink shows as it is) with blotches and speckles that
    darken it where multiplied. */
function drawStain() {
  const img = picture(1365, 784);
  const blot = fbm(21, 5), speck = valueNoise(22), wash = fbm(23, 3);
  for (let y = 0; y < img.h; y++) {
    for (let x = 0; x < img.w; x++) {
      let v = 1 - Math.max(0, blot(x / 120, y / 120) - 0.52) * 1.6;
      v -= (wash(x / 400, y / 400) - 0.5) * 0.16;
      if (speck(x / 1.7, y / 1.7) > 0.93) v -= 0.22;
      v = clamp(v, 0.55, 1);
      put(img, x, y, [v * 255, v * 247, v * 232].map(c => clamp(c)));
    }
  }
  return img;
}

/** Wear mask: opaque with worn patches and pitting where the ink has gone. */
function drawWear() {
  const img = picture(1280, 1024);
  const worn = fbm(31, 5), pit = valueNoise(32), rub = fbm(33, 4);
  for (let y = 0; y < img.h; y++) {
    for (let x = 0; x < img.w; x++) {
      let a = 1;
      const w = worn(x / 28, y / 28);
      if (w > 0.64) a -= Math.min(0.55, (w - 0.64) * 3);
      a -= Math.max(0, rub(x / 6, y / 90) - 0.66) * 1.0;
      if (pit(x / 1.2, y / 1.2) > 0.965) a -= 0.7;
      put(img, x, y, [255, 255, 255], clamp(a * 255));
    }
  }
  return img;
}

/** A dark plastered wall, lighter towards the middle, with stains and streaks. */
function drawWall() {
  const img = picture(1280, 720);
  const plaster = fbm(41, 6), streak = fbm(42, 4), grit = valueNoise(43);
  const c1 = hex('#23251f'), c2 = hex('#121311'), c3 = hex('#0a0b09');
  for (let y = 0; y < img.h; y++) {
    for (let x = 0; x < img.w; x++) {
      const dx = (x - img.w / 2) / (img.w * 0.62), dy = (y - img.h * 0.42) / (img.h * 0.5);
      const d = Math.min(1, Math.sqrt(dx * dx + dy * dy));
      const base = d < 0.58 ? mix(c1, c2, d / 0.58) : mix(c2, c3, (d - 0.58) / 0.42);
      let k = 1 + (plaster(x / 160, y / 160) - 0.5) * 0.5;
      k += (streak(x / 30, y / 400) - 0.5) * 0.2;
      k += (grit(x, y) - 0.5) * 0.12;
      put(img, x, y, base.map(v => clamp(v * k)));
    }
  }
  return img;
}

// ---- encoding --------------------------------------------------------------

function webp(img, quality, alpha) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tw-textures-'));
  try {
    const pam = path.join(dir, 'in.pam'), out = path.join(dir, 'out.webp');
    const head = `P7\nWIDTH ${img.w}\nHEIGHT ${img.h}\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n`;
    fs.writeFileSync(pam, Buffer.concat([Buffer.from(head, 'ascii'), Buffer.from(img.data.buffer)]));
    const args = ['-quiet', '-q', String(quality), '-m', '6', '-metadata', 'none'];
    if (alpha) args.push('-alpha_q', '60'); else args.push('-noalpha');
    execFileSync('cwebp', [...args, pam, '-o', out]);
    return fs.readFileSync(out);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const plates = drawPlates();
const pictures = [
  ['--plates', webp(plates, 85, false)],
  ['--plates-small', webp(shrink(plates, 3), 85, false)],
  ['--stain', webp(drawStain(), 60, false)],
  ['--wear', webp(drawWear(), 60, true)],
  ['--wall', webp(drawWall(), 60, false)],
];
const rule = 'body[data-theme="vintage"]{' +
  pictures.map(([name, bytes]) => `${name}:url("data:image/webp;base64,${bytes.toString('base64')}")`).join(';') + '}';
const note = '/* Vintage textures: drawn by tools/gen_themes.mjs (our own artwork, seeded noise), WebP. */\n';
fs.writeFileSync(outFile, note + rule + '\n');
for (const [name, bytes] of pictures) console.log(`${name}: ${bytes.length} bytes`);
console.log(`wrote ${path.relative(root, outFile)} (${fs.statSync(outFile).size} bytes)`);
