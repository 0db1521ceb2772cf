// The flap sounds. Modules do not click once per flap each: every flip
// sequence extends one shared stream of contact times, a click every 106 ms
// for as long as any module still riffles, each click a clip chosen at random.
// That gives the even clatter of a real board however many modules move, and
// never a wall of clicks stacked on one instant.
//
// This module owns the page's one audio context and its master gain; every
// page sound (flap clicks, the countdown's chime, a pack's scare sounds)
// connects to `master`. Clicks are scheduled on the context's own clock with a
// look-ahead, so a late timer does not move them.

import { embeddedData } from '../rules/embedded.js';
import { S } from '../state/settings.js';

const CONTACT_S = 0.106;     // one click per contact of the shared stream
const FIRST_S = 0.045;       // first contact after a request
const AHEAD_S = 0.065;       // how far ahead contacts are handed to the context
const PUMP_MS = 20;          // how often the stream is topped up while it runs
const CLIP_LEAD_S = 0.04;    // the clips' attack: their peak lies this far in
const RECENT_N = 8;          // a clip is not chosen again within this many clicks
const GIVE_UP_AFTER = 4;     // failed context builds before audio is given up
const CLIP_RATE = 48000;
const SLACK_S = 1e-6;        // float error allowed when a contact meets the end

/** The audio context, or null. */
export let actx = null;
/** The master gain node (in actx), or null. */
export let master = null;
/** The clips decoded for actx, or null when not decoded yet. */
let clips = null;
let failures = 0;
let givenUp = false;

/** The shared stream: next contact and end time on the context's clock (0 when idle). */
let nextAt = 0;
let endAt = 0;
let pumpTimer = null;
/** Indices of the last clips played, oldest first. */
const recent = [];
/** Sources started and not yet ended. */
const playing = new Set();

/** The master gain from the volume setting. */
function volumeGain() {
  const v = Number(S.volume) / 100;
  return Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 0;
}

function forget() {
  actx = null;
  master = null;
  clips = null;
}

/** The carried clips' samples, read once for every context: per clip its
 * left and right channel (null until first needed). */
let samples = null;

/** The carried clips as left and right sample arrays (read and decoded on first use). */
function clipSamples() {
  if (samples) return samples;
  const set = window.APPROVED_D;
  const out = [];
  for (const clip of Array.isArray(set) ? set : []) {
    const bin = atob(clip.pcm);
    const frames = Math.floor(bin.length / 8);
    if (frames === 0) continue;
    const bytes = new Uint8Array(frames * 8);
    for (let i = 0; i < bytes.length; i++) bytes[i] = bin.charCodeAt(i);
    const view = new DataView(bytes.buffer);
    const left = new Float32Array(frames);
    const right = new Float32Array(frames);
    for (let j = 0; j < frames; j++) {
      left[j] = view.getFloat32(j * 8, true);
      right[j] = view.getFloat32(j * 8 + 4, true);
    }
    out.push({ left, right, frames });
  }
  samples = out;
  return out;
}

/** The carried clips as stereo buffers of this context. */
function decodeClips(ctx) {
  return clipSamples().map(({ left, right, frames }) => {
    const buf = ctx.createBuffer(2, frames, CLIP_RATE);
    buf.getChannelData(0).set(left);
    buf.getChannelData(1).set(right);
    return buf;
  });
}

/** With sound on, the clips are read and decoded while the page is idle after
 * its first frame, so that the first flip does not wait for megabytes of
 * samples. No audio context is made for it: that waits for the first sound. */
export function prepareSound() {
  if (!S.sound || samples) return;
  const run = () => { if (S.sound) clipSamples(); };
  if (typeof requestIdleCallback === 'function') requestIdleCallback(run, { timeout: 1000 });
  else setTimeout(run, 0);
}

/** The page's audio context, ready to play, or null (no audio class, or given up). */
export function audio() {
  if (givenUp) return null;
  if (actx && actx.state === 'closed') forget();
  try {
    if (!actx) {
      const Ctx = window.AudioContext || window.webkitAudioContext;
      if (!Ctx) {
        givenUp = true;
        return null;
      }
      actx = new Ctx();
      master = actx.createGain();
      master.connect(actx.destination);
    }
    // Without a user gesture a browser may keep it suspended: clicks are then silent.
    if (actx.state === 'suspended') {
      const p = actx.resume();
      if (p && p.catch) p.catch(() => {});
    }
    master.gain.value = volumeGain();
    if (!clips) clips = decodeClips(actx);
    return actx;
  } catch (e) {
    if (actx) {
      try {
        const p = actx.close();
        if (p && p.catch) p.catch(() => {});
      } catch (e2) { /* closing a broken context may fail too */ }
    }
    forget();
    failures += 1;
    if (failures >= GIVE_UP_AFTER) givenUp = true;
    return null;
  }
}

/** Whether a module is laid out (a module on a hidden strip has no box). */
function rendered(module) {
  return module.getClientRects().length > 0;
}

/** Clicks for the next `hold` ms (a flip sequence's sound span), joined to the
 * stream that runs already. `pan` is the module's stereo position (unused:
 * the stream is one for all modules). */
export function tick_sound(module, pan, hold) {
  if (!S.sound || document.hidden) return;
  if (module && !rendered(module)) return;
  const ctx = audio();
  if (!ctx) return;
  const now = ctx.currentTime;
  if (!nextAt) {
    nextAt = now + FIRST_S;
    endAt = nextAt;
  }
  endAt = Math.max(endAt, now + Math.max(FIRST_S, (Number(hold) || 0) / 1000));
  pump();
}

/** The volume slider's new level, heard at once: the master gain follows it
 * without waiting for the next click to rebuild it. */
export function setVolume() {
  if (master) master.gain.value = volumeGain();
}

/** One click, 45 ms from now: the preview of the sound switch and volume slider. */
export function clack() {
  tick_sound(null, 0, 0);
}

/** Hands the contacts that fall due within the look-ahead to the context. */
function pump() {
  if (pumpTimer) {
    clearTimeout(pumpTimer);
    pumpTimer = null;
  }
  if (!S.sound || document.hidden) {
    riffleOff();
    return;
  }
  const ctx = audio();
  if (!ctx) return;
  const now = ctx.currentTime;
  while (nextAt <= endAt + SLACK_S && nextAt - now < AHEAD_S) {
    if (nextAt >= now) playClip(ctx, nextAt);
    nextAt += CONTACT_S;
  }
  if (now < endAt) pumpTimer = setTimeout(pump, PUMP_MS);
  else {
    nextAt = 0;
    endAt = 0;
  }
}

/** Plays a random clip, none of the last eight, with its attack on `at`. */
function playClip(ctx, at) {
  if (!clips || clips.length === 0) return;
  const free = [];
  for (let i = 0; i < clips.length; i++) if (!recent.includes(i)) free.push(i);
  const pool = free.length ? free : clips.map((_, i) => i);
  const i = pool[Math.floor(Math.random() * pool.length)];
  recent.push(i);
  while (recent.length > RECENT_N) recent.shift();

  const src = ctx.createBufferSource();
  src.buffer = clips[i];
  src.playbackRate.value = 1;
  src.detune.value = 0;
  src.connect(master);
  const start = at - CLIP_LEAD_S;
  const now = ctx.currentTime;
  // A start already past begins now, without the part that is already due.
  if (start >= now) src.start(start);
  else src.start(now, now - start);
  playing.add(src);
  src.onended = () => {
    playing.delete(src);
    src.disconnect();
  };
}

/** Stops every click at once and ends the stream. */
export function riffleOff() {
  if (pumpTimer) {
    clearTimeout(pumpTimer);
    pumpTimer = null;
  }
  nextAt = 0;
  endAt = 0;
  for (const src of playing) {
    src.onended = null;
    try {
      src.stop();
    } catch (e) { /* a source that never started cannot stop */ }
    src.disconnect();
  }
  playing.clear();
}

// Other sounds on the same audio context (a theme's scare clips) hook in:
// they stop with the flaps and drop what they decoded with the context.
/** (): all sound stops (the page hidden, or the context about to close). */
const audioStopHooks = [];
/** (): the audio context was closed and the decoded clips forgotten. */
const audioReleasedHooks = [];

/** Adds a hook run whenever the page's sound stops. */
export function onAudioStop(fn) {
  audioStopHooks.push(fn);
}

/** Adds a hook run after the audio context was closed. */
export function onAudioReleased(fn) {
  audioReleasedHooks.push(fn);
}

/** Closes the audio context and drops everything decoded (sound switched off). */
export function releaseAudio() {
  riffleOff();
  for (const fn of audioStopHooks) fn();
  if (actx) {
    try {
      const p = actx.close();
      if (p && p.catch) p.catch(() => {});
    } catch (e) { /* already closed */ }
  }
  forget();
  for (const fn of audioReleasedHooks) fn();
}

/** Where each module sits between the left (−1) and right (+1) edge of the window. */
export function measurePans() {
  const width = window.innerWidth || 1;
  for (const m of document.querySelectorAll('.digit')) {
    const r = m.getBoundingClientRect();
    const x = ((r.left + r.width / 2) / width) * 2 - 1;
    m.pan = r.width > 0 ? Math.round(Math.min(1, Math.max(-1, x)) * 100) / 100 : 0;
  }
}

/** Start-up: the clips are read on first use; hiding the page silences it. */
export function initSound() {
  embeddedData('APPROVED_D', 'dataSound', []);
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden) return;
    riffleOff();
    for (const fn of audioStopHooks) fn();
  });
  window.addEventListener('pagehide', riffleOff);
}
