// The keyboard shortcuts: one handler for key presses on the document. The
// confirmation dialog sees keys before it. A shortcut letter is taken from
// the key's character when that is a letter a to z, else from the physical
// key, so that the shortcuts work in every keyboard layout. Also the page's
// answer to the host on every Escape: whether something on the page takes it,
// given as soon as the key arrives.

import { ackAlert } from '../features/alerts.js';
import { askNow } from '../display/dialog.js';
import { count } from '../state/countdown_state.js';
import { currentAlert, missedCount } from '../state/alert_state.js';
import { panelIsOpen } from '../state/panel_state.js';
import { prankCardShown } from '../features/prank.js';
import { narrowDigits } from '../display/clock.js';
import { canFull, toggleFull, toggleSound } from './hud.js';
import { restart } from '../display/loop.js';
import { pressesFocused } from '../rules/dom.js';
import { markStripTime } from '../state/page_state.js';
import { markInput } from '../display/protect.js';
import { refreshBoard } from '../display/schedule.js';
import { commit, S } from '../state/settings.js';
import { EVENTS, emit } from '../rules/bus.js';
import { advanceStrip } from '../display/strip.js';
import { hostPost } from '../rules/host.js';
import { libraryOpen } from './library.js';
import { panelEscape } from './panel.js';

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
  // While the theme library is open, its own Escape closes it and no other key acts here.
  if (libraryOpen()) return;
  if (ev.key === 'Escape') {
    // A menu, a form, the dialog or the city list took it already.
    if (ev.defaultPrevented || ev.isComposing) return;
    const acked = ackAlert();
    // Wherever the focus is: the panel clears its search, else closes.
    if (panelEscape() || acked) ev.preventDefault();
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
  // A key that acknowledges still runs its shortcut; Return or Space that
  // acknowledges does not also press the focused button.
  const acked = ackAlert();
  const run = SHORTCUTS[ev.key === 'ArrowUp' || ev.key === 'ArrowDown' ? ev.key : keyLetter(ev)];
  if (run || (acked && pressesFocused(ev))) ev.preventDefault();
  if (run) run();
}

/** Whether something on the page takes this Escape, by the same conditions
 * its handlers act on: a text composition; the confirmation dialog, the
 * prank card or the theme library; a finished countdown (a plain press, not
 * a held one); an alert or a missed count; the settings panel, open (its
 * search, menus, forms and city list lie inside it). */
function escapeTaken(ev) {
  if (ev.isComposing || askNow !== null || prankCardShown() || libraryOpen()) return true;
  if (count.done && !ev.repeat && !ev.ctrlKey && !ev.metaKey && !ev.altKey) return true;
  return currentAlert() !== null || missedCount() > 0 || panelIsOpen();
}

/** Tells the host whether Escape is used, before any handler of the page
 * does its work: in full screen the host leaves full screen on a "not used"
 * answer or when no answer comes in time, and closing a panel or the library
 * can take long on a busy machine. */
function answerEscape(ev) {
  if (ev.key !== 'Escape') return;
  hostPost({ type: 'escape', used: escapeTaken(ev) });
}

/** Wires the answer on Escape (start-up, before the dialog: on the window in
 * the capture phase, it sees the key before any other handler). */
export function initEscapeAnswer() {
  window.addEventListener('keydown', answerEscape, true);
}

/** Wires the keyboard shortcuts (start-up, after the HUD). */
export function initKeys() {
  document.addEventListener('keydown', onKey);
}
