// Small theme packs for the drawing tests, valid in the pack format: their
// pictures are drawn on a canvas inside the page, so every fixture is made
// by the test itself. `installFixture(page, overrides)` registers one pack
// and makes it the current theme.

import { readFileSync } from 'node:fs';

/** The palette of the fixture packs. */
export const PALETTE = Object.freeze({
  page: '#1d3147', ink: '#f3e6c8', inkAlt: '#ffffff', gloss: 'rgba(255,255,255,.2)', shadow: 'rgba(0,0,0,.5)',
  strip: '#10202e', stripCell: '#1a2c3c', stripCellInset: 'rgba(0,0,0,.35)', stripInk: '#ffd27a',
  card: ['#34506a', '#2b455d'], cardBottom: ['#2d4760', '#253d54'], hinge: ['#7890a8', '#4a6078'],
});

/** Four card palettes for the first four clock modules. */
export const CARDS = Object.freeze([
  { card: ['#6a2e2e', '#5a2626'], cardBottom: ['#5e2a2a', '#522222'], ink: '#ffe0e0' },
  { card: ['#2e6a33', '#265a2b'], cardBottom: ['#2a5e2e', '#225226'], ink: '#e0ffe0' },
  { card: ['#2e3c6a', '#26325a'], cardBottom: ['#2a375e', '#222e52'], ink: '#e0e8ff' },
  { card: ['#6a5a2e', '#5a4c26'], cardBottom: ['#5e502a', '#524622'], ink: '#fff6e0' },
]);

/** One transparent pixel, the picture of the plain packs. */
export const PIXEL = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

/** The plainest valid pack: one drifting scene of one pixel and a full
 * palette; `extra` adds or replaces top-level fields. For tests that need
 * packs to exist (library, favourites, sync) rather than to look at them. */
export function plainPack(id, name, extra = {}) {
  return {
    format: 'slatedeck-themepack/1', id, name,
    layers: [{ src: 'scene', role: 'scene', z: 0, drift: { amp: 10, period: 60 } }],
    palette: {
      page: '#102030', card: ['#223344', '#1a2a3a'], cardBottom: ['#1c2c3c', '#142434'], ink: '#f0e0c0',
      inkAlt: '#c0b090', hinge: ['#445566', '#334455'], gloss: 'rgba(255,255,255,.1)', shadow: 'rgba(0,0,0,.5)',
      strip: '#0a0a0a', stripCell: '#202020', stripCellInset: 'rgba(255,255,255,.05)', stripInk: '#eeeeee',
    },
    assets: { scene: PIXEL },
    ...extra,
  };
}

/** The standard fixture: a scene, a swaying and flowing overlay with a
 * portrait picture, a fog in front of the clock, a vector and a picture
 * sprite, and two decals (one with two variants). All periods are distinct
 * primes, as the format asks. Picture names map to drawing recipes. */
export function meadowPack() {
  return {
    format: 'slatedeck-themepack/1',
    id: 'meadow',
    name: 'Meadow & "Co"',
    clockScale: 0.8,
    stageOffset: [2, -3],
    layers: [
      { src: 'sky', role: 'scene', z: 0, drift: { amp: 24, period: 31 } },
      { src: 'hills', portraitSrc: 'hills-tall', portraitFit: 'contain-top', portraitOffset: [0, 40], role: 'overlay', z: 3,
        flip: true, scale: 1.1, offset: [12, -8], drift: { amp: 12, period: 37 },
        wind: { angle: 1.5, period: 11, origin: [50, 100] }, flow: { x: 60, y: 10, period: 13 } },
      { src: 'fog', role: 'overlay', z: 6, opacity: 0.45, drift: { amp: 30, period: 41 } },
    ],
    palette: { ...PALETTE },
    sprites: [
      { id: 'leaf', count: 5, path: 'M0 -12 C7 -6 7 6 0 12 C-7 6 -7 -6 0 -12 Z', fill: '#d08a3c', z: 7, size: [14, 26],
        opacity: [0.6, 1], periods: [43, 47], sway: 40, seed: 7 },
      { id: 'petal', count: 3, src: 'petal', ratio: 1, z: 2, size: [22, 34], opacity: [0.7, 1], periods: [53], sway: 25, seed: 0 },
    ],
    decals: [
      { src: 'sheet', card: 0, corner: 'tl', size: 42, canvas: [64, 32], crop: [0, 0, 32, 32], opacity: 0.9,
        variants: [{ crop: [32, 0, 32, 32], corner: 'br' }, { crop: [0, 0, 32, 32], corner: 'tl', hidden: true }] },
      { src: 'sheet', card: 2, corner: 'tr', size: 30, canvas: [64, 32], crop: [32, 0, 32, 32] },
    ],
    assets: {
      sky: { w: 160, h: 90, kind: 'sky' },
      hills: { w: 160, h: 90, kind: 'hills' },
      'hills-tall': { w: 90, h: 160, kind: 'hills' },
      fog: { w: 160, h: 90, kind: 'fog' },
      petal: { w: 32, h: 32, kind: 'petal' },
      sheet: { w: 64, h: 32, kind: 'sheet' },
    },
  };
}

/** Runs in the page: paints the recipes in pack.assets into PNG data URLs
 * on a canvas, registers the pack among the installed ones and makes it the
 * current theme. Self-contained, as playwright sends it over as text. */
function paintAndInstall(pack) {
  const paint = ({ w, h, kind, colour }) => {
    const c = document.createElement('canvas');
    c.width = w; c.height = h;
    const g = c.getContext('2d');
    if (kind === 'sky') {
      const gr = g.createLinearGradient(0, 0, 0, h);
      gr.addColorStop(0, '#2a6fb0'); gr.addColorStop(1, '#f2b36b');
      g.fillStyle = gr; g.fillRect(0, 0, w, h);
      g.fillStyle = '#fff4c0'; g.beginPath(); g.arc(w * .8, h * .25, h * .1, 0, 7); g.fill();
    } else if (kind === 'hills') {
      g.fillStyle = '#2f6b34';
      g.beginPath(); g.moveTo(0, h); g.quadraticCurveTo(w * .25, h * .55, w * .5, h * .8);
      g.quadraticCurveTo(w * .75, h * .5, w, h * .75); g.lineTo(w, h); g.closePath(); g.fill();
    } else if (kind === 'fog') {
      const gr = g.createLinearGradient(0, h * .6, 0, h);
      gr.addColorStop(0, 'rgba(255,255,255,0)'); gr.addColorStop(1, 'rgba(255,255,255,1)');
      g.fillStyle = gr; g.fillRect(0, 0, w, h);
    } else if (kind === 'petal') {
      g.fillStyle = '#f39ac0'; g.beginPath(); g.ellipse(w / 2, h / 2, w * .45, h * .3, .6, 0, 7); g.fill();
    } else if (kind === 'sheet') {
      g.fillStyle = '#e04040'; g.beginPath(); g.arc(16, 16, 14, 0, 7); g.fill();
      g.fillStyle = '#f0d040'; g.fillRect(36, 4, 24, 24);
    } else {
      g.fillStyle = colour || '#ff0000'; g.fillRect(0, 0, w, h);
    }
    return c.toDataURL('image/png');
  };
  const assets = {};
  for (const [k, v] of Object.entries(pack.assets)) assets[k] = typeof v === 'string' ? v : paint(v);
  const ready = { ...pack, assets };
  customThemes[ready.id] = ready;
  S.theme = 'pack:' + ready.id;
  commit();
}

/** Registers `pack` (its recipes painted) among the page's installed packs
 * and makes it the current theme; the page draws it. */
export function installFixture(page, pack) {
  return page.evaluate(paintAndInstall, pack);
}

/** Switches to a built-in theme. */
export function builtIn(page, theme = 'classic') {
  return page.evaluate((t) => { S.theme = t; commit(); }, theme);
}

/** A sample pack of tests/fixtures/packs (made by tools/make_packs.mjs), read afresh. */
export function samplePack(id) {
  const dir = new URL('../fixtures/packs/', import.meta.url);
  return JSON.parse(readFileSync(new URL(id + '.sdpack', dir), 'utf8'));
}
