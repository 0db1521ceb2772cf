// The page's frame for the window's shape: the heights of the clock's and the
// strip's modules in portrait and landscape, with the seconds group and the
// separators, in viewport lengths corrected for the safe-area insets (safe_area.js).

import { countOn } from '../state/countdown_state.js';
import { setClass } from '../rules/dom.js';
import { safeV } from '../rules/safe_area.js';
import { S } from '../state/settings.js';

export const PORTRAIT = typeof matchMedia === 'function' ? matchMedia('(orientation: portrait)') : null;

/** Sets a style variable on the root element (removed for an empty value). */
export function rootVar(name, value) {
  const st = document.documentElement.style;
  if (value === null || value === undefined || value === '') st.removeProperty(name);
  else st.setProperty(name, value);
}

/** Clock and strip module heights, separators and the seconds group. */
export function applyLayout() {
  const body = document.body;
  const housed = !!S.cabinet;
  const secs = !!S.seconds && !countOn();
  const bare = body.classList.contains('nostrip');
  const portrait = !!(PORTRAIT && PORTRAIT.matches);
  setClass(body, 'stack', portrait);
  const sep2 = document.getElementById('sep2');
  const gS = document.getElementById('gS');
  let dh;
  if (portrait) {
    const a = secs && bare ? '28vh' : secs ? '26vh' : bare ? '43vh' : '38vh';
    const b = housed ? '57.5vw' : '60vw';
    dh = `min(${a}, ${b})`;
    const r = housed && secs ? 'min(48vh, 16.8vw)' : secs ? 'min(48vh, 17.5vw)' : housed ? 'min(62vh, 24.5vw)' : 'min(62vh, 25.5vw)';
    rootVar('--sdh', safeV(`calc(${r} * .175 * var(--sdh-k))`));
    if (sep2) sep2.style.display = 'none';
  } else {
    rootVar('--sdh', null);
    if (secs) dh = bare ? `min(62vh, ${housed ? '18.0vw' : '18.7vw'})` : housed ? 'min(48vh, 16.8vw)' : 'min(48vh, 17.5vw)';
    else dh = bare ? `min(80vh, ${housed ? '27.4vw' : '28.5vw'})` : housed ? 'min(62vh, 24.5vw)' : 'min(62vh, 25.5vw)';
    if (sep2) sep2.style.display = secs ? '' : 'none';
  }
  if (gS) gS.style.display = secs ? '' : 'none';
  rootVar('--dh', safeV(dh));
  watchRoom();
}

// ---- room beside a side sheet and above the corner buttons ------------------------

/** Windows from this width show the panel and the theme library as side sheets
 * beside the picture; narrower ones lay them over it. */
const SHEET_MIN_W = 900;
/** Space kept between the picture and a sheet or the corner buttons (px). */
const PICTURE_GAP = 12;
/** The side sheets open now, by name. */
const sheets = new Map();
let roomWatched = false;
/** The first-run hint keeps its own room: the corner buttons' room waits. */
let roomHeld = false;

/** Told whenever a sheet opens or closes, with whether one is open. */
const sheetWatchers = new Set();

/** A side sheet opened (`el`) or closed (null): the picture moves into the room left of it. */
export function sheetRoom(name, el) {
  if (el) sheets.set(name, el);
  else sheets.delete(name);
  watchRoom();
  fitRoom();
  for (const fn of [...sheetWatchers]) fn(sheets.size > 0);
}

/** Whether a sheet (the panel or the theme library) is open. */
export function sheetOpen() {
  return sheets.size > 0;
}

/** Calls `fn(open)` whenever a sheet opens or closes; returns a function that stops it. */
export function watchSheets(fn) {
  sheetWatchers.add(fn);
  return () => sheetWatchers.delete(fn);
}

/** While the first-run hint moves the picture above itself (it measures the
 * picture as it stands), the room above the corner buttons is given up, at once. */
export function holdRoom(on) {
  if (roomHeld === on) return;
  roomHeld = on;
  const cab = document.getElementById('cabinet');
  if (!on || !cab) { fitRoom(); return; }
  cab.style.transition = 'none';
  fitRoom();
  void getComputedStyle(cab).scale;
  cab.style.removeProperty('transition');
}

/** Keeps the room fitted as the window and the picture change size (once). */
function watchRoom() {
  if (roomWatched || typeof window === 'undefined') return;
  roomWatched = true;
  window.addEventListener('resize', () => fitRoom());
  const cab = document.getElementById('cabinet');
  // The cabinet's laid-out size follows the fonts, the seconds and the strip.
  // The room moves and scales the cabinet through its translate and scale
  // properties, which leave that size as it is: fitRoom's own writes never
  // wake this observer.
  if (cab && typeof ResizeObserver === 'function') new ResizeObserver(() => fitRoom()).observe(cab);
}

/** The left edge of the leftmost side sheet that shows, or null. */
function sheetEdge() {
  if (innerWidth < SHEET_MIN_W) return null;
  let edge = null;
  for (const el of sheets.values()) {
    if (!el.isConnected || getComputedStyle(el).visibility === 'hidden') continue;
    const r = el.getBoundingClientRect();
    if (r.width > 0 && (edge === null || r.left < edge)) edge = r.left;
  }
  return edge;
}

/**
 * Lays the picture out in the room it has. The picture is laid out for the whole
 * window (its sizes are in viewport units), so beside a side sheet it moves to the
 * middle of the room left of the sheet and is scaled by the share of the width left,
 * about the middle of that room: what fits the window then fits the room. Where the
 * ticker strip would reach the corner buttons, the picture moves up and, if it must,
 * shrinks until it ends above them (with room for the drift). No room to make leaves
 * the picture as it is. Only the cabinet (clock, strip and board) moves: the stage
 * and the theme pack's pictures in it keep the whole window.
 */
export function fitRoom() {
  const body = document.body;
  if (!body) return;
  const W = innerWidth;
  const H = innerHeight;
  const edge = sheetEdge();
  let right = 0;
  let k = 1;
  if (edge !== null && edge < W) {
    const room = Math.max(1, edge - PICTURE_GAP);
    right = W - room;
    k = room / W;
  }
  let dy = 0;
  const cab = document.getElementById('cabinet');
  const hud = document.getElementById('hud');
  const hr = hud ? hud.getBoundingClientRect() : null;
  if (!roomHeld && cab && hr && hr.height > 0 && cab.offsetHeight > 0) {
    // The cabinet as laid out (transforms aside): centred across the stage, at
    // its own height; the room's scale works about the room's middle.
    const top = cab.offsetTop;
    const h = cab.offsetHeight;
    const cx = (W - right) / 2;
    const half = k * cab.offsetWidth / 2;
    const amp = driftRoom(W, H);
    const limit = hr.top - PICTURE_GAP - amp;
    const roof = amp + PICTURE_GAP;
    const low = H / 2 + k * (top + h - H / 2);
    if (cx + half + amp > hr.left && cx - half - amp < hr.right && low > limit) {
      k = Math.min(k, Math.max(0.05, (limit - roof) / h));
      const mid = H / 2 + k * (top + h / 2 - H / 2);
      dy = Math.min(0, limit - k * h / 2 - mid);
    }
  }
  if (!cab) return;
  // The cabinet scales about its own middle; the room's scale works about the
  // middle of the room, (W - right) / 2 across and H / 2 down. So the cabinet's
  // middle goes where that scale puts it, and then up by dy.
  const mx = cab.offsetLeft + cab.offsetWidth / 2;
  const my = cab.offsetTop + cab.offsetHeight / 2;
  const mid = (W - right) / 2;
  const x = mid + k * (mx - right / 2 - mid) - mx;
  const y = H / 2 + k * (my - H / 2) - my + dy;
  const st = cab.style;
  const set = (name, on, value) => (on ? st.setProperty(name, value) : st.removeProperty(name));
  set('--room-x', Math.abs(x) >= 0.05, x.toFixed(1) + 'px');
  set('--room-y', Math.abs(y) >= 0.05, y.toFixed(1) + 'px');
  set('--room-k', k !== 1, k.toFixed(4));
}

/** How far the drift may move the picture (px): the root's `--amp` (a share of the smaller side). */
function driftRoom(W, H) {
  const v = getComputedStyle(document.documentElement).getPropertyValue('--amp').trim();
  const m = /^(-?\d+(?:\.\d+)?)(px|vmin)$/.exec(v);
  if (!m) return 0;
  return m[2] === 'px' ? Number(m[1]) : Number(m[1]) * Math.min(W, H) / 100;
}
