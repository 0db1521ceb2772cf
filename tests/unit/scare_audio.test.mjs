// The carried scare sound banks: one bank per sample scare pack, every phase
// name one that its pack's mode really shows, timeline banks without phases,
// every clip a whole MP3 stream of a sensible length, about 1.2 MB in all, and
// (where sox is installed) every clip decodes without clipping and is not silent.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const FILE = join(ROOT, 'page/data/scare_audio.json');
const text = readFileSync(FILE, 'utf8');
const banks = JSON.parse(text);

/** The sample pack of each scare mode. */
const PACK_MODE = {
  'lantern-wraith': 'apparition', 'gallery-portrait': 'portrait', 'grave-hand': 'rise', 'storm-window': 'lightning',
  'attic-doll': 'doll', 'crow-field': 'scarecrow', 'candle-procession': 'procession', 'harvest-pumpkin': 'pumpkin',
  'bog-glass': 'swamp', 'catacomb-watcher': 'catacomb',
};
const TIMELINE_MODES = new Set(['apparition', 'catacomb']);

/** The phases each mode shows (the empty gap phase never has a clip). */
const MODE_PHASES = {
  apparition: ['peek', 'reveal', 'attack', 'stalk', 'haunt'],
  rise: ['rise', 'grip', 'twitch', 'sink'],
  lightning: ['lightning-far', 'lightning-near', 'lightning-close', 'lightning-empty'],
  doll: ['doll-idle', 'doll-wake', 'doll-stare', 'doll-turn', 'doll-hold', 'doll-reset'],
  scarecrow: ['scarecrow-turn', 'scarecrow-hold', 'scarecrow-flock', 'scarecrow-reset'],
  procession: ['procession-stop', 'procession-turn', 'procession-gaze', 'procession-haunt'],
  portrait: ['portrait-idle', 'portrait-blink', 'portrait-smile', 'portrait-hold', 'portrait-crack', 'portrait-depart',
    'portrait-enter', 'portrait-transform', 'portrait-reset'],
  pumpkin: ['pumpkin-idle', 'pumpkin-breathe', 'pumpkin-wake', 'pumpkin-hold', 'pumpkin-gape', 'pumpkin-reset'],
  swamp: ['swamp-press', 'swamp-hold', 'swamp-slide', 'swamp-stain', 'swamp-fade'],
  catacomb: ['watcher-eyes', 'watcher-stare', 'watcher-enter', 'watcher-cross', 'watcher-exit', 'watcher-fade'],
};

const PREFIX = 'data:audio/mpeg;base64,';

/** Bit rates (kbit/s) and sample rates of MPEG layer III, by version bits. */
const BITRATES = {
  1: [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
  2: [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
};
const RATES = { 3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000] };

/** Walks an MP3 stream frame by frame: { frames, seconds } when every byte up
 * to the end (or an ID3v1 tag) belongs to a whole layer III frame; throws otherwise. */
function mp3Frames(bytes) {
  let at = 0;
  if (bytes.subarray(0, 3).toString('latin1') === 'ID3') {
    at = 10 + ((bytes[6] << 21) | (bytes[7] << 14) | (bytes[8] << 7) | bytes[9]);
  }
  let end = bytes.length;
  if (end >= 128 && bytes.subarray(end - 128, end - 125).toString('latin1') === 'TAG') end -= 128;
  let frames = 0;
  let seconds = 0;
  while (at < end) {
    const h = bytes.readUInt32BE(at);
    if ((h >>> 21) !== 0x7ff) throw new Error(`no frame sync at byte ${at}`);
    const version = (h >>> 19) & 3;
    if (version === 1) throw new Error(`reserved version at byte ${at}`);
    if (((h >>> 17) & 3) !== 1) throw new Error(`not layer III at byte ${at}`);
    const kbps = BITRATES[version === 3 ? 1 : 2][(h >>> 12) & 15];
    const rate = RATES[version][(h >>> 10) & 3];
    if (!kbps || !rate) throw new Error(`bad bit rate or sample rate at byte ${at}`);
    const padding = (h >>> 9) & 1;
    const samples = version === 3 ? 1152 : 576;
    const length = Math.floor((samples / 8) * kbps * 1000 / rate) + padding;
    at += length;
    frames++;
    seconds += samples / rate;
  }
  if (at !== end) throw new Error(`last frame runs past the end by ${at - end} bytes`);
  return { frames, seconds };
}

function clipBytes(uri) {
  return Buffer.from(uri.slice(PREFIX.length), 'base64');
}

const allClips = Object.entries(banks).flatMap(([id, b]) => Object.entries(b.clips).map(([key, uri]) => ({ id, key, uri })));

test('ten banks keyed by the sample packs, thirty clips, about 1.2 MB of text', () => {
  assert.deepEqual(Object.keys(banks).sort(), Object.keys(PACK_MODE).sort());
  assert.equal(allClips.length, 30);
  assert.ok(text.length > 900_000 && text.length < 1_400_000, `${text.length} characters`);
});

test('each bank is shaped as its mode needs', () => {
  for (const [id, mode] of Object.entries(PACK_MODE)) {
    const bank = banks[id];
    const keys = Object.keys(bank.clips);
    for (const key of keys) assert.match(key, new RegExp(`^${id}--[a-z]+(-[a-z]+)*$`), `${id}: clip key ${key}`);
    if (TIMELINE_MODES.has(mode)) {
      assert.equal(keys.length, 1, `${id}: one clip`);
      assert.equal(bank.timeline, keys[0], `${id}: the timeline names its clip`);
      assert.deepEqual(bank.phases, {}, `${id}: no phase entries`);
      continue;
    }
    assert.equal(bank.timeline, undefined, `${id}: no timeline`);
    assert.ok(keys.length >= 3 && keys.length <= 5, `${id}: ${keys.length} clips`);
    const phases = Object.keys(bank.phases);
    assert.ok(phases.length >= 3 && phases.length <= 6, `${id}: ${phases.length} phases`);
    for (const p of phases) {
      assert.ok(MODE_PHASES[mode].includes(p), `${id}: "${p}" is no ${mode} phase`);
      assert.ok(keys.includes(bank.phases[p]), `${id}: ${p} names a missing clip`);
    }
    for (const key of keys) assert.ok(Object.values(bank.phases).includes(key), `${id}: ${key} is never played`);
  }
});

test('the rise bank keeps one clip through grip and twitch', () => {
  const { phases } = banks['grave-hand'];
  assert.ok(phases.grip);
  assert.equal(phases.twitch, phases.grip);
  assert.notEqual(phases.rise, phases.grip);
  assert.notEqual(phases.sink, phases.grip);
});

test('every clip is an MP3 data URL made of whole frames, 1 to 15 seconds long', () => {
  let timelineSeconds = 0;
  for (const { id, key, uri } of allClips) {
    assert.ok(uri.startsWith(PREFIX), `${key}: data URL prefix`);
    assert.match(uri.slice(PREFIX.length), /^[A-Za-z0-9+/]+=*$/, `${key}: base64`);
    const { frames, seconds } = mp3Frames(clipBytes(uri));
    assert.ok(frames > 20, `${key}: ${frames} frames`);
    assert.ok(seconds >= 1 && seconds <= 15, `${key}: ${seconds.toFixed(2)} s`);
    if (banks[id].timeline === key) timelineSeconds = Math.max(timelineSeconds, seconds);
  }
  // A timeline clip covers a whole run, which lasts several seconds.
  assert.ok(timelineSeconds >= 8, `longest timeline clip ${timelineSeconds.toFixed(2)} s`);
});

test('the frame walk refuses a cut stream and stray bytes', () => {
  const good = clipBytes(allClips[0].uri);
  assert.throws(() => mp3Frames(good.subarray(0, good.length - 7)), /past the end/);
  assert.throws(() => mp3Frames(Buffer.concat([Buffer.from([1, 2, 3, 4]), good])), /no frame sync at byte 0/);
});

/** Whether sox is installed with a handler that reads MP3 (Debian's libsox-fmt-mp3):
 * sox alone lists the formats it can read in its help and fails on an MP3 stream. */
function soxReadsMp3(help = spawnSync('sox', ['-h'], { encoding: 'utf8' })) {
  if (help.error || typeof help.stdout !== 'string') return false;
  const formats = /AUDIO FILE FORMATS:([^\n]*)/.exec(help.stdout);
  return !!formats && formats[1].trim().split(/\s+/).includes('mp3');
}

test('sox counts as able to read the clips only when its help lists mp3', () => {
  const help = (formats) => ({ stdout: `sox: SoX v14.4.2\n\nAUDIO FILE FORMATS: ${formats}\nPLAYLIST FORMATS: m3u pls\n` });
  assert.equal(soxReadsMp3(help('8svx aif aifc aiff wav mp2 mp3 ogg')), true);
  assert.equal(soxReadsMp3(help('8svx aif aifc aiff wav ogg')), false, 'sox without its MP3 handler');
  assert.equal(soxReadsMp3(help('mp3x wav')), false, 'a format whose name only begins with mp3');
  assert.equal(soxReadsMp3({ error: new Error('spawnSync sox ENOENT') }), false, 'no sox at all');
});

test('every clip decodes without clipping and is clearly audible', { skip: !soxReadsMp3() && 'sox cannot read MP3 here' }, () => {
  for (const { key, uri } of allClips) {
    // stats reports on standard error.
    const run = spawnSync('sox', ['-t', 'mp3', '-', '-n', 'stats'], { input: clipBytes(uri), encoding: 'utf8' });
    assert.equal(run.status, 0, `${key}: sox failed: ${run.stderr}`);
    const stats = run.stderr;
    const peak = Number(/Pk lev dB\s+(-?[\d.]+)/.exec(stats)[1]);
    const rms = Number(/RMS lev dB\s+(-?[\d.]+)/.exec(stats)[1]);
    assert.ok(peak <= -1, `${key}: peak ${peak} dBFS`);
    assert.ok(rms >= -34, `${key}: RMS ${rms} dBFS`);
  }
});
