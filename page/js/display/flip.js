// The split-flap module: one card of the clock, the ticker strip or the board.
// It changes only through setDigit (a run of flaps) or snapDigit (at once).
// The style sheet does all the motion; the script swaps faces and toggles
// classes, one timer per module while it flips, nothing while it rests.

import { countOn } from '../state/countdown_state.js';
import { num, STRIP_DRUM } from '../state/layouts.js';
import { DRUMS, MIN_SPIN, STRIP_LAND, drumFaces, flapMs, randInt, spinFace } from '../state/plans.js';
import { DEFAULTS, S } from '../state/settings.js';
import { tick_sound } from './sound.js';

/** Horizontal ink correction per face in em, measured by the clock's fitFace. */
let INK_X = {};

/** The open turn group (modules registered while a turn is being planned), or null. */
export let turnGroup = null;

/** Takes new ink corrections (the clock measures them for its face). */
export function setInkX(ink) {
  INK_X = ink;
}

/** The horizontal ink correction of a face, in em. */
export function inkX(face) {
  return Object.prototype.hasOwnProperty.call(INK_X, face) ? INK_X[face] : 0;
}

/** Opens (a list) or closes (null) the turn group: while it is open, modules
 * that are set register their start in it instead of starting at once. */
export function setTurnGroup(group) {
  turnGroup = group;
}

const MIN_FLAP = 150;       // floor of the flap rate (not for the seconds)
const SHORT_SPAN = 3;       // random extra flaps of a short roll
export const START_JITTER = 90;    // ms, for strip and board starts
const LAND_SETTLE = 25;     // ms the last flap rests before it reports

const SHOWCASE_CELL = 22;
export const INK_TONES = Object.freeze(['#c2a675', '#caad7a', '#c4a776', '#c4a776', '#c5a877', '#c9ac7a', '#c5a877',
  '#c8ac79', '#c5a877', '#bda171', '#c2a675', '#cbae7b', '#c3a776', '#c7aa78', '#c2a675', '#c9ac7a', '#c5a877',
  '#c8ac79', '#c2a675', '#c1a474']);

/** Modules ever made (clock, strip, board); never reset. */
let wearAt = 0;
/** Board modules made since the board was last rebuilt. */
let boardCellsDealt = 0;

export const REDUCED_MOTION = typeof matchMedia === 'function' ? matchMedia('(prefers-reduced-motion: reduce)') : null;

/** Whether the user prefers reduced motion. */
export function reducedMotion() {
  return !!(REDUCED_MOTION && REDUCED_MOTION.matches);
}

/** The blank face of a module's drum. */
export function blankOf(m) {
  return Array.isArray(m.drum) ? '' : ' ';
}

/** The drum a module turns through now. */
export function drumOf(m) {
  if (m.lim && !m.lent && !countOn()) return num(m.lim);
  if (m.drum) return m.drum;
  if (m.strip) return STRIP_DRUM;
  return num(DRUMS.num);
}

/** A new module, not yet in the document, with its printed look fixed. */
export function newDigit(onBoard) {
  const m = document.createElement('div');
  m.className = 'digit';
  const half = (cls) => {
    const h = document.createElement('div');
    h.className = 'half ' + cls;
    const s = document.createElement('span');
    h.appendChild(s);
    m.appendChild(h);
    return s;
  };
  m.topEl = half('top back');
  m.botEl = half('bot back');
  m.foldEl = half('top fold');
  m.unfoldEl = half('bot unfold');
  const seam = document.createElement('div');
  seam.className = 'seam';
  m.appendChild(seam);
  m.val = null;
  m.want = null;
  m.t = null;
  m.st = null;
  m.lim = null;
  m.strip = false;
  m.text = false;
  m.fast = false;

  let card;
  if (onBoard) card = boardCellsDealt === SHOWCASE_CELL ? 5 : (boardCellsDealt * 3) % 5;
  else card = (wearAt * 5) % 6;
  const u = card * 2;
  const l = card * 2 + 1;
  const st = m.style;
  st.setProperty('--tile-x', (u % 6) * 20 + '%');
  st.setProperty('--tile-y', u >= 6 ? '100%' : '0%');
  st.setProperty('--bot-tile-x', (l % 6) * 20 + '%');
  st.setProperty('--bot-tile-y', l >= 6 ? '100%' : '0%');
  const wn = (wearAt * 3 + 7) % 17;
  st.setProperty('--wear-x', px(-(wn % 5) * 760));
  st.setProperty('--wear-y', px(-Math.floor(wn / 5) * 760));
  const s = (wearAt * 13 + 5) % 20;
  st.setProperty('--ink-x', px(-(s % 5) * 287));
  st.setProperty('--ink-y', px(-Math.floor(s / 5) * 422));
  st.setProperty('--ink-tone', INK_TONES[s]);
  wearAt++;
  if (onBoard) boardCellsDealt++;
  return m;
}

function px(n) {
  return (n === 0 ? 0 : n) + 'px';
}

/** Writes a face into one half, with the font's horizontal ink correction
 * and, on a module that carries whole words (`inkY`: face → em, set by the
 * face fit), the word's vertical one that puts its ink across the hinge.
 * What a half already shows is not written again: each write costs a style
 * and layout pass and a repaint of the half, and in a run of flaps the lower
 * back already shows the face the next flap starts from. */
export function setPanel(span, face) {
  if (span.face !== face) {
    span.face = face;
    span.textContent = face;
  }
  const x = inkX(face);
  const gx = x ? x.toFixed(4) + 'em' : '';
  if (span.gx !== gx) {
    span.gx = gx;
    if (gx) span.style.setProperty('--glyph-x', gx);
    else span.style.removeProperty('--glyph-x');
  }
  const mod = span.parentElement && span.parentElement.parentElement;
  const table = mod && mod.inkY;
  const y = table && table.has(face) ? table.get(face) : '';
  if (span.gy === y) return;
  span.gy = y;
  if (y) span.style.setProperty('--glyph-y', y);
  else span.style.removeProperty('--glyph-y');
}

// What else a flap carries (a theme pack's prints): hooks run as a flap
// starts and as it ends, is cut short or the module is set at once.
/** (module): a flap starts. */
const flapStartHooks = [];
/** (module): a flap ended, was cut short, or the module was set at once. */
const flapEndHooks = [];

/** Adds a hook run as each flap starts. */
export function onFlapStart(fn) {
  flapStartHooks.push(fn);
}

/** Adds a hook run as each flap ends (or is cut short, or the module is set at once). */
export function onFlapEnd(fn) {
  flapEndHooks.push(fn);
}

function flapStarted(m) {
  for (const fn of flapStartHooks) fn(m);
}

function flapEnded(m) {
  for (const fn of flapEndHooks) fn(m);
}

/** Runs fn after delay ms, replacing the module's pending start. */
export function startLater(m, fn, delay) {
  if (m.st) clearTimeout(m.st);
  m.st = setTimeout(() => { m.st = null; fn(); }, delay);
}

/** Shows a value at once. */
function snapDigit(m, value) {
  const v = String(value);
  flapEnded(m);
  if (m.t) { clearTimeout(m.t); m.t = null; }
  if (m.st) { clearTimeout(m.st); m.st = null; }
  m.val = v;
  m.want = v;
  setPanel(m.topEl, v);
  setPanel(m.botEl, v);
  m.classList.remove('flipping');
}

/** The one way to change a module (see the module's notes above). */
export function setDigit(m, value, animate, force, revs, done, plan) {
  value = String(value);
  const finish = typeof done === 'function' ? done : () => {};
  revs = revs > 0 ? Math.floor(revs) : 0;

  // Asked again for what it is already heading to: leave the run alone.
  if (!force && m.t && m.want === value) { finish(); return; }

  // Cut a running sequence short: the flap in progress ends on the spot.
  if (m.t) {
    clearTimeout(m.t);
    m.t = null;
    if (m.val !== null) {
      setPanel(m.botEl, m.val);
      flapEnded(m);
      m.classList.remove('flipping');
    }
  }
  if (m.st) { clearTimeout(m.st); m.st = null; }

  const set = drumOf(m);
  const faces = drumFaces(set);
  const N = faces.length;
  let to = faces.indexOf(value);
  let from = m.val === null ? -1 : faces.indexOf(m.val);

  let landing = null;
  if (to === -1 && animate && m.strip && value.length > 0 && STRIP_LAND.includes(value) && N > 0) {
    landing = value;
    to = (Math.max(from, 0) + 9) % N;
  }
  if (m.val !== null && from === -1) from = 0;

  if (S.flipAll === 'off' || !animate || (plan && m.val === null) || (!plan && (from === -1 || to === -1))) {
    snapDigit(m, value);
    finish();
    return;
  }

  let seq;
  if (plan) {
    if (m.val === value && !force) { finish(); return; }
    seq = reducedMotion() ? [value] : plan.map(String);
  } else {
    const mode = m.strip ? S.drum : S.drumClock;
    if (m.val === value && !force) { finish(); return; }
    if (mode === 'single' || reducedMotion()) {
      seq = [value];
    } else {
      if (m.strip && S.drum !== 'full') {
        from = (((to - (MIN_SPIN + randInt(0, SHORT_SPAN))) % N) + N) % N;
      } else if (S.random && m.strip && revs === 0 && N > 1) {
        from = (from + 1 + randInt(0, N - 2)) % N;
      }
      let steps = (((to - from) % N) + N) % N + N * revs;
      if (steps === 0) steps = N;
      if (steps < MIN_SPIN && !m.fast) steps += N;
      seq = [];
      if (m.text) {
        let last = from;
        for (let k = 0; k < steps - 1; k++) {
          const j = spinFace(set, N, to, last);
          seq.push(faces[j]);
          last = j;
        }
        seq.push(faces[to]);
      } else {
        for (let k = 1; k <= steps; k++) seq.push(faces[(from + k) % N]);
      }
    }
  }
  // A face no drum carries lands with one extra flap.
  if (landing !== null && seq[seq.length - 1] !== landing) seq.push(landing);

  const f = S.random ? 0.8 + Math.random() * 0.4 : 1;
  const riffle = typeof S.riffleMs === 'number' && S.riffleMs > 0 ? S.riffleMs : DEFAULTS.riffleMs;
  let rate = Math.round(riffle * f);
  if (!m.fast) rate = Math.max(MIN_FLAP, rate);

  const n = seq.length;
  let span = 0;
  for (let i = 0; i < n; i++) span += flapMs(i, n, rate);
  const soundSpan = span - flapMs(n - 1, n, rate) / 2;

  m.want = value;
  const start = () => runFlaps(m, seq, rate, span, soundSpan, finish);
  if (turnGroup) {
    turnGroup.push({ m, span, start });
    return;
  }
  start();
}

/** Plays a face sequence on a module, landing at its planned time. */
function runFlaps(m, seq, rate, span, soundSpan, done) {
  if (m.st) { clearTimeout(m.st); m.st = null; }
  const t0 = performance.now();
  tick_sound(m, m.pan || 0, soundSpan);
  const n = seq.length;
  let prevMs = 120;
  const flap = (i) => {
    const last = i === n - 1;
    let ms = flapMs(i, n, rate);
    if (last) {
      const lag = (performance.now() - t0) - (span - ms);
      ms = Math.max(Math.round(prevMs * 1.17), Math.round(ms - lag));
    }
    prevMs = ms;
    const a = m.val;
    const b = seq[i];
    // The flaps of a run mostly share one length: restyle only on a change.
    const half = ms / 2 + 'ms';
    if (m.halfMs !== half) {
      m.halfMs = half;
      m.style.setProperty('--half', half);
    }
    flapStarted(m);
    setPanel(m.topEl, b);
    setPanel(m.botEl, a);
    setPanel(m.foldEl, a);
    setPanel(m.unfoldEl, b);
    m.classList.toggle('flap-b');
    m.classList.add('flipping');
    m.val = b;
    m.t = setTimeout(() => {
      setPanel(m.botEl, b);
      flapEnded(m);
      if (!last) { flap(i + 1); return; }
      m.t = null;
      m.classList.remove('flipping');
      done();
    }, ms + (last ? LAND_SETTLE : 0));
  };
  flap(0);
}

/** The board is built afresh: its cards are dealt from the first again. */
export function resetBoardCellsDealt() {
  boardCellsDealt = 0;
}
