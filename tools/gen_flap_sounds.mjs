#!/usr/bin/env node
// Makes the flap clicks the page plays while modules riffle:
//
//   node tools/gen_flap_sounds.mjs [output.json]     (default page/data/flap_sounds.json)
//
// No recordings: each click is synthesised from a small physical model of a
// split-flap card striking its stop, so the sounds are our own work and carry
// no licence of anyone else's.
//
// The model, per click:
// - The force on the card is a train of half-sine contact pulses. First a faint
//   one when the card slips off the catch that held it (`releaseMs` before the
//   strike), then the strike itself, then rebounds whose intervals and forces
//   shrink by the card's coefficient of restitution until the card lies still
//   (`settleMs` after the strike). A shorter pulse means a stiffer contact and a
//   brighter click.
// - That force drives the card's bending modes (a thin free plate: the mode
//   ratios of a free-free beam, a little detuned per card) and the low mode of
//   the stop and its housing, each a damped resonator. The contact also makes a
//   short burst of high, noisy rattle.
// - Two microphones a few centimetres apart hear the modes with their own
//   weights and a small delay, which gives each click its stereo width.
// Every click is then high-passed, faded out at its end, aligned so that its
// loudest sample lies at ATTACK_FRAME, and scaled to one RMS level; a common
// gain keeps every peak under PEAK_LIMIT.
//
// Output: a JSON array of { pcm, attack, releaseMs, settleMs }, pcm being the
// base64 of interleaved stereo little-endian 32-bit floats at 48 kHz.

import { writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { rng } from './seeded.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');
export const DEFAULT_OUT = join(ROOT, 'page/data/flap_sounds.json');

export const RATE = 48000;
export const FRAMES = 9600;          // 200 ms
export const ATTACK_FRAME = 1920;    // 40 ms: where the page expects the click
export const CLIP_COUNT = 24;
/** Loudness every click is brought to (RMS over both channels, whole clip). */
export const TARGET_RMS = 0.07;
/** No sample of any click reaches beyond this (about -1.9 dBFS). */
export const PEAK_LIMIT = 0.8;

const SEED = 0x70c4a117;
/** Free-free beam bending modes relative to the first. */
const BEAM_MODES = [1, 2.756, 5.404, 8.933, 13.345];
/** Length of the fade at the clip's end. */
const FADE_FRAMES = 960;
/** Room left before the release tick while synthesising (frames). */
const LEAD_IN = 2400;

/** The model's parameters for click `index`: a card, a stop, a way of landing. */
export function clipParams(index) {
  const r = rng(SEED + index * 7919);
  const between = (lo, hi) => lo + (hi - lo) * r();
  const logBetween = (lo, hi) => Math.exp(between(Math.log(lo), Math.log(hi)));
  const settleMs = 14 + (index % 4);
  const releaseMs = -(8 + (Math.floor(index / 4) % 3));
  const restitution = between(0.34, 0.58);
  const f0 = logBetween(900, 2600);
  const modes = BEAM_MODES.map((ratio, k) => ({
    freq: f0 * ratio * between(0.97, 1.03),
    tau: between(4, 13) / (1 + 0.55 * k) / 1000,
    gain: between(0.35, 1) / Math.pow(k + 1, 0.6),
    left: between(0.7, 1.3),
    right: between(0.7, 1.3),
  })).filter((m) => m.freq < RATE * 0.45);
  modes.push({
    freq: logBetween(180, 420),
    tau: between(10, 24) / 1000,
    gain: between(0.06, 0.18),
    left: between(0.8, 1.2),
    right: between(0.8, 1.2),
  });
  return {
    releaseMs,
    settleMs,
    restitution,
    strikeWidth: between(0.22, 0.7) / 1000,
    releaseForce: between(0.05, 0.12),
    modes,
    noise: { gain: between(0.3, 0.9), tau: between(0.3, 1.1) / 1000, cutoff: logBetween(2500, 7000) },
    delay: Math.round(between(-12, 12)),   // frames between the two microphones
    seed: SEED ^ (index * 104729),
  };
}

/** Contact pulses: { at (s, from the strike), force, width (s) }. */
export function contacts(p) {
  const out = [{ at: p.releaseMs / 1000, force: p.releaseForce, width: 0.15 / 1000 }];
  out.push({ at: 0, force: 1, width: p.strikeWidth });
  // Intervals shrink by e each bounce and add up to settleMs when carried on forever.
  const settle = p.settleMs / 1000;
  let gap = settle * (1 - p.restitution);
  let at = 0;
  let force = 1;
  for (;;) {
    force *= p.restitution;
    at += gap;
    gap *= p.restitution;
    if (force < 0.02 || at > settle) break;
    out.push({ at, force, width: p.strikeWidth * (0.8 + 0.2 * force) });
  }
  return out;
}

/** The click of `index`, unscaled: { left, right } Float64Arrays of FRAMES, peak at ATTACK_FRAME. */
export function synthClip(index) {
  const p = clipParams(index);
  const len = FRAMES + LEAD_IN * 2;
  const strike = LEAD_IN + Math.round((-p.releaseMs / 1000) * RATE);
  const force = new Float64Array(len);
  for (const c of contacts(p)) {
    const start = strike + Math.round(c.at * RATE);
    const n = Math.max(2, Math.round(c.width * RATE));
    for (let j = 0; j <= n; j++) force[start + j] += c.force * Math.sin(Math.PI * j / n);
  }
  const noise = new Float64Array(len);
  const nr = rng(p.seed);
  const decay = Math.exp(-1 / (p.noise.tau * RATE));
  for (const c of contacts(p)) {
    const start = strike + Math.round(c.at * RATE);
    let env = c.force * p.noise.gain;
    for (let j = start; j < len && env > 1e-5; j++) {
      noise[j] += (nr() * 2 - 1) * env;
      env *= decay;
    }
  }
  highPass(noise, p.noise.cutoff);

  const channel = (side) => {
    const out = new Float64Array(len);
    for (const m of p.modes) resonate(force, out, m.freq, m.tau, m.gain * m[side]);
    // The rattle reaches each microphone by its own path.
    const shift = side === 'left' ? 0 : 17;
    for (let j = 0; j + shift < len; j++) out[j + shift] += noise[j] * (side === 'left' ? 1 : 0.85);
    highPass(out, 40);
    return out;
  };
  let left = channel('left');
  let right = channel('right');
  if (p.delay > 0) right = delayed(right, p.delay);
  else if (p.delay < 0) left = delayed(left, -p.delay);

  let peakAt = 0;
  let peak = 0;
  for (let j = 0; j < len; j++) {
    const v = Math.max(Math.abs(left[j]), Math.abs(right[j]));
    if (v > peak) { peak = v; peakAt = j; }
  }
  const from = peakAt - ATTACK_FRAME;
  const cut = (a) => {
    const out = a.slice(from, from + FRAMES);
    for (let j = 0; j < FADE_FRAMES; j++) out[FRAMES - 1 - j] *= 0.5 - 0.5 * Math.cos(Math.PI * j / FADE_FRAMES);
    return out;
  };
  return { left: cut(left), right: cut(right), releaseMs: p.releaseMs, settleMs: p.settleMs };
}

/** Adds the response of one damped mode, driven by `force`, into `out`. */
function resonate(force, out, freq, tau, gain) {
  const r = Math.exp(-1 / (tau * RATE));
  const th = 2 * Math.PI * freq / RATE;
  const a1 = 2 * r * Math.cos(th);
  const a2 = -r * r;
  const b1 = r * Math.sin(th) * gain;
  let y1 = 0;
  let y2 = 0;
  for (let j = 1; j < force.length; j++) {
    const y = a1 * y1 + a2 * y2 + b1 * force[j - 1];
    out[j] += y;
    y2 = y1;
    y1 = y;
  }
}

/** First-order high-pass in place. */
function highPass(a, cutoff) {
  const k = 1 / (1 + 2 * Math.PI * cutoff / RATE);
  let x1 = 0;
  let y1 = 0;
  for (let j = 0; j < a.length; j++) {
    const x = a[j];
    const y = k * (y1 + x - x1);
    a[j] = y;
    x1 = x;
    y1 = y;
  }
}

function delayed(a, n) {
  const out = new Float64Array(a.length);
  out.set(a.subarray(0, a.length - n), n);
  return out;
}

/** Peak and RMS over both channels. */
export function levels(left, right) {
  let peak = 0;
  let sum = 0;
  for (let j = 0; j < left.length; j++) {
    peak = Math.max(peak, Math.abs(left[j]), Math.abs(right[j]));
    sum += left[j] * left[j] + right[j] * right[j];
  }
  return { peak, rms: Math.sqrt(sum / (2 * left.length)) };
}

/** Interleaved little-endian float32 bytes, base64. */
export function encodePcm(left, right) {
  const view = new DataView(new ArrayBuffer(left.length * 8));
  for (let j = 0; j < left.length; j++) {
    view.setFloat32(j * 8, left[j], true);
    view.setFloat32(j * 8 + 4, right[j], true);
  }
  return Buffer.from(view.buffer).toString('base64');
}

/** The inverse of encodePcm: { left, right } Float32Arrays. */
export function decodePcm(b64) {
  const bytes = Buffer.from(b64, 'base64');
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const n = bytes.byteLength / 8;
  const left = new Float32Array(n);
  const right = new Float32Array(n);
  for (let j = 0; j < n; j++) {
    left[j] = view.getFloat32(j * 8, true);
    right[j] = view.getFloat32(j * 8 + 4, true);
  }
  return { left, right };
}

/** Every click, levelled: [{ left, right, releaseMs, settleMs }]. */
export function makeClips() {
  const clips = [];
  for (let i = 0; i < CLIP_COUNT; i++) {
    const c = synthClip(i);
    const g = TARGET_RMS / levels(c.left, c.right).rms;
    for (const a of [c.left, c.right]) for (let j = 0; j < a.length; j++) a[j] *= g;
    clips.push(c);
  }
  const top = Math.max(...clips.map((c) => levels(c.left, c.right).peak));
  if (top > PEAK_LIMIT) {
    const g = PEAK_LIMIT / top;
    for (const c of clips) for (const a of [c.left, c.right]) for (let j = 0; j < a.length; j++) a[j] *= g;
  }
  return clips;
}

/** The page's data: [{ pcm, attack, releaseMs, settleMs }]. */
export function flapSoundData() {
  return makeClips().map((c) => ({
    pcm: encodePcm(c.left, c.right),
    attack: ATTACK_FRAME,
    releaseMs: c.releaseMs,
    settleMs: c.settleMs,
  }));
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const out = resolve(process.argv[2] || DEFAULT_OUT);
  const data = flapSoundData();
  writeFileSync(out, JSON.stringify(data) + '\n');
  for (const [i, d] of data.entries()) {
    const { left, right } = decodePcm(d.pcm);
    const { peak, rms } = levels(left, right);
    const db = (v) => (20 * Math.log10(v)).toFixed(1);
    process.stdout.write(`clip ${String(i).padStart(2)}: peak ${db(peak)} dBFS, rms ${db(rms)} dBFS\n`);
  }
}
