// What a usage event may hold, decided without the page: the properties kept
// from a caller, the cleaning of error messages (no paths, addresses or quoted
// text leave the machine), the coarse theme and screen descriptions, and the
// installation id's form. No DOM here.

import { STORE_ID } from './store_themes.js';
import { BUILTIN_THEMES } from './themes.js';

/** Texts in events are cut to this many characters. */
export const STATS_TEXT_MAX = 120;

/** A version 4 UUID in lower-case hexadecimal with hyphens. */
const STATS_ID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

/** The properties of a caller that an event keeps: numbers, booleans and
 * texts (cut to 120 characters); anything else is dropped. */
export function statsProps(props) {
  const out = {};
  if (props === null || typeof props !== 'object') return out;
  for (const k of Object.keys(props)) {
    const v = props[k];
    if (typeof v === 'boolean') out[k] = v;
    else if (typeof v === 'number' && Number.isFinite(v)) out[k] = v;
    else if (typeof v === 'string') out[k] = v.slice(0, STATS_TEXT_MAX);
  }
  return out;
}

/** A separator of a path or an address: a slash or a backslash, also
 * percent-encoded (once or more: "%2F", "%252F"). */
const PATH_MARK = /[\\/]|%(?:25)*(?:2f|5c)/gi;
/** A slash between two short words ("I/O", "A/B", "Blob/File", "and/or")
 * is a word of the message, not a path: the run holds nothing else but
 * brackets around it and the punctuation after it. */
const WORD_PAIR = /^[(\[]?\p{L}{1,4}\/\p{L}{1,4}[)\].,;:!?]*$/u;
/** An at sign, also full-width or small, also percent-encoded: a run
 * holding one is an e-mail address. */
const AT_MARK = /[@\uff20\ufe6b]|%(?:25)*40|%(?:25)*ef%(?:25)*(?:bc%(?:25)*a0|b9%(?:25)*ab)/i;
/** An IPv4 address, with or without its port (a version number with a
 * letter before it, "v2.0.10.4", is none). */
const IPV4 = /(?<![\p{L}\p{N}.])\d{1,3}(?:\.\d{1,3}){3}(?![\p{L}\p{N}]|\.\d)/u;
/** A host name (its last label begins with a letter) or "localhost", with a
 * port. */
const HOST_PORT = /(?<![\p{L}\p{N}.-])(?:localhost|[\p{L}\p{N}-]+(?:\.[\p{L}\p{N}-]+)*\.\p{L}[\p{L}\p{N}-]*):\d{1,5}(?!\p{N})/iu;
/** A host of one label ("myserver"), beginning with a letter, with a port:
 * the port has at least two digits, so that a name with a line or step
 * number ("hotel:5") stays. */
const BARE_HOST_PORT = /(?<![\p{L}\p{N}._:-])\p{L}[\p{L}\p{N}_-]*:\d{2,5}(?![\p{N}])/u;
/** A four-part number after the word "version" is that version, not an IPv4
 * address. */
const VERSION_WORD = /^[(\[]?version:?$/i;
const VERSION_FOUR = /^\d+(?:\.\d+){3}[),.;:!?]*$/;
/** An IPv6 address in brackets, with its zone if any ("[fe80::1%eth0]"). */
const IPV6_BRACKETED = /\[[0-9a-f]*:[0-9a-f:.]*(?:%[\p{L}\p{N}]+)?\]/iu;
/** Groups of hexadecimal digits joined by colons, standing alone: an IPv6
 * address when it holds "::" or all eight groups (a time as 23:59:59 has
 * neither). */
const HEX_COLONS = /(?<![\p{L}\p{N}_:])(?:[0-9a-f]{0,4}:){2,7}[0-9a-f]{0,4}(?![\p{L}\p{N}_:])/giu;
/** A telephone link: the run that holds it goes, with the groups of digits
 * that follow it after blanks ("tel:+44 20 7946 0958"). */
const TEL_MARK = /(?<![\p{L}\p{N}])tel:/iu;
const NUMBER_GROUP = /^[+\d().-]+$/;
/** Quotes that the engine never puts around a name it reports: curly
 * (English, German and Polish low-high, Swedish right-right), angle,
 * corner and back quotes, opening and closing mark in pairs. Whatever they
 * hold goes, as with double quotes. */
const OTHER_QUOTES = /\u201c[^\u201d]*\u201d|\u201e[^\u201c\u201d]*[\u201c\u201d]|\u201d[^\u201c\u201d]*\u201d|\u2018[^\u2019]*\u2019|\u201a[^\u2018\u2019]*[\u2018\u2019]|\u00ab[^\u00bb]*\u00bb|\u00bb[^\u00ab]*\u00ab|\u2039[^\u203a]*\u203a|\u203a[^\u2039]*\u2039|\u300c[^\u300d]*\u300d|\u300e[^\u300f]*\u300f|`[^`]*`/g;

/** True when a run of non-blank characters holds an address: e-mail, IP,
 * or a host with its port. */
function addressRun(run, previous) {
  if (AT_MARK.test(run) || HOST_PORT.test(run) || BARE_HOST_PORT.test(run) || IPV6_BRACKETED.test(run)) return true;
  if (IPV4.test(run) && !(VERSION_WORD.test(previous) && VERSION_FOUR.test(run))) return true;
  for (const m of run.matchAll(HEX_COLONS)) {
    if (m[0].includes('::') || m[0].split(':').length === 8) return true;
  }
  return false;
}

/** A word that reads as a folder's name rather than a word of the message:
 * it begins with a capital letter or a digit and does not end a phrase. */
const NAME_WORD = /^[\p{Lu}\p{N}][\p{L}\p{M}\p{N}_\-.&+~#]*$/u;
const BLANK = /\s/;

/** Whether `c` ends a run of non-blank characters: a blank or a quote. */
function runEdge(c) {
  return BLANK.test(c) || c === '"' || c === "'";
}

/** Whether the separator at `at` in `s` stands in a run that is two short
 * words joined by a slash. */
function inWordPair(s, at) {
  let begin = at;
  while (begin > 0 && !runEdge(s[begin - 1])) begin--;
  let end = at;
  while (end < s.length && !runEdge(s[end])) end++;
  return WORD_PAIR.test(s.slice(begin, end));
}

/** Where the path that holds the separator at `at` in `s` begins: at the
 * start of its run of non-blank characters (a quote ends a run too); and as
 * a relative path may start with folder names holding spaces ("My
 * Documents/"), the name-like words just before the run go with it, while
 * the message's own words (lower-case, or ending a phrase as "TypeError:"
 * does) stop it. */
function pathStart(s, at) {
  let start = at;
  while (start > 0 && !runEdge(s[start - 1])) start--;
  for (;;) {
    let end = start;
    while (end > 0 && BLANK.test(s[end - 1])) end--;
    if (end === start || end === 0) return start;
    let begin = end;
    while (begin > 0 && !BLANK.test(s[begin - 1])) begin--;
    const word = s.slice(begin, end);
    if (!NAME_WORD.test(word) || word.endsWith('.')) return start;
    start = begin;
  }
}

/** An error message with nothing in it that could name the user or their
 * files: quoted texts are emptied (single-quoted identifiers of up to 40
 * characters stay; curly, angle, corner and back quotes are emptied
 * whatever they hold); a path or address ("/" or "\\", raw or
 * percent-encoded, anywhere in a run of non-blank characters, but not a
 * slash between two short words as in "I/O") goes from its
 * start to the end of its line, since a path may hold spaces
 * ("/home/alice/Secret Plans.txt"), and a relative one starts with the folder
 * names just before that run ("My Documents/secret plan.txt"); runs holding
 * an address without a slash go (e-mail, IP, a host with its port; a
 * four-part number after "version" is no IP), and a
 * "tel:" link with the digit groups after it; white space is folded; at most
 * 120 characters. */
export function cleanStatsError(message) {
  const text = message === undefined || message === null ? '' : String(message);
  const lines = text.split(/\r?\n|\r/).map((line) => {
    let s = line.replace(/"[^"]*"/g, '""');
    s = s.replace(/'([^']*)'/g, (whole, inner) => (/^[\p{L}\p{N}_$.]{0,40}$/u.test(inner) ? whole : "''"));
    s = s.replace(OTHER_QUOTES, (whole) => whole[0] + whole[whole.length - 1]);
    const mark = [...s.matchAll(PATH_MARK)].find((m) => !inWordPair(s, m.index));
    if (mark) s = s.slice(0, pathStart(s, mark.index));
    const runs = s.split(/(\s+)/);
    let phone = false;
    for (let i = 0; i < runs.length; i += 2) {
      if (TEL_MARK.test(runs[i])) phone = true;
      else if (phone && !NUMBER_GROUP.test(runs[i])) phone = false;
      if (phone || addressRun(runs[i], i >= 2 ? runs[i - 2] : '')) runs[i] = '';
    }
    return runs.join('');
  });
  return lines.join(' ').replace(/\s+/g, ' ').trim().slice(0, STATS_TEXT_MAX);
}

/** The theme as events describe it: { kind, id }, with "other" for a pack
 * whose id is not a store id or a value that is no built-in theme. */
export function statsTheme(value) {
  const v = typeof value === 'string' ? value : '';
  if (v.startsWith('pack:')) {
    const id = v.slice(5);
    return { kind: 'pack', id: STORE_ID.test(id) ? id : 'other' };
  }
  return { kind: 'builtin', id: BUILTIN_THEMES.includes(v) ? v : 'other' };
}

/** The screen's size class from its larger side in device pixels. */
export function screenClass(width, height, ratio) {
  const r = typeof ratio === 'number' && Number.isFinite(ratio) && ratio > 0 ? ratio : 1;
  const w = Math.round(Math.max(Number(width) || 0, Number(height) || 0) * r);
  if (w < 1280) return '<1280';
  if (w < 1920) return '1280-1919';
  if (w < 2560) return '1920-2559';
  if (w < 3840) return '2560-3839';
  return '3840+';
}

/** Whether id is an installation id of the right form. */
export function statsIdOk(id) {
  return typeof id === 'string' && STATS_ID.test(id);
}

/** An installation id from 16 random bytes: version 4, variant 10. */
export function statsIdFrom(bytes) {
  const b = Array.from(bytes, (x) => x & 255);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const hex = b.map((x) => x.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20, 32)}`;
}

/** One queued event: the caller's kept properties, then the common ones
 * (installation id, version, host kind, and the service told not to locate
 * the sender or keep a person profile), stamped with the time in UTC. */
export function statsEvent(name, props, common, now) {
  const properties = statsProps(props);
  Object.assign(properties, {
    distinct_id: common.id,
    app_version: common.version,
    platform: common.platform,
    $geoip_disable: true,
    $process_person_profile: false,
  });
  return { event: String(name), properties, timestamp: new Date(now).toISOString() };
}

/** The longest wait a Retry-After may ask for: a day. */
export const RETRY_AFTER_MAX = 24 * 3600 * 1000;

/** The wait a Retry-After header asks for, in ms from nowMs: whole seconds
 * or an HTTP date, capped at a day; null when there is none or it is not
 * readable. A date in the past asks for no wait (0). */
export function retryAfterMs(value, nowMs) {
  if (typeof value !== 'string') return null;
  const v = value.trim();
  if (v === '') return null;
  let ms;
  if (/^\d+$/.test(v)) {
    ms = Number(v) * 1000;
  } else {
    const at = Date.parse(v);
    if (!Number.isFinite(at) || !/[A-Za-z]/.test(v)) return null;
    ms = at - nowMs;
  }
  return Math.min(RETRY_AFTER_MAX, Math.max(0, ms));
}
