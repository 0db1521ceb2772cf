// Fitting faces into strip and board modules: the face text is scaled so that
// the tallest and the deepest glyph of every face a drum carries stay inside
// the module (--panfit, --panlift), and in word languages every word module is
// as wide as its widest word, the whole row within 86% of the usable width
// (--sx on the strip, --wordfit on the board), and every word's ink is centred
// on the module's hinge (--panlift and each word's own --glyph-y), as near as
// whole device pixels allow.

import { BOARD_N, board } from './board_grid.js';
import { bidiClass } from '../state/bidi.js';
import { boardLang, drumSig, num, STRIP_DRUM } from '../state/layouts.js';
import { S } from '../state/settings.js';
import { setPanel } from './flip.js';
import { strip } from './strip.js';

/** Share of the usable width a row of word modules may take. */
const WORD_ROOM = 0.86;
/** The padding of a word module: two no-break spaces. */
const WORD_PAD = '\u00A0\u00A0';
/** Canvas size at which glyph ink is measured: ink scales with the size, and
 * the canvas rounds its ink bounds to whole pixels, so a large size keeps them
 * exact enough for any face size. */
const INK_REF_PX = 1000;
/** Passes of the face fit before it settles. */
const FIT_PASSES = 5;

let fitCanvasCtx = null;
/** The context whose pixels are read back (drawnInk), kept apart from the
 * measuring one: a context read from is kept in memory, not on the GPU. */
let drawCtx = null;
/** Ink boxes per canvas family and weight: face → [ascent, descent] at INK_REF_PX. */
const INK_CACHE = new Map();
/** Drawn ink per font and size: face → [top, bottom] or null (drawnInk). */
const DRAWN_CACHE = new Map();
/** Laid-out widths per face font: text → px. */
const WIDTH_CACHE = new Map();
/** Entries kept per font before a cache is dropped whole. */
const FIT_CACHE_MAX = 4000;
/** Rounded size of the safe-area probe when last seen ('' before the first look). */
let probeSize = '';

/** One 2D context for every measurement (null when the page has no canvas). */
function fitCtx() {
  if (fitCanvasCtx === null) {
    try { fitCanvasCtx = document.createElement('canvas').getContext('2d') || false; } catch (e) { fitCanvasCtx = false; }
  }
  return fitCanvasCtx || null;
}

/** Whether fonts may still change what a measurement gives. */
function fontsSettled() {
  return !document.fonts || document.fonts.status === 'loaded';
}

/** The direction a face runs in its card, which the canvas must draw it in
 * too: a face is a paragraph of its own, so its first strong letter decides
 * (as unicode-bidi: plaintext does), else the card's own direction. The
 * shaping of a word may depend on it: WebKit shapes an Urdu word and the comma
 * after it as one run only right to left, and Nastaliq then lifts the whole
 * word higher than the word drawn left to right. */
function faceDirection(face, own) {
  for (let i = 0; i < face.length; i++) {
    const c = bidiClass(face, i);
    if (c === 'L') return 'ltr';
    if (c === 'R' || c === 'A') return 'rtl';
  }
  return own === 'rtl' ? 'rtl' : 'ltr';
}

/** Nearest keyword for a computed font-stretch percentage (canvas takes keywords only). */
function stretchKeyword(v) {
  const pct = parseFloat(v);
  if (!Number.isFinite(pct)) return 'normal';
  const steps = [[50, 'ultra-condensed'], [62.5, 'extra-condensed'], [75, 'condensed'], [87.5, 'semi-condensed'],
    [100, 'normal'], [112.5, 'semi-expanded'], [125, 'expanded'], [150, 'extra-expanded'], [200, 'ultra-expanded']];
  let best = steps[4];
  for (const s of steps) if (Math.abs(s[0] - pct) < Math.abs(best[0] - pct)) best = s;
  return best[1];
}

/** The ink width of text in a computed style's font: the absolute left and
 * right ink bounds added (0 when the canvas cannot tell). */
function inkWide(text, style) {
  const ctx = fitCtx();
  if (!ctx || !style) return 0;
  try {
    ctx.font = `${style.fontStyle || 'normal'} ${style.fontWeight || 400} ${style.fontSize} ${style.fontFamily}`;
    if ('fontStretch' in ctx) ctx.fontStretch = stretchKeyword(style.fontStretch);
    if ('letterSpacing' in ctx) ctx.letterSpacing = style.letterSpacing === 'normal' ? '0px' : style.letterSpacing;
    ctx.direction = faceDirection(String(text), style.direction);
    const m = ctx.measureText(String(text));
    const w = Math.abs(m.actualBoundingBoxLeft || 0) + Math.abs(m.actualBoundingBoxRight || 0);
    return Number.isFinite(w) ? w : 0;
  } catch (e) {
    return 0;
  }
}

/** The element a face copy is measured in: the host's lower back half, or
 * the host itself when it has no halves. */
function measureHost(host) {
  if (!host) {
    const mods = strip;
    host = mods[0] || document.getElementById('strip');
  }
  if (!host) return null;
  return { host, half: host.querySelector ? host.querySelector('.half.bot.back') : null };
}

/** Widths the texts need in px, measured together in one layout pass: each
 * the larger of its hidden copy's laid-out width and its ink width. */
function measurePanels(texts, host) {
  const at = measureHost(host);
  if (!at) return texts.map(() => 0);
  const where = at.half || at.host;
  const make = () => {
    const s = document.createElement('span');
    s.setAttribute('aria-hidden', 'true');
    s.style.cssText = 'position:absolute;left:0;right:auto;top:0;width:auto;max-width:none;' +
      'visibility:hidden;white-space:nowrap;pointer-events:none;--sx:1';
    return s;
  };
  // The font of a copy decides its width; copies of one host share it.
  const probe = make();
  where.appendChild(probe);
  const style = getComputedStyle(probe);
  const font = [style.fontStyle, style.fontWeight, style.fontStretch, style.fontSize, style.fontFamily,
    style.letterSpacing].join('|');
  probe.remove();
  const settled = fontsSettled();
  let known = WIDTH_CACHE.get(font);
  if (!known || known.size > FIT_CACHE_MAX) {
    known = new Map();
    WIDTH_CACHE.set(font, known);
  }
  const todo = [...new Set(texts.map(String))].filter((t) => !known.has(t));
  if (todo.length) {
    const copies = todo.map((t) => {
      const s = make();
      s.textContent = t;
      where.appendChild(s);
      return s;
    });
    const fresh = new Map();
    copies.forEach((s, i) => {
      const cs = getComputedStyle(s);
      const laid = parseFloat(cs.width) || 0;
      fresh.set(todo[i], Math.max(laid, inkWide(todo[i], cs)));
    });
    for (const s of copies) s.remove();
    // A copy that is not laid out (a hidden strip or board) says nothing
    // lasting, nor does one laid out in a fallback while its font loads.
    if (settled && fontsSettled() && [...fresh.values()].some((w) => w > 0)) for (const [t, w] of fresh) known.set(t, w);
    return texts.map((t) => (fresh.has(String(t)) ? fresh.get(String(t)) : known.get(String(t))));
  }
  return texts.map((t) => known.get(String(t)));
}

/** The width a face needs in px (host defaults to the first strip module). */
function measurePanel(text, host) {
  return measurePanels([text], host)[0];
}

/** Ink ascent and descent of each face at INK_REF_PX in a family and weight,
 * each in the direction it runs in its card. */
function inkBoxes(faces, weight, family) {
  const ctx = fitCtx();
  const key = weight + '|' + family;
  let known = INK_CACHE.get(key);
  if (!known || known.size > FIT_CACHE_MAX || !fontsSettled()) {
    known = new Map();
    INK_CACHE.set(key, known);
  }
  ctx.font = `${weight} ${INK_REF_PX}px ${family}`;
  const fresh = [];
  const boxes = faces.map((f) => {
    let box = known.get(f);
    if (!box) {
      ctx.direction = faceDirection(f);
      const m = ctx.measureText(f);
      box = [m.actualBoundingBoxAscent || 0, m.actualBoundingBoxDescent || 0, m.fontBoundingBoxAscent || 0,
        m.fontBoundingBoxDescent || 0];
      fresh.push([f, box]);
    }
    return box;
  });
  // A face whose part of a font is not loaded yet (a language's subset) is
  // measured in a fallback while measuring starts the load: such boxes serve
  // this fit only, and the fit runs again once the fonts are in.
  if (fontsSettled()) for (const [f, box] of fresh) known.set(f, box);
  return boxes;
}

/** The context whose pixels drawnInk reads back (null without a canvas). */
function readCtx() {
  if (drawCtx === null) {
    try {
      drawCtx = document.createElement('canvas').getContext('2d', { willReadFrequently: true }) || false;
    } catch (e) {
      drawCtx = false;
    }
  }
  return drawCtx || null;
}

/** Whether a drawing has ink in its first or last column. */
function inkAtSides(data, w, h) {
  for (let y = 0; y < h; y++) if (data[y * w * 4 + 3] || data[(y * w + w - 1) * 4 + 3]) return true;
  return false;
}

/** The rows of a drawing that carry ink, scanned from the top and from the
 * bottom: [first, its cover, last, its cover], a cover being the share of
 * the row the ink covers at its fullest; null without ink. */
function inkRows(data, w, h) {
  const most = (y) => {
    let m = 0;
    for (let i = y * w * 4 + 3, end = (y + 1) * w * 4; i < end; i += 4) if (data[i] > m) m = data[i];
    return m / 255;
  };
  let first = 0;
  let cover = 0;
  while (first < h && !(cover = most(first))) first++;
  if (first === h) return null;
  let last = h - 1;
  let lastCover = 0;
  while (!(lastCover = most(last))) last--;
  return [first, cover, last, lastCover];
}

/** Draws one face in a colour with its baseline on a whole pixel and
 * returns where its ink lies: [top, bottom] in px below the baseline
 * (negative above), or null when it has none or it cannot be told. The face
 * runs in `direction` (the one its card runs it in), with its left end at
 * the point given whatever that direction. The drawing takes the box the
 * canvas reports and two pixels around it; that box misses ink that the
 * font's positioning moves (the falling joins of Nastaliq), so ink at the
 * edge of the drawing is drawn again in the font's own box with an em (px)
 * of room on every side. */
function drawOne(ctx, face, font, stretch, px, colour, direction) {
  const setFont = () => {
    ctx.font = font;
    if ('fontStretch' in ctx) ctx.fontStretch = stretch;
    ctx.fillStyle = colour;
    ctx.direction = direction;
    ctx.textAlign = 'left';
  };
  setFont();
  const m = ctx.measureText(face);
  const bound = (v) => Math.ceil(Math.max(0, v || 0));
  for (const wide of [false, true]) {
    const room = wide ? Math.ceil(px) : 2;
    const left = bound(m.actualBoundingBoxLeft) + room;
    const up = (wide ? Math.max(bound(m.actualBoundingBoxAscent), bound(m.fontBoundingBoxAscent))
      : bound(m.actualBoundingBoxAscent)) + room;
    const w = Math.min(4096, left + Math.max(bound(m.actualBoundingBoxRight), wide ? bound(m.width) : 0) + room);
    const h = Math.min(4096, up + (wide ? Math.max(bound(m.actualBoundingBoxDescent), bound(m.fontBoundingBoxDescent))
      : bound(m.actualBoundingBoxDescent)) + room);
    const canvas = ctx.canvas;
    if (canvas.width < w || canvas.height < h) {
      canvas.width = Math.max(canvas.width, w);
      canvas.height = Math.max(canvas.height, h);
      setFont();
    }
    ctx.clearRect(0, 0, w, h);
    ctx.fillText(face, left, up);
    const data = ctx.getImageData(0, 0, w, h).data;
    const rows = inkRows(data, w, h);
    if (!rows) return null;
    const [first, cover, last, lastCover] = rows;
    if (first > 0 && last < h - 1 && !inkAtSides(data, w, h)) return [first + 1 - cover - up, last + lastCover - up];
  }
  return null;
}

/** Where each face's ink lies as the screen draws it at px device pixels,
 * with its baseline on a whole pixel: [top, bottom] in px below the baseline
 * (negative above), an edge row counted by the share of it the ink covers;
 * null for a face without ink or when the canvas cannot be read. At small
 * sizes the rasteriser fits glyphs to the pixel grid: a headline, or a vowel
 * sign above it, may stand most of a pixel higher than its outline at a large
 * size says, which puts the word's ink centre half a pixel off. The face is
 * drawn in its own colour, opaque: how much of a pixel the rasteriser counts
 * as covered depends on how light the ink is. */
function drawnInk(faces, style, px) {
  const ctx = readCtx();
  if (!ctx || !(px > 0)) return faces.map(() => null);
  const font = `${style.fontStyle || 'normal'} ${style.fontWeight || 400} ${px}px ${style.fontFamily}`;
  const stretch = stretchKeyword(style.fontStretch);
  const rgb = /^rgba?\(\s*([\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)/.exec(style.color || '');
  const colour = rgb ? `rgb(${rgb[1]}, ${rgb[2]}, ${rgb[3]})` : '#fff';
  const key = font + '|' + stretch + '|' + colour;
  let known = DRAWN_CACHE.get(key);
  if (!known || known.size > FIT_CACHE_MAX || !fontsSettled()) {
    // Each window size draws at a size of its own: keep the last few.
    if (!known && DRAWN_CACHE.size >= 8) DRAWN_CACHE.clear();
    known = new Map();
    DRAWN_CACHE.set(key, known);
  }
  const settled = fontsSettled();
  try {
    return faces.map((f) => {
      if (known.has(f)) return known.get(f);
      const ink = drawOne(ctx, f, font, stretch, px, colour, faceDirection(f, style.direction));
      if (settled) known.set(f, ink);
      return ink;
    });
  } catch (e) {
    return faces.map(() => null);
  }
}

/** A shift in em to six decimals: a millionth of an em stays far below a
 * pixel, so a baseline put on a whole pixel stays on it. */
function emText(v) {
  const t = v.toFixed(6);
  return (/^-0\.0+$/.test(t) ? t.slice(1) : t) + 'em';
}

/** Each word's own vertical shift, per module: module → (face → em). A
 * module's words stand on a line whose baseline lies `rest` px (the module's
 * own px, before the word's shift) below its top, at a face size of size px;
 * each word moves so that its drawn ink is centred on the hinge (below it by
 * the theme pack's strip lift, where a pack sets one), with its baseline on
 * the nearest whole device pixel. A baseline between pixels is drawn on one
 * of them, and which one depends on how the engine rounds the module's own
 * place, up to a pixel apart; on a whole pixel it is drawn there. Modules
 * in one row share one table. A face without drawn ink is centred by its
 * ink at the reference size (`boxes`). */
function wordShifts(mods, faces, boxes, style, size, H, rest) {
  const dpr = window.devicePixelRatio || 1;
  const packLift = (parseFloat(style.getPropertyValue('--pack-strip-lift')) || 0) * size;
  const rows = new Map();
  const tables = new Map();
  for (const m of mods) {
    const r = m.getBoundingClientRect();
    if (!r.height) continue;
    // Device px per module px, and the module's top in device px.
    const g = r.height / H * dpr;
    const top = r.top * dpr;
    const key = top.toFixed(3) + '|' + g.toFixed(5);
    let table = rows.get(key);
    if (!table) {
      table = new Map();
      const drawn = drawnInk(faces, style, size * g);
      const line = top + (rest + packLift) * g;
      const hinge = top + (H / 2 + packLift) * g;
      faces.forEach((face, i) => {
        const d = drawn[i];
        const y = d ? (Math.round(hinge - (d[0] + d[1]) / 2) - line) / g / size
          : (boxes[i][0] - boxes[i][1]) / 2 / INK_REF_PX + (H / 2 - rest) / size;
        table.set(face, emText(y));
      });
      rows.set(key, table);
    }
    tables.set(m, table);
  }
  return tables;
}

/** The fit of a host of word modules at face size size px (k is the scale it
 * stands for), whose line's baseline lies base px below the module's top:
 * that baseline moved to the middle of the module, and each word's own
 * shift. */
function wordFit(host, faces, boxes, style, H, size, k, base) {
  const nudge = parseFloat(style.getPropertyValue('--nudge')) || 0;
  // The lift as it is written (four decimals), which the shifts build on.
  const lift = Number(((H / 2 - base) / size - nudge).toFixed(4));
  const mods = [...host.querySelectorAll('.digit')];
  return { k, lift, inkY: wordShifts(mods, faces, boxes, style, size, H, base + (nudge + lift) * size) };
}

function setFit(host, k, liftEm) {
  host.style.setProperty('--panfit', k.toFixed(4));
  const lift = liftEm.toFixed(4);
  host.style.setProperty('--panlift', (lift === '-0.0000' ? '0.0000' : lift) + 'em');
}

function resetFit(host) {
  host.style.setProperty('--panfit', '1');
  host.style.setProperty('--panlift', '0em');
}

/** Where the face text's baseline lies below the top of its module, in the
 * module's own px, laid out at a face size of size px (null when the module
 * is not laid out). Layout puts the baseline on whole pixels, a difference
 * the font's line metrics do not tell and that counts in a small module. */
function laidBaseline(mod, size) {
  const half = mod.querySelector('.half.top');
  if (!half) return null;
  const copy = document.createElement('span');
  copy.setAttribute('aria-hidden', 'true');
  copy.style.cssText = `visibility:hidden;transform:none;translate:none;scale:none;font-size:${size}px`;
  const mark = document.createElement('i');
  mark.style.cssText = 'display:inline-block;width:0;height:0;vertical-align:baseline';
  copy.appendChild(mark);
  half.appendChild(copy);
  try {
    const box = copy.getBoundingClientRect();
    const tall = parseFloat(getComputedStyle(copy).height) || 0;
    if (!box.height || !tall) return null;
    return (mark.getBoundingClientRect().bottom - box.top) * tall / box.height;
  } finally {
    copy.remove();
  }
}

/** What fitting host's faces would set: { k, lift, inkY } (the scale, the
 * lift in em and, for whole-word modules, each word's own vertical shift in
 * em per module), 'reset' when the face has no size, or null when nothing can be
 * measured or a measurement fails (the previous values stay). Leaves the
 * page as it was (a baseline's measuring copy comes and goes): callers
 * measure every host before they write, so that few style and layout passes
 * serve them all. */
function measureFit(faces, host) {
  try {
    if (!host) return null;
    const span = host.querySelector('.half span');
    if (!span) return null;
    const mod = span.closest('.digit') || host;
    const H = parseFloat(getComputedStyle(mod).height) || 0;
    if (!H) return null;
    const cs = getComputedStyle(span);
    const current = parseFloat(getComputedStyle(host).getPropertyValue('--panfit')) || 1;
    const f = (parseFloat(cs.fontSize) || 0) / current;
    if (!f) return 'reset';
    const ctx = fitCtx();
    if (!ctx) return null;
    const list = [...new Set(faces.map(String))].filter((x) => x !== '');
    const boxes = inkBoxes(list, cs.fontWeight, cs.fontFamily);
    let refA = 0;
    let refD = 0;
    for (const b of boxes) {
      if (b[0] > refA) refA = b[0];
      if (b[1] > refD) refD = b[1];
    }
    // Ink grows with the size, so each pass is the reference box scaled.
    let k = 1;
    let A = 0;
    let D = 0;
    for (let pass = 0; pass < FIT_PASSES; pass++) {
      A = refA * f * k / INK_REF_PX;
      D = refD * f * k / INK_REF_PX;
      if (A + D === 0) return 'reset';
      if (A + D <= H) break;
      k = k * H / (A + D);
    }
    A = refA * f * k / INK_REF_PX;
    D = refD * f * k / INK_REF_PX;
    const zero = inkBoxes([num('0')], cs.fontWeight, cs.fontFamily)[0];
    if (wordLanguage()) {
      // One word per module shares its baseline with no neighbour, so each
      // word's own ink is put across the hinge: the line's baseline is moved
      // to the middle of the module and each word by half its ink's height
      // above the baseline less its depth below it, to the nearest whole
      // pixel. Every word then fits, since the tallest and the deepest
      // together fit (but for that half pixel). The size is the one the
      // written scale gives, which the shifts are measured at.
      const k4 = Number(k.toFixed(4));
      const size = f * k4;
      const laid = laidBaseline(mod, size);
      const base = laid === null ? H / 2 + (zero[2] - zero[3]) * size / INK_REF_PX / 2 : laid;
      return wordFit(host, list, boxes, cs, H, size, k4, base);
    }
    const size = f * k;
    const nudge = parseFloat(cs.getPropertyValue('--nudge')) || 0;
    const base = H / 2 + (zero[2] - zero[3]) * size / INK_REF_PX / 2;
    const shift = nudge * size;
    const top = base - A + shift;
    const bottom = base + D + shift;
    const lift = top < 0 ? -top : bottom > H ? -(bottom - H) : 0;
    return { k, lift: lift / size };
  } catch (e) {
    return null;
  }
}

/** Word modules: moves the host's baseline to the middle of its modules
 * and its words across the hinge again at the face size they now have (the
 * board's text shrinks after its fit when a row is too wide; layout puts the
 * baseline on whole pixels, and the drawn ink does not simply scale). */
function reliftWords(host, faces) {
  try {
    const span = host.querySelector('.half span');
    const mod = span && span.closest('.digit');
    if (!mod) return;
    const H = parseFloat(getComputedStyle(mod).height) || 0;
    const cs = getComputedStyle(span);
    const size = parseFloat(cs.fontSize) || 0;
    const base = H && size ? laidBaseline(mod, size) : null;
    if (base === null) return;
    const list = [...new Set(faces.map(String))].filter((x) => x !== '');
    const boxes = inkBoxes(list, cs.fontWeight, cs.fontFamily);
    const k = parseFloat(host.style.getPropertyValue('--panfit')) || 1;
    putFit(host, wordFit(host, list, boxes, cs, H, size, k, base));
  } catch (e) {
    // The fit's lift and shifts stay.
  }
}

/** Writes what measureFit found, and gives the host's modules their words'
 * vertical shifts (none outside word languages), rewriting the faces they
 * show. */
function putFit(host, fit) {
  if (fit === 'reset') resetFit(host);
  else if (fit) setFit(host, fit.k, fit.lift);
  if (!fit || !host.querySelectorAll) return;
  const tables = fit === 'reset' ? null : fit.inkY || null;
  for (const m of host.querySelectorAll('.digit')) {
    const table = tables ? tables.get(m) || null : null;
    if ((m.inkY || null) === table) continue;
    m.inkY = table;
    for (const span of [m.topEl, m.botEl, m.foldEl, m.unfoldEl]) {
      if (span && typeof span.face === 'string') setPanel(span, span.face);
    }
  }
}

/** Scales and shifts the face text of host's modules so that every face
 * stays inside its module. Any failure leaves the previous values. */
function fitPanels(faces, host) {
  putFit(host, measureFit(faces, host));
}

/** The distinct faces of the modules' drums that carry ink. */
function panelStrings(modules) {
  const seen = new Set();
  for (const m of modules || []) {
    const d = m && m.drum ? m.drum : STRIP_DRUM;
    for (const face of typeof d === 'string' ? Array.from(d) : d) {
      if (typeof face === 'string' && face.trim() !== '') seen.add(face);
    }
  }
  return [...seen];
}

function boardModules() {
  return board.flat();
}

function stripModules() {
  return strip;
}

/** Fits the board's faces, with the board element as host. */
export function fitBoardPanels() {
  const el = document.getElementById('board');
  const mods = boardModules();
  if (el && mods.length) fitPanels(panelStrings(mods), el);
}

/** Whether the board language puts whole words on the modules. */
function wordLanguage() {
  return !!boardLang().words;
}

/** The usable width: the safe-area probe's, else the window's. */
function safeWidth() {
  const probe = document.getElementById('safeProbe');
  const w = probe ? probe.getBoundingClientRect().width : 0;
  return w > 0 ? w : window.innerWidth;
}

function clearWordSize(m) {
  m.style.removeProperty('width');
  m.style.removeProperty('--sx');
}

function pxText(v) {
  return (Math.round(v * 100) / 100) + 'px';
}

/** What each module wants: its drum's widest word plus the padding (null
 * when the modules are not laid out, so nothing can be measured). */
function wordWants(mods, host) {
  const drums = mods.map((m) => (Array.isArray(m.drum) ? m.drum : typeof m.drum === 'string' ? Array.from(m.drum) : []));
  const texts = [WORD_PAD];
  for (const d of drums) for (const w of d) texts.push(w);
  const widths = measurePanels(texts, host);
  const width = new Map(texts.map((t, i) => [t, widths[i] || 0]));
  const pad = width.get(WORD_PAD);
  if (!pad) return null;
  return drums.map((d) => d.reduce((most, w) => Math.max(most, width.get(w) || 0), 0) + pad);
}

/** Strip word modules: each as wide as its widest word plus padding; when
 * the row would exceed 86% of the usable width, all shrink and squeeze their
 * text by the same factor. Other languages have no set widths. */
function sizeWordCells() {
  const mods = stripModules();
  if (!wordLanguage()) { mods.forEach(clearWordSize); return; }
  if (!mods.length) return;
  const wants = wordWants(mods, mods[0]);
  if (!wants) return;
  const room = safeWidth() * WORD_ROOM;
  const sum = wants.reduce((a, b) => a + b, 0);
  const k = sum > room ? room / sum : 1;
  mods.forEach((m, i) => {
    m.style.width = pxText(wants[i] * k);
    if (k < 1) m.style.setProperty('--sx', k.toFixed(4));
    else m.style.removeProperty('--sx');
  });
}

/** The board's sizing signature: language, columns, rows, window width,
 * drums. */
export function boardSizeSig() {
  return [S.lang, BOARD_N, board.length, Math.round(window.innerWidth), drumSig()].join('|');
}

/** Board word modules (only while the board is displayed): each row within
 * 86% of the usable width; when a row had to shrink, the whole board's text
 * shrinks by the smallest factor (--wordfit) and modules take their widest
 * word again, unsqueezed. */
export function sizeBoardWordCells() {
  const el = document.getElementById('board');
  if (!el) return;
  const rows = board.filter((r) => r && r.length);
  if (!wordLanguage()) {
    for (const r of rows) r.forEach(clearWordSize);
    el.style.removeProperty('--wordfit');
    return;
  }
  if (!rows.length || !el.getClientRects().length) return;
  el.style.removeProperty('--wordfit');
  const host = rows[0][0];
  const room = safeWidth() * WORD_ROOM;
  let least = 1;
  for (const r of rows) {
    const wants = wordWants(r, host);
    if (!wants) return;
    const sum = wants.reduce((a, b) => a + b, 0);
    const k = sum > room ? room / sum : 1;
    if (k < least) least = k;
    r.forEach((m, i) => { m.style.width = pxText(wants[i] * k); m.style.removeProperty('--sx'); });
  }
  if (least < 1) {
    el.style.setProperty('--wordfit', least.toFixed(4));
    for (const r of rows) {
      const wants = wordWants(r, host);
      if (!wants) break;
      r.forEach((m, i) => { m.style.width = pxText(wants[i]); });
    }
  }
  reliftWords(el, panelStrings(boardModules()));
  el.dataset.sized = boardSizeSig();
}

/** Fits the strip's and the board's faces again and sets the word widths. */
export function refitAll() {
  // Strip and board are measured before either is written: neither's fit
  // changes what the other measures, and a write between them would make
  // the browser compute the whole page's style a second time.
  const el = document.getElementById('strip');
  const mods = stripModules();
  const stripFit = el && mods.length ? measureFit(panelStrings(mods), el) : null;
  const boardEl = document.getElementById('board');
  const boardMods = boardModules();
  const boardFit = boardEl && boardMods.length ? measureFit(panelStrings(boardMods), boardEl) : null;
  if (el) putFit(el, stripFit);
  if (boardEl) putFit(boardEl, boardFit);
  sizeWordCells();
  sizeBoardWordCells();
}

/** The probe's rounded size changed (not on the first look): refit. */
function probeChanged() {
  const probe = document.getElementById('safeProbe');
  const r = probe ? probe.getBoundingClientRect() : { width: window.innerWidth, height: window.innerHeight };
  const size = Math.round(r.width) + 'x' + Math.round(r.height);
  if (size === probeSize) return;
  const first = probeSize === '';
  probeSize = size;
  if (!first) refitAll();
}

/** Watches the usable area, and refits once the page's fonts are in
 * (start-up; a turn of the screen refits through refitAll too). */
export function initFitProbes() {
  const probe = document.getElementById('safeProbe');
  if (probe && typeof ResizeObserver === 'function') new ResizeObserver(probeChanged).observe(probe);
  window.addEventListener('resize', probeChanged);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', probeChanged);
  // The picture moves with a transition (into the room beside a side sheet
  // or above the first-run hint, and back; a drift step while dimmed): the
  // words are put on whole pixels again where it ends.
  const stage = document.getElementById('stage');
  if (stage) {
    stage.addEventListener('transitionend', (e) => {
      const moved = e.target === stage ? e.propertyName === 'transform'
        : e.target.id === 'cabinet' && e.propertyName !== '--room-x';
      if (moved) refitAll();
    });
  }
  // Faces measured before their fonts arrived were measured in a fallback:
  // at start-up, and whenever a language first shows letters of a font part
  // not loaded yet (measuring them starts the load). The refit waits a turn
  // so that the clock face, refitted to the same fonts, has set the face
  // sizes first.
  if (document.fonts && typeof document.fonts.addEventListener === 'function') {
    document.fonts.addEventListener('loadingdone', () => setTimeout(() => {
      INK_CACHE.clear();
      DRAWN_CACHE.clear();
      WIDTH_CACHE.clear();
      refitAll();
    }, 0));
  }
  // The first look waits for the end of the start-up script: taken now, it
  // would make the browser lay the page out before the settings are applied,
  // and once more after. Nothing can resize the window in between.
  queueMicrotask(() => { if (probeSize === '') probeChanged(); });
}
