// The one modal confirmation dialog (askFirst): every destructive action asks
// through it. While it is open the rest of the page is inert and sees no
// keys; answering gives the focus back to where it was.

import { T } from './texts.js';

/** The Yes button ignores presses for this long after opening, so that a
 * double-click or a held key cannot confirm by accident. */
const ASK_SETTLE_MS = 450;

/** The open state: { done, focus, inerted, at, inertBefore }, or null. */
export let askNow = null;

const KEEP_TAGS = new Set(['SCRIPT', 'STYLE', 'TEMPLATE', 'LINK', 'META']);

/** The dialog's elements, made once. */
function askEl() {
  let el = document.getElementById('ask');
  if (el) return el;
  el = document.createElement('div');
  el.id = 'ask';
  el.hidden = true;
  const card = document.createElement('div');
  card.className = 'askCard';
  card.setAttribute('role', 'alertdialog');
  card.setAttribute('aria-modal', 'true');
  card.setAttribute('aria-labelledby', 'askText');
  const text = document.createElement('p');
  text.id = 'askText';
  const bar = document.createElement('div');
  bar.className = 'askBar';
  const no = document.createElement('button');
  no.id = 'bAskNo';
  no.type = 'button';
  const yes = document.createElement('button');
  yes.id = 'bAskYes';
  yes.type = 'button';
  bar.append(yes, no);
  card.append(text, bar);
  el.appendChild(card);
  document.body.appendChild(el);
  el.addEventListener('click', (ev) => { if (!card.contains(ev.target)) askDone(false); });
  el.addEventListener('dblclick', (ev) => ev.stopPropagation());
  no.addEventListener('click', () => askDone(false));
  yes.addEventListener('click', () => {
    if (askNow && Date.now() - askNow.at >= ASK_SETTLE_MS) askDone(true);
  });
  return el;
}

/** Keys while the dialog is open: none reaches the page. */
function askKeys(ev) {
  if (!askNow) return;
  ev.stopPropagation();
  if (ev.repeat) { ev.preventDefault(); return; }
  if (ev.key === 'Escape') { ev.preventDefault(); askDone(false); return; }
  if (ev.key === 'Tab') {
    ev.preventDefault();
    const no = document.getElementById('bAskNo');
    const yes = document.getElementById('bAskYes');
    (document.activeElement === no && !yes.hidden ? yes : no).focus();
  }
}

/** Opens the dialog; resolves true when confirmed, false otherwise. */
export function askFirst(message, action, calm, stay) {
  if (askNow) askDone(false);
  const el = askEl();
  const active = document.activeElement;
  const inerted = [];
  for (const c of document.body.children) {
    if (c === el || KEEP_TAGS.has(c.tagName) || c.inert) continue;
    c.inert = true;
    inerted.push(c);
  }
  return new Promise((resolve) => {
    askNow = { done: resolve, focus: active && active !== document.body ? active : null, inerted, at: Date.now(), inertBefore: el.inert };
    el.inert = false;
    document.getElementById('askText').textContent = String(message);
    const yes = document.getElementById('bAskYes');
    const no = document.getElementById('bAskNo');
    no.textContent = stay || T('list.cancel');
    yes.hidden = !action;
    yes.textContent = action || '';
    yes.classList.toggle('warn', !calm);
    el.hidden = false;
    no.focus({ preventScroll: true });
  });
}

/** Answers the open dialog. */
function askDone(yes) {
  const now = askNow;
  if (!now) return;
  askNow = null;
  const el = document.getElementById('ask');
  el.hidden = true;
  el.inert = now.inertBefore;
  for (const c of now.inerted) c.inert = false;
  const f = now.focus;
  if (f && f.isConnected && f.getClientRects().length) f.focus({ preventScroll: true });
  now.done(!!yes);
}

/** Wires the dialog's key guard (start-up). */
export function initDialog() {
  askEl();
  document.addEventListener('keydown', askKeys, true);
}
