// Scare sounds. Packs carry no sound; the page carries sound banks for a few
// known packs, keyed by pack id (THEME_SCARE_AUDIO, read lazily from the data
// block `dataScareAudio`). A bank either maps phases to clips, so that a clip
// sounds for as long as its phase (or a run of phases naming the same clip)
// lasts, or names one timeline clip that covers a whole run. Clips are MP3
// data addresses, decoded once per audio context, and play through the flap
// sounds' master gain, so the sound switch and the volume apply to them too.
//
// Decoding and resuming finish later: every stop raises a token, and a start
// that finds the token changed when its buffer is ready gives up, so a clip
// overtaken by a later phase or a stop never sounds.

import { embeddedData } from '../../rules/embedded.js';
import { base64Bytes } from '../../rules/base64.js';
import { reducedMotion } from '../../display/flip.js';
import { packScare } from './scare.js';
import { S } from '../../state/settings.js';
import { audio, master, onAudioReleased, onAudioStop } from '../../display/sound.js';

/** Decoded clips by pack id "|" clip key: { ctx, promise of the buffer }. */
export const themeScareAudioCache = new Map();
/** The source playing now, or null. */
let themeScareAudioCurrent = null;
/** Key of the clip started last; "" after a stop. */
export let themeScareAudioKey = '';
/** Raised by every stop: a start waiting for its buffer gives up when it changed. */
let themeScareAudioToken = 0;
/** Set when a run starts: its first phase starts the timeline clip. */
let themeScareTimelineDue = false;

const ownKey = (obj, key) => !!obj && typeof obj === 'object' && Object.prototype.hasOwnProperty.call(obj, key);

/** The bank of the armed scare's pack, or null. */
function themeScareBank() {
  if (!packScare) return null;
  const banks = window.THEME_SCARE_AUDIO;
  if (!ownKey(banks, packScare.id)) return null;
  const bank = banks[packScare.id];
  return bank && typeof bank === 'object' && bank.clips && typeof bank.clips === 'object' ? bank : null;
}

/** A clip of the bank as its data address, or "" when the bank has no such clip. */
function themeScareClip(bank, key) {
  if (!bank || typeof key !== 'string' || !key || !ownKey(bank.clips, key)) return '';
  const uri = bank.clips[key];
  return typeof uri === 'string' && uri.startsWith('data:audio/') && uri.includes(',') ? uri : '';
}

/** The armed bank's timeline clip key, or "". */
export function themeScareTimeline() {
  const bank = themeScareBank();
  return bank && typeof bank.timeline === 'string' ? bank.timeline : '';
}

/** A run starts: its first sound step starts the timeline clip. */
export function markThemeScareTimelineDue() {
  themeScareTimelineDue = true;
}

/** Decodes every clip of the armed pack's bank ahead (sound on, a bank, an
 * audio context); failures are left for the start to meet again. */
export function primeThemeScareAudio() {
  if (!S.sound || !packScare) return;
  const bank = themeScareBank();
  if (!bank) return;
  const ctx = audio();
  if (!ctx) return;
  for (const key of Object.keys(bank.clips)) {
    const uri = themeScareClip(bank, key);
    if (uri) themeScareDecoded(ctx, packScare.id, key, uri).catch(() => {});
  }
}

/** Stops the clip playing and makes every start under way give up. */
export function stopThemeScareAudio() {
  themeScareAudioToken += 1;
  themeScareAudioKey = '';
  const src = themeScareAudioCurrent;
  themeScareAudioCurrent = null;
  if (!src) return;
  src.onended = null;
  try { src.stop(); } catch (e) { /* a source that never started cannot stop */ }
  try { src.disconnect(); } catch (e) { /* already disconnected */ }
}

/** The sound step of a scare phase; true when a clip is (still) playing for it. */
export function themePackScareSound(phase) {
  const first = themeScareTimelineDue;
  themeScareTimelineDue = false;
  if (!packScare || !(S.sound || themeScareAudioKey)) return false;
  const bank = themeScareBank();
  if (!bank) return false;
  const timeline = themeScareTimeline();
  if (timeline) {
    if (!first) return themeScareAudioKey === timeline;
    stopThemeScareAudio();
    return playThemeScareClip(timeline, phase);
  }
  const key = ownKey(bank.phases, phase) && typeof bank.phases[phase] === 'string' ? bank.phases[phase] : '';
  if (key && key === themeScareAudioKey) return true;
  stopThemeScareAudio();
  return key ? playThemeScareClip(key, phase) : false;
}

/** Starts one clip of the armed bank; true when a start is under way. */
export function playThemeScareClip(key, phase) {
  const bank = themeScareBank();
  const uri = themeScareClip(bank, key);
  if (!S.sound || document.hidden || !uri || reducedMotion()) return false;
  const ctx = audio();
  if (!ctx) return false;
  themeScareAudioKey = key;
  const token = themeScareAudioToken;
  const packId = packScare.id;
  const resumed = ctx.state === 'suspended' ? Promise.resolve().then(() => ctx.resume()) : Promise.resolve();
  Promise.all([resumed, themeScareDecoded(ctx, packId, key, uri)]).then(([, buffer]) => {
    if (token !== themeScareAudioToken || !S.sound || document.hidden) return;
    if (!packScare || packScare.id !== packId || ctx.state !== 'running' || !master) return;
    const src = ctx.createBufferSource();
    src.buffer = buffer;
    src.connect(master);
    themeScareAudioCurrent = src;
    src.onended = () => {
      if (themeScareAudioCurrent === src) themeScareAudioCurrent = null;
      try { src.disconnect(); } catch (e) { /* already disconnected */ }
    };
    src.start();
    const events = window.__themeScareAudioEvents;
    if (Array.isArray(events)) events.push({ pack: packId, phase, key, volume: master.gain.value });
  }).catch(() => {});
  return true;
}

/** The decoded buffer of a clip for a context, decoded once and shared by
 * every request; a failed decoding is forgotten so that a later start tries
 * again. */
export function themeScareDecoded(ctx, packId, key, uri) {
  const id = packId + '|' + key;
  const hit = themeScareAudioCache.get(id);
  if (hit && hit.ctx === ctx) return hit.promise;
  let promise;
  try {
    const bytes = base64Bytes(uri.slice(uri.indexOf(',') + 1));
    // Both forms of decodeAudioData: the promise and the callbacks.
    promise = new Promise((ok, fail) => {
      const p = ctx.decodeAudioData(bytes.buffer, ok, fail);
      if (p && typeof p.then === 'function') p.then(ok, fail);
    });
  } catch (e) {
    promise = Promise.reject(e);
  }
  const entry = { ctx, promise };
  themeScareAudioCache.set(id, entry);
  promise.catch(() => {
    if (themeScareAudioCache.get(id) === entry) themeScareAudioCache.delete(id);
  });
  return promise;
}

/** Start-up: the banks are read on first use. */
export function initScareSound() {
  onAudioStop(() => stopThemeScareAudio());
  // Decoded scare clips belong to the closed context.
  onAudioReleased(() => themeScareAudioCache.clear());
  embeddedData('THEME_SCARE_AUDIO', 'dataScareAudio', {});
}
