// Screen protection and dimming. A clock that stays on a screen for days must
// not burn its picture in and must not glare at night. The picture drifts in
// small steps along a closed path, taken only when a movement goes unseen (a
// page turn, the page coming back into view, waking after a long gap, and in
// steady running a flip of the clock every couple of minutes); a black
// veil dims it by the brightness setting, further at night and when nobody has
// touched the machine for ten minutes. Input is tracked here too: the pointer
// and the corner controls hide after a short while without it.

import { turning } from '../state/page_state.js';
import { amplitudePx, clampDrift, driftRecord, driftStep, veilLevel } from '../rules/drift.js';
import { REDUCED_MOTION, reducedMotion } from './flip.js';
import { addTask } from '../rules/scheduler.js';
import { S } from '../state/settings.js';

/** A gap between drift checks longer than this counts as waking. */
const DRIFT_GAP_MS = 60000;
/** In steady running everything steps at the first flip of the clock after
 * this long without such a step: a page shown alone, or in the case, has no
 * page turns to hide a step behind, and would otherwise never move. */
const DRIFT_STEADY_MS = 120000;
/** No input for this long dims the page (with the setting `idle`). */
const IDLE_DIM_MS = 600000;
/** After this long without input the pointer and the corner controls hide (ms). */
export const IDLE_UI_MS = 2600;
/** How often the dimming is re-applied while idle dimming is on. */
const DIM_EVERY_MS = 5000;
/** How long a change of brightness shows without the veil's fade. */
const NO_FADE_MS = 400;
/** The style value's amplitude is read again at most this often. */
const AMP_FRESH_MS = 1000;
/** Input that counts as someone at the machine. */
const INPUT_EVENTS = Object.freeze(['mousemove', 'mousedown', 'keydown', 'wheel', 'touchstart']);

/** Time of the last input (wall clock, ms). */
export let idleAt = Date.now();
/** Idle dimming in force. */
let idleDimmed = false;

/** Drift of the stage (everything), the clock (relative to the stage) and the board (relative to the clock). */
const stageDrift = driftRecord(Math.random());
const clockDrift = driftRecord(Math.random());
const boardDrift = driftRecord(Math.random());
/** Time of the last drift check (wall clock, ms). */
let checkAt = Date.now();
/** When everything last stepped (wall clock, ms). */
let steadyAt = Date.now();
/** The amplitude in px, and when it was read (monotonic ms). */
let ampPx = 0;
let ampReadAt = -Infinity;
let fadeTimer = null;
/** Whether the veil has been given a level yet: the first one is put without a fade. */
let veilSet = false;
/** Whether the veil has changed since it was last shown at once (applyDimNow). */
let veilMoved = false;

/** Drift runs with protection on, unless the user prefers reduced motion. */
export function driftOn() {
  return !!S.drift && !reducedMotion();
}

/** The drift amplitude in px: 3.4 % of the window's smaller side (the root's `--amp`). */
function amplitude(fresh) {
  const t = performance.now();
  if (fresh || t - ampReadAt >= AMP_FRESH_MS) {
    ampReadAt = t;
    const value = getComputedStyle(document.documentElement).getPropertyValue('--amp');
    ampPx = amplitudePx(value, window.innerWidth, window.innerHeight);
  }
  return ampPx;
}

function stepAll() {
  const amp = amplitude(false);
  driftStep(stageDrift, amp);
  driftStep(clockDrift, amp);
  driftStep(boardDrift, amp);
  steadyAt = Date.now();
}

/** The cabinet's own scale (a theme pack may scale it); 1 when it has none. */
function cabinetScale(cabinet) {
  const t = getComputedStyle(cabinet).transform;
  const m = /^matrix(?:3d)?\(([^)]*)\)$/.exec(t || '');
  if (!m) return 1;
  const [a, b] = m[1].split(',').map(Number);
  const k = Math.hypot(a, b);
  return k > 0 ? k : 1;
}

/** Writes an element's drift offset (style variables its transform reads) when it changed. */
function putOffset(el, name, x, y) {
  if (!el) return;
  const rx = Math.round(x * 1000) / 1000 + 0;
  const ry = Math.round(y * 1000) / 1000 + 0;
  const key = rx + ',' + ry;
  if (el.driftShown === key) return;
  el.driftShown = key;
  if (rx === 0 && ry === 0) {
    el.style.removeProperty(name + '-dx');
    el.style.removeProperty(name + '-dy');
  } else {
    el.style.setProperty(name + '-dx', rx + 'px');
    el.style.setProperty(name + '-dy', ry + 'px');
  }
}

/** Writes the drift transforms of stage, cabinet and board. */
export function placeDrift() {
  // In the case, clock and board share one frame and move together.
  if (S.cabinet) {
    boardDrift.x = clockDrift.x;
    boardDrift.y = clockDrift.y;
  }
  const cabinet = document.getElementById('cabinet');
  // The scale divides offsets only: with clock and board where the stage is
  // (as at start-up) it is not read, which would make the browser compute
  // the page's style in the middle of applying the settings.
  const apart = clockDrift.x !== stageDrift.x || clockDrift.y !== stageDrift.y ||
    boardDrift.x !== clockDrift.x || boardDrift.y !== clockDrift.y;
  const k = cabinet && apart ? cabinetScale(cabinet) : 1;
  putOffset(document.getElementById('stage'), '--stage', stageDrift.x, stageDrift.y);
  putOffset(cabinet, '--cabinet', (clockDrift.x - stageDrift.x) / k, (clockDrift.y - stageDrift.y) / k);
  putOffset(document.getElementById('board'), '--board', (boardDrift.x - clockDrift.x) / k, (boardDrift.y - clockDrift.y) / k);
}

/** Puts the picture back in the centre (protection switched off). */
export function clearDrift() {
  for (const r of [stageDrift, clockDrift, boardDrift]) {
    r.x = 0;
    r.y = 0;
  }
  placeDrift();
}

/** A page turn to `target` ("clock" or "board") is starting: the page being
 * turned to takes a step, out of sight behind the turn; after a long gap
 * everything steps. */
export function driftTurn(target) {
  if (!driftOn()) return;
  const now = Date.now();
  const woke = now - checkAt > DRIFT_GAP_MS;
  checkAt = now;
  if (woke) stepAll();
  else if (S.cabinet) return;
  else driftStep(target === 'board' ? boardDrift : clockDrift, amplitude(false));
  placeDrift();
}

/** Every second (the idle task): after a stall of more than a minute (the
 * machine slept, timers stopped), everything steps. */
export function driftTick() {
  const now = Date.now();
  const gap = now - checkAt;
  checkAt = now;
  if (!driftOn() || document.hidden || turning || gap <= DRIFT_GAP_MS) return;
  stepAll();
  placeDrift();
}

/** The clock turns to a new minute (or second): its flip hides a step of
 * the whole picture, taken when everything has not stepped for a while. */
export function driftSteady(now) {
  const t = now instanceof Date ? now.getTime() : Number(now);
  // A wall clock set back starts the wait afresh.
  if (t < steadyAt) steadyAt = t;
  if (!driftOn() || document.hidden || turning || t - steadyAt < DRIFT_STEADY_MS) return;
  stepAll();
  placeDrift();
}

function protectOnVisibility() {
  checkAt = Date.now();
  if (document.hidden || !driftOn() || turning) return;
  stepAll();
  placeDrift();
}

/** After a resize, offsets beyond the new amplitude are pulled in at once. */
function onResize() {
  const limit = Math.round(amplitude(true));
  if (turning) return;
  let moved = false;
  for (const r of [stageDrift, clockDrift, boardDrift]) moved = clampDrift(r, limit) || moved;
  if (moved) placeDrift();
}

/** What the veil is at the time `t` (a Date): its level as the root's
 * property holds it, and whether idle dimming is in force. */
function dimFor(t) {
  const dimmed = !!S.idle && t.getTime() - idleAt > IDLE_DIM_MS;
  return { dimmed, veil: veilLevel(S.bright, !!S.night, dimmed, t.getHours()).toFixed(3) };
}

/** Computes and sets the veil for the time `now` (a Date or ms). */
export function applyDim(now) {
  const t = now instanceof Date ? now : new Date(now === undefined ? Date.now() : now);
  const { dimmed, veil } = dimFor(t);
  idleDimmed = dimmed;
  // The veil's level is a property of the root that every element inherits:
  // rewritten unchanged it may still restyle the whole page in some engines.
  const root = document.documentElement.style;
  // The page may have been styled before its first level (the veil's default
  // is none): that first level would then fade in over the clock shown at full
  // brightness, a flash at night. It is put without a fade and taken at once.
  const first = !veilSet;
  veilSet = true;
  if (first) root.setProperty('--veil-fade', '0s');
  if (root.getPropertyValue('--veil') !== veil) {
    root.setProperty('--veil', veil);
    veilMoved = true;
  }
  const body = document.body;
  if (body.classList.contains('dimmed') !== idleDimmed) {
    body.classList.toggle('dimmed', idleDimmed);
    veilMoved = true;
  }
  if (first) {
    const el = document.getElementById('veil');
    if (el) void getComputedStyle(el).opacity;
    if (!fadeTimer) root.removeProperty('--veil-fade');
  }
}

/** The same without the fade, so that a change of brightness shows at once.
 * Every committed change of the settings comes here (after applying them,
 * which may have moved the veil already), an installed pack's among them.
 * When the veil has not moved since it was last shown at once, there is
 * nothing to show, and the root is not touched: each write of a property of
 * the root restyles the whole page, and the web view keeps memory for every
 * such restyle. */
export function applyDimNow() {
  const t = new Date();
  const now = dimFor(t);
  const root = document.documentElement;
  const moved = veilMoved || !veilSet || root.style.getPropertyValue('--veil') !== now.veil ||
    document.body.classList.contains('dimmed') !== now.dimmed;
  if (!moved) {
    applyDim(t);
    return;
  }
  root.style.setProperty('--veil-fade', '0s');
  applyDim(t);
  veilMoved = false;
  if (fadeTimer) clearTimeout(fadeTimer);
  fadeTimer = setTimeout(() => {
    fadeTimer = null;
    root.style.removeProperty('--veil-fade');
  }, NO_FADE_MS);
}

/** (): someone is back at the machine (see wake). */
const wakeHooks = [];

/** Adds a hook run whenever someone is back at the machine. */
export function onWake(fn) {
  wakeHooks.push(fn);
}

/** Someone is at the machine: pointer and controls come back, idle dimming lifts (fading). */
export function wake() {
  idleAt = Date.now();
  const body = document.body;
  if (body.classList.contains('idle')) body.classList.remove('idle');
  if (idleDimmed) applyDim(new Date());
  for (const fn of wakeHooks) fn();
}

/** The user did something the controls saw (a key, a press); `away`: the
 * pointer left the window, which makes the page idle at once. */
export function markInput(away) {
  if (!away) {
    wake();
    return;
  }
  idleAt = Date.now() - IDLE_UI_MS - 1;
  if (!document.body.classList.contains('idle')) document.body.classList.add('idle');
}

/** True when there was no input for more than ten minutes. */
export function awayLong() {
  return Date.now() - idleAt > IDLE_DIM_MS;
}

/** The wall clock was set back by `ms`: the time of the last input moves with it. */
export function idleSetBack(ms) {
  idleAt -= ms;
}

/** Start-up: input tracking, the drift's visibility, resize and reduced-motion
 * handling, and the idle-dimming task. */
export function initProtect() {
  for (const type of INPUT_EVENTS) window.addEventListener(type, wake, { passive: true });
  document.addEventListener('visibilitychange', protectOnVisibility);
  window.addEventListener('resize', onResize);
  if (REDUCED_MOTION) {
    const changed = () => { if (!driftOn()) clearDrift(); };
    if (typeof REDUCED_MOTION.addEventListener === 'function') REDUCED_MOTION.addEventListener('change', changed);
    else if (typeof REDUCED_MOTION.addListener === 'function') REDUCED_MOTION.addListener(changed);
  }
  addTask('dim', DIM_EVERY_MS, () => { if (S.idle) applyDim(new Date()); });
}
