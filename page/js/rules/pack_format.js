// The theme pack format: one JSON object, kept in a ".sdpack" file, that
// replaces the clock's colours and surrounds it with pictures. Every pack that
// enters the page (a dropped file, a store download, a quiet sync install, a
// record read back from storage) passes validateThemePack, which accepts it
// whole or refuses it with one English message; nothing is repaired. A pack's
// text is never trusted: names and ids reach the document only as text,
// colours only in the strict forms below, pictures only as the four image
// types. No DOM here.

import { BUILTIN_THEMES } from './themes.js';

/** The format line every pack carries. */
export const PACK_FORMAT = 'slatedeck-themepack/1';
/** A theme value that selects an installed pack: this, then the pack's id. */
export const PACK_PREFIX = 'pack:';
/** All pictures of one pack together, counted in base64 characters. */
export const PACK_LIMIT = 12582912;
/** One picture given as a data URL: the most base64 characters of its body. */
export const PACK_PICTURE_CHARS = 8388608;
/** One picture given as a Blob (read back from storage): the most bytes. */
export const PACK_PICTURE_BYTES = 6291456;
/** The largest picture a pack may carry, either way round: a pack's largest
 * pictures are its layers, each drawn to cover the window and 6 % more on
 * every side (the room its drift and sway move in), which on a 3840 × 2160
 * screen is 4301 × 2420 device pixels, the bound the host's picture
 * conversion keeps too. */
export const PACK_PICTURE_WIDTH = 4301;
export const PACK_PICTURE_HEIGHT = 2420;
/** The most pixels one picture may have, as its header declares them.
 * Anything larger is only cost: the web view decodes a picture it draws whole,
 * four bytes a pixel, and a file of a megabyte can declare 20000 × 20000
 * pixels (1.6 GB decoded). */
export const PACK_PICTURE_PIXELS = PACK_PICTURE_WIDTH * PACK_PICTURE_HEIGHT;
/** A pack's id, and a sprite's. */
export const PACK_ID = /^[a-z][a-z0-9-]{0,31}$/;

const ASSET_NAME = /^[a-z0-9][a-z0-9._-]{0,79}$/i;
const PICTURE_PREFIX = /^data:image\/(?:png|avif|webp|jpeg);base64,/i;
const BASE64_BODY = /^[A-Za-z0-9+/]+={0,2}$/;
const BLOB_TYPES = Object.freeze(['image/png', 'image/avif', 'image/webp', 'image/jpeg']);
// White space is CSS's own (space, tab, line feed, carriage return, form feed),
// so that nothing but these forms ever reaches a style property.
const HEX_COLOR = /^#[0-9a-f]{6}$/i;
const RGBA_COLOR = /^rgba\([ \t\n\r\f]*(\d{1,3})[ \t\n\r\f]*,[ \t\n\r\f]*(\d{1,3})[ \t\n\r\f]*,[ \t\n\r\f]*(\d{1,3})[ \t\n\r\f]*,[ \t\n\r\f]*(?:0|1|0?\.\d+)[ \t\n\r\f]*\)$/i;
const SPRITE_PATH = /^[MmLlHhVvCcSsQqTtAaZz0-9eE+\-., \t\n\r\f]{0,500}$/;
const MAX_NAME = 40;
const MAX_SPRITE_COPIES = 24;

const TOP_KEYS = Object.freeze(['format', 'id', 'name', 'radius', 'clockScale', 'portraitClockScale', 'stageOffset',
  'portraitStageOffset', 'layers', 'palette', 'sprites', 'decals', 'scare', 'assets']);
const LAYER_KEYS = Object.freeze(['src', 'portraitSrc', 'portraitFit', 'portraitOffset', 'portraitScale', 'role', 'z',
  'flip', 'scale', 'offset', 'opacity', 'drift', 'wind', 'flow']);
const PALETTE_KEYS = Object.freeze(['page', 'card', 'cardBottom', 'ink', 'inkAlt', 'hinge', 'gloss', 'shadow', 'strip',
  'stripCell', 'stripCellInset', 'stripInk', 'cards']);
const PALETTE_COLORS = Object.freeze(['page', 'ink', 'inkAlt', 'gloss', 'shadow', 'strip', 'stripCell', 'stripCellInset',
  'stripInk']);
const PALETTE_PAIRS = Object.freeze(['card', 'cardBottom', 'hinge']);
const CARD_KEYS = Object.freeze(['card', 'cardBottom', 'ink']);
const SPRITE_KEYS = Object.freeze(['id', 'count', 'path', 'fill', 'src', 'ratio', 'x', 'z', 'size', 'opacity', 'periods',
  'sway', 'seed']);
const DECAL_KEYS = Object.freeze(['src', 'card', 'corner', 'size', 'canvas', 'crop', 'variants', 'opacity']);
const VARIANT_KEYS = Object.freeze(['crop', 'corner', 'hidden']);
export const CORNERS = Object.freeze(['tl', 'tr', 'bl', 'br']);
const SCARE_KEYS = Object.freeze(['mode', 'src', 'motionSrcs', 'alternateSrc', 'alternateMotionSrcs', 'alternateBehavior',
  'z', 'firstDelay', 'repeatDelay', 'flashMs', 'pauseMs', 'revealMs', 'secondPauseMs', 'attackMs', 'returnPauseMs',
  'stalkMs', 'scale', 'attackScale', 'stalkScale', 'offset', 'sideOffset', 'opacity', 'hauntOpacity', 'riseMs',
  'holdMs', 'sinkMs']);

/** How many motion pictures each scare mode takes. */
const SCARE_MOTION_COUNTS = Object.freeze({
  apparition: [2, 4], rise: [2], lightning: [2], doll: [2], scarecrow: [2], procession: [2],
  portrait: [3], pumpkin: [3], swamp: [3], catacomb: [3],
});

/** Timing fields each scare mode requires, in the order they are tested:
 * [field, lowest ms, highest ms, label]. An apparition's attack set is added
 * only when it attacks. */
const SCARE_TIMINGS = Object.freeze({
  rise: [['riseMs', 600, 4000, 'scare rise duration'], ['holdMs', 600, 8000, 'scare hold duration'],
    ['sinkMs', 500, 4000, 'scare sink duration']],
  lightning: [['flashMs', 120, 900, 'scare lightning first reveal'], ['pauseMs', 300, 5000, 'scare lightning first gap'],
    ['revealMs', 150, 1400, 'scare lightning second reveal'], ['secondPauseMs', 300, 5000, 'scare lightning second gap'],
    ['attackMs', 300, 2500, 'scare lightning close reveal'], ['returnPauseMs', 120, 1200, 'scare lightning empty flash']],
  doll: [['flashMs', 250, 1500, 'scare doll wake'], ['pauseMs', 300, 4000, 'scare doll stare'],
    ['revealMs', 300, 2000, 'scare doll turn'], ['secondPauseMs', 500, 5000, 'scare doll hold'],
    ['returnPauseMs', 200, 1500, 'scare doll reset']],
  scarecrow: [['revealMs', 300, 2000, 'scare scarecrow head turn'], ['secondPauseMs', 500, 5000, 'scare scarecrow stare'],
    ['attackMs', 500, 3000, 'scare scarecrow flock'], ['returnPauseMs', 150, 1500, 'scare scarecrow reset']],
  procession: [['revealMs', 600, 3000, 'scare procession stop'], ['attackMs', 300, 2000, 'scare procession turn'],
    ['secondPauseMs', 800, 6000, 'scare procession gaze'], ['returnPauseMs', 300, 2500, 'scare procession haunt']],
  portrait: [['flashMs', 100, 600, 'scare portrait blink'], ['pauseMs', 300, 3000, 'scare portrait pause'],
    ['revealMs', 300, 2200, 'scare portrait smile'], ['secondPauseMs', 600, 5000, 'scare portrait hold'],
    ['attackMs', 400, 2500, 'scare portrait crack'], ['returnPauseMs', 250, 1800, 'scare portrait reset']],
  pumpkin: [['flashMs', 600, 2600, 'scare pumpkin breath'], ['pauseMs', 250, 2500, 'scare pumpkin pause'],
    ['revealMs', 300, 2200, 'scare pumpkin wake'], ['secondPauseMs', 500, 5000, 'scare pumpkin stare'],
    ['attackMs', 700, 4000, 'scare pumpkin maw'], ['returnPauseMs', 250, 1800, 'scare pumpkin reset']],
  swamp: [['flashMs', 250, 1600, 'scare swamp press'], ['pauseMs', 400, 3500, 'scare swamp hold'],
    ['revealMs', 600, 3000, 'scare swamp slide'], ['secondPauseMs', 600, 4000, 'scare swamp stain'],
    ['attackMs', 500, 3000, 'scare swamp fade'], ['returnPauseMs', 250, 1800, 'scare swamp reset']],
  catacomb: [['flashMs', 400, 2200, 'scare catacomb eyes'], ['pauseMs', 500, 4000, 'scare catacomb stare'],
    ['revealMs', 500, 2600, 'scare catacomb entry'], ['secondPauseMs', 800, 5000, 'scare catacomb crossing'],
    ['attackMs', 500, 2600, 'scare catacomb exit'], ['returnPauseMs', 250, 1800, 'scare catacomb reset']],
  apparition: [['flashMs', 50, 600, 'scare flash duration'], ['pauseMs', 500, 8000, 'scare pause'],
    ['revealMs', 250, 2500, 'scare reveal duration']],
});
const APPARITION_ATTACK = Object.freeze([['secondPauseMs', 500, 8000, 'scare second pause'],
  ['attackMs', 800, 8000, 'scare attack duration'], ['returnPauseMs', 250, 4000, 'scare return pause'],
  ['stalkMs', 600, 12000, 'scare stalk duration']]);

/** Throws the refusal of a pack, with its one message. */
export function packError(message) {
  throw new Error(message);
}

/** True for an object that is neither null nor an array. */
export function packObject(v) {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

/** Whether obj has key as its own (a key inherited from a prototype never counts). */
export function own(obj, key) {
  return Object.prototype.hasOwnProperty.call(obj, key);
}

/** Refuses the first key of obj, in its own order, that is not allowed. */
export function packOnly(obj, allowed, label) {
  for (const key of Object.keys(obj)) {
    if (!allowed.includes(key)) packError(`${label}: unsupported field ${key}`);
  }
}

/** A finite number from lo to hi, whole when asked; returns it. */
export function packNumber(v, lo, hi, label, whole) {
  if (typeof v !== 'number' || !Number.isFinite(v) || v < lo || v > hi || (whole && !Number.isInteger(v))) {
    packError(`${label}: invalid number`);
  }
  return v;
}

/** Whether a text is a colour: "#rrggbb", or rgba() with channels up to 255
 * and an alpha of 0, 1 or a written fraction (".5", "0.25"; never "1.0"). */
export function isPackColor(v) {
  if (typeof v !== 'string') return false;
  if (HEX_COLOR.test(v)) return true;
  const m = RGBA_COLOR.exec(v);
  return !!m && Number(m[1]) <= 255 && Number(m[2]) <= 255 && Number(m[3]) <= 255;
}

/** A colour (see isPackColor). */
export function packColor(v, label) {
  if (typeof v !== 'string') packError(`${label}: invalid color`);
  if (!isPackColor(v)) packError(`${label}: colors must be #rrggbb or rgba()`);
  return v;
}

/** An array of exactly two numbers from lo to hi, or of two colours; returns it. */
export function packPair(v, lo, hi, label, colours) {
  if (!Array.isArray(v) || v.length !== 2) packError(`${label}: expected two values`);
  for (const x of v) {
    if (colours) packColor(x, label);
    else packNumber(x, lo, hi, label);
  }
  return v;
}

/** Greatest common divisor by Euclid's method. */
export function packGcd(a, b) {
  a = Math.abs(a);
  b = Math.abs(b);
  while (b) [a, b] = [b, a % b];
  return a;
}

/** Whether the page can hold Blobs (Node 18+ and every browser can). */
function isBlob(v) {
  return typeof Blob === 'function' && v instanceof Blob;
}

/** Checks the pictures; returns their total in base64 characters. */
function packAssets(assets) {
  if (!packObject(assets)) packError('assets are missing');
  const names = Object.keys(assets);
  if (names.length < 1 || names.length > 12) packError('invalid asset count');
  let total = 0;
  for (const name of names) {
    if (!ASSET_NAME.test(name)) packError('invalid asset name');
    const v = assets[name];
    if (isBlob(v)) {
      if (!BLOB_TYPES.includes(v.type) || v.size < 1 || v.size > PACK_PICTURE_BYTES) packError('invalid image data');
      total += Math.ceil(v.size / 3) * 4;
      continue;
    }
    if (typeof v !== 'string') packError('invalid image asset');
    const head = PICTURE_PREFIX.exec(v);
    if (!head) packError('invalid image asset');
    const bodyLength = v.length - head[0].length;
    // The length first: a pattern never runs over a body that is refused anyway.
    if (bodyLength < 1 || bodyLength > PACK_PICTURE_CHARS || !BASE64_BODY.test(v.slice(head[0].length))) {
      packError('invalid image data');
    }
    total += bodyLength;
  }
  if (total > PACK_LIMIT) packError('the images are too large');
  return total;
}

/** A field naming a picture: an asset name with an entry in the pack's assets. */
function isAsset(assets, v) {
  return typeof v === 'string' && own(assets, v);
}

function checkScare(scare, assets) {
  if (!packObject(scare)) packError('scare: invalid');
  packOnly(scare, SCARE_KEYS, 'scare');
  const mode = own(scare, 'mode') ? scare.mode : 'apparition';
  if (typeof mode !== 'string' || !own(SCARE_MOTION_COUNTS, mode)) packError('scare: invalid mode');
  if (!isAsset(assets, scare.src)) packError('scare: missing asset');

  const hasMotion = own(scare, 'motionSrcs');
  if (hasMotion) {
    const m = scare.motionSrcs;
    if (!Array.isArray(m) || !SCARE_MOTION_COUNTS[mode].includes(m.length) || !m.every((n) => isAsset(assets, n))) {
      packError('scare: invalid motion assets');
    }
  }

  const hasAlt = own(scare, 'alternateSrc');
  const hasAltMotion = own(scare, 'alternateMotionSrcs');
  if (hasAlt !== hasAltMotion) packError('scare: alternate portrait set is incomplete');
  if (hasAlt) {
    const am = scare.alternateMotionSrcs;
    if (mode !== 'portrait' || !isAsset(assets, scare.alternateSrc) || !Array.isArray(am) || am.length !== 3 ||
      !am.every((n) => isAsset(assets, n))) {
      packError('scare: invalid alternate portrait assets');
    }
  }
  if (own(scare, 'alternateBehavior') && (scare.alternateBehavior !== 'transform' || !hasAlt)) {
    packError('scare: invalid alternate portrait behavior');
  }

  packPair(scare.z, 0, 12, 'scare z');
  if (!scare.z.every(Number.isInteger)) packError('scare z: invalid number');
  packPair(scare.firstDelay, 3, 120, 'scare first delay');
  packPair(scare.repeatDelay, 30, 3600, 'scare repeat delay');
  if (scare.firstDelay[0] > scare.firstDelay[1] || scare.repeatDelay[0] > scare.repeatDelay[1]) {
    packError('scare: delay range is reversed');
  }

  const attacks = mode === 'apparition' && (own(scare, 'attackMs') || own(scare, 'stalkMs') || hasMotion);
  if (mode !== 'apparition' && !hasMotion) packError(`scare: ${mode} motion assets are required`);
  if (attacks && !hasMotion) packError('scare: motion assets are required');
  const timings = attacks ? [...SCARE_TIMINGS.apparition, ...APPARITION_ATTACK] : SCARE_TIMINGS[mode];
  for (const [field, lo, hi, label] of timings) packNumber(scare[field], lo, hi, label, true);
  if (mode === 'procession') packNumber(scare.hauntOpacity, 0.1, 0.6, 'scare procession haunt opacity');
  if (attacks) {
    packPair(scare.attackScale, 0.5, 3.6, 'scare attack scale');
    if (scare.attackScale[0] > scare.attackScale[1]) packError('scare: attack scale range is reversed');
    packNumber(scare.stalkScale, 0.5, 3.6, 'scare stalk scale');
    packPair(scare.sideOffset, -420, 420, 'scare side offset');
    packNumber(scare.hauntOpacity, 0.1, 0.75, 'scare haunt opacity');
  }

  packPair(scare.scale, 0.5, 2.8, 'scare scale');
  packPair(scare.offset, -240, 240, 'scare offset');
  packNumber(scare.opacity, 0.25, 1, 'scare opacity');
}

/** Checks the layers; adds their loop periods to `periods`. */
function checkLayers(layers, assets, periods) {
  if (!Array.isArray(layers) || layers.length < 1 || layers.length > 6) packError('a theme needs one to six layers');
  let scenes = 0;
  layers.forEach((layer, i) => {
    const at = `layer ${i}`;
    if (!packObject(layer)) packError(`${at}: invalid`);
    packOnly(layer, LAYER_KEYS, at);
    if (!isAsset(assets, layer.src)) packError(`${at}: missing asset`);
    if (own(layer, 'portraitSrc') && !isAsset(assets, layer.portraitSrc)) packError(`${at}: missing portrait asset`);
    if (own(layer, 'portraitFit') && layer.portraitFit !== 'contain-top') packError(`${at}: invalid portrait fit`);
    if (own(layer, 'portraitOffset')) packPair(layer.portraitOffset, -300, 300, `${at} portrait offset`);
    if (own(layer, 'portraitScale')) packNumber(layer.portraitScale, 0.5, 1.5, `${at} portrait scale`);
    if (layer.role !== 'scene' && layer.role !== 'overlay') packError(`${at}: invalid role`);
    if (layer.role === 'scene') scenes++;
    packNumber(layer.z, 0, 12, `${at} z`, true);
    if (own(layer, 'flip') && typeof layer.flip !== 'boolean') packError(`${at}: invalid flip`);
    if (own(layer, 'scale')) packNumber(layer.scale, 0.9, 1.5, `${at} scale`);
    if (own(layer, 'offset')) packPair(layer.offset, -180, 180, `${at} offset`);
    if (own(layer, 'opacity')) packNumber(layer.opacity, 0.08, 1, `${at} opacity`);

    const drift = layer.drift;
    if (!packObject(drift)) packError(`${at}: drift is missing`);
    packOnly(drift, ['amp', 'period'], `${at} drift`);
    packNumber(drift.amp, 0, 80, `${at} drift amplitude`);
    periods.push(packNumber(drift.period, 31, 401, `${at} drift period`, true));

    if (own(layer, 'wind')) {
      const wind = layer.wind;
      if (!packObject(wind)) packError(`${at}: invalid wind`);
      packOnly(wind, ['angle', 'period', 'origin'], `${at} wind`);
      packNumber(wind.angle, 0.05, 3, `${at} wind angle`);
      packPair(wind.origin, 0, 100, `${at} wind origin`);
      periods.push(packNumber(wind.period, 7, 120, `${at} wind period`, true));
    }
    if (own(layer, 'flow')) {
      const flow = layer.flow;
      if (!packObject(flow)) packError(`${at}: invalid flow`);
      packOnly(flow, ['x', 'y', 'period'], `${at} flow`);
      packNumber(flow.x, 4, 240, `${at} flow x`);
      packNumber(flow.y, 0, 80, `${at} flow y`);
      periods.push(packNumber(flow.period, 7, 180, `${at} flow period`, true));
    }
  });
  if (scenes !== 1) packError('a theme needs exactly one scene layer');
}

function checkPalette(palette) {
  if (!packObject(palette)) packError('palette is missing');
  packOnly(palette, PALETTE_KEYS, 'palette');
  for (const key of PALETTE_COLORS) {
    if (!own(palette, key)) packError(`palette: missing ${key}`);
    packColor(palette[key], `palette ${key}`);
  }
  for (const key of PALETTE_PAIRS) packPair(palette[key], 0, 0, `palette ${key}`, true);
  if (own(palette, 'cards')) {
    const cards = palette.cards;
    if (!Array.isArray(cards) || cards.length !== 4) packError('palette cards must contain four card palettes');
    cards.forEach((card, i) => {
      const at = `palette card ${i}`;
      if (!packObject(card)) packError(`${at}: invalid`);
      packOnly(card, CARD_KEYS, at);
      packPair(card.card, 0, 0, `${at} card`, true);
      packPair(card.cardBottom, 0, 0, `${at} cardBottom`, true);
      packColor(card.ink, `${at} ink`);
    });
  }
}

/** Checks the sprites; adds their fall periods to `periods`. */
function checkSprites(sprites, assets, periods) {
  if (!Array.isArray(sprites) || sprites.length > 4) packError('invalid sprites');
  let copies = 0;
  sprites.forEach((sprite, i) => {
    const at = `sprite ${i}`;
    if (!packObject(sprite)) packError(`${at}: invalid`);
    packOnly(sprite, SPRITE_KEYS, at);
    if (typeof sprite.id !== 'string' || !PACK_ID.test(sprite.id)) packError(`${at}: invalid id`);
    copies += packNumber(sprite.count, 1, 16, `${at} count`, true);
    if (copies > MAX_SPRITE_COPIES) packError('too many sprites');
    const hasPath = own(sprite, 'path');
    if (hasPath === own(sprite, 'src')) packError(`${at}: choose one image or vector path`);
    if (hasPath) {
      if (typeof sprite.path !== 'string' || !SPRITE_PATH.test(sprite.path)) packError(`${at}: invalid path`);
      packColor(sprite.fill, `${at} fill`);
    } else {
      if (!isAsset(assets, sprite.src)) packError(`${at}: missing asset`);
      if (own(sprite, 'fill')) packError(`${at}: image sprites cannot set fill`);
    }
    packNumber(sprite.z, 0, 12, `${at} z`, true);
    packPair(sprite.size, 4, 80, `${at} size`);
    if (own(sprite, 'ratio')) packNumber(sprite.ratio, 0.4, 2.5, `${at} ratio`);
    if (own(sprite, 'x')) packPair(sprite.x, 0, 100, `${at} x`);
    packPair(sprite.opacity, 0.05, 1, `${at} opacity`);
    const ps = sprite.periods;
    if (!Array.isArray(ps) || ps.length < 1 || ps.length > 8) packError(`${at}: invalid periods`);
    for (const p of ps) periods.push(packNumber(p, 11, 401, 'sprite period', true));
    packNumber(sprite.sway, 0, 180, `${at} sway`);
    packNumber(sprite.seed, 0, 1000000, `${at} seed`, true);
  });
}

function checkDecals(decals, assets) {
  if (!Array.isArray(decals) || decals.length > 4) packError('invalid decals');
  const cards = new Set();
  decals.forEach((decal, i) => {
    const at = `decal ${i}`;
    if (!packObject(decal)) packError(`${at}: invalid`);
    packOnly(decal, DECAL_KEYS, at);
    if (!isAsset(assets, decal.src)) packError(`${at}: missing asset`);
    const card = packNumber(decal.card, 0, 3, `${at} card`, true);
    if (cards.has(card)) packError(`${at}: duplicate card`);
    cards.add(card);
    if (!CORNERS.includes(decal.corner)) packError(`${at}: invalid corner`);
    packNumber(decal.size, 12, 80, `${at} size`);
    const canvas = packPair(decal.canvas, 1, 4096, `${at} canvas`);

    const prints = [{ crop: decal.crop, corner: decal.corner, hidden: false }];
    if (own(decal, 'variants')) {
      const vs = decal.variants;
      if (!Array.isArray(vs) || vs.length < 1 || vs.length > 2) packError(`${at}: invalid variants`);
      vs.forEach((v, j) => {
        if (!packObject(v)) packError(`${at}: invalid variant`);
        packOnly(v, VARIANT_KEYS, `${at} variant ${j}`);
        if (own(v, 'hidden') && typeof v.hidden !== 'boolean') packError(`${at}: invalid hidden variant`);
        if (!CORNERS.includes(v.corner)) packError(`${at}: invalid variant corner`);
        prints.push({ crop: v.crop, corner: v.corner, hidden: v.hidden === true });
      });
    }
    const seen = new Set();
    for (const print of prints) {
      const crop = print.crop;
      if (!Array.isArray(crop) || crop.length !== 4) packError(`${at}: invalid crop`);
      packNumber(crop[0], 0, 4096, `${at} crop`, true);
      packNumber(crop[1], 0, 4096, `${at} crop`, true);
      packNumber(crop[2], 1, 4096, `${at} crop`, true);
      packNumber(crop[3], 1, 4096, `${at} crop`, true);
      if (crop[0] + crop[2] > canvas[0] || crop[1] + crop[3] > canvas[1]) packError(`${at}: crop exceeds canvas`);
      const key = `${print.corner} ${crop.join(',')} ${print.hidden}`;
      if (seen.has(key)) packError(`${at}: duplicate crop variant`);
      seen.add(key);
    }
    if (own(decal, 'opacity')) packNumber(decal.opacity, 0.1, 1, `${at} opacity`);
  });
}

/** Returns raw when it is a valid theme pack, with "sprites" and "decals"
 * written as empty arrays where they were absent; otherwise throws an Error
 * whose message is the first failure found. Changes nothing else. */
export function validateThemePack(raw) {
  if (!packObject(raw)) packError('the file is not a theme pack');
  // Keys first, so that a pack of another format reads as an unsupported field.
  packOnly(raw, TOP_KEYS, 'theme');
  if (raw.format !== PACK_FORMAT) packError('unsupported format');
  if (typeof raw.id !== 'string' || !PACK_ID.test(raw.id) || BUILTIN_THEMES.includes(raw.id)) {
    packError('invalid or reserved id');
  }
  const name = raw.name;
  if (typeof name !== 'string' || name.length < 1 || name.length > MAX_NAME || /[\u0000-\u001f<>]/.test(name)) {
    packError('invalid name');
  }

  packNumber(own(raw, 'radius') ? raw.radius : 18, 0, 32, 'radius', true);
  packNumber(own(raw, 'clockScale') ? raw.clockScale : 1, 0.65, 1, 'clockScale');
  if (own(raw, 'portraitClockScale')) packNumber(raw.portraitClockScale, 0.65, 1, 'portraitClockScale');
  packPair(own(raw, 'stageOffset') ? raw.stageOffset : [0, 0], -30, 30, 'stageOffset');
  if (own(raw, 'portraitStageOffset')) packPair(raw.portraitStageOffset, -30, 30, 'portraitStageOffset');

  const assets = raw.assets;
  packAssets(assets);
  if (own(raw, 'scare')) checkScare(raw.scare, assets);
  const periods = [];
  checkLayers(raw.layers, assets, periods);
  checkPalette(raw.palette);
  const sprites = own(raw, 'sprites') ? raw.sprites : [];
  checkSprites(sprites, assets, periods);
  const decals = own(raw, 'decals') ? raw.decals : [];
  checkDecals(decals, assets);

  for (let i = 0; i < periods.length; i++) {
    for (let j = i + 1; j < periods.length; j++) {
      if (packGcd(periods[i], periods[j]) !== 1) packError('animation periods must be pairwise coprime');
    }
  }

  if (!own(raw, 'sprites')) raw.sprites = sprites;
  if (!own(raw, 'decals')) raw.decals = decals;
  return raw;
}
