// The one modal confirmation dialog that destructive and account-changing
// actions ask through. While it is open the rest of the page is inert, every
// key stops here, and the focus stays on its two buttons; the Yes button
// ignores presses for a moment after opening, so that the double click that
// opened it cannot confirm it.

import { RTL } from '../rules/langs.js';
import { S } from '../state/settings.js';
import { T } from '../state/texts.js';
import { $ } from '../rules/dom.js';
import { holdModal } from './modal.js';

/** How long after opening the Yes button ignores presses (ms). */
export const ASK_SETTLE_MS = 450;

/** The open dialog's state, or null: { done (the promise's answer function),
 * release (gives the page and the focus back), at (when it opened, ms) }. */
export let askNow = null;


/** Asks a question. `action` labels the Yes button (no Yes button without it),
 * `calm` drops its warning style, `stay` labels the No button (default
 * "Cancel"). Resolves true when confirmed, else false. */
export function askFirst(message, action, calm, stay) {
  const ask = $('ask');
  const yes = $('bAskYes');
  const no = $('bAskNo');
  const text = $('askText');
  if (!ask || !yes || !no || !text) return Promise.resolve(false);
  if (askNow) askDone(false);
  return new Promise((resolve) => {
    askNow = { done: resolve, release: holdModal(ask), at: performance.now() };
    ask.setAttribute('lang', S.lang);
    ask.setAttribute('dir', RTL.has(S.lang) ? 'rtl' : 'ltr');
    text.textContent = String(message);
    yes.hidden = !action;
    yes.textContent = action ? String(action) : '';
    yes.classList.toggle('warn', !!action && !calm);
    no.textContent = stay ? String(stay) : T('list.cancel');
    ask.hidden = false;
    no.focus({ preventScroll: true });
  });
}

/** Answers the open dialog: hides it, gives the page back and the focus to
 * where it was (when that is gone, to the settings button). */
export function askDone(answer) {
  const st = askNow;
  if (!st) return;
  askNow = null;
  const ask = $('ask');
  if (ask) ask.hidden = true;
  st.release();
  st.done(!!answer);
}

/** Every key while the dialog is open: stopped before the page sees it. */
function askKey(ev) {
  if (!askNow) return;
  ev.stopImmediatePropagation();
  if (ev.repeat) { ev.preventDefault(); return; }
  if (ev.key === 'Escape') {
    ev.preventDefault();
    askDone(false);
    return;
  }
  if (ev.key === 'Tab') {
    ev.preventDefault();
    const yes = $('bAskYes');
    const no = $('bAskNo');
    const next = document.activeElement === no && yes && !yes.hidden ? yes : no;
    if (next) next.focus({ preventScroll: true });
  }
}

/** Wires the dialog's buttons, backdrop and keys (start-up). */
export function initDialog() {
  const ask = $('ask');
  if (!ask) return;
  ask.hidden = true;
  ask.addEventListener('click', (ev) => {
    ev.stopPropagation();
    if (ev.target === ask) askDone(false);
  });
  ask.addEventListener('dblclick', (ev) => ev.stopPropagation());
  const no = $('bAskNo');
  if (no) no.addEventListener('click', () => askDone(false));
  const yes = $('bAskYes');
  if (yes) {
    yes.addEventListener('click', () => {
      if (askNow && performance.now() - askNow.at >= ASK_SETTLE_MS) askDone(true);
    });
  }
  // On the window in the capture phase: before any other key handler of the page.
  window.addEventListener('keydown', askKey, true);
}
