// Flap plans: the drums' faces, the timing of a run of flaps, and the walks
// the clock's modules take through their drums. Plain functions over plain
// values; no DOM here.

import { num } from './layouts.js';
import { S } from './settings.js';

export const FLIP_MS = 400;       // the last flap of every sequence
const DECEL_FLAPS = 7;            // flaps over which a riffle slows down
const DECEL_CURVE = 2.4;
export const MIN_SPIN = 4;        // fewest flaps of a spin
export const QUIET = "0123456789.,:'-";  // faces a spin shows only one time in ten
const QUIET_SHARE = 0.10;

export const DRUMS = Object.freeze({ num: '0123456789' });
export const STRIP_LAND = '?!\u00b0';

/** The digit drum, in the digits the clock uses. */
function drum() { return num(DRUMS.num); }

function numDrum() { return num(DRUMS.num); }

/** The faces of a drum as a list (a string drum has one face per character). */
export function drumFaces(set) {
  return typeof set === 'string' ? Array.from(set) : set;
}

/** Face i of a string or word drum. */
function panelAt(set, i) {
  return drumFaces(set)[i];
}

/** Duration of flap i (from 0) of n: a steady riffle that slows over the
 * last `tail` flaps and ends on the 400 ms flap. */
export function flapMs(i, n, rate, tail) {
  if (i === n - 1) return FLIP_MS;
  const tl = Math.min(n - 1, tail === undefined ? DECEL_FLAPS : tail);
  const into = i - (n - 1 - tl);
  if (into <= 0) return rate;
  const t = into / tl;
  return Math.round(rate + (FLIP_MS - rate) * Math.pow(t, DECEL_CURVE));
}

export function randInt(lo, hi) {
  return lo + Math.floor(Math.random() * (hi - lo + 1));
}

/** A random face index for a spinning text module, avoiding the target and
 * the face before; digits and punctuation pass only one time in ten. */
export function spinFace(set, N, avoid, last) {
  for (let k = 0; k < 8; k++) {
    const j = Math.floor(Math.random() * N);
    if (j === avoid || j === last) continue;
    if (typeof set === 'string' && QUIET.includes(panelAt(set, j)) && Math.random() > QUIET_SHARE) continue;
    return j;
  }
  return Math.floor(Math.random() * N);
}

export function pad2(n) {
  return String(n).padStart(2, '0');
}

/** The four time digits of a time in the current 12/24-hour mode. */
export function hhmm(time) {
  const t = time instanceof Date ? time : new Date(time);
  let h = t.getHours();
  if (!S.h24) h = h % 12 || 12;
  return num(pad2(h) + pad2(t.getMinutes()));
}

/** Whether two digit faces make a valid hour (00-23, or 01-12 in 12-hour mode). */
export function hourOk(tens, units) {
  const faces = drumFaces(num(DRUMS.num));
  const a = faces.indexOf(tens);
  const b = faces.indexOf(units);
  if (a < 0 || b < 0) return false;
  const h = a * 10 + b;
  return S.h24 ? h <= 23 : h >= 1 && h <= 12;
}

/** A walk from face a to face b around the drum, through faces that pass
 * `ok`, with `laps` extra revolutions; ends on b. */
export function clockWalk(set, a, b, ok, laps) {
  const faces = drumFaces(set);
  const N = faces.length;
  const ia = faces.indexOf(a);
  const ib = faces.indexOf(b);
  if (ia < 0 || ib < 0) return [b];
  let left = laps || 0;
  const plan = [];
  for (let k = 1; k <= N * ((laps || 0) + 2); k++) {
    const j = (ia + k) % N;
    if (j === ib) {
      if (left === 0) break;
      left--;
    }
    if (!ok || ok(faces[j])) plan.push(faces[j]);
  }
  plan.push(b);
  return plan;
}
