// The prank remote's rules that need no DOM: the phone link, the reading of
// the realtime database's stream events into presses (every value from the
// stream is outside input and is type-checked here), and the QR symbol of the
// phone link.

import qrcode from 'qrcode-generator';

/** No press for this long: the remote turns off. */
export const PRANK_IDLE_MS = 30 * 60 * 1000;
/** Least time between two scares. */
export const PRANK_GAP_MS = 3000;
/** A press older than this (by the server's clock) is ignored. */
export const PRANK_LATE_MS = 60000;
/** The card hides itself after this long. */
export const PRANK_CARD_MS = 5 * 60 * 1000;
/** Modules of quiet zone around the QR code. */
export const PRANK_QUIET = 4;
/** How long a delayed press waits. */
export const PRANK_DELAY_MS = 5000;
/** A fire stream open at least this long resets the reconnect back-off. */
export const PRANK_STEADY_MS = 30000;
/** A request to the realtime database, its answer read included, is aborted after this. */
export const PRANK_FETCH_MS = 15000;

/** Wait before reconnect number n (0, 1, ...): 1 s doubling, at most 30 s. */
export function reconnectWait(n) {
  return Math.min(30000, 1000 * 2 ** n);
}

/** Wait before claim retry number n (0, 1, ...): 2 s doubling, at most 30 s. */
export function claimWait(n) {
  return Math.min(30000, 2000 * 2 ** n);
}

/** The phone's address for a room: the prank page and the code as fragment,
 * which the phone's browser does not send to the page's server. */
export function phoneLink(base, code) {
  return String(base).replace(/\/+$/, '') + '/p/#' + code;
}

/** Where a room's data lives in the realtime database. */
export function roomUrl(base, code, leaf) {
  return String(base).replace(/\/+$/, '') + '/pranks/' + code + (leaf ? '/' + leaf : '') + '.json';
}

/** The fire stream's part of a room record, fresh. */
export function newFireState() {
  return { first: true, node: {}, lastAt: 0, baseline: null, offset: null };
}

function isPlainObject(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

/**
 * Reads one "put" or "patch" event of the fire stream into the state and
 * answers the press it carries ({ at, delay }) or null. `now` is the local
 * time. Steps: the event text must be a JSON object with a string "path"; the
 * first "put" of "/" after opening is the opening snapshot; "/" replaces (put)
 * or merges into the node, another path sets only its first segment's "at"
 * or "delay"; the press time must be a finite number newer than the last one
 * seen, after the claim's baseline (or, before one is known, not the opening
 * snapshot), and not older than PRANK_LATE_MS by the estimated server clock.
 */
export function fireEvent(state, type, text, now) {
  let ev;
  try {
    ev = JSON.parse(text);
  } catch (e) {
    return null;
  }
  if (!isPlainObject(ev) || typeof ev.path !== 'string') return null;
  const snapshot = state.first && type === 'put' && ev.path === '/';
  state.first = false;
  if (ev.path === '/') {
    if (type === 'put') state.node = {};
    if (isPlainObject(ev.data)) {
      for (const k of Object.keys(ev.data)) if (k === 'at' || k === 'delay') state.node[k] = ev.data[k];
    }
  } else {
    const key = ev.path.split('/').filter(Boolean)[0];
    if (key === 'at' || key === 'delay') state.node[key] = ev.data;
  }
  const at = state.node.at;
  if (typeof at !== 'number' || !Number.isFinite(at) || !(at > state.lastAt)) return null;
  state.lastAt = at;
  if (state.baseline !== null) {
    if (at <= state.baseline) return null;
  } else if (snapshot) {
    return null;
  }
  if (state.offset !== null && now + state.offset - at > PRANK_LATE_MS) return null;
  return { at, delay: state.node.delay === 5 ? 5 : 0 };
}

/** The claim's answer: the server's time from {"at": <ms>}, or null. */
export function claimTime(answer) {
  const at = isPlainObject(answer) ? answer.at : undefined;
  return typeof at === 'number' && Number.isFinite(at) ? at : null;
}

/** The phone node's "put": true when its data is neither null nor missing. */
export function phoneSeen(text) {
  try {
    const ev = JSON.parse(text);
    return isPlainObject(ev) && ev.data !== null && ev.data !== undefined;
  } catch (e) {
    return false;
  }
}

/** UTF-8 bytes for the encoder's byte mode (the library reads one byte per
 * UTF-16 unit unless told). */
function utf8Bytes(s) {
  return [...new TextEncoder().encode(s)];
}

/** Error correction levels above M, strongest first. */
const BOOST = ['H', 'Q'];

/**
 * The QR symbol of a text (ISO/IEC 18004, byte mode in UTF-8): the smallest
 * version that holds it at level M, at the strongest level that still fits
 * that version, the mask chosen by the encoder. Answers { size, dark(x, y) }.
 */
export function qrSymbol(text) {
  qrcode.stringToBytes = utf8Bytes;
  const make = (version, level) => {
    const qr = qrcode(version, level);
    qr.addData(text, 'Byte');
    qr.make();
    return qr;
  };
  let qr = make(0, 'M');
  const version = (qr.getModuleCount() - 17) / 4;
  for (const level of BOOST) {
    try {
      qr = make(version, level);
      break;
    } catch (e) {
      // It does not fit this version at that level: try the next.
    }
  }
  const size = qr.getModuleCount();
  return { size, dark: (x, y) => qr.isDark(y, x) === true };
}
