// Modal layers (the confirmation dialog, the theme library, the prank card):
// while one is open it is the only live part of the page. The rest is made
// inert, Tab goes round inside the layer, and on closing the focus returns to
// the element that opened it, else to the settings button.

import { $ } from '../rules/dom.js';

/** Elements that draw nothing and take no input: never made inert. */
const NEVER_INERT = new Set(['SCRIPT', 'STYLE', 'TEMPLATE', 'LINK', 'META']);

/** Where the focus goes when a modal layer closes and its opener is gone: the settings button. */
const FOCUS_FALLBACK = 'gear';

/** The elements inside `root` that Tab stops at, in document order (no positive tab
 * indices on this page, so document order is Tab's order). */
function tabStops(root) {
  return [...root.querySelectorAll('button, input, select, textarea, a[href], [tabindex]')]
    .filter((el) => el.tabIndex >= 0 && !el.disabled && !el.closest('[inert]') && el.getClientRects().length > 0);
}

/** Opens `modal` as the one live part of the page: every sibling of the modal
 * and of each of its ancestors up to the body becomes inert (elements inert
 * already are left as they are), and the element that had the focus is
 * remembered. Returns the function that closes it again: it gives back what it
 * made inert and, unless `focusBack` is false, returns the focus to that element
 * when it is still there and shown, else to the settings button. */
export function holdModal(modal) {
  const active = document.activeElement;
  const opener = active && active !== document.body ? active : null;
  const made = [];
  for (let node = modal; node.parentElement && node !== document.body; node = node.parentElement) {
    for (const sib of node.parentElement.children) {
      if (sib === node || NEVER_INERT.has(sib.tagName) || sib.inert) continue;
      sib.inert = true;
      made.push(sib);
    }
  }
  // A modal opened over another one was made inert by it: it lives while it is open.
  const wasInert = modal.inert;
  modal.inert = false;
  // Tab past either end comes round to the other, instead of leaving the page for the window.
  const trap = (ev) => {
    if (ev.key !== 'Tab' || ev.defaultPrevented) return;
    const stops = tabStops(modal);
    const at = document.activeElement;
    const inside = modal.contains(at) && at !== modal;
    if (inside && at !== (ev.shiftKey ? stops[0] : stops[stops.length - 1])) return;
    ev.preventDefault();
    const next = ev.shiftKey ? stops[stops.length - 1] : stops[0];
    if (next) next.focus({ preventScroll: true });
  };
  document.addEventListener('keydown', trap, true);
  let held = true;
  return function release(focusBack = true) {
    if (!held) return;
    held = false;
    document.removeEventListener('keydown', trap, true);
    modal.inert = wasInert;
    for (const el of made) el.inert = false;
    if (!focusBack) return;
    const back = opener && opener.isConnected && opener.getClientRects().length > 0 ? opener : $(FOCUS_FALLBACK);
    if (back && back.getClientRects().length > 0) back.focus({ preventScroll: true });
  };
}
