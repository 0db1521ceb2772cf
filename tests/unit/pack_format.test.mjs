// The theme pack format without a browser: what a valid pack looks like, the
// one message each refused pack gets, limits on both sides, hostile text, and
// the strict colour rule.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  PACK_LIMIT, PACK_PREFIX, isPackColor, packGcd, packNumber, packOnly, packPair, validateThemePack,
} from '../../page/js/rules/pack_format.js';

const PNG = 'data:image/png;base64,AAAA';

/** A small valid pack: one scene layer, a palette, four pictures. */
function basePack() {
  return {
    format: 'slatedeck-themepack/1',
    id: 'night-owl',
    name: 'Night owl',
    layers: [{ src: 'sky', role: 'scene', z: 0, drift: { amp: 10, period: 31 } }],
    palette: {
      page: '#101418', ink: '#eeeeee', inkAlt: '#dddddd', gloss: 'rgba(255,255,255,.1)', shadow: 'rgba(0,0,0,.5)',
      strip: '#111111', stripCell: '#222222', stripCellInset: '#333333', stripInk: '#ffffff',
      card: ['#202020', '#181818'], cardBottom: ['#1a1a1a', '#141414'], hinge: ['#333333', '#222222'],
    },
    assets: { sky: PNG, leaf: PNG, sheet: PNG, ghost: PNG, m1: PNG, m2: PNG, m3: PNG, m4: PNG },
  };
}

const scene = (extra = {}) => ({ src: 'sky', role: 'scene', z: 0, drift: { amp: 10, period: 31 }, ...extra });
const sprite = (extra = {}) => ({ id: 'leaf', count: 4, src: 'leaf', z: 7, size: [10, 20], opacity: [0.4, 0.9],
  periods: [37], sway: 20, seed: 7, ...extra });
const decal = (extra = {}) => ({ src: 'sheet', card: 0, corner: 'tl', size: 30, canvas: [200, 100], crop: [0, 0, 100, 100],
  ...extra });
const timing = { flashMs: 100, pauseMs: 1000, revealMs: 500 };
const scare = (extra = {}) => ({ src: 'ghost', z: [4, 8], firstDelay: [10, 20], repeatDelay: [60, 120], scale: [1, 1.2],
  offset: [0, 0], opacity: 0.8, ...timing, ...extra });
const attack = { motionSrcs: ['m1', 'm2'], secondPauseMs: 900, attackMs: 1000, returnPauseMs: 500, stalkMs: 1200,
  attackScale: [1, 2], stalkScale: 1.5, sideOffset: [-100, 100], hauntOpacity: 0.5 };
const lightning = { mode: 'lightning', motionSrcs: ['m1', 'm2'], flashMs: 200, pauseMs: 400, revealMs: 300,
  secondPauseMs: 400, attackMs: 500, returnPauseMs: 200 };

/** base64 body of n characters. */
const body = (n) => 'A'.repeat(n);
const card = () => ({ card: ['#000000', '#111111'], cardBottom: ['#000000', '#111111'], ink: '#ffffff' });

function refused(pack) {
  try {
    validateThemePack(pack);
  } catch (e) {
    assert.ok(e instanceof Error);
    return e.message;
  }
  return null;
}

/** [case, change to a valid pack (returns a replacement or changes p), message]. */
const REFUSED = [
  // the value and its keys
  ['null', () => null, 'the file is not a theme pack'],
  ['an array', () => [basePack()], 'the file is not a theme pack'],
  ['a text', () => 'pack', 'the file is not a theme pack'],
  ['a key of another format', (p) => { p.version = 2; }, 'theme: unsupported field version'],
  ['unknown keys come before the format', () => ({ format: 'other', extra: 1 }), 'theme: unsupported field extra'],
  ['a __proto__ key from JSON', () => JSON.parse('{"__proto__": {}, "format": "slatedeck-themepack/1"}'),
    'theme: unsupported field __proto__'],
  ['no format', (p) => { delete p.format; }, 'unsupported format'],
  ['a newer format', (p) => { p.format = 'slatedeck-themepack/2'; }, 'unsupported format'],
  // id
  ['a built-in id', (p) => { p.id = 'classic'; }, 'invalid or reserved id'],
  ['another built-in id', (p) => { p.id = 'vintage'; }, 'invalid or reserved id'],
  ['a 33-character id', (p) => { p.id = 'a'.repeat(33); }, 'invalid or reserved id'],
  ['a capital in the id', (p) => { p.id = 'Night'; }, 'invalid or reserved id'],
  ['an id that begins with a digit', (p) => { p.id = '1night'; }, 'invalid or reserved id'],
  ['an empty id', (p) => { p.id = ''; }, 'invalid or reserved id'],
  ['a number as id', (p) => { p.id = 7; }, 'invalid or reserved id'],
  ['markup in the id', (p) => { p.id = 'a<img src=x onerror=alert(1)>'; }, 'invalid or reserved id'],
  // name
  ['a 41-character name', (p) => { p.name = 'n'.repeat(41); }, 'invalid name'],
  ['a tab in the name', (p) => { p.name = 'Night\towl'; }, 'invalid name'],
  ['markup in the name', (p) => { p.name = '<img src=x onerror=alert(1)>'; }, 'invalid name'],
  ['a ">" in the name', (p) => { p.name = 'a > b'; }, 'invalid name'],
  ['a NUL in the name', (p) => { p.name = 'a\u0000'; }, 'invalid name'],
  ['an empty name', (p) => { p.name = ''; }, 'invalid name'],
  ['a null name', (p) => { p.name = null; }, 'invalid name'],
  // housing
  ['radius 18.5', (p) => { p.radius = 18.5; }, 'radius: invalid number'],
  ['radius 33', (p) => { p.radius = 33; }, 'radius: invalid number'],
  ['radius -1', (p) => { p.radius = -1; }, 'radius: invalid number'],
  ['radius null', (p) => { p.radius = null; }, 'radius: invalid number'],
  ['radius as text', (p) => { p.radius = '18'; }, 'radius: invalid number'],
  ['clockScale 0.64', (p) => { p.clockScale = 0.64; }, 'clockScale: invalid number'],
  ['clockScale 1.01', (p) => { p.clockScale = 1.01; }, 'clockScale: invalid number'],
  ['portraitClockScale null', (p) => { p.portraitClockScale = null; }, 'portraitClockScale: invalid number'],
  ['stageOffset of one value', (p) => { p.stageOffset = [0]; }, 'stageOffset: expected two values'],
  ['stageOffset of three values', (p) => { p.stageOffset = [0, 0, 0]; }, 'stageOffset: expected two values'],
  ['stageOffset as an object', (p) => { p.stageOffset = { 0: 0, 1: 0, length: 2 }; }, 'stageOffset: expected two values'],
  ['stageOffset 31', (p) => { p.stageOffset = [31, 0]; }, 'stageOffset: invalid number'],
  ['portraitStageOffset -31', (p) => { p.portraitStageOffset = [0, -31]; }, 'portraitStageOffset: invalid number'],
  ['portraitStageOffset Infinity', (p) => { p.portraitStageOffset = [0, Infinity]; }, 'portraitStageOffset: invalid number'],
  // assets
  ['no assets', (p) => { delete p.assets; }, 'assets are missing'],
  ['assets as an array', (p) => { p.assets = [PNG]; }, 'assets are missing'],
  ['assets null', (p) => { p.assets = null; }, 'assets are missing'],
  ['no pictures', (p) => { p.assets = {}; }, 'invalid asset count'],
  ['thirteen pictures', (p) => { for (let i = 0; i < 5; i++) p.assets['x' + i] = PNG; }, 'invalid asset count'],
  ['an asset name beginning with "_"', (p) => { p.assets._x = PNG; delete p.assets.m4; }, 'invalid asset name'],
  ['an asset name of 81 characters', (p) => { p.assets['a'.repeat(81)] = PNG; delete p.assets.m4; }, 'invalid asset name'],
  ['a path as asset name', (p) => { p.assets['../x'] = PNG; delete p.assets.m4; }, 'invalid asset name'],
  ['a GIF picture', (p) => { p.assets.m4 = 'data:image/gif;base64,R0lGOD'; }, 'invalid image asset'],
  ['an SVG picture', (p) => { p.assets.m4 = 'data:image/svg+xml;base64,PHN2Zz4='; }, 'invalid image asset'],
  ['an HTML data URL', (p) => { p.assets.m4 = 'data:text/html;base64,PHNjcmlwdD4='; }, 'invalid image asset'],
  ['a javascript: URL', (p) => { p.assets.m4 = 'javascript:alert(1)'; }, 'invalid image asset'],
  ['a plain address', (p) => { p.assets.m4 = 'https://example.com/a.png'; }, 'invalid image asset'],
  ['a data URL without base64', (p) => { p.assets.m4 = 'data:image/png,AAAA'; }, 'invalid image asset'],
  ['a number as picture', (p) => { p.assets.m4 = 5; }, 'invalid image asset'],
  ['null as picture', (p) => { p.assets.m4 = null; }, 'invalid image asset'],
  ['an object as picture', (p) => { p.assets.m4 = { type: 'image/png', size: 4 }; }, 'invalid image asset'],
  ['an empty body', (p) => { p.assets.m4 = 'data:image/png;base64,'; }, 'invalid image data'],
  ['a body with markup', (p) => { p.assets.m4 = 'data:image/png;base64,AAAA"><script>'; }, 'invalid image data'],
  ['a body with three "="', (p) => { p.assets.m4 = 'data:image/png;base64,AA==='; }, 'invalid image data'],
  ['a body with white space', (p) => { p.assets.m4 = 'data:image/png;base64,AA AA'; }, 'invalid image data'],
  ['a body of 8 MiB + 1', (p) => { p.assets.m4 = 'data:image/png;base64,' + body(8388609); }, 'invalid image data'],
  ['a Blob of type text/html', (p) => { p.assets.m4 = new Blob(['<b>'], { type: 'text/html' }); }, 'invalid image data'],
  ['a Blob of type SVG', (p) => { p.assets.m4 = new Blob(['<svg/>'], { type: 'image/svg+xml' }); }, 'invalid image data'],
  ['a Blob type with a parameter', (p) => { p.assets.m4 = new Blob(['x'], { type: 'image/png;a=b' }); }, 'invalid image data'],
  ['an empty Blob', (p) => { p.assets.m4 = new Blob([], { type: 'image/png' }); }, 'invalid image data'],
  ['a Blob of 6 MiB + 1', (p) => { p.assets.m4 = new Blob([new Uint8Array(6291457)], { type: 'image/png' }); }, 'invalid image data'],
  ['pictures of 12 MiB + 1 in all', (p) => {
    p.assets = { sky: PNG, a: 'data:image/png;base64,' + body(8388608), b: 'data:image/webp;base64,' + body(PACK_LIMIT - 8388608 - 4 + 1) };
  }, 'the images are too large'],
  ['Blobs counting 12 MiB + 4 in all', (p) => {
    // 6 MiB counts 8 MiB; 3,145,726 bytes count ceil(n / 3) * 4 = 4,194,304.
    p.assets = { sky: PNG, a: new Blob([new Uint8Array(6291456)], { type: 'image/png' }), b: new Blob([new Uint8Array(3145726)], { type: 'image/png' }) };
  }, 'the images are too large'],
  // scare
  ['a scare that is a list', (p) => { p.scare = []; }, 'scare: invalid'],
  ['a scare null', (p) => { p.scare = null; }, 'scare: invalid'],
  ['an unknown scare key', (p) => { p.scare = scare({ sound: 'x' }); }, 'scare: unsupported field sound'],
  ['an unknown scare mode', (p) => { p.scare = scare({ mode: 'zombie' }); }, 'scare: invalid mode'],
  ['a scare mode named after a prototype key', (p) => { p.scare = scare({ mode: 'toString' }); }, 'scare: invalid mode'],
  ['a scare without picture', (p) => { p.scare = scare({ src: 'nowhere' }); }, 'scare: missing asset'],
  ['a scare picture named "constructor"', (p) => { p.scare = scare({ src: 'constructor' }); }, 'scare: missing asset'],
  ['three motion pictures for an apparition', (p) => { p.scare = scare({ ...attack, motionSrcs: ['m1', 'm2', 'm3'] }); },
    'scare: invalid motion assets'],
  ['an unknown motion picture', (p) => { p.scare = scare({ ...attack, motionSrcs: ['m1', 'nope'] }); }, 'scare: invalid motion assets'],
  ['only half the alternate set', (p) => { p.scare = scare({ alternateSrc: 'm1' }); }, 'scare: alternate portrait set is incomplete'],
  ['an alternate set in a doll scare', (p) => {
    p.scare = scare({ mode: 'doll', motionSrcs: ['m1', 'm2'], alternateSrc: 'm1', alternateMotionSrcs: ['m2', 'm3', 'm4'] });
  }, 'scare: invalid alternate portrait assets'],
  ['an alternate set of two', (p) => {
    p.scare = scare({ mode: 'portrait', motionSrcs: ['m1', 'm2', 'm3'], alternateSrc: 'm1', alternateMotionSrcs: ['m2', 'm3'] });
  }, 'scare: invalid alternate portrait assets'],
  ['alternateBehavior without a set', (p) => { p.scare = scare({ alternateBehavior: 'transform' }); },
    'scare: invalid alternate portrait behavior'],
  ['scare z of one', (p) => { p.scare = scare({ z: [4] }); }, 'scare z: expected two values'],
  ['scare z 4.5', (p) => { p.scare = scare({ z: [4.5, 8] }); }, 'scare z: invalid number'],
  ['scare z 13', (p) => { p.scare = scare({ z: [4, 13] }); }, 'scare z: invalid number'],
  ['scare first delay 2', (p) => { p.scare = scare({ firstDelay: [2, 20] }); }, 'scare first delay: invalid number'],
  ['scare repeat delay 3601', (p) => { p.scare = scare({ repeatDelay: [60, 3601] }); }, 'scare repeat delay: invalid number'],
  ['a reversed first delay', (p) => { p.scare = scare({ firstDelay: [20, 10] }); }, 'scare: delay range is reversed'],
  ['a reversed repeat delay', (p) => { p.scare = scare({ repeatDelay: [120, 60] }); }, 'scare: delay range is reversed'],
  ['a rise scare without motion pictures', (p) => { p.scare = scare({ mode: 'rise', riseMs: 1000, holdMs: 1000, sinkMs: 1000 }); },
    'scare: rise motion assets are required'],
  ['an apparition with attackMs but no motion pictures', (p) => { p.scare = scare({ attackMs: 1000 }); },
    'scare: motion assets are required'],
  ['an apparition with motion pictures but no attack', (p) => { p.scare = scare({ motionSrcs: ['m1', 'm2'] }); },
    'scare second pause: invalid number'],
  ['a flash of 49 ms', (p) => { p.scare = scare({ flashMs: 49 }); }, 'scare flash duration: invalid number'],
  ['a pause of 500.5 ms', (p) => { p.scare = scare({ pauseMs: 500.5 }); }, 'scare pause: invalid number'],
  ['no reveal', (p) => { p.scare = scare({ revealMs: undefined }); delete p.scare.revealMs; }, 'scare reveal duration: invalid number'],
  ['a stalk of 12001 ms', (p) => { p.scare = scare({ ...attack, stalkMs: 12001 }); }, 'scare stalk duration: invalid number'],
  ['a reversed attack scale', (p) => { p.scare = scare({ ...attack, attackScale: [2, 1] }); }, 'scare: attack scale range is reversed'],
  ['an attack scale of 3.7', (p) => { p.scare = scare({ ...attack, attackScale: [1, 3.7] }); }, 'scare attack scale: invalid number'],
  ['no stalk scale', (p) => { p.scare = scare({ ...attack }); delete p.scare.stalkScale; }, 'scare stalk scale: invalid number'],
  ['a side offset of 421', (p) => { p.scare = scare({ ...attack, sideOffset: [0, 421] }); }, 'scare side offset: invalid number'],
  ['a haunt opacity of 0.76', (p) => { p.scare = scare({ ...attack, hauntOpacity: 0.76 }); }, 'scare haunt opacity: invalid number'],
  ['a lightning close reveal of 2501 ms', (p) => { p.scare = scare({ ...lightning, attackMs: 2501 }); },
    'scare lightning close reveal: invalid number'],
  ['a procession haunt opacity of 0.61', (p) => {
    p.scare = scare({ mode: 'procession', motionSrcs: ['m1', 'm2'], revealMs: 1000, attackMs: 500, secondPauseMs: 1000,
      returnPauseMs: 500, hauntOpacity: 0.61 });
  }, 'scare procession haunt opacity: invalid number'],
  ['a catacomb crossing of 799 ms', (p) => {
    p.scare = scare({ mode: 'catacomb', motionSrcs: ['m1', 'm2', 'm3'], flashMs: 400, pauseMs: 500, revealMs: 500,
      secondPauseMs: 799, attackMs: 500, returnPauseMs: 250 });
  }, 'scare catacomb crossing: invalid number'],
  ['a scare scale of 2.9', (p) => { p.scare = scare({ scale: [1, 2.9] }); }, 'scare scale: invalid number'],
  ['a scare offset of -241', (p) => { p.scare = scare({ offset: [-241, 0] }); }, 'scare offset: invalid number'],
  ['a scare opacity of 0.24', (p) => { p.scare = scare({ opacity: 0.24 }); }, 'scare opacity: invalid number'],
  // layers
  ['no layers', (p) => { p.layers = []; }, 'a theme needs one to six layers'],
  ['seven layers', (p) => { p.layers = [scene(), ...Array.from({ length: 6 }, () => ({ ...scene(), role: 'overlay' }))]; },
    'a theme needs one to six layers'],
  ['layers as an object', (p) => { p.layers = { 0: scene() }; }, 'a theme needs one to six layers'],
  ['a layer null', (p) => { p.layers = [null]; }, 'layer 0: invalid'],
  ['an unknown layer key', (p) => { p.layers = [scene({ blend: 'multiply' })]; }, 'layer 0: unsupported field blend'],
  ['a layer picture that is not in the assets', (p) => { p.layers = [scene({ src: 'moon' })]; }, 'layer 0: missing asset'],
  ['a layer picture named "hasOwnProperty"', (p) => { p.layers = [scene({ src: 'hasOwnProperty' })]; }, 'layer 0: missing asset'],
  ['an unknown portrait picture', (p) => { p.layers = [scene({ portraitSrc: 'moon' })]; }, 'layer 0: missing portrait asset'],
  ['portrait fit "cover"', (p) => { p.layers = [scene({ portraitFit: 'cover' })]; }, 'layer 0: invalid portrait fit'],
  ['portrait offset 301', (p) => { p.layers = [scene({ portraitOffset: [301, 0] })]; }, 'layer 0 portrait offset: invalid number'],
  ['portrait scale 0.49', (p) => { p.layers = [scene({ portraitScale: 0.49 })]; }, 'layer 0 portrait scale: invalid number'],
  ['role "background"', (p) => { p.layers = [scene({ role: 'background' })]; }, 'layer 0: invalid role'],
  ['layer z 5.5', (p) => { p.layers = [scene({ z: 5.5 })]; }, 'layer 0 z: invalid number'],
  ['layer z 13', (p) => { p.layers = [scene({ z: 13 })]; }, 'layer 0 z: invalid number'],
  ['no layer z', (p) => { delete p.layers[0].z; }, 'layer 0 z: invalid number'],
  ['flip as text', (p) => { p.layers = [scene({ flip: 'true' })]; }, 'layer 0: invalid flip'],
  ['layer scale 1.51', (p) => { p.layers = [scene({ scale: 1.51 })]; }, 'layer 0 scale: invalid number'],
  ['layer offset of one', (p) => { p.layers = [scene({ offset: [1] })]; }, 'layer 0 offset: expected two values'],
  ['layer opacity 0.07', (p) => { p.layers = [scene({ opacity: 0.07 })]; }, 'layer 0 opacity: invalid number'],
  ['no drift', (p) => { delete p.layers[0].drift; }, 'layer 0: drift is missing'],
  ['an unknown drift key', (p) => { p.layers[0].drift.speed = 1; }, 'layer 0 drift: unsupported field speed'],
  ['drift amplitude 81', (p) => { p.layers[0].drift.amp = 81; }, 'layer 0 drift amplitude: invalid number'],
  ['drift period 30', (p) => { p.layers[0].drift.period = 30; }, 'layer 0 drift period: invalid number'],
  ['drift period 402', (p) => { p.layers[0].drift.period = 402; }, 'layer 0 drift period: invalid number'],
  ['wind null', (p) => { p.layers = [scene({ wind: null })]; }, 'layer 0: invalid wind'],
  ['an unknown wind key', (p) => { p.layers = [scene({ wind: { angle: 1, period: 7, origin: [50, 50], gust: 1 } })]; },
    'layer 0 wind: unsupported field gust'],
  ['wind angle 0.04', (p) => { p.layers = [scene({ wind: { angle: 0.04, period: 7, origin: [50, 50] } })]; },
    'layer 0 wind angle: invalid number'],
  ['wind origin of one', (p) => { p.layers = [scene({ wind: { angle: 1, period: 7, origin: [50] } })]; },
    'layer 0 wind origin: expected two values'],
  ['wind period 121', (p) => { p.layers = [scene({ wind: { angle: 1, period: 121, origin: [50, 50] } })]; },
    'layer 0 wind period: invalid number'],
  ['flow as a number', (p) => { p.layers = [scene({ flow: 5 })]; }, 'layer 0: invalid flow'],
  ['an unknown flow key', (p) => { p.layers = [scene({ flow: { x: 10, y: 0, period: 7, z: 1 } })]; }, 'layer 0 flow: unsupported field z'],
  ['flow x 3', (p) => { p.layers = [scene({ flow: { x: 3, y: 0, period: 7 } })]; }, 'layer 0 flow x: invalid number'],
  ['flow y 81', (p) => { p.layers = [scene({ flow: { x: 10, y: 81, period: 7 } })]; }, 'layer 0 flow y: invalid number'],
  ['flow period 181', (p) => { p.layers = [scene({ flow: { x: 10, y: 0, period: 181 } })]; }, 'layer 0 flow period: invalid number'],
  ['a second scene layer', (p) => { p.layers.push(scene({ drift: { amp: 0, period: 37 } })); }, 'a theme needs exactly one scene layer'],
  ['no scene layer', (p) => { p.layers[0].role = 'overlay'; }, 'a theme needs exactly one scene layer'],
  ['a fault in the second layer names it', (p) => { p.layers.push({ ...scene({ role: 'overlay', z: 99 }) }); }, 'layer 1 z: invalid number'],
  // palette
  ['no palette', (p) => { delete p.palette; }, 'palette is missing'],
  ['palette as a list', (p) => { p.palette = []; }, 'palette is missing'],
  ['an unknown palette key', (p) => { p.palette.accent = '#000000'; }, 'palette: unsupported field accent'],
  ['no page colour', (p) => { delete p.palette.page; }, 'palette: missing page'],
  ['no strip ink', (p) => { delete p.palette.stripInk; }, 'palette: missing stripInk'],
  ['ink as a number', (p) => { p.palette.ink = 0xffffff; }, 'palette ink: invalid color'],
  ['ink null', (p) => { p.palette.ink = null; }, 'palette ink: invalid color'],
  ['ink as a name', (p) => { p.palette.ink = 'red'; }, 'palette ink: colors must be #rrggbb or rgba()'],
  ['ink as "#fff"', (p) => { p.palette.ink = '#fff'; }, 'palette ink: colors must be #rrggbb or rgba()'],
  ['an alpha written 1.0', (p) => { p.palette.shadow = 'rgba(0,0,0,1.0)'; }, 'palette shadow: colors must be #rrggbb or rgba()'],
  ['a colour that closes the declaration', (p) => { p.palette.gloss = '#000000;background:url(x)'; },
    'palette gloss: colors must be #rrggbb or rgba()'],
  ['a card of one colour', (p) => { p.palette.card = ['#000000']; }, 'palette card: expected two values'],
  ['no hinge', (p) => { delete p.palette.hinge; }, 'palette hinge: expected two values'],
  ['a card bottom with a bad colour', (p) => { p.palette.cardBottom = ['#000000', 'rgb(0,0,0)']; },
    'palette cardBottom: colors must be #rrggbb or rgba()'],
  ['three card palettes', (p) => { p.palette.cards = [card(), card(), card()]; }, 'palette cards must contain four card palettes'],
  ['a card palette null', (p) => { p.palette.cards = [card(), null, card(), card()]; }, 'palette card 1: invalid'],
  ['an unknown card palette key', (p) => { p.palette.cards = [card(), card(), { ...card(), hinge: ['#000000', '#000000'] }, card()]; },
    'palette card 2: unsupported field hinge'],
  ['a card palette without ink', (p) => { const c = card(); delete c.ink; p.palette.cards = [card(), card(), card(), c]; },
    'palette card 3 ink: invalid color'],
  ['a card palette with a bad card', (p) => { p.palette.cards = [{ ...card(), card: '#000000' }, card(), card(), card()]; },
    'palette card 0 card: expected two values'],
  // sprites
  ['sprites null', (p) => { p.sprites = null; }, 'invalid sprites'],
  ['five sprites', (p) => { p.sprites = [1, 2, 3, 4, 5].map((n) => sprite({ count: 1, periods: [[11, 13, 17, 19, 23][n - 1]] })); },
    'invalid sprites'],
  ['a sprite that is a text', (p) => { p.sprites = ['leaf']; }, 'sprite 0: invalid'],
  ['an unknown sprite key', (p) => { p.sprites = [sprite({ spin: 1 })]; }, 'sprite 0: unsupported field spin'],
  ['a sprite id with a capital', (p) => { p.sprites = [sprite({ id: 'Leaf' })]; }, 'sprite 0: invalid id'],
  ['a sprite count of 17', (p) => { p.sprites = [sprite({ count: 17 })]; }, 'sprite 0 count: invalid number'],
  ['a sprite count of 0', (p) => { p.sprites = [sprite({ count: 0 })]; }, 'sprite 0 count: invalid number'],
  ['25 sprite copies', (p) => {
    p.sprites = [sprite({ count: 10, periods: [11] }), sprite({ count: 10, periods: [13] }), sprite({ count: 5, periods: [17] })];
  }, 'too many sprites'],
  ['a sprite with path and picture', (p) => { p.sprites = [sprite({ path: 'M0 0Z', fill: '#ffffff' })]; },
    'sprite 0: choose one image or vector path'],
  ['a sprite with neither', (p) => { const s = sprite(); delete s.src; p.sprites = [s]; }, 'sprite 0: choose one image or vector path'],
  ['a path with markup', (p) => { const s = sprite({ path: 'M0 0"/><script>', fill: '#ffffff' }); delete s.src; p.sprites = [s]; },
    'sprite 0: invalid path'],
  ['a path of 501 characters', (p) => { const s = sprite({ path: 'M' + '0'.repeat(500), fill: '#ffffff' }); delete s.src; p.sprites = [s]; },
    'sprite 0: invalid path'],
  ['a path that is a list', (p) => { const s = sprite({ path: ['M0 0'], fill: '#ffffff' }); delete s.src; p.sprites = [s]; },
    'sprite 0: invalid path'],
  ['a vector sprite without fill', (p) => { const s = sprite({ path: 'M0 0Z' }); delete s.src; p.sprites = [s]; },
    'sprite 0 fill: invalid color'],
  ['an unknown sprite picture', (p) => { p.sprites = [sprite({ src: 'acorn' })]; }, 'sprite 0: missing asset'],
  ['a picture sprite with fill', (p) => { p.sprites = [sprite({ fill: '#ffffff' })]; }, 'sprite 0: image sprites cannot set fill'],
  ['a sprite z of -1', (p) => { p.sprites = [sprite({ z: -1 })]; }, 'sprite 0 z: invalid number'],
  ['a sprite size of 81', (p) => { p.sprites = [sprite({ size: [10, 81] })]; }, 'sprite 0 size: invalid number'],
  ['a sprite ratio of 2.6', (p) => { p.sprites = [sprite({ ratio: 2.6 })]; }, 'sprite 0 ratio: invalid number'],
  ['a sprite x of 101', (p) => { p.sprites = [sprite({ x: [0, 101] })]; }, 'sprite 0 x: invalid number'],
  ['a sprite opacity of 0.04', (p) => { p.sprites = [sprite({ opacity: [0.04, 1] })]; }, 'sprite 0 opacity: invalid number'],
  ['no periods', (p) => { p.sprites = [sprite({ periods: [] })]; }, 'sprite 0: invalid periods'],
  ['nine periods', (p) => { p.sprites = [sprite({ periods: [11, 13, 17, 19, 23, 29, 37, 41, 43] })]; }, 'sprite 0: invalid periods'],
  ['a period of 10', (p) => { p.sprites = [sprite({ periods: [10] })]; }, 'sprite period: invalid number'],
  ['a period of 402', (p) => { p.sprites = [sprite({ periods: [402] })]; }, 'sprite period: invalid number'],
  ['a sway of 181', (p) => { p.sprites = [sprite({ sway: 181 })]; }, 'sprite 0 sway: invalid number'],
  ['a seed of 1000001', (p) => { p.sprites = [sprite({ seed: 1000001 })]; }, 'sprite 0 seed: invalid number'],
  // decals
  ['decals as an object', (p) => { p.decals = {}; }, 'invalid decals'],
  ['five decals', (p) => { p.decals = [0, 1, 2, 3, 0].map((c) => decal({ card: c })); }, 'invalid decals'],
  ['a decal null', (p) => { p.decals = [null]; }, 'decal 0: invalid'],
  ['an unknown decal key', (p) => { p.decals = [decal({ blend: 1 })]; }, 'decal 0: unsupported field blend'],
  ['an unknown decal picture', (p) => { p.decals = [decal({ src: 'x' })]; }, 'decal 0: missing asset'],
  ['decal card 4', (p) => { p.decals = [decal({ card: 4 })]; }, 'decal 0 card: invalid number'],
  ['two decals on one card', (p) => { p.decals = [decal(), decal({ corner: 'br' })]; }, 'decal 1: duplicate card'],
  ['corner "center"', (p) => { p.decals = [decal({ corner: 'center' })]; }, 'decal 0: invalid corner'],
  ['decal size 11', (p) => { p.decals = [decal({ size: 11 })]; }, 'decal 0 size: invalid number'],
  ['canvas 4097', (p) => { p.decals = [decal({ canvas: [4097, 100] })]; }, 'decal 0 canvas: invalid number'],
  ['no variants in the list', (p) => { p.decals = [decal({ variants: [] })]; }, 'decal 0: invalid variants'],
  ['three variants', (p) => {
    p.decals = [decal({ variants: [1, 2, 3].map(() => ({ crop: [0, 0, 10, 10], corner: 'br' })) })];
  }, 'decal 0: invalid variants'],
  ['a variant that is a list', (p) => { p.decals = [decal({ variants: [[0, 0, 10, 10]] })]; }, 'decal 0: invalid variant'],
  ['an unknown variant key', (p) => { p.decals = [decal({ variants: [{ crop: [0, 0, 10, 10], corner: 'br', size: 3 }] })]; },
    'decal 0 variant 0: unsupported field size'],
  ['hidden as text', (p) => { p.decals = [decal({ variants: [{ crop: [0, 0, 10, 10], corner: 'br', hidden: 'yes' }] })]; },
    'decal 0: invalid hidden variant'],
  ['a variant without corner', (p) => { p.decals = [decal({ variants: [{ crop: [0, 0, 10, 10] }] })]; },
    'decal 0: invalid variant corner'],
  ['a crop of three', (p) => { p.decals = [decal({ crop: [0, 0, 100] })]; }, 'decal 0: invalid crop'],
  ['a variant without crop', (p) => { p.decals = [decal({ variants: [{ corner: 'br' }] })]; }, 'decal 0: invalid crop'],
  ['a crop of width 0', (p) => { p.decals = [decal({ crop: [0, 0, 0, 100] })]; }, 'decal 0 crop: invalid number'],
  ['a crop at 0.5', (p) => { p.decals = [decal({ crop: [0.5, 0, 10, 100] })]; }, 'decal 0 crop: invalid number'],
  ['a crop past the canvas', (p) => { p.decals = [decal({ crop: [150, 0, 51, 100] })]; }, 'decal 0: crop exceeds canvas'],
  ['a variant that repeats the base print', (p) => { p.decals = [decal({ variants: [{ crop: [0, 0, 100, 100], corner: 'tl' }] })]; },
    'decal 0: duplicate crop variant'],
  ['two equal hidden variants', (p) => {
    const v = { crop: [100, 0, 100, 100], corner: 'tl', hidden: true };
    p.decals = [decal({ variants: [v, { ...v }] })];
  }, 'decal 0: duplicate crop variant'],
  ['a decal opacity of 0.09', (p) => { p.decals = [decal({ opacity: 0.09 })]; }, 'decal 0 opacity: invalid number'],
  // periods
  ['drift periods 60 and 90', (p) => { p.layers = [scene({ drift: { amp: 1, period: 60 } }), scene({ role: 'overlay', drift: { amp: 1, period: 90 } })]; },
    'animation periods must be pairwise coprime'],
  ['a drift period equal to a sprite period', (p) => { p.sprites = [sprite({ periods: [31] })]; }, 'animation periods must be pairwise coprime'],
  ['a wind period sharing a factor with a flow period', (p) => {
    p.layers = [scene({ wind: { angle: 1, period: 9, origin: [50, 50] }, flow: { x: 10, y: 0, period: 15 } })];
  }, 'animation periods must be pairwise coprime'],
  ['one sprite listing a period twice', (p) => { p.sprites = [sprite({ periods: [37, 37] })]; }, 'animation periods must be pairwise coprime'],
];

test('each refused pack gets its one message', () => {
  const seen = new Set();
  for (const [name, change, message] of REFUSED) {
    assert.ok(!seen.has(name), `case names are unique: ${name}`);
    seen.add(name);
    const p = basePack();
    const replaced = change(p);
    assert.equal(refused(replaced === undefined ? p : replaced), message, name);
  }
});

/** [case, change to a valid pack]: each still passes. */
const ACCEPTED = [
  ['radius absent', (p) => { delete p.radius; }],
  ['radius 0 and 32', (p) => { p.radius = 32; }],
  ['a 1-character id', (p) => { p.id = 'a'; }],
  ['a 32-character id with digits and hyphens', (p) => { p.id = 'a-' + '9'.repeat(30); }],
  ['a name of exactly 40 characters', (p) => { p.name = 'n'.repeat(40); }],
  ['a name with quotes and ampersands', (p) => { p.name = 'Tom & "Jerry" \'s'; }],
  ['clockScale 0.65 and 1', (p) => { p.clockScale = 0.65; p.portraitClockScale = 1; }],
  ['stage offsets at ±30', (p) => { p.stageOffset = [-30, 30]; p.portraitStageOffset = [30, -30]; }],
  ['a data URL prefix in capitals', (p) => { p.assets.sky = 'DATA:IMAGE/PNG;BASE64,AAAA'; }],
  ['AVIF, WebP and JPEG pictures', (p) => {
    p.assets.m1 = 'data:image/avif;base64,AAAA'; p.assets.m2 = 'data:image/webp;base64,AA=='; p.assets.m3 = 'data:image/jpeg;base64,AAA=';
  }],
  ['a body of exactly 8 MiB', (p) => { p.assets.m4 = 'data:image/png;base64,' + body(8388608); }],
  ['pictures of exactly 12 MiB in all', (p) => {
    p.assets = { sky: PNG, a: 'data:image/png;base64,' + body(8388608), b: 'data:image/webp;base64,' + body(PACK_LIMIT - 8388608 - 4) };
  }],
  ['Blobs counting exactly 12 MiB in all', (p) => {
    p.assets = { sky: PNG, a: new Blob([new Uint8Array(6291456)], { type: 'image/png' }), b: new Blob([new Uint8Array(3145725)], { type: 'image/png' }) };
  }],
  ['twelve pictures', (p) => { for (let i = 0; i < 4; i++) p.assets['x' + i] = PNG; }],
  ['an asset name of 80 characters, dots, capitals', (p) => { p.assets['Sky.Night_2-' + 'a'.repeat(68)] = PNG; delete p.assets.m4; }],
  ['Blobs of the four types', (p) => {
    p.assets.m1 = new Blob(['x'], { type: 'image/png' }); p.assets.m2 = new Blob(['x'], { type: 'image/avif' });
    p.assets.m3 = new Blob(['x'], { type: 'image/webp' }); p.assets.m4 = new Blob([new Uint8Array(6291456)], { type: 'image/jpeg' });
  }],
  ['periods 31, 37 and 41', (p) => {
    p.layers = [scene(), scene({ role: 'overlay', drift: { amp: 0, period: 37 } })]; p.sprites = [sprite({ periods: [41] })];
  }],
  ['periods 1 apart in wind and flow', (p) => { p.layers = [scene({ wind: { angle: 3, period: 7, origin: [0, 100] }, flow: { x: 240, y: 80, period: 8 } })]; }],
  ['a plain apparition without motion pictures', (p) => { p.scare = scare(); }],
  ['an apparition with attack', (p) => { p.scare = scare(attack); }],
  ['an apparition with four motion pictures', (p) => { p.scare = scare({ ...attack, motionSrcs: ['m1', 'm2', 'm3', 'm4'] }); }],
  ['a lightning scare', (p) => { p.scare = scare(lightning); }],
  ['a portrait scare with a transforming second set', (p) => {
    p.scare = scare({ mode: 'portrait', motionSrcs: ['m1', 'm2', 'm3'], alternateSrc: 'm4', alternateMotionSrcs: ['m1', 'm2', 'm3'],
      alternateBehavior: 'transform', flashMs: 100, pauseMs: 300, revealMs: 300, secondPauseMs: 600, attackMs: 400, returnPauseMs: 250 });
  }],
  ['a timing field the mode does not use', (p) => { p.scare = scare({ riseMs: 'anything' }); }],
  ['a hidden variant with the base crop', (p) => { p.decals = [decal({ variants: [{ crop: [0, 0, 100, 100], corner: 'tl', hidden: true }] })]; }],
  ['decals on all four cards', (p) => { p.decals = [0, 1, 2, 3].map((c) => decal({ card: c, corner: ['tl', 'tr', 'bl', 'br'][c] })); }],
  ['a crop that fills the canvas', (p) => { p.decals = [decal({ crop: [100, 0, 100, 100] })]; }],
  ['24 sprite copies', (p) => {
    p.sprites = [sprite({ count: 16, periods: [11] }), sprite({ count: 8, periods: [13] })];
  }],
  ['a vector sprite', (p) => {
    p.sprites = [{ id: 'flake', count: 1, path: 'M-4 0L0-6 4 0 0 6Z m1.5e1,-2 c1 1 2 2 3 3 a2 2 0 0 1 2 2', fill: 'rgba(255,255,255,.8)',
      z: 12, size: [4, 80], opacity: [0.05, 1], periods: [401], sway: 0, seed: 0 }];
  }],
  ['six layers', (p) => {
    p.layers = [scene(), ...[37, 41, 43, 47, 53].map((period) => scene({ role: 'overlay', z: 12, drift: { amp: 80, period } }))];
  }],
  ['four sprites, one with eight periods', (p) => {
    p.sprites = [sprite({ count: 1, periods: [11, 13, 17, 19, 23, 29, 37, 41] }), sprite({ count: 1, periods: [43] }),
      sprite({ count: 1, periods: [47] }), sprite({ count: 1, periods: [53] })];
  }],
  ['two variants, one hidden', (p) => {
    p.decals = [decal({ variants: [{ crop: [100, 0, 100, 100], corner: 'br' }, { crop: [100, 0, 100, 100], corner: 'br', hidden: true }] })];
  }],
  ['extremes of every layer field', (p) => {
    p.layers = [scene({ portraitSrc: 'leaf', portraitFit: 'contain-top', portraitOffset: [-300, 300], portraitScale: 1.5, z: 12,
      flip: false, scale: 0.9, offset: [180, -180], opacity: 0.08, drift: { amp: 0, period: 401 },
      wind: { angle: 0.05, period: 120, origin: [100, 0] }, flow: { x: 4, y: 0, period: 7 } })];
  }],
  ['rgba with spaces, capitals and .5', (p) => { p.palette.shadow = 'RGBA( 0 , 10 ,255 , .5 )'; }],
  ['four card palettes', (p) => { p.palette.cards = [card(), card(), card(), card()]; }],
];

test('packs at the edges of every limit pass', () => {
  for (const [name, change] of ACCEPTED) {
    const p = basePack();
    change(p);
    assert.equal(refused(p), null, name);
  }
});

test('a valid pack comes back as the same object, with empty sprites and decals added and nothing else changed', () => {
  const p = basePack();
  const before = JSON.stringify(p);
  const out = validateThemePack(p);
  assert.equal(out, p);
  assert.deepEqual(out.sprites, []);
  assert.deepEqual(out.decals, []);
  delete out.sprites;
  delete out.decals;
  assert.equal(JSON.stringify(out), before);
  // Present lists stay the very lists given.
  const q = basePack();
  const sprites = [sprite()];
  q.sprites = sprites;
  assert.equal(validateThemePack(q).sprites, sprites);
});

test('a refused pack is left exactly as it came', () => {
  const p = basePack();
  p.palette.ink = 'red';
  const before = JSON.stringify(p);
  assert.throws(() => validateThemePack(p));
  assert.equal(JSON.stringify(p), before);
  assert.ok(!('sprites' in p) && !('decals' in p));
});

test('the colour rule: only #rrggbb and a strict rgba()', () => {
  const good = ['#000000', '#A1b2C3', 'rgba(0,0,0,0)', 'rgba(255,255,255,1)', 'rgba(1,2,3,.25)', 'rgba(1,2,3,0.25)',
    'rgba(\t1 ,\n2,3 , 0.5)', 'Rgba(9,99,199,.0)'];
  const bad = ['#fff', '#ffffff00', 'red', 'rgb(0,0,0)', 'rgba(256,0,0,1)', 'rgba(0,0,0,1.0)', 'rgba(0,0,0,1.)',
    'rgba(0,0,0,2)', 'rgba(0,0,0,-.5)', 'rgba(0,0,0)', 'rgba(0,0,0,.5,1)', 'rgba(0%,0,0,1)', 'rgba(0000,0,0,1)',
    ' #000000', '#000000 ', 'rgba(0,0,0,.5);x:y', 'rgba(0,0,0,\u00a0.5)', 'var(--fg)', 'url(x)', '', null, 0];
  for (const c of good) assert.ok(isPackColor(c), c);
  for (const c of bad) assert.ok(!isPackColor(c), String(c));
});

test('the field tests', () => {
  assert.equal(packNumber(3, 0, 3, 'n', true), 3);
  for (const v of [NaN, Infinity, '3', null, undefined, 3.5, -1, 4]) {
    assert.throws(() => packNumber(v, 0, 3, 'n', true), { message: 'n: invalid number' }, String(v));
  }
  assert.deepEqual(packPair([1, 2], 0, 3, 'p'), [1, 2]);
  assert.throws(() => packPair([1, '#000000'], 0, 3, 'p', true), { message: 'p: invalid color' });
  assert.throws(() => packOnly({ a: 1, z: 2, y: 3 }, ['a'], 'l'), { message: 'l: unsupported field z' }, 'the first key in its own order');
  assert.equal(packGcd(60, 90), 30);
  assert.equal(packGcd(31, 37), 1);
  assert.equal(packGcd(0, 7), 7);
  assert.equal(PACK_PREFIX, 'pack:');
  assert.equal(PACK_LIMIT, 12 * 1024 * 1024);
});
