// The hint shown once, at the first start: a status line at the bottom that
// tells where the controls are. While it is up the clock moves (and shrinks
// only if it must) so that the hint covers none of it. It goes at the first
// press of a key or the pointer, its button, the settings panel opening, or
// after 20 seconds. A sheet opened meanwhile without a press (the theme library
// on a store link) would lie over it: the hint steps aside, and gives the clock
// its room back, until the sheet closes.

import { canFull } from './hud.js';
import { S, save } from '../state/settings.js';
import { T } from '../state/texts.js';
import { $ } from '../rules/dom.js';
import { holdRoom, sheetOpen, watchSheets } from '../display/page_layout.js';

/** How long the hint stays without any input (ms). */
const HINT_MS = 20000;
/** The hint's fade, and when it is hidden after the fade began (ms). */
const HINT_HIDE_MS = 700;
/** The clock's way back after the hint, before its values are removed (ms). */
const ROOM_BACK_MS = 320;
/** Space kept between the clock and the hint or the top of the safe area (px). */
const ROOM_GAP = 8;

/** The hint's dismissal, while it shows: { timer, unwatch }; else null. */
let hintUp = null;
/** Room is being made: the observers of the window and safe area, or null. */
let roomWatch = null;
/** Room was made by the last fit. */
let roomMade = false;
let roomTimer = null;


function setStageVars(scale, shift) {
  const st = $('stage');
  if (!st) return;
  if (scale === null) {
    st.style.removeProperty('--hint-scale');
    st.style.removeProperty('--hint-y');
  } else {
    st.style.setProperty('--hint-scale', scale);
    st.style.setProperty('--hint-y', shift);
  }
}

/** The text key of the hint for this device. */
export function hintKey() {
  let hover = true;
  try { hover = window.matchMedia('(hover: hover)').matches; } catch (e) { hover = true; }
  return (hover ? 'hint.line' : 'hint.touch') + (canFull() ? '' : 'NoFull');
}

/** Moves and, if it must, shrinks the clock's stage so that the cabinet ends
 * above the hint (while the hint shows). */
export function hintFit() {
  const hint = $('hint');
  const cab = $('cabinet');
  if (!hint || !cab) return;
  holdRoom(true);
  setStageVars(null);
  document.body.classList.remove('hint-room');
  roomMade = false;
  const H = window.innerHeight;
  const hr = hint.getBoundingClientRect();
  const safeTop = $('safeProbe') ? $('safeProbe').getBoundingClientRect().top : 0;
  const top = safeTop + ROOM_GAP;
  const bottom = hr.top - ROOM_GAP;
  const r = cab.getBoundingClientRect();
  if (r.height <= 0 || r.bottom <= bottom) return;
  const k = Math.min(1, (bottom - top) / r.height);
  const centre = r.top + r.height / 2;
  const c = H / 2 + k * (centre - H / 2);
  const half = k * r.height / 2;
  const shift = Math.max(top + half, bottom - half) - c;
  document.body.classList.add('hint-room');
  setStageVars(k.toFixed(4), shift.toFixed(1) + 'px');
  roomMade = true;
}

/** Starts (true) or stops (false) keeping room for the hint. */
export function hintRoom(on) {
  if (on) {
    clearTimeout(roomTimer);
    hintFit();
    if (roomWatch) return;
    const onResize = () => hintFit();
    window.addEventListener('resize', onResize);
    // The safe area, and the cabinet itself: the clock is fitted to its font
    // again once the font is in, which changes its size under the hint. (The
    // observer's first reports only tell the sizes it starts from.)
    let observer = null;
    if (typeof ResizeObserver === 'function') {
      const first = new Set();
      observer = new ResizeObserver((entries) => {
        let changed = false;
        for (const e of entries) {
          if (first.has(e.target)) changed = true;
          else first.add(e.target);
        }
        if (changed) hintFit();
      });
      for (const id of ['safeProbe', 'cabinet']) if ($(id)) observer.observe($(id));
    }
    roomWatch = { onResize, observer };
    return;
  }
  if (roomWatch) {
    window.removeEventListener('resize', roomWatch.onResize);
    if (roomWatch.observer) roomWatch.observer.disconnect();
    roomWatch = null;
  }
  if (!roomMade) { holdRoom(false); return; }
  roomMade = false;
  setStageVars('1', '0px');
  clearTimeout(roomTimer);
  roomTimer = setTimeout(() => {
    document.body.classList.remove('hint-room');
    setStageVars(null);
    holdRoom(false);
  }, ROOM_BACK_MS);
}

/** Dismisses the hint (once): the room is given back, the hint fades and goes. */
export function hintDismiss() {
  const up = hintUp;
  if (!up) return;
  hintUp = null;
  clearTimeout(up.timer);
  up.unwatch();
  window.removeEventListener('pointerdown', hintDismiss, true);
  window.removeEventListener('keydown', hintDismiss, true);
  hintRoom(false);
  const hint = $('hint');
  if (!hint) return;
  hint.classList.add('out');
  setTimeout(() => {
    hint.hidden = true;
    hint.classList.remove('out', 'aside');
  }, HINT_HIDE_MS);
}

/** A sheet opened (the hint steps aside and the clock gets its room back) or
 * every sheet closed (the hint is back, with its room). */
function hintAside(aside) {
  const hint = $('hint');
  if (!hint) return;
  hint.classList.toggle('aside', aside);
  hintRoom(!aside);
}

/** The first start shows the hint (on the first frame after start-up). */
export function firstRun() {
  const hint = $('hint');
  const text = $('hintText');
  const x = $('hintX');
  if (S.seen || !hint || !text || !x) return;
  // The element keeps its key, so that a change of language translates it.
  const key = hintKey();
  text.setAttribute('data-i18n', key);
  text.textContent = T(key);
  hint.hidden = false;
  hintAside(sheetOpen());
  S.seen = true;
  save();
  hintUp = { timer: setTimeout(hintDismiss, HINT_MS), unwatch: watchSheets(hintAside) };
  // Seen before the page's own handlers, which still act on the same press.
  window.addEventListener('pointerdown', hintDismiss, true);
  window.addEventListener('keydown', hintDismiss, true);
}

/** Wires the hint's button (start-up). */
export function initHint() {
  const x = $('hintX');
  if (x) x.addEventListener('click', hintDismiss);
}
