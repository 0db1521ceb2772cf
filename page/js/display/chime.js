// The two-note chime that rings when the countdown ends or a reminder is due.
// It goes straight to the output, past the master volume, and rings once per
// alarm: the alarm's `chime` flag says it is still due.

import { alarm } from '../state/countdown_state.js';
import { S } from '../state/settings.js';
import { actx, audio, releaseAudio } from './sound.js';

/** The chime's volume never goes below this (per cent), whatever the volume setting. */
export const CHIME_FLOOR = 25;
/** The chime's two notes (Hz), the second this long after the first (s). */
const CHIME_NOTES = Object.freeze([784, 1046.5]);
const CHIME_STEP_S = 0.18;
/** From asking to the first note (s): the graph is built before it sounds. */
const CHIME_LEAD_S = 0.02;
/** Peak gains of a note's fundamental and of its octave. */
const CHIME_PEAK = 0.32;
const CHIME_OCTAVE_PEAK = 0.06;
const CHIME_RISE_S = 0.012;
const CHIME_FALL_S = 1.4;
const CHIME_FLOOR_GAIN = 0.0001;
const CHIME_STOP_S = 1.45;
/** When the chime's output is let go (ms after it was asked for). */
const CHIME_DONE_MS = 1900;

/** Rings the two-note chime when it is due and audio can be had; a context
 * that is not running is resumed first and rings once it runs. */
export function timerChime() {
  const ctx = audio();
  if (!ctx) return;
  if (ctx.state === 'running') {
    ringChime(ctx);
    return;
  }
  let p;
  try {
    p = ctx.resume();
  } catch (e) {
    return;
  }
  if (p && p.then) p.then(() => ringChime(ctx), () => {});
}

function ringChime(ctx) {
  if (!alarm.chime || ctx !== actx || ctx.state !== 'running') return;
  alarm.chime = false;
  const t = ctx.currentTime + CHIME_LEAD_S;
  // Straight to the output, not through the master volume: the chime is heard
  // even with the volume at 0.
  const v = Number(S.volume);
  const out = ctx.createGain();
  out.gain.value = Math.max(CHIME_FLOOR, Math.min(100, Number.isFinite(v) ? v : 0)) / 100;
  out.connect(ctx.destination);
  CHIME_NOTES.forEach((f, i) => {
    const at = t + i * CHIME_STEP_S;
    chimeTone(ctx, out, f, CHIME_PEAK, at);
    chimeTone(ctx, out, f * 2, CHIME_OCTAVE_PEAK, at);
  });
  setTimeout(() => {
    out.disconnect();
    if (!S.sound && actx === ctx) releaseAudio();
  }, CHIME_DONE_MS);
}

/** One sine partial of a note: a 12 ms rise to its peak, then an exponential fall. */
function chimeTone(ctx, out, freq, peak, at) {
  const osc = ctx.createOscillator();
  osc.type = 'sine';
  osc.frequency.value = freq;
  const g = ctx.createGain();
  g.gain.setValueAtTime(0, at);
  g.gain.linearRampToValueAtTime(peak, at + CHIME_RISE_S);
  g.gain.exponentialRampToValueAtTime(CHIME_FLOOR_GAIN, at + CHIME_FALL_S);
  osc.connect(g);
  g.connect(out);
  osc.start(at);
  osc.stop(at + CHIME_STOP_S);
}
