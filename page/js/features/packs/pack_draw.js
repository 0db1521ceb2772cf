// Drawing a theme pack: its palette on the clock's colour variables, its
// layers and falling sprites on the stage, and its decals printed in a corner
// of the first four clock modules, one print further with every flap. It also
// takes all of that off the page again, and keeps the theme controls in step.
//
// Pack data reaches the document only as text, attributes of picture and
// vector elements, or custom properties set one by one with setProperty:
// numbers are written from Number values, colours as the pack gives them
// (every pack is validated before it is registered), and pictures only as
// data:image or blob: addresses checked here before they go into a url().
// The motion is the style sheet's (pack.css): transforms and opacity on
// elements of their own, paused by body classes when nobody watches.

import { D } from '../../display/clock.js';
import { onFlapEnd, onFlapStart } from '../../display/flip.js';
import { EVENTS, emit } from '../../rules/bus.js';
import { CORNERS, PACK_PREFIX } from '../../rules/pack_format.js';
import { customThemes, releaseRetiredPacks } from './pack_store.js';
import { armThemePackScare, clearThemePackScare } from './scare.js';
import { S } from '../../state/settings.js';
import { addApplier } from '../../state/appliers.js';

/** The variables a pack sets on the body, the ticker strip and each clock
 * module; clearing removes exactly these lists. */
export const PACK_BODY_VARS = Object.freeze(['--fg', '--shadow', '--bg-1', '--bg-2', '--bg-3', '--theme-k',
  '--theme-portrait-k', '--theme-stage-x', '--theme-stage-y', '--theme-portrait-stage-x', '--theme-portrait-stage-y',
  '--top-1', '--top-2', '--top-3', '--bot-1', '--bot-2', '--bot-3', '--pin-1', '--pin-2', '--pin-3', '--house-1',
  '--house-2', '--edge-top', '--edge-bot', '--rim', '--glow', '--glow-rim']);
export const PACK_STRIP_VARS = Object.freeze(['--fg', '--top-1', '--top-2', '--top-3', '--bot-1', '--bot-2', '--bot-3',
  '--edge-top', '--edge-bot', '--pack-strip-lift']);
export const PACK_DIGIT_VARS = Object.freeze(['--fg', '--top-1', '--top-2', '--top-3', '--bot-1', '--bot-2', '--bot-3']);

/** Id of the pack drawn now, "" when none. */
export let appliedPackId = '';
/** The registered pack drawn now (its pictures' URLs are in use), null when none. */
export let drawnPack = null;

/** The four halves of a module a print frame sits on, by the name its print
 * state keeps them under. */
const PRINT_FACES = Object.freeze(['top', 'bot', 'fold', 'unfold']);

/** Body flags of art adjustments for particular store packs: each flag is "1"
 * while a pack matching one of its rows is drawn, else "0". A row is a test
 * of a store pack's id and picture names. No store pack with adjustments is
 * known to this build, so both flags stay "0"; a scare reads them to show a
 * split pair of portraits or a framed one. */
const ART_FLAGS = Object.freeze([
  { attr: 'packSplitPortrait', rows: [] },
  { attr: 'packFramedPortrait', rows: [] },
]);

// ---- small helpers ---------------------------------------------------------

/** A finite number from a pack field, else the fallback. */
export function numberOr(v, fallback) {
  const n = Number(v);
  return Number.isFinite(n) ? n : fallback;
}

/** n rounded to d decimals, written without trailing zeros. */
function dec(n, d) {
  const r = Number(n.toFixed(d));
  return String(r === 0 ? 0 : r);
}

/** The fractional part of a non-negative number. */
function frac(x) {
  return x - Math.floor(x);
}

const DATA_PICTURE = /^data:image\/(?:png|avif|webp|jpeg);base64,[A-Za-z0-9+/]+={0,2}$/i;
const BLOB_PICTURE = /^blob:[A-Za-z0-9:/._~%-]+$/;

/** The address of a pack picture by asset name, when it is one the page may
 * show: a data:image address of an allowed type, or a blob: address. */
export function pictureOf(pack, name) {
  const assets = pack && pack.assets;
  if (!assets || typeof name !== 'string' || !Object.prototype.hasOwnProperty.call(assets, name)) return null;
  const src = assets[name];
  if (typeof src !== 'string' || !(DATA_PICTURE.test(src) || BLOB_PICTURE.test(src))) return null;
  return src;
}

/** A CSS url() of a checked picture address (neither form can hold a quote,
 * a backslash or white space, so the quoted text cannot end early). */
export function cssUrl(src) {
  return 'url("' + src + '")';
}

function setVar(el, name, value) {
  if (el && value !== undefined && value !== null && value !== '') el.style.setProperty(name, String(value));
}

/** A picture element that shows a pack picture and nothing else. */
function packImage(src, cls) {
  const img = document.createElement('img');
  if (cls) img.className = cls;
  img.alt = '';
  img.decoding = 'async';
  img.draggable = false;
  img.src = src;
  return img;
}

/** The six clock modules in order (hour tens and units, minutes, seconds). */
function clockModules() {
  return [...D.h, ...D.m, ...D.s].filter(Boolean);
}

// ---- applying and clearing -------------------------------------------------

/** Draws or clears the installed theme for a theme value, then refreshes the
 * theme controls. The pack drawn now is not drawn again. */
export function applyInstalledTheme(theme) {
  const t = typeof theme === 'string' ? theme : '';
  if (!t.startsWith(PACK_PREFIX)) {
    if (appliedPackId) clearThemePackVisuals();
  } else {
    const id = t.slice(PACK_PREFIX.length);
    const pack = customThemes[id];
    if (!pack) {
      if (appliedPackId) clearThemePackVisuals();
    } else if (id !== appliedPackId) {
      drawThemePack(pack);
    }
  }
  emit(EVENTS.themeShown);
}

/** Draws a registered pack. */
export function drawThemePack(pack) {
  clearThemePackVisuals();
  const host = document.getElementById('themeLayers');
  if (!host || !pack) return;
  const body = document.body;

  // The housing's scale and shift, plain and for portrait orientation.
  setVar(body, '--theme-k', dec(numberOr(pack.clockScale, 1), 4));
  if (pack.portraitClockScale !== undefined) setVar(body, '--theme-portrait-k', dec(numberOr(pack.portraitClockScale, 1), 4));
  const stage = Array.isArray(pack.stageOffset) ? pack.stageOffset : [0, 0];
  setVar(body, '--theme-stage-x', dec(numberOr(stage[0], 0), 3) + 'vw');
  setVar(body, '--theme-stage-y', dec(numberOr(stage[1], 0), 3) + 'vh');
  const phone = Array.isArray(pack.portraitStageOffset);
  if (phone) {
    setVar(body, '--theme-portrait-stage-x', dec(numberOr(pack.portraitStageOffset[0], 0), 3) + 'vw');
    setVar(body, '--theme-portrait-stage-y', dec(numberOr(pack.portraitStageOffset[1], 0), 3) + 'vh');
  }

  applyThemePackPalette(pack.palette || {});

  const made = document.createDocumentFragment();
  (Array.isArray(pack.layers) ? pack.layers : []).forEach((layer, i) => {
    const el = packLayer(pack, layer, i);
    if (el) made.appendChild(el);
  });
  for (const sprite of Array.isArray(pack.sprites) ? pack.sprites : []) packSprites(pack, sprite, made);
  host.appendChild(made);

  const mods = clockModules();
  for (const decal of Array.isArray(pack.decals) ? pack.decals : []) {
    const m = mods[numberOr(decal.card, -1)];
    if (m && numberOr(decal.card, -1) < 4) packDecal(pack, decal, m);
  }

  appliedPackId = String(pack.id);
  drawnPack = pack;
  body.dataset.activePackId = appliedPackId;
  body.dataset.packPhoneLayout = phone ? '1' : '0';
  for (const flag of ART_FLAGS) body.dataset[flag.attr] = flag.rows.some((row) => row(pack)) ? '1' : '0';
  armThemePackScare(pack);
}

/** A newer registration of the pack drawn now that would draw exactly as it
 * (every field and picture address alike: a pack installed again) becomes
 * the drawn pack without being drawn again, and the pictures of the one it
 * replaces are given back; answers whether it did. Drawing again makes every
 * layer and sprite anew, and the web view keeps memory for each element with
 * style properties of its own that it has drawn and that was then taken away
 * (a third of a MiB for a pack with two dozen sprites), so that a pack
 * installed again and again would grow the web process without end. */
export function keepDrawing(pack) {
  if (!drawnPack || !pack || pack.id !== drawnPack.id) return false;
  if (pack !== drawnPack && JSON.stringify(pack) !== JSON.stringify(drawnPack)) return false;
  drawnPack = pack;
  releaseRetiredPacks();
  return true;
}

/** Sets the pack palette on the body, the first four clock modules (when the
 * palette has its own cards) and the ticker strip. */
export function applyThemePackPalette(palette) {
  const p = palette || {};
  const pair = (v) => (Array.isArray(v) ? v : []);
  const body = document.body;
  const card = pair(p.card);
  const bottom = pair(p.cardBottom);
  const hinge = pair(p.hinge);
  const onBody = {
    '--fg': p.ink, '--shadow': p.shadow, '--bg-1': p.page, '--bg-2': p.page, '--bg-3': p.page,
    '--top-1': card[0], '--top-2': card[1], '--top-3': card[1],
    '--bot-1': bottom[0], '--bot-2': bottom[1], '--bot-3': bottom[1],
    '--pin-1': hinge[0], '--pin-2': hinge[1], '--pin-3': hinge[1],
    '--house-1': p.strip, '--house-2': p.strip,
    '--edge-top': p.gloss, '--edge-bot': p.stripCellInset, '--rim': p.stripCellInset,
    '--glow': 'none', '--glow-rim': 'transparent',
  };
  for (const [k, v] of Object.entries(onBody)) setVar(body, k, v);

  if (Array.isArray(p.cards)) {
    const mods = clockModules();
    for (let i = 0; i < 4 && i < mods.length; i++) {
      const c = p.cards[i] || {};
      const cc = pair(c.card);
      const cb = pair(c.cardBottom);
      const vars = { '--fg': c.ink, '--top-1': cc[0], '--top-2': cc[1], '--top-3': cc[1],
        '--bot-1': cb[0], '--bot-2': cb[1], '--bot-3': cb[1] };
      for (const [k, v] of Object.entries(vars)) setVar(mods[i], k, v);
    }
  }

  const strip = document.getElementById('strip');
  const onStrip = {
    '--fg': p.stripInk, '--top-1': p.stripCell, '--top-2': p.stripCell, '--top-3': p.stripCell,
    '--bot-1': p.stripCell, '--bot-2': p.stripCell, '--bot-3': p.stripCell,
    '--edge-top': p.stripCellInset, '--edge-bot': p.stripCellInset, '--pack-strip-lift': '.065em',
  };
  for (const [k, v] of Object.entries(onStrip)) setVar(strip, k, v);
}

/** Takes everything a drawn pack put on the page off it again. */
export function clearThemePackVisuals() {
  clearThemePackScare();
  const host = document.getElementById('themeLayers');
  if (host) host.replaceChildren();
  for (const m of clockModules()) {
    delete m.themePrint;
    for (const v of PACK_DIGIT_VARS) m.style.removeProperty(v);
    for (const plane of m.querySelectorAll('.theme-pack-card-print-plane')) plane.remove();
    m.removeAttribute('data-theme-print');
  }
  const body = document.body;
  for (const v of PACK_BODY_VARS) body.style.removeProperty(v);
  const strip = document.getElementById('strip');
  if (strip) for (const v of PACK_STRIP_VARS) strip.style.removeProperty(v);
  appliedPackId = '';
  delete body.dataset.activePackId;
  delete body.dataset.packPhoneLayout;
  for (const flag of ART_FLAGS) delete body.dataset[flag.attr];
  const oval = document.getElementById('portraitAoval');
  if (oval) oval.style.removeProperty('--pack-oval-image');
  drawnPack = null;
  releaseRetiredPacks();
}

// ---- layers ----------------------------------------------------------------

/** One layer as its four nested elements: wrapper (drift), wind, flow, art
 * (and the portrait art). Null when its picture cannot be shown. */
function packLayer(pack, layer, i) {
  const src = pictureOf(pack, layer.src);
  if (!src) return null;
  const wrap = document.createElement('div');
  wrap.className = 'theme-pack-layer';
  const ws = wrap.style;
  ws.zIndex = String(Math.round(numberOr(layer.z, 0)));
  ws.opacity = dec(numberOr(layer.opacity, 1), 3);
  const drift = layer.drift || {};
  const dPeriod = numberOr(drift.period, 31);
  const a = numberOr(drift.amp, 0);
  ws.setProperty('--drift-period', dPeriod + 's');
  ws.setProperty('--drift-delay', dec(-(dPeriod * frac((i + 1) * 0.173)), 2) + 's');
  ws.setProperty('--drift-1', `${dec(a, 2)}px, ${dec(-0.4 * a, 2)}px`);
  ws.setProperty('--drift-2', `${dec(0.3 * a, 2)}px, ${dec(0.6 * a, 2)}px`);
  ws.setProperty('--drift-3', `${dec(-0.7 * a, 2)}px, ${dec(0.2 * a, 2)}px`);
  // A drift of no amplitude moves nothing: no loop for it at all.
  if (a === 0) wrap.classList.add('still');

  const wind = document.createElement('div');
  wind.className = 'theme-pack-wind';
  if (layer.wind) {
    wind.classList.add('on');
    const g = numberOr(layer.wind.angle, 0);
    const period = numberOr(layer.wind.period, 7);
    const origin = Array.isArray(layer.wind.origin) ? layer.wind.origin : [50, 50];
    const s = wind.style;
    s.setProperty('--wind-origin', `${dec(numberOr(origin[0], 50), 2)}% ${dec(numberOr(origin[1], 50), 2)}%`);
    s.setProperty('--wind-period', period + 's');
    s.setProperty('--wind-delay', dec(-(period * frac((i + 1) * 0.119)), 2) + 's');
    const stops = [[-0.32, 0.2], [1, -1.7], [-0.64, 0.8], [0.43, -0.6]];
    stops.forEach(([r, y], k) => {
      s.setProperty('--wind-r' + k, dec(r * g, 3) + 'deg');
      s.setProperty('--wind-y' + k, dec(y * g, 2) + 'px');
    });
  }
  wrap.appendChild(wind);

  const flow = document.createElement('div');
  flow.className = 'theme-pack-flow';
  if (layer.flow) {
    flow.classList.add('on');
    const x = numberOr(layer.flow.x, 0);
    const y = numberOr(layer.flow.y, 0);
    const period = numberOr(layer.flow.period, 7);
    const s = flow.style;
    s.setProperty('--flow-period', period + 's');
    s.setProperty('--flow-delay', dec(-(period * frac((i + 1) * 0.137)), 2) + 's');
    s.setProperty('--flow-from', `${dec(-x / 2, 2)}px, ${dec(-y / 2, 2)}px`);
    s.setProperty('--flow-to', `${dec(x / 2, 2)}px, ${dec(y / 2, 2)}px`);
  }
  wind.appendChild(flow);

  const art = packArt(src, layer);
  flow.appendChild(art);
  const portrait = pictureOf(pack, layer.portraitSrc);
  if (portrait) {
    art.classList.add('has-pack-portrait-image');
    const second = packArt(portrait, layer);
    second.classList.add('pack-portrait-only');
    flow.appendChild(second);
  }
  return wrap;
}

/** The art element of a layer: the picture as its background, placed,
 * scaled and mirrored by custom properties. */
function packArt(src, layer) {
  const art = document.createElement('div');
  art.className = 'theme-pack-art';
  const s = art.style;
  s.setProperty('--pack-art', cssUrl(src));
  const off = Array.isArray(layer.offset) ? layer.offset : [0, 0];
  s.setProperty('--art-x', dec(numberOr(off[0], 0), 2) + 'px');
  s.setProperty('--art-y', dec(numberOr(off[1], 0), 2) + 'px');
  s.setProperty('--art-k', dec(numberOr(layer.scale, 1), 4));
  s.setProperty('--art-flip', layer.flip === true ? '-1' : '1');
  if (layer.portraitFit === 'contain-top') art.classList.add('pack-portrait-contain-top');
  if (layer.portraitOffset !== undefined || layer.portraitScale !== undefined) {
    art.classList.add('has-pack-portrait-layout');
    const po = Array.isArray(layer.portraitOffset) ? layer.portraitOffset : off;
    s.setProperty('--art-portrait-x', dec(numberOr(po[0], 0), 2) + 'px');
    s.setProperty('--art-portrait-y', dec(numberOr(po[1], 0), 2) + 'px');
    s.setProperty('--art-portrait-k', dec(numberOr(layer.portraitScale, 1), 4));
  }
  return art;
}

// ---- sprites ---------------------------------------------------------------

/** The sprites' number generator: a linear congruential sequence from the
 * seed (0 counts as 1), so equal seeds place the sprites alike on every start. */
export function packRandom(seed) {
  let n = (Number(seed) >>> 0) || 1;
  return () => {
    n = (Math.imul(n, 1664525) + 1013904223) >>> 0;
    return n / 4294967296;
  };
}

export const SVG_NS = 'http://www.w3.org/2000/svg';

/** The copies of one sprite, appended to `into`. */
function packSprites(pack, sprite, into) {
  const picture = sprite.src !== undefined ? pictureOf(pack, sprite.src) : null;
  if (sprite.src !== undefined && !picture) return;
  const r = packRandom(sprite.seed);
  const size = Array.isArray(sprite.size) ? sprite.size : [12, 12];
  const periods = Array.isArray(sprite.periods) && sprite.periods.length ? sprite.periods : [31];
  const xs = Array.isArray(sprite.x) ? sprite.x : [3, 97];
  const ops = Array.isArray(sprite.opacity) ? sprite.opacity : [1, 1];
  const ratio = numberOr(sprite.ratio, 1.4);
  const sway = numberOr(sprite.sway, 0);
  const count = Math.max(0, Math.min(24, Math.round(numberOr(sprite.count, 0))));
  for (let c = 0; c < count; c++) {
    // Fifteen draws per copy, always in this order.
    const w = numberOr(size[0], 12) + r() * (numberOr(size[1], 12) - numberOr(size[0], 12));
    const period = numberOr(periods[Math.floor(r() * periods.length)], 31);
    const left = numberOr(xs[0], 3) + r() * (numberOr(xs[1], 97) - numberOr(xs[0], 3));
    const opacity = numberOr(ops[0], 1) + r() * (numberOr(ops[1], 1) - numberOr(ops[0], 1));
    const delay = -r() * period;
    const sign = r() < 0.5 ? -1 : 1;
    const s = sign * sway * (0.55 + r() * 0.45);
    const d = r() < 0.5 ? -1 : 1;
    const r0 = -45 + r() * 90;
    const r1 = r0 + d * (65 + r() * 90);
    const r2 = r1 + d * (35 + r() * 80);
    const r3 = r2 - d * (20 + r() * 55);
    const r4 = r3 + d * (80 + r() * 130);
    const flutter = 2.2 + r() * 2.6;
    const flutterDelay = -r() * 4;

    const el = document.createElement('span');
    el.className = 'theme-pack-sprite';
    const st = el.style;
    st.zIndex = String(Math.round(numberOr(sprite.z, 0)));
    st.left = dec(left, 2) + 'vw';
    st.width = dec(w, 1) + 'px';
    st.height = dec(w * ratio, 1) + 'px';
    st.opacity = dec(opacity, 3);
    st.setProperty('--fall-period', period + 's');
    st.setProperty('--fall-delay', dec(delay, 2) + 's');
    [s, -0.55 * s, 0.72 * s, -0.38 * s].forEach((v, k) => st.setProperty('--sway-' + (k + 1), dec(v, 1) + 'px'));
    [r0, r1, r2, r3, r4].forEach((v, k) => st.setProperty('--turn-' + k, dec(v, 1) + 'deg'));
    if (picture) {
      el.classList.add('is-picture');
      const img = packImage(picture);
      img.style.setProperty('--flutter-period', dec(flutter, 2) + 's');
      img.style.setProperty('--flutter-delay', dec(flutterDelay, 2) + 's');
      el.appendChild(img);
    } else {
      const svg = document.createElementNS(SVG_NS, 'svg');
      svg.setAttribute('viewBox', '-12 -14 24 28');
      svg.setAttribute('aria-hidden', 'true');
      const path = document.createElementNS(SVG_NS, 'path');
      path.setAttribute('d', String(sprite.path || ''));
      path.setAttribute('fill', String(sprite.fill || 'none'));
      svg.appendChild(path);
      el.appendChild(svg);
    }
    into.appendChild(el);
  }
}

// ---- decals ----------------------------------------------------------------

/** Prints a decal on its clock module: a print plane on each of the four
 * halves, each holding a frame that shows the sheet's current crop. */
function packDecal(pack, decal, m) {
  const src = pictureOf(pack, decal.src);
  if (!src) return;
  const opacity = numberOr(decal.opacity, 1);
  const prints = [{ crop: decal.crop, corner: decal.corner, hidden: false, opacity }];
  for (const v of Array.isArray(decal.variants) ? decal.variants : []) {
    prints.push({ crop: v.crop, corner: v.corner, hidden: v.hidden === true, opacity });
  }
  const halves = { top: m.topEl, bot: m.botEl, fold: m.foldEl, unfold: m.unfoldEl };
  const frames = {};
  for (const face of PRINT_FACES) {
    const half = halves[face] && halves[face].parentNode;
    if (!half) return;
    const plane = document.createElement('div');
    plane.className = 'theme-pack-card-print-plane';
    const frame = document.createElement('div');
    frame.className = 'theme-pack-card-print';
    frame.style.width = dec(numberOr(decal.size, 30), 3) + '%';
    frame.appendChild(packImage(src));
    plane.appendChild(frame);
    half.insertBefore(plane, half.firstChild);
    frames[face] = frame;
  }
  m.dataset.themePrint = String(numberOr(decal.card, 0));
  m.themePrint = { canvas: decal.canvas, prints, at: 0, pending: null, frames };
  themePackPrintSet(m, 0);
}

/** Shows one print in one print frame: its corner, the crop's shape and the
 * sheet placed so that the frame shows exactly the crop. */
export function themePackPrintVariant(frame, print, canvas) {
  if (!frame || !print) return;
  if (frame.print === print) return;
  frame.print = print;
  const corner = CORNERS.includes(print.corner) ? print.corner : 'tl';
  for (const c of CORNERS) if (c !== corner) frame.classList.remove(c);
  frame.classList.add(corner);
  const crop = Array.isArray(print.crop) ? print.crop.map((v) => numberOr(v, 0)) : [0, 0, 1, 1];
  const [x, y, w, h] = crop;
  const cw = numberOr(Array.isArray(canvas) ? canvas[0] : 0, w);
  const s = frame.style;
  s.setProperty('--print-ratio', `${w} / ${h}`);
  s.setProperty('--print-image-width', dec(cw / w * 100, 4) + '%');
  s.setProperty('--print-image-left', dec(-x / w * 100, 4) + '%');
  s.setProperty('--print-image-top', dec(-y / h * 100, 4) + '%');
  frame.dataset.themePrintCrop = crop.join(',');
  frame.dataset.themePrintCorner = corner;
  s.opacity = print.hidden ? '0' : dec(print.opacity, 3);
}

/** Shows print `at` on one face of a module's print state. */
export function themePackPrintFace(state, face, at) {
  if (!state || !state.frames[face]) return;
  themePackPrintVariant(state.frames[face], state.prints[at], state.canvas);
}

/** Shows print `at` (taken modulo the number of prints) on all four faces. */
export function themePackPrintSet(m, at) {
  const st = m && m.themePrint;
  if (!st) return;
  const n = st.prints.length;
  const i = ((Math.trunc(numberOr(at, 0)) % n) + n) % n;
  st.at = i;
  for (const face of PRINT_FACES) themePackPrintFace(st, face, i);
  st.pending = null;
}

/** A flap starts: the falling flap carries the old print away while the next
 * one shows above and unfolds below. */
export function themePackPrintBegin(m) {
  const st = m && m.themePrint;
  if (!st || st.prints.length < 2) return;
  const next = (st.at + 1) % st.prints.length;
  themePackPrintFace(st, 'top', next);
  themePackPrintFace(st, 'unfold', next);
  themePackPrintFace(st, 'bot', st.at);
  themePackPrintFace(st, 'fold', st.at);
  st.pending = next;
}

/** A flap ended (or was cut short, or the module was set at once): the print
 * it brought becomes the module's print. */
export function themePackPrintFinish(m) {
  const st = m && m.themePrint;
  if (!st || st.pending === null) return;
  themePackPrintSet(m, st.pending);
}

/** Start-up: a pack's prints turn with the flaps. */
export function initPackDraw() {
  addApplier('pack', (ctx) => applyInstalledTheme(ctx.theme));
  onFlapStart((m) => themePackPrintBegin(m));
  onFlapEnd((m) => themePackPrintFinish(m));
}
