// The prank remote: while the drawn pack has a scare, the user can let a
// phone set it off. Switching on opens a fresh room in the realtime database
// (claimed with the server's timestamp), the card shows a QR code of the
// phone link, and the fire stream (server-sent events) turns each new press
// into the pack's scare, at once or 5 s later. The remote switches itself off
// after 30 minutes without a press, when the pack changes, or by the user.
// This module owns the room record, its streams and timers, the card, the
// panel row and the HUD button.
//
// The room code is a secret: it travels only in the database's addresses and
// in the QR code, never in the document's text, a log or an error. Every
// value of the stream is checked before use (prank_rules.js).

import { reducedMotion } from '../display/flip.js';
import { RTL } from '../rules/langs.js';
import { SVG_NS, appliedPackId } from './packs/pack_draw.js';
import { $ } from '../rules/dom.js';
import { holdModal } from '../display/modal.js';
import { onWallSetBack } from '../display/loop.js';
import { PRANK_CARD_MS, PRANK_DELAY_MS, PRANK_FETCH_MS, PRANK_GAP_MS, PRANK_IDLE_MS, PRANK_QUIET, PRANK_STEADY_MS, claimTime,
  claimWait, fireEvent, newFireState, phoneLink, phoneSeen, qrSymbol, reconnectWait, roomUrl } from '../rules/prank_rules.js';
import { overCap, readCapped } from '../rules/capped_body.js';
import { packScare, runThemePackScareNow } from './packs/scare.js';
import { SERVICES } from '../rules/services.js';
import { randomKey } from '../rules/sync_rules.js';
import { T, uiLang } from '../state/texts.js';

/** The remote's state that others read: `on` while a room is open (the
 * favourites' rotation waits then). */
export const prank = { on: false };

/** The current room record, or null. */
let room = null;
/** When the remote last set off a scare. */
let lastScare = -Infinity;
/** The card's own timer, and the end of its hold on the page (see holdModal; null while hidden). */
let cardTimer = null;
let releaseCard = null;
/** The text the QR code was last drawn for (kept here, never in the document). */
let drawnFor = '';
/** The most the page reads of one answer or event of the database. */
const PRANK_ANSWER_CAP = 64 * 1024;

// ---- availability ------------------------------------------------------------------

/** A scare is armed for the pack drawn now, its overlay exists, and the
 * user does not ask for reduced motion. */
export function prankAvailable() {
  return !!packScare && !!$('themeScare') && !!appliedPackId && packScare.id === appliedPackId && !reducedMotion();
}

/** The card is shown: other key handlers stay out of the way. */
export function prankCardShown() {
  const card = $('prank');
  return !!card && !card.hidden;
}

function current(r) {
  return room === r && r.on;
}

// ---- the realtime database ---------------------------------------------------------

/** A request about a room, aborted after PRANK_FETCH_MS like the page's
 * other requests; `read` takes the answer within the same time, so that a
 * connection that stalls in the middle of the body fails too. A keepalive
 * request, sent as the page goes, is left to outlive it, as statistics do. */
async function send(r, method, leaf, body, keepalive, read = (res) => res) {
  const abort = new AbortController();
  const timer = keepalive ? null : setTimeout(() => abort.abort(), PRANK_FETCH_MS);
  const init = { method, cache: 'no-store', credentials: 'omit', keepalive: !!keepalive, signal: abort.signal };
  if (body !== undefined) {
    init.body = JSON.stringify(body);
    init.headers = { 'content-type': 'application/json' };
  }
  try {
    return await read(await fetch(roomUrl(SERVICES.realtime, r.code, leaf), init));
  } finally {
    clearTimeout(timer);
  }
}

/** Deletes a room; failures are ignored (the room expires on the database's side). */
function deleteRoom(r, keepalive) {
  send(r, 'DELETE', '', undefined, keepalive).catch(() => {});
}

/** Claims the room once: the server's time answers, which dates the presses.
 * After a failure only the claim's own retry timer claims again: the stream's
 * reconnects and openings call here too, and a service that refuses the claim
 * while its stream keeps closing must not be asked at every reconnect. */
function prankClaim(r) {
  if (r.claimed || r.claiming || r.claimTimer !== null || !current(r)) return;
  r.claiming = true;
  const sent = Date.now();
  const done = (at) => {
    r.claiming = false;
    if (!current(r)) {
      deleteRoom(r);
      return;
    }
    r.claimed = true;
    r.claimFailed = false;
    if (at !== null) {
      r.fire.baseline = at;
      r.fire.offset = at - (sent + Date.now()) / 2;
    }
    prankPaint();
  };
  const failed = () => {
    r.claiming = false;
    if (!current(r)) return;
    r.claimFailed = true;
    prankPaint();
    r.claimTimer = setTimeout(() => {
      r.claimTimer = null;
      prankClaim(r);
    }, claimWait(r.claimTries++));
  };
  // A claim that gets no answer in time fails like a refused one and waits for its retry.
  send(r, 'PUT', 'app', { at: { '.sv': 'timestamp' } }, false, (res) => {
    if (!res.ok) throw new Error('claim refused');
    // An answer past the cap fails the claim; one that is no JSON only leaves the room undated.
    return readCapped(res, PRANK_ANSWER_CAP).then((text) => {
      try {
        return claimTime(JSON.parse(text));
      } catch (e) {
        return null;
      }
    });
  }).then(done, failed);
}

/** Opens a server-sent event stream, or null when the page cannot. */
function openStream(url) {
  try {
    return new EventSource(url);
  } catch (e) {
    return null;
  }
}

/** Listens to the room's fire node (claiming first). */
function prankListen(r) {
  if (!current(r)) return;
  prankClaim(r);
  closeFire(r);
  const es = openStream(roomUrl(SERVICES.realtime, r.code, 'fire'));
  if (!es) {
    prankReconnect(r);
    return;
  }
  r.fireStream = es;
  r.fire.first = true;
  r.openedAt = null;
  es.onopen = () => {
    if (r.fireStream !== es || !current(r)) return;
    r.live = true;
    // The back-off starts over only once this stream has proved steady (see broken).
    r.openedAt = Date.now();
    r.reconnected = false;
    prankClaim(r);
    prankPhoneWatch();
    prankPaint();
  };
  const broken = () => {
    if (r.fireStream !== es) return;
    // A service that takes the stream and drops it at once must not be
    // asked again every second: only a stream that stayed open for a while
    // resets the back-off.
    if (r.openedAt !== null && Date.now() - r.openedAt >= PRANK_STEADY_MS) r.retries = 0;
    closeFire(r);
    r.reconnected = true;
    prankReconnect(r);
    prankPaint();
  };
  const onEvent = (type) => (e) => {
    if (r.fireStream !== es || !current(r)) return;
    // An event past the cap is a broken stream, not a press.
    if (typeof e.data === 'string' && overCap(e.data, PRANK_ANSWER_CAP)) broken();
    else prankEvent(r, type, e.data);
  };
  es.addEventListener('put', onEvent('put'));
  es.addEventListener('patch', onEvent('patch'));
  // The browser's own retry is not used: the back-off is the remote's.
  es.onerror = broken;
  es.addEventListener('cancel', broken);
}

function closeFire(r) {
  if (r.fireStream) r.fireStream.close();
  r.fireStream = null;
  r.live = false;
}

/** Schedules the next attempt to listen: 1 s doubling to 30 s. */
function prankReconnect(r) {
  if (!r.on || r.reconnectTimer !== null) return;
  r.reconnectTimer = setTimeout(() => {
    r.reconnectTimer = null;
    if (current(r)) prankListen(r);
  }, reconnectWait(r.retries++));
}

/** One "put" or "patch" of the fire stream. */
function prankEvent(r, type, text) {
  const press = typeof text === 'string' ? fireEvent(r.fire, type, text, Date.now()) : null;
  if (!press) return;
  r.phoneSeen = true;
  closePhone(r);
  armIdle(r);
  prankPaint();
  if (press.delay === 5) {
    const t = setTimeout(() => {
      r.pending = r.pending.filter((x) => x !== t);
      prankScare(r);
    }, PRANK_DELAY_MS);
    r.pending.push(t);
  } else {
    prankScare(r);
  }
}

/** Sets off the scare for a press, unless the room is gone, the pack changed
 * (the remote then turns off) or the last scare was less than 3 s ago. */
function prankScare(r) {
  if (!current(r)) return;
  if (!prankAvailable() || appliedPackId !== r.packId) {
    prankOff();
    return;
  }
  const now = Date.now();
  if (now - lastScare < PRANK_GAP_MS) return;
  lastScare = now;
  runThemePackScareNow();
}

// ---- the phone watch ------------------------------------------------------------------

/** While the card shows and no phone was seen: watches the phone node. */
function prankPhoneWatch() {
  const r = room;
  if (!r || !r.on || r.phoneSeen || r.phoneStream || !prankCardShown()) return;
  const es = openStream(roomUrl(SERVICES.realtime, r.code, 'phone'));
  if (!es) return;
  r.phoneStream = es;
  es.addEventListener('put', (e) => {
    if (r.phoneStream !== es || !current(r)) return;
    if (typeof e.data === 'string' && overCap(e.data, PRANK_ANSWER_CAP)) {
      closePhone(r);
      return;
    }
    if (typeof e.data !== 'string' || !phoneSeen(e.data)) return;
    r.phoneSeen = true;
    closePhone(r);
    prankPaint();
  });
  // No retry of its own: the next fire-stream open or card show starts it again.
  es.onerror = () => {
    if (r.phoneStream === es) closePhone(r);
  };
}

function closePhone(r) {
  if (r.phoneStream) r.phoneStream.close();
  r.phoneStream = null;
}

// ---- on and off -------------------------------------------------------------------------

function armIdle(r) {
  clearTimeout(r.idleTimer);
  r.idleTimer = setTimeout(() => {
    if (room === r) prankOff();
  }, PRANK_IDLE_MS);
}

/** Opens a fresh room for the drawn pack and listens. */
export function prankOn() {
  if (prank.on || !prankAvailable()) return;
  room = {
    on: true, code: randomKey(), packId: appliedPackId, fireStream: null, phoneStream: null,
    claimed: false, claiming: false, claimFailed: false, claimTimer: null, claimTries: 0,
    fire: newFireState(), live: false, openedAt: null, retries: 0, reconnectTimer: null, reconnected: false,
    idleTimer: null, pending: [], phoneSeen: false,
  };
  prank.on = true;
  armIdle(room);
  prankListen(room);
}

/** Closes the room: streams, timers and pending scares end, the room is deleted. */
export function prankOff() {
  const r = room;
  if (r && r.on) {
    r.on = false;
    closeFire(r);
    closePhone(r);
    clearTimeout(r.reconnectTimer);
    clearTimeout(r.idleTimer);
    clearTimeout(r.claimTimer);
    r.reconnectTimer = null;
    r.claimTimer = null;
    for (const t of r.pending) clearTimeout(t);
    r.pending = [];
    deleteRoom(r);
  }
  prank.on = false;
  prankHide();
  prankPaint();
}

// ---- the card ---------------------------------------------------------------------------

/** Shows the card with the QR code, switching the remote on when it is off. */
export function prankShow() {
  if (!prankAvailable()) return;
  const card = $('prank');
  if (!card) return;
  if (!prank.on) prankOn();
  else armIdle(room);
  if (card.hidden && !releaseCard) releaseCard = holdModal(card);
  prankDraw();
  card.hidden = false;
  clearTimeout(cardTimer);
  cardTimer = setTimeout(prankHide, PRANK_CARD_MS);
  prankPhoneWatch();
  prankPaint();
  const hide = $('bPrankHide');
  if (hide) hide.focus({ preventScroll: true });
}

/** Hides the card; the remote stays on. */
export function prankHide() {
  clearTimeout(cardTimer);
  cardTimer = null;
  const card = $('prank');
  if (!card || card.hidden) return;
  card.hidden = true;
  if (room) closePhone(room);
  const release = releaseCard;
  releaseCard = null;
  if (release) release();
}

/** Draws the QR code of the phone link, once per room. */
export function prankDraw() {
  const qrBox = $('prankQr');
  if (!qrBox || !room || !room.on) return;
  const text = phoneLink(SERVICES.prank, room.code);
  if (drawnFor === text && qrBox.firstElementChild) return;
  const sym = qrSymbol(text);
  const n = sym.size;
  const side = n + 2 * PRANK_QUIET;
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('viewBox', '0 0 ' + side + ' ' + side);
  svg.setAttribute('shape-rendering', 'crispEdges');
  svg.setAttribute('aria-hidden', 'true');
  svg.setAttribute('focusable', 'false');
  const square = (x, y, w, fill) => {
    const rect = document.createElementNS(SVG_NS, 'rect');
    rect.setAttribute('x', String(x));
    rect.setAttribute('y', String(y));
    rect.setAttribute('width', String(w));
    rect.setAttribute('height', String(w));
    rect.setAttribute('fill', fill);
    svg.appendChild(rect);
  };
  square(0, 0, side, '#fff');
  for (let y = 0; y < n; y++) {
    for (let x = 0; x < n; x++) if (sym.dark(x, y)) square(x + PRANK_QUIET, y + PRANK_QUIET, 1, '#000');
  }
  qrBox.replaceChildren(svg);
  qrBox.dataset.modules = String(n);
  drawnFor = text;
}

// ---- painting ------------------------------------------------------------------------------

/** The state line's key: "" while off. */
function stateKey() {
  const r = room;
  if (!r || !r.on) return '';
  if (r.phoneSeen) return 'prank.connected';
  if (!r.live && (r.reconnected || r.retries > 0 || r.claimFailed)) return 'prank.offline';
  return 'prank.waiting';
}

/** The panel row after the pack status, built once when first needed. */
function panelRow() {
  let row = $('prankRow');
  if (row) return row;
  row = document.createElement('div');
  row.id = 'prankRow';
  row.className = 'row set';
  row.dataset.k = 'oPrank';
  const rt = document.createElement('div');
  rt.className = 'rt';
  const title = document.createElement('span');
  title.className = 'rtitle';
  title.id = 'oPrank-t';
  title.dataset.i18n = 'prank.title';
  const hint = document.createElement('span');
  hint.className = 'rhint';
  hint.id = 'oPrank-h';
  hint.dataset.i18n = 'prank.hint';
  rt.append(title, hint);
  const ctl = document.createElement('div');
  ctl.className = 'ctl';
  const btn = document.createElement('button');
  btn.type = 'button';
  btn.id = 'bPrank';
  btn.className = 'btn';
  btn.dataset.i18n = 'prank.open';
  btn.setAttribute('aria-describedby', 'oPrank-t oPrank-h');
  btn.addEventListener('click', () => prankShow());
  ctl.appendChild(btn);
  row.append(rt, ctl);
  return row;
}

/** Repaints the panel row, the HUD button, the card's language and the state line. */
export function prankPaint() {
  const available = prankAvailable();
  const status = $('themePackStatus');
  const host = status ? status.closest('.row') || status : null;
  const existing = $('prankRow');
  if (available && host) {
    const row = panelRow();
    if (host.nextElementSibling !== row) host.after(row);
    for (const el of row.querySelectorAll('[data-i18n]')) el.textContent = T(el.dataset.i18n);
  } else if (existing) {
    const had = existing.contains(document.activeElement);
    existing.remove();
    if (had) {
      const lib = $('bThemeLibrary');
      if (lib) lib.focus({ preventScroll: true });
    }
  }

  const hud = $('bHudPrank');
  if (hud) {
    if (!available && !hud.hidden && document.activeElement === hud) {
      const gear = $('gear');
      if (gear) gear.focus({ preventScroll: true });
    }
    hud.hidden = !available;
    hud.setAttribute('aria-pressed', prank.on ? 'true' : 'false');
    hud.setAttribute('aria-label', T('prank.title'));
    hud.title = T(prank.on ? 'prank.isOn' : 'prank.title');
  }

  const card = $('prank');
  if (card) {
    const lang = uiLang();
    card.lang = lang;
    card.dir = RTL.has(lang) ? 'rtl' : 'ltr';
    for (const el of card.querySelectorAll('[data-i18n]')) el.textContent = T(el.dataset.i18n);
  }
  const line = $('prankState');
  if (line) {
    const key = stateKey();
    line.textContent = key ? T(key) : '';
    line.classList.toggle('ok', key === 'prank.connected');
  }
}

/** After every apply of the settings: the remote turns off when it is no
 * longer available or another pack is drawn; the card hides when unavailable. */
export function prankSync() {
  const available = prankAvailable();
  if (prank.on && (!available || !room || room.packId !== appliedPackId)) prankOff();
  if (!available) prankHide();
  prankPaint();
}

/** The wall clock was set back by ms: the last scare's time moves back with it. */
export function prankSetBack(ms) {
  lastScare -= ms;
}

// ---- start-up ------------------------------------------------------------------------------

/** Keys while the card shows: none reaches the page's other handlers; Escape hides it. */
function cardKeys(e) {
  if (!prankCardShown()) return;
  e.stopPropagation();
  if (e.key === 'Escape') {
    e.preventDefault();
    prankHide();
  }
}

/** Start-up: the HUD button (hidden), the card's buttons and backdrop, its
 * keys, and the room's deletion when the page is left. */
export function initPrank() {
  onWallSetBack((ms) => prankSetBack(ms));
  const hud = $('hud');
  if (hud && !$('bHudPrank')) {
    const b = document.createElement('button');
    b.type = 'button';
    b.id = 'bHudPrank';
    b.className = 'hudb';
    b.hidden = true;
    b.setAttribute('aria-pressed', 'false');
    // A phone with two radio arcs.
    const svg = document.createElementNS(SVG_NS, 'svg');
    svg.setAttribute('viewBox', '0 0 24 24');
    svg.setAttribute('aria-hidden', 'true');
    for (const d of ['M7 5.5h7a1 1 0 0 1 1 1v13a1 1 0 0 1-1 1H7a1 1 0 0 1-1-1v-13a1 1 0 0 1 1-1Z', 'M9.5 18h2',
      'M17.5 7.5a3.5 3.5 0 0 1 0 5', 'M19.8 5.2a6.8 6.8 0 0 1 0 9.6']) {
      const p = document.createElementNS(SVG_NS, 'path');
      p.setAttribute('d', d);
      svg.appendChild(p);
    }
    b.appendChild(svg);
    b.addEventListener('click', (e) => {
      e.stopPropagation();
      prankShow();
    });
    // Left of the HUD's fixed buttons, as the HUD's order has it.
    const before = $('bHudRem');
    if (before && before.parentElement === hud) hud.insertBefore(b, before);
    else hud.appendChild(b);
  }
  const card = $('prank');
  if (card) {
    card.addEventListener('click', (e) => {
      if (e.target === card) prankHide();
    });
  }
  const hide = $('bPrankHide');
  if (hide) hide.addEventListener('click', () => prankHide());
  const off = $('bPrankOff');
  if (off) off.addEventListener('click', () => prankOff());
  document.addEventListener('keydown', cardKeys, true);
  window.addEventListener('pagehide', () => {
    if (room && room.on) deleteRoom(room, true);
  });
}
