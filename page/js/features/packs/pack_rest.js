// Pack rest: a drawn pack's endless loops pause while nobody can see them
// (the page hidden) or nobody has touched the computer for ten minutes, with
// one body class; when someone is back they come up to speed over 1.2 s
// instead of jumping.

import { onIdleStep } from '../../display/loop.js';
import { awayLong, onWake } from '../../display/protect.js';
import { appliedPackId } from './pack_draw.js';

/** True while the drawn pack rests. */
export let packResting = false;
/** Wake-ups so far; a newer one ends an older ramp. */
let packWakeRun = 0;
/** The length of the wake-up ramp (ms). */
const PACK_WAKE_MS = 1200;
/** The loops the wake-up ramps, by animation name. */
const PACK_LOOPS = Object.freeze(['themePackDrift', 'themePackWind', 'themePackFlow', 'themePackWalk', 'themePackFall',
  'themePackFlutter', 'themePackPrintBreathe', 'themeScareHaunt', 'themeScareProcessionHaunt', 'themeScarePortraitIdle',
  'themeScarePumpkinIdle']);

/** Brings the rest state up to date (every second, on input while resting,
 * and whenever the page is shown or hidden). */
export function packRest() {
  const rest = appliedPackId !== '' && (document.hidden || awayLong());
  if (rest === packResting) return;
  packResting = rest;
  document.body.classList.toggle('packrest', rest);
  if (!rest) packWake();
}

/** Ramps the pack's loops from 5 % to full speed over PACK_WAKE_MS along a
 * smoothstep curve, one frame at a time. */
function packWake() {
  if (typeof document.getAnimations !== 'function') return;
  const loops = document.getAnimations().filter((a) => PACK_LOOPS.includes(a.animationName) && 'playbackRate' in a);
  const run = ++packWakeRun;
  const t0 = performance.now();
  const step = () => {
    if (run !== packWakeRun) return;
    const k = Math.min(1, Math.max(0, (performance.now() - t0) / PACK_WAKE_MS));
    const rate = k >= 1 ? 1 : Math.max(0.05, k * k * (3 - 2 * k));
    for (const a of loops) a.playbackRate = rate;
    if (k < 1) requestAnimationFrame(step);
  };
  // The first step now, so that no frame runs at full speed before the ramp.
  step();
}

/** The page's visibility changes the rest state at once. */
export function initPackRest() {
  onIdleStep(() => packRest());
  onWake(() => { if (packResting) packRest(); });
  document.addEventListener('visibilitychange', packRest);
}
