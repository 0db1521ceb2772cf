// The HUD (the row of round buttons at the bottom right), the window
// controls (full screen, window drag, double-click) and the page-wide guards
// and pointer handling outside the settings panel. Full screen and window
// moves belong to the host: the page only asks for them over the channel.

import { ackAlert } from '../features/alerts.js';
import { currentAlert } from '../state/alert_state.js';
import { boardText, page, setBoard } from '../display/board.js';
import { appPlatform, hostPost } from '../rules/host.js';
import { restart } from '../display/loop.js';
import { markBoardTime, markStripTime } from '../state/page_state.js';
import { markInput } from '../display/protect.js';
import { refreshBoard } from '../display/schedule.js';
import { commit, S } from '../state/settings.js';
import { resetStripRotation, setStrip, stripRoom, stripText } from '../display/strip.js';
import { T } from '../state/texts.js';
import { $ } from '../rules/dom.js';
import { EVENTS, on } from '../rules/bus.js';
import { addApplier } from '../state/appliers.js';

/** How far the pointer moves with the button held before the window moves (px). */
const DRAG_START_PX = 4;

/** Where a press that may become a window drag began: { x, y } on the screen, or null. */
let dragFrom = null;


/** The host's "flip" message handler, when the page runs in the desktop host. */
function flipChannel() {
  try {
    const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.flip;
    return h && typeof h.postMessage === 'function' ? h : null;
  } catch (e) {
    return null;
  }
}

/** Full screen is available: under the "flip" channel on the desktop
 * platforms, always under the other hosts' channel, and in a plain browser
 * where the document's full-screen interface is enabled. */
export function canFull() {
  const kind = appPlatform();
  if (flipChannel()) return kind === 'linux' || kind === 'mac';
  if (kind === 'windows') return true;
  return !!document.fullscreenEnabled;
}

/** The window mode the host last told ("full" or "window"), or null before it has. */
let hostMode = null;

/** The host tells the window's real mode, "full" or "window": after every change the
 * window manager made, and when the page has loaded. A window as large as the screen
 * (no panels, no title bar) looks full screen by its size alone. */
export function hostWindowMode(mode) {
  if (mode !== 'full' && mode !== 'window') return;
  hostMode = mode;
  syncHud();
}

/** The window is full screen: as the host told, else a full-screen element, or a
 * viewport as large as the screen. */
export function windowIsFull() {
  if (hostMode !== null) return hostMode === 'full';
  if (document.fullscreenElement) return true;
  const sw = window.screen ? window.screen.width : 0;
  const sh = window.screen ? window.screen.height : 0;
  return sw > 0 && sh > 0 && window.innerWidth >= sw - 2 && window.innerHeight >= sh - 2;
}

/** Asks for a window mode: "fullscreen" (sent as "full"), "window" or "toggle".
 * Only a plain browser, where no host takes the message, switches itself. */
export function setWindowMode(mode) {
  const sent = hostPost({ type: 'window-mode', mode: mode === 'fullscreen' ? 'full' : mode });
  if (sent || appPlatform() !== 'browser') return;
  const full = !!document.fullscreenElement;
  const want = mode === 'toggle' ? !full : mode === 'fullscreen';
  try {
    if (want && !full) {
      const p = document.documentElement.requestFullscreen();
      if (p && typeof p.catch === 'function') p.catch(() => {});
    } else if (!want && full) {
      const p = document.exitFullscreen();
      if (p && typeof p.catch === 'function') p.catch(() => {});
    }
  } catch (e) { /* the browser refused: nothing changes */ }
}

/** Full screen on or off. */
export function toggleFull() {
  setWindowMode('toggle');
}

/** Sound on or off, through the panel's switch when it is there, so that the
 * switch's own handling (apply, save, sounds) runs; else the setting itself. */
export function toggleSound() {
  const sw = $('oSound');
  if (sw) {
    sw.checked = !S.sound;
    sw.dispatchEvent(new Event('change', { bubbles: true }));
    return;
  }
  S.sound = !S.sound;
  commit();
}

/** The user's request to flip the whole clock now ("Flip now", a click on the
 * clock): an acknowledgement takes its place when there was one. */
export function flipNow() {
  if (ackAlert()) return;
  refreshBoard();
}

/** A button's name and tooltip. */
function label(el, name, tip) {
  if (el.getAttribute('aria-label') !== name) el.setAttribute('aria-label', name);
  if (el.title !== tip) el.title = tip;
}

/** Refreshes the sound and full-screen buttons, the panel's full-screen
 * button and the dismiss button. */
export function syncHud() {
  const sound = $('bHudSound');
  if (sound) {
    sound.setAttribute('aria-pressed', S.sound ? 'true' : 'false');
    const tip = T(S.sound ? 'attr.soundOff' : 'attr.soundOn');
    label(sound, tip, tip + ' (M)');
  }
  const can = canFull();
  const full = can && windowIsFull();
  const key = full ? 'attr.exitFull' : 'misc.113';
  const name = T(key);
  const hudFull = $('bHudFull');
  if (hudFull) {
    hudFull.hidden = !can;
    hudFull.classList.toggle('on', full);
    label(hudFull, name, name + ' (F)');
  }
  const panelFull = $('bFull');
  if (panelFull) {
    panelFull.hidden = !can;
    // The translation of the page writes the key of its data-i18n again
    // (a change of language does so after this): it names the text shown now.
    if (panelFull.getAttribute('data-i18n') !== key) panelFull.setAttribute('data-i18n', key);
    if (panelFull.textContent !== name) panelFull.textContent = name;
  }
  const a = currentAlert();
  syncRemButton(!!a && !a.timer);
}

/** Shows or hides the reminder's dismiss button. When it goes while it has
 * the focus, the focus moves to the gear on the next turn. */
export function syncRemButton(on) {
  const b = $('bHudRem');
  if (!b) return;
  const tip = T('rem.dismiss');
  label(b, tip, tip + ' (Esc)');
  if (b.hidden === !on) return;
  const had = document.activeElement === b;
  b.hidden = !on;
  if (!on && had) {
    setTimeout(() => {
      const f = document.activeElement;
      if (f === b || f === null || f === document.body) {
        const gear = $('gear');
        if (gear) gear.focus({ preventScroll: true });
      }
    }, 0);
  }
}

// ---- pointer and window ----------------------------------------------------

/** True when the element is, or is inside, one matched by `sel`. */
function inside(el, sel) {
  return !!(el && el.closest && el.closest(sel));
}

/** Where a double-click does nothing: the display, the chrome, the overlays and every control. */
const NO_DOUBLE = '#clock, #strip, #board, #chrome, #themeLibrary, #hint, button, input, select, textarea, a, label';
/** Where a press never starts a window drag. */
const NO_DRAG = '#clock, #strip, #board, #panel, #gear, #veil, #ask, button, input, textarea, select, a, ' +
  '[role="option"], [contenteditable=""], [contenteditable="true"]';

function onDoubleClick(ev) {
  if (inside(ev.target, NO_DOUBLE) || !canFull()) return;
  toggleFull();
}

/** A window drag: only in the desktop host's window (not on the handheld platform). */
function dragAllowed() {
  return !!flipChannel() && appPlatform() !== 'ios';
}

function onPress(ev) {
  markInput();
  dragFrom = null;
  if (ev.button !== 0 || !dragAllowed()) return;
  if (inside(ev.target, NO_DRAG) || (ev.target && ev.target.isContentEditable)) return;
  dragFrom = { x: ev.screenX, y: ev.screenY };
}

function onMove(ev) {
  markInput();
  if (!dragFrom) return;
  if (Math.abs(ev.screenX - dragFrom.x) < DRAG_START_PX && Math.abs(ev.screenY - dragFrom.y) < DRAG_START_PX) return;
  dragFrom = null;
  ackAlert();
  // Straight to the host: the host moves the window with the press it recorded itself.
  const h = flipChannel();
  try { if (h) h.postMessage(JSON.stringify({ type: 'drag' })); } catch (e) { /* no host: nothing moves */ }
}

function onRelease() {
  dragFrom = null;
}

/** A click on the clock flips it (or only acknowledges); it goes on to the page. */
function onClockClick() {
  flipNow();
}

/** Any click outside the settings panel acknowledges an alert. */
function onPageClick(ev) {
  if (inside(ev.target, '#panel')) return;
  ackAlert();
}

/** The HUD's buttons keep their clicks from the page (no acknowledgement, no closing the panel). */
function hudClick(ev) {
  ev.stopPropagation();
}

// ---- guards ----------------------------------------------------------------

function onContextMenu(ev) {
  ev.preventDefault();
}

function onDragStart(ev) {
  const t = ev.target;
  const el = t && t.nodeType === 1 ? t : t && t.parentElement;
  if (el && (el.closest('[draggable="true"]') || el.closest('input, textarea') || el.isContentEditable)) return;
  ev.preventDefault();
}

function onFocusIn(ev) {
  const t = ev.target;
  if (!t || !t.matches || !t.matches('input, textarea')) return;
  if (!t.hasAttribute('spellcheck')) t.spellcheck = false;
}

// ---- visibility ------------------------------------------------------------

/** The page is shown again: the board's and the ticker's times restart, the
 * ticker goes back to its first item, the board or the clock shows itself
 * anew with animation, then the clock is drawn once more and the loop re-armed. */
function onVisibility() {
  if (document.hidden) return;
  markBoardTime();
  markStripTime();
  resetStripRotation();
  const now = new Date();
  if (page === 'board') setBoard(boardText(), true);
  else restart(true);
  stripRoom();
  setStrip(stripText(now), true);
  // The dimming for the current time is applied here once dimming exists.
  restart(false);
}

// ---- start-up --------------------------------------------------------------

/** Wires the HUD, the window controls, the clock's click, the guards and the
 * visibility handling (start-up, after the panel). */
export function initHud() {
  const full = $('bHudFull');
  if (full) full.addEventListener('click', toggleFull);
  const panelFull = $('bFull');
  if (panelFull) panelFull.addEventListener('click', toggleFull);
  const sound = $('bHudSound');
  if (sound) sound.addEventListener('click', toggleSound);
  const rem = $('bHudRem');
  if (rem) rem.addEventListener('click', () => ackAlert());
  const hud = $('hud');
  if (hud) hud.addEventListener('click', hudClick);
  const clock = $('clock');
  if (clock) clock.addEventListener('click', onClockClick);

  window.addEventListener('resize', syncHud);
  document.addEventListener('fullscreenchange', syncHud);
  // Leaving the window with the pointer makes the page idle at once.
  document.documentElement.addEventListener('mouseleave', () => markInput(true));

  document.addEventListener('click', onPageClick);
  document.addEventListener('dblclick', onDoubleClick);
  document.addEventListener('mousedown', onPress);
  document.addEventListener('mousemove', onMove);
  document.addEventListener('mouseup', onRelease);
  document.addEventListener('contextmenu', onContextMenu);
  document.addEventListener('dragstart', onDragStart);
  document.addEventListener('focusin', onFocusIn);
  document.addEventListener('visibilitychange', onVisibility);
  // The dismiss button is there only while a reminder's alert is up.
  on(EVENTS.alertChanged, (a) => syncRemButton(!!a && !a.timer));
}

// The HUD follows every application of the settings.
addApplier('hud', () => syncHud());
