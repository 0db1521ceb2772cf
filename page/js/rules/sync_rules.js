// The rules of library sync that need no DOM: the link key's syntax and how
// the page makes one, the check code shown while the website confirms it,
// and what the page takes from the library document (an outside answer:
// only store ids, each checked, ever leave it).

import { STORE_ID } from './store_themes.js';

/** A link key: 32 to 128 characters of A-Z, a-z, 0-9, "_" and "-". */
export const SYNC_KEY = /^[A-Za-z0-9_-]{32,128}$/;
/** How many entries of the document's list are read. */
export const SYNC_IDS_MAX = 500;

/** The alphabet of the check code, in the order its positions count. */
const CODE_ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';

/** True when k is a string of the link key syntax. */
export function isSyncKey(k) {
  return typeof k === 'string' && SYNC_KEY.test(k);
}

/** 32 random bytes from the platform's cryptographic source, base64 with the
 * URL-safe alphabet and without "=" (43 characters). Throws when the page has
 * no cryptographic source: a guessable key would be worse than none. */
export function randomKey() {
  const bytes = new Uint8Array(32);
  globalThis.crypto.getRandomValues(bytes);
  let bin = '';
  for (const b of bytes) bin += String.fromCharCode(b);
  return btoa(bin).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

/** The page can make keys: it has the cryptographic random source. */
export function canMakeKeys() {
  return !!(globalThis.crypto && typeof globalThis.crypto.getRandomValues === 'function');
}

/** The four-digit code both the page and the website show for a key: the
 * positions of its first three characters read as a base-64 number, mod 10000. */
export function syncCode(key) {
  const p = [0, 1, 2].map((i) => Math.max(0, CODE_ALPHABET.indexOf(String(key).charAt(i))));
  const v = p[0] * 4096 + p[1] * 64 + p[2];
  return String(v % 10000).padStart(4, '0');
}

/** The list of typed values of a library document, or null when it has none. */
function idValues(doc) {
  const ids = doc && typeof doc === 'object' && doc.fields && typeof doc.fields === 'object' ? doc.fields.ids : null;
  const arr = ids && typeof ids === 'object' ? ids.arrayValue : null;
  return arr && typeof arr === 'object' && !Array.isArray(arr) ? arr : null;
}

/** The document is a library: it has an ids array (an empty one counts). */
export function isLibraryDoc(doc) {
  return idValues(doc) !== null;
}

/** The store ids a library document lists, in its order: of its first 500
 * entries, each string value that is a store id, not a built-in theme id,
 * and not taken already. Anything else in the document is ignored. */
export function libraryIds(doc, builtins) {
  const arr = idValues(doc);
  const values = arr && Array.isArray(arr.values) ? arr.values.slice(0, SYNC_IDS_MAX) : [];
  const out = [];
  for (const v of values) {
    const id = v && typeof v === 'object' ? v.stringValue : undefined;
    if (typeof id !== 'string' || !STORE_ID.test(id) || builtins.includes(id) || out.includes(id)) continue;
    out.push(id);
  }
  return out;
}

/** The document store's address of the library document for a key. */
export function libraryDocUrl(base, key) {
  return String(base).replace(/\/+$/, '') + '/links/' + encodeURIComponent(key);
}

/** The website's connect page for a new key. */
export function connectUrl(site, key) {
  return String(site).replace(/\/+$/, '') + '/connect?k=' + encodeURIComponent(key);
}

/** A count written with Bengali digits (U+09E6 to U+09EF) in Bengali, else as it is. */
export function countText(n, lang) {
  const t = String(n);
  return lang === 'bn' ? t.replace(/[0-9]/g, (d) => String.fromCharCode(0x09e6 + d.charCodeAt(0) - 48)) : t;
}
