// The keyboard shortcuts: one handler for key presses on the document. The
// confirmation dialog sees keys before it. A shortcut letter is taken from
// the key's character when that is a letter a to z, else from the physical
// key, so that the shortcuts work in every keyboard layout.

import { ackAlert } from '../features/alerts.js';
import { narrowDigits } from '../display/clock.js';
import { canFull, toggleFull, toggleSound } from './hud.js';
import { restart } from '../display/loop.js';
import { markStripTime } from '../state/page_state.js';
import { markInput } from '../display/protect.js';
import { refreshBoard } from '../display/schedule.js';
import { commit, S } from '../state/settings.js';
import { EVENTS, emit } from '../rules/bus.js';
import { advanceStrip } from '../display/strip.js';

/** Letters whose browser action (print, save, find, bookmark, view source,
 * find again, open a file, downloads) is kept from happening with Ctrl or Meta. */
const BROWSER_LETTERS = 'psfdugoj';
/** Keys that never acknowledge or act here. */
const QUIET_KEYS = new Set(['Tab', 'Shift', 'CapsLock']);
const BRIGHT_STEP = 5;
const BRIGHT_MIN = 20;
const BRIGHT_MAX = 100;

/** The shortcut letter of a key event (a-z), or "". */
export function keyLetter(ev) {
  const k = typeof ev.key === 'string' ? ev.key : '';
  if (k.length === 1 && /[a-z]/i.test(k)) return k.toLowerCase();
  const m = /^Key([A-Z])$/.exec(typeof ev.code === 'string' ? ev.code : '');
  return m ? m[1].toLowerCase() : '';
}

/** A visible text field, select or text area. */
function typingIn(el) {
  if (!el || !el.matches || !el.matches('input, select, textarea, [contenteditable=""], [contenteditable="true"]')) return false;
  if (el.matches('input') && /^(button|checkbox|radio|range|submit|reset|color|file|image)$/i.test(el.type)) return false;
  return el.getClientRects().length > 0;
}

/** A control of the settings panel while the panel is closed (it keeps no focus then). */
function inClosedPanel(el) {
  const panel = document.getElementById('panel');
  return !!panel && panel.contains(el) && !panel.classList.contains('open');
}

/** Brightness up or down by one step, within its range. */
function stepBright(dir) {
  const v = Math.min(BRIGHT_MAX, Math.max(BRIGHT_MIN, (Number(S.bright) || BRIGHT_MAX) + dir * BRIGHT_STEP));
  if (v === S.bright) return;
  S.bright = v;
  commit();
  emit(EVENTS.statsSetting, 'bright');
}

/** The shortcut table: what each letter or key does. */
const SHORTCUTS = Object.freeze({
  f: () => { if (canFull()) toggleFull(); },
  m: () => toggleSound(),
  s: () => {
    S.seconds = !S.seconds;
    commit();
    restart(false);
    emit(EVENTS.statsSetting, 'seconds');
  },
  d: () => {
    markStripTime();
    advanceStrip(true);
  },
  h: () => {
    S.h24 = !S.h24;
    S.h24Chosen = true;
    commit();
    narrowDigits();
    restart(false);
    emit(EVENTS.statsSetting, 'h24');
  },
  r: () => refreshBoard(),
  ArrowUp: () => stepBright(1),
  ArrowDown: () => stepBright(-1),
});

/** The document's key handler. */
export function onKey(ev) {
  markInput();
  // While the theme library is open, its Escape closes it and no other key acts here.
  if (ev.key === 'Escape') {
    if (ev.defaultPrevented || ev.isComposing) return;
    // The panel clears its search or closes itself on the same key.
    ackAlert();
    return;
  }
  const target = ev.target;
  if (typingIn(target) && !inClosedPanel(target)) return;
  if (ev.ctrlKey || ev.metaKey) {
    const letter = keyLetter(ev);
    if (letter && BROWSER_LETTERS.includes(letter)) ev.preventDefault();
    return;
  }
  if (ev.altKey || QUIET_KEYS.has(ev.key)) return;
  ackAlert();
  const run = SHORTCUTS[ev.key === 'ArrowUp' || ev.key === 'ArrowDown' ? ev.key : keyLetter(ev)];
  if (run) {
    ev.preventDefault();
    run();
  }
}

/** Wires the keyboard shortcuts (start-up, after the HUD). */
export function initKeys() {
  document.addEventListener('keydown', onKey);
}
