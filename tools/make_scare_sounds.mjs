#!/usr/bin/env node
// Makes the scare sound banks the page carries for the ten sample scare packs:
//
//   scripts/deps sounds                      (once: sox, lame, fluidsynth and the recordings)
//   node tools/make_scare_sounds.mjs [output.json]   (default page/data/scare_audio.json)
//
// Every clip is cut, layered and processed with sox from freely licensed
// recordings that Debian packages install (the games SuperTux, Battle for
// Wesnoth and Lugaru, and Tux Paint's stamp sounds), except the doll's music
// box and the procession's choir and bell, which fluidsynth plays from a small
// General MIDI sound font (TimGM6mb) to melodies written below. README names
// the sources and their licences. The output is committed; CI never runs this.
//
// Output: { <pack id>: { phases: { <phase>: <clip key> }, clips: { <clip key>:
// "data:audio/mpeg;base64,…" }, timeline?: <clip key> } }. A timeline bank
// has one clip for the whole run and no phase entries; a phase bank maps each
// phase that sounds to a clip (several phases may share one; a phase left out
// is silent).

import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const OUT = resolve(process.argv[2] || join(ROOT, 'page/data/scare_audio.json'));

/** Clips are mixed at this rate, mono, and encoded as constant 64 kbit/s MP3:
 * thirty clips of a few seconds come to about 1.2 MB of base64 text. */
const RATE = 24000;
const KBPS = 64;
/** Every clip's loudest sample is brought to this level (dBFS): loud enough
 * next to the flap clicks, with room left for the MP3 encoder's overshoot. */
const PEAK_DB = -3;
/** A gentle compressor over every mix, so that footsteps and drips are not
 * drowned by a thunderclap two phases later: quiet passages come up, peaks
 * are held back (attack 5 ms, release 200 ms). */
const EVEN = ['compand', '0.005,0.2', '-70,-70,-40,-26,-16,-11,0,-6'];

/** Where the recordings are (Debian's paths). */
const SUPERTUX = '/usr/share/games/supertux2/sounds/';
const LUGARU = '/usr/share/games/lugaru/Sounds/';
const WESNOTH = '/usr/share/games/wesnoth/1.16/data/core/sounds/';
const WESNOTH_UI = '/usr/share/games/wesnoth/1.16/sounds/';
const WESNOTH_WC = '/usr/share/games/wesnoth/1.16/data/campaigns/World_Conquest/sounds/';
const TUXPAINT = '/usr/share/tuxpaint/stamps/';
const SOUND_FONT = '/usr/share/sounds/sf2/TimGM6mb.sf2';

/** Short names for the recordings used. */
const SRC = {
  thunder: SUPERTUX + 'thunder.wav',
  lightning: SUPERTUX + 'lightning.wav',
  rain: SUPERTUX + 'rain.wav',
  splash: SUPERTUX + 'splash.wav',
  gulp: SUPERTUX + 'gulp.wav',
  cracking: SUPERTUX + 'cracking.wav',
  waterfall: SUPERTUX + 'waterfall.wav',
  lava: SUPERTUX + 'lava.wav',
  door: SUPERTUX + 'door.wav',
  thudSt: SUPERTUX + 'thud.ogg',
  shatter: SUPERTUX + 'crystallo-shatter.ogg',
  wind: LUGARU + 'Wind.ogg',
  rustle: LUGARU + 'BushRustle.ogg',
  stepStone1: LUGARU + 'FootStepStone1.ogg',
  stepStone2: LUGARU + 'FootStepStone2.ogg',
  stepGrass: LUGARU + 'FootStepGrass1.ogg',
  fire: LUGARU + 'Fire.ogg',
  fireStart: LUGARU + 'FireStart.ogg',
  growl: LUGARU + 'Growl.ogg',
  growl2: LUGARU + 'Growl2.ogg',
  breakWood: LUGARU + 'Break.ogg',
  lowWhoosh: LUGARU + 'LowWhoosh.ogg',
  highWhoosh: LUGARU + 'HighWhoosh.ogg',
  thud: LUGARU + 'Thud.ogg',
  impact: LUGARU + 'HeavyImpact.ogg',
  wailLong: WESNOTH + 'wail-long.wav',
  wail: WESNOTH + 'wail.wav',
  wailSmall: WESNOTH + 'wail-sml.wav',
  batWings: WESNOTH + 'bat-flapping.wav',
  hiss: WESNOTH + 'hiss.wav',
  chest: WESNOTH + 'open-chest.wav',
  mudGlob: WESNOTH + 'mud-glob.ogg',
  squishy: WESNOTH + 'squishy-hit.wav',
  bones: WESNOTH + 'skeleton-die-1.ogg',
  boneHit: WESNOTH + 'skeleton-hit-1.ogg',
  rumble: WESNOTH + 'rumble.ogg',
  flame: WESNOTH + 'flame-big.ogg',
  night: WESNOTH + 'ambient/night.ogg',
  bell: WESNOTH_UI + 'bell.wav',
  laugh: WESNOTH_WC + 'witches-laugh.wav',
  crow: TUXPAINT + 'animals/birds/crow.ogg',
  ghost: TUXPAINT + 'seasonal/halloween/ghost.ogg',
  glass: TUXPAINT + 'household/dishes/glass.ogg',
  bottle: TUXPAINT + 'household/dishes/bottle.ogg',
};

// ---- melodies for the sound font -------------------------------------------

/** General MIDI programs (0-based). */
const MUSIC_BOX = 10;
const CHOIR = 52;
const TUBULAR_BELLS = 14;

/** A lullaby in A minor for the doll's music box: [MIDI note, beats]. Our own tune. */
const LULLABY = [[76, 1], [72, 0.5], [69, 0.5], [71, 1], [68, 1], [69, 1], [72, 0.5], [76, 0.5], [81, 1.5],
  [79, 0.5], [77, 1], [76, 0.5], [74, 0.5], [72, 1], [71, 1], [69, 2]];

/** Writes a one-track MIDI file: each voice is [program, channel, [[note, beats, velocity?]...]]
 * played from beat 0, all voices together. */
function midiFile(bpm, voices) {
  const TPB = 480;
  const events = [];
  for (const [program, ch, notes] of voices) {
    events.push({ t: 0, d: [0xc0 | ch, program] });
    let t = 0;
    for (const [note, beats, vel = 90, chord = []] of notes) {
      const len = Math.round(beats * TPB);
      for (const n of [note, ...chord]) {
        if (n > 0) {
          events.push({ t, d: [0x90 | ch, n, vel] });
          events.push({ t: t + len, d: [0x80 | ch, n, 0] });
        }
      }
      t += len;
    }
  }
  events.sort((a, b) => a.t - b.t || (a.d[0] & 0xf0) - (b.d[0] & 0xf0));
  const vlq = (v) => {
    const out = [v & 0x7f];
    while ((v >>= 7)) out.unshift((v & 0x7f) | 0x80);
    return out;
  };
  const tempo = Math.round(60000000 / bpm);
  const body = [0, 0xff, 0x51, 3, (tempo >> 16) & 255, (tempo >> 8) & 255, tempo & 255];
  let last = 0;
  for (const e of events) {
    body.push(...vlq(e.t - last), ...e.d);
    last = e.t;
  }
  body.push(0, 0xff, 0x2f, 0);
  const u32 = (v) => [(v >>> 24) & 255, (v >>> 16) & 255, (v >>> 8) & 255, v & 255];
  return Buffer.from([...Buffer.from('MThd'), ...u32(6), 0, 0, 0, 1, (TPB >> 8) & 255, TPB & 255,
    ...Buffer.from('MTrk'), ...u32(body.length), ...body]);
}

/** The melodies rendered through the sound font, by name. */
const TUNES = {
  musicBox: () => midiFile(76, [[MUSIC_BOX, 0, LULLABY.map(([n, b]) => [n, b, 96])]]),
  choir: () => midiFile(40, [[CHOIR, 0, [[45, 4, 80, [52, 57, 60]], [44, 4, 76, [53, 56, 60]]]]]),
  knell: () => midiFile(40, [[TUBULAR_BELLS, 0, [[45, 3, 110], [45, 3, 100]]]]),
};

// ---- the banks -------------------------------------------------------------
//
// A clip: { key, phases (for a phase bank), secs (its length), layers, post }.
// A layer: { src (a name in SRC or TUNES), at (s), trim ([from, length] s),
// fx (sox effects), gain (dB) }. The layers are mixed; post runs over the mix.
// Every clip then fades out over its last 0.25 s, is evened out (EVEN) and
// levelled to PEAK_DB.

const REVERB_CELLAR = ['reverb', '60', '50', '100', '100', '20'];
const REVERB_HALL = ['reverb', '45', '50', '80', '100', '10'];
const REVERB_ROOM = ['reverb', '25', '50', '50'];

/** Footsteps at the given times (s) from the two stone steps, alternating. */
function steps(times, fx, gain) {
  return times.map((at, i) => ({ src: i % 2 ? 'stepStone2' : 'stepStone1', at, fx, gain }));
}

/** Drips in a cellar: a glass clink's first 60 ms, pitched high, at the given times. */
function drips(times) {
  return times.map((at, i) => ({ src: 'bottle', at, trim: [0, 0.06], fx: ['pitch', String(500 + 180 * (i % 4)), 'highpass', '900'], gain: -8 - 3 * (i % 3) }));
}

export const BANKS = [
  {
    id: 'lantern-wraith',
    timeline: true,
    clips: [{
      key: 'lantern-wraith--wail-and-wind', secs: 12,
      layers: [
        { src: 'wind', trim: [6, 12], fx: ['fade', 't', '1.5', '12', '2'], gain: -4 },
        { src: 'wailSmall', at: 0, fx: ['pitch', '-300', ...REVERB_HALL], gain: -8 },
        { src: 'lowWhoosh', at: 1.45, fx: ['pitch', '-400'], gain: -6 },
        { src: 'wail', at: 1.5, fx: ['pitch', '-200', ...REVERB_HALL], gain: -5 },
        { src: 'wailLong', at: 4.0, fx: ['pitch', '-100', ...REVERB_HALL], gain: 0 },
        { src: 'impact', at: 5.2, fx: ['lowpass', '800'], gain: -4 },
        { src: 'highWhoosh', at: 5.6, gain: -5 },
        { src: 'ghost', at: 7.0, fx: ['pitch', '-500', ...REVERB_HALL], gain: -6 },
        { src: 'wailSmall', at: 9.0, fx: ['pitch', '-700', 'reverse', ...REVERB_HALL, 'reverse'], gain: -10 },
      ],
    }],
  },
  {
    id: 'gallery-portrait',
    clips: [
      { key: 'gallery-portrait--frame-creak', phases: ['portrait-blink'], secs: 1.6,
        layers: [{ src: 'door', fx: ['speed', '0.7', ...REVERB_ROOM], gain: -2 }] },
      { key: 'gallery-portrait--low-laugh', phases: ['portrait-smile', 'portrait-hold'], secs: 3.6,
        layers: [
          { src: 'laugh', fx: ['pitch', '-600', 'speed', '0.85', ...REVERB_HALL] },
          { src: 'night', trim: [0, 3.6], fx: ['lowpass', '2500'], gain: -16 },
        ] },
      { key: 'gallery-portrait--canvas-cracks', phases: ['portrait-crack'], secs: 2.0,
        layers: [
          { src: 'cracking', fx: ['speed', '0.8'] },
          { src: 'shatter', at: 0.25, gain: -4 },
          { src: 'breakWood', trim: [0, 1.5], at: 0.05, fx: ['lowpass', '3000'], gain: -6 },
        ], post: REVERB_ROOM },
      { key: 'gallery-portrait--frame-settles', phases: ['portrait-reset', 'portrait-depart'], secs: 1.4,
        layers: [
          { src: 'thud', fx: ['lowpass', '1500'], gain: -2 },
          { src: 'chest', at: 0.15, fx: ['speed', '0.6'], gain: -6 },
        ], post: REVERB_ROOM },
    ],
  },
  {
    id: 'grave-hand',
    clips: [
      { key: 'grave-hand--earth-parts', phases: ['rise'], secs: 2.4,
        layers: [
          { src: 'rumble', trim: [0, 2.4], fx: ['lowpass', '600'], gain: -2 },
          { src: 'rustle', at: 0.1, fx: ['speed', '0.6'], gain: -3 },
          { src: 'stepGrass', at: 0.7, fx: ['speed', '0.5'], gain: -4 },
          { src: 'rustle', at: 1.2, fx: ['speed', '0.5'], gain: -4 },
          { src: 'mudGlob', at: 1.6, fx: ['speed', '0.7'], gain: -6 },
        ] },
      { key: 'grave-hand--bony-grip', phases: ['grip', 'twitch'], secs: 3.0,
        layers: [
          { src: 'bones', fx: ['speed', '0.8', ...REVERB_ROOM], gain: -2 },
          { src: 'boneHit', at: 1.1, fx: ['speed', '0.7'], gain: -4 },
          { src: 'growl2', at: 0.4, fx: ['pitch', '-500', 'lowpass', '1200'], gain: -8 },
        ] },
      { key: 'grave-hand--sinks-back', phases: ['sink'], secs: 2.0,
        layers: [
          { src: 'mudGlob', fx: ['speed', '0.55'], gain: 0 },
          { src: 'rustle', at: 0.3, fx: ['speed', '0.5', 'reverse'], gain: -5 },
          { src: 'thudSt', at: 1.1, fx: ['lowpass', '900'], gain: -4 },
        ] },
    ],
  },
  {
    id: 'storm-window',
    clips: [
      { key: 'storm-window--far-thunder', phases: ['lightning-far'], secs: 3.0,
        layers: [
          { src: 'thunder', fx: ['lowpass', '500', 'speed', '0.85'], gain: -6 },
          { src: 'rain', trim: [2, 3], gain: -10 },
        ] },
      { key: 'storm-window--rain-on-glass', phases: ['lightning-near'], secs: 2.6,
        layers: [
          { src: 'rain', trim: [6, 2.6], gain: -4 },
          { src: 'lightning', at: 0.05, fx: ['lowpass', '4000'], gain: -6 },
        ] },
      { key: 'storm-window--thunderclap', phases: ['lightning-close'], secs: 3.8,
        layers: [
          { src: 'lightning', gain: 0 },
          { src: 'thunder', at: 0.1, gain: 0 },
          { src: 'rain', trim: [11, 3.8], gain: -10 },
        ] },
      { key: 'storm-window--storm-passes', phases: ['lightning-empty'], secs: 2.6,
        layers: [
          { src: 'rain', trim: [16, 2.6], fx: ['fade', 't', '0', '2.6', '2.2'], gain: -6 },
          { src: 'thunder', trim: [1.5, 2.3], fx: ['lowpass', '300'], gain: -8 },
        ] },
    ],
  },
  {
    id: 'attic-doll',
    clips: [
      { key: 'attic-doll--music-box', phases: ['doll-wake', 'doll-stare'], secs: 4.0,
        layers: [{ src: 'musicBox', trim: [0, 4], fx: ['pitch', '-30', 'tremolo', '5', '15'] }], post: REVERB_ROOM },
      { key: 'attic-doll--head-creaks', phases: ['doll-turn'], secs: 1.8,
        layers: [
          { src: 'chest', fx: ['speed', '0.45'], gain: 0 },
          { src: 'door', at: 0.3, trim: [0, 1.2], fx: ['speed', '1.3'], gain: -8 },
        ], post: REVERB_ROOM },
      { key: 'attic-doll--giggle', phases: ['doll-hold'], secs: 2.6,
        layers: [
          { src: 'laugh', fx: ['pitch', '700', ...REVERB_ROOM], gain: -2 },
          { src: 'musicBox', trim: [5.5, 2.6], fx: ['speed', '0.8'], gain: -12 },
        ] },
      { key: 'attic-doll--box-winds-down', phases: ['doll-reset'], secs: 2.4,
        layers: [{ src: 'musicBox', trim: [2, 3], fx: ['speed', '0.8', 'bend', '0.3,-600,2.2', 'fade', 't', '0', '3', '1.6'] }],
        post: REVERB_ROOM },
    ],
  },
  {
    id: 'crow-field',
    clips: [
      { key: 'crow-field--straw-creaks', phases: ['scarecrow-turn'], secs: 2.2,
        layers: [
          { src: 'wind', trim: [20, 2.2], gain: -8 },
          { src: 'rustle', at: 0.1, fx: ['speed', '0.7'], gain: -2 },
          { src: 'door', at: 0.4, trim: [0, 1.3], fx: ['speed', '0.8'], gain: -6 },
        ] },
      { key: 'crow-field--lone-caw', phases: ['scarecrow-hold'], secs: 2.6,
        layers: [
          { src: 'crow', fx: REVERB_HALL, gain: 0 },
          { src: 'wind', trim: [30, 2.6], gain: -10 },
        ] },
      { key: 'crow-field--flock-takes-off', phases: ['scarecrow-flock'], secs: 3.4,
        layers: [
          { src: 'batWings', fx: ['speed', '0.8'], gain: -2 },
          { src: 'batWings', at: 0.35, fx: ['speed', '0.7'], gain: -4 },
          { src: 'batWings', at: 0.8, fx: ['speed', '0.9'], gain: -5 },
          { src: 'crow', at: 0.1, fx: ['pitch', '200'], gain: -2 },
          { src: 'crow', at: 0.6, fx: ['pitch', '-150'], gain: -4 },
          { src: 'crow', at: 1.3, fx: ['pitch', '350', 'speed', '1.1'], gain: -6 },
          { src: 'crow', at: 1.9, fx: ['pitch', '-300'], gain: -9 },
        ], post: REVERB_HALL },
    ],
  },
  {
    id: 'candle-procession',
    clips: [
      { key: 'candle-procession--slow-steps', phases: ['procession-stop'], secs: 3.2,
        layers: steps([0, 0.75, 1.5, 2.25], ['speed', '0.8', 'lowpass', '3000'], -2), post: REVERB_HALL },
      { key: 'candle-procession--knell', phases: ['procession-turn'], secs: 3.0,
        layers: [{ src: 'knell', trim: [0, 3], fx: ['lowpass', '3000'] }, { src: 'bell', at: 0.05, fx: ['pitch', '-1200'], gain: -14 }],
        post: REVERB_HALL },
      { key: 'candle-procession--low-chant', phases: ['procession-gaze'], secs: 4.0,
        layers: [{ src: 'choir', trim: [0, 4.2], fx: ['tremolo', '4', '20'] }, { src: 'night', trim: [1, 4], gain: -18 }],
        post: REVERB_HALL },
      { key: 'candle-procession--steps-fade', phases: ['procession-haunt'], secs: 3.4,
        layers: [
          ...steps([0, 0.8, 1.6, 2.4], ['speed', '0.8', 'lowpass', '2000'], -4),
          { src: 'wind', trim: [40, 3.4], gain: -12 },
        ], post: [...REVERB_HALL, 'fade', 't', '0', '3.4', '3.0'] },
    ],
  },
  {
    id: 'harvest-pumpkin',
    clips: [
      { key: 'harvest-pumpkin--slow-breath', phases: ['pumpkin-breathe', 'pumpkin-hold'], secs: 3.0,
        layers: [
          { src: 'hiss', fx: ['speed', '0.5', 'lowpass', '1800'], gain: 0 },
          { src: 'hiss', at: 1.5, fx: ['speed', '0.45', 'lowpass', '1500', 'reverse'], gain: -2 },
          { src: 'fire', trim: [0, 3], gain: -12 },
        ] },
      { key: 'harvest-pumpkin--flame-wakes', phases: ['pumpkin-wake'], secs: 2.4,
        layers: [
          { src: 'fireStart', gain: 0 },
          { src: 'fire', at: 0.3, trim: [0.5, 2.1], gain: -5 },
          { src: 'growl', at: 0.5, fx: ['pitch', '-700', 'lowpass', '900'], gain: -8 },
        ] },
      { key: 'harvest-pumpkin--roar', phases: ['pumpkin-gape'], secs: 2.4,
        layers: [
          { src: 'growl', fx: ['pitch', '-400'], gain: 0 },
          { src: 'flame', at: 0.05, gain: -3 },
          { src: 'growl2', at: 0.9, fx: ['pitch', '-600'], gain: -5 },
        ], post: REVERB_ROOM },
    ],
  },
  {
    id: 'bog-glass',
    clips: [
      { key: 'bog-glass--hand-on-glass', phases: ['swamp-press', 'swamp-hold'], secs: 2.6,
        layers: [
          { src: 'glass', trim: [0, 0.5], fx: ['speed', '0.6', 'lowpass', '2500'], gain: -2 },
          { src: 'thud', at: 0.02, fx: ['lowpass', '700'], gain: -4 },
          { src: 'lava', trim: [0, 2.6], fx: ['lowpass', '1500'], gain: -8 },
        ] },
      { key: 'bog-glass--squelching-slide', phases: ['swamp-slide', 'swamp-stain'], secs: 3.0,
        layers: [
          { src: 'squishy', fx: ['speed', '0.5'], gain: 0 },
          { src: 'mudGlob', at: 0.5, fx: ['speed', '0.6'], gain: -3 },
          { src: 'squishy', at: 1.4, fx: ['speed', '0.4'], gain: -4 },
          { src: 'lava', trim: [2, 3], fx: ['lowpass', '1200'], gain: -10 },
        ] },
      { key: 'bog-glass--sinks-bubbling', phases: ['swamp-fade'], secs: 3.0,
        layers: [
          { src: 'splash', fx: ['speed', '0.6', 'lowpass', '2000'], gain: -2 },
          { src: 'gulp', at: 0.7, fx: ['speed', '0.5'], gain: -4 },
          { src: 'gulp', at: 1.2, fx: ['speed', '0.6'], gain: -6 },
          { src: 'gulp', at: 1.7, fx: ['speed', '0.45'], gain: -8 },
          { src: 'waterfall', trim: [0, 3], fx: ['lowpass', '800'], gain: -12 },
        ] },
    ],
  },
  {
    id: 'catacomb-watcher',
    timeline: true,
    clips: [{
      key: 'catacomb-watcher--drips-and-whispers', secs: 11,
      layers: [
        { src: 'wind', trim: [12, 11], fx: ['lowpass', '400', 'fade', 't', '1', '11', '1.5'], gain: -6 },
        ...drips([0.2, 1.1, 2.3, 3.0, 4.4, 5.6, 6.1, 7.5, 8.6, 9.3]),
        { src: 'hiss', at: 1.4, fx: ['speed', '0.7', 'bandpass', '2500', '1.5q', 'tremolo', '9', '60'], gain: -6 },
        { src: 'wailSmall', at: 1.9, fx: ['pitch', '-900', 'reverse', 'lowpass', '1400'], gain: -10 },
        { src: 'hiss', at: 3.0, fx: ['speed', '0.6', 'bandpass', '2200', '1.5q', 'tremolo', '7', '60', 'reverse'], gain: -7 },
        ...steps([4.2, 4.9, 5.5], ['speed', '0.7', 'lowpass', '1500'], -6),
        { src: 'growl2', at: 5.9, fx: ['pitch', '-800', 'lowpass', '900'], gain: -6 },
        { src: 'lowWhoosh', at: 6.1, fx: ['speed', '0.6'], gain: -4 },
        { src: 'hiss', at: 7.6, fx: ['speed', '0.55', 'bandpass', '2000', '1.5q', 'tremolo', '6', '70'], gain: -9 },
      ],
      post: REVERB_CELLAR,
    }],
  },
];

// ---- making them -------------------------------------------------------------

function sox(args) {
  // -R: the same random numbers on every run; -D: no dither. Both keep the output repeatable.
  execFileSync('sox', ['-R', '-D', '-V1', ...args], { stdio: ['ignore', 'ignore', 'inherit'] });
}

/** Renders the sound-font tunes once into WAV files. */
function renderTunes(dir) {
  const out = {};
  for (const [name, make] of Object.entries(TUNES)) {
    const mid = join(dir, name + '.mid');
    const wav = join(dir, name + '.wav');
    writeFileSync(mid, make());
    execFileSync('fluidsynth', ['-ni', '-q', '-g', '0.9', '-r', '44100', '-F', wav, SOUND_FONT, mid], { stdio: ['ignore', 'ignore', 'inherit'] });
    out[name] = wav;
  }
  return out;
}

/** One clip: each layer cut, processed and placed; the mix processed, faded and levelled; MP3. */
function makeClip(clip, dir, tunes) {
  const parts = clip.layers.map((layer, i) => {
    const src = SRC[layer.src] || tunes[layer.src];
    if (!src) throw new Error('unknown recording ' + layer.src);
    const part = join(dir, `${clip.key}.${i}.wav`);
    const fx = [];
    if (layer.trim) fx.push('trim', String(layer.trim[0]), String(layer.trim[1]));
    fx.push(...(layer.fx || []));
    fx.push('rate', String(RATE));
    if (layer.gain) fx.push('gain', String(layer.gain));
    if (layer.at) fx.push('pad', String(layer.at));
    sox([src, '-c', '1', part, 'remix', '-', ...fx]);
    return part;
  });
  const mix = join(dir, clip.key + '.wav');
  const inputs = parts.length > 1 ? ['-m', ...parts.flatMap((p) => ['-v', '1', p])] : parts;
  sox([...inputs, '-r', String(RATE), '-c', '1', mix, ...(clip.post || []), 'remix', '-',
    'pad', '0', String(clip.secs), 'trim', '0', String(clip.secs),
    'fade', 't', '0.01', String(clip.secs), '0.25', ...EVEN, 'gain', '-n', String(PEAK_DB)]);
  const mp3 = join(dir, clip.key + '.mp3');
  execFileSync('lame', ['--quiet', '-m', 'm', '--cbr', '-b', String(KBPS), '--resample', String(RATE / 1000),
    '--noreplaygain', '-t', mix, mp3]);
  return 'data:audio/mpeg;base64,' + readFileSync(mp3).toString('base64');
}

function main() {
  const missing = [...Object.values(SRC), SOUND_FONT].filter((f) => !existsSync(f));
  if (missing.length) {
    console.error('Missing recordings (run scripts/deps sounds first):\n  ' + missing.join('\n  '));
    process.exit(1);
  }
  const dir = mkdtempSync(join(tmpdir(), 'scare-sounds-'));
  try {
    const tunes = renderTunes(dir);
    const out = {};
    for (const bank of BANKS) {
      const entry = { phases: {}, clips: {} };
      for (const clip of bank.clips) {
        entry.clips[clip.key] = makeClip(clip, dir, tunes);
        for (const p of clip.phases || []) entry.phases[p] = clip.key;
      }
      if (bank.timeline) entry.timeline = bank.clips[0].key;
      out[bank.id] = entry;
    }
    const text = JSON.stringify(out);
    writeFileSync(OUT, text + '\n');
    console.log(`${OUT}: ${Object.keys(out).length} banks, ${BANKS.reduce((n, b) => n + b.clips.length, 0)} clips, ${text.length} characters`);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) main();
