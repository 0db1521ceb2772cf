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
const PATH_MARK = /[\\/]|%(?:25)*(?:2f|5c)/i;
/** A slash between two short words ("I/O", "A/B", "Blob/File", "and/or")
 * is a word of the message, not a path: the run holds nothing else but
 * brackets around it and the punctuation after it. */
const WORD_PAIR = /^[(\[]?\p{L}{1,4}\/\p{L}{1,4}[)\].,;:!?]*$/u;
/** A protocol and its version ("HTTP/2", "HTTP/1.1") is a word too. */
const PROTOCOL_VERSION = /^[(\[]?[A-Z]{2,6}\/\d(?:\.\d)?[)\].,;:!?]*$/;
/** A path that begins at a root: "/", "\\\\" (a share), "~/", a drive ("C:\",
 * "C:/"), raw or percent-encoded, then a name; or a "file:" address; at the
 * start of its run or after an opening bracket, a quote or "=". Such a path
 * may hold spaces ("/home/alice/Secret Plans.txt"), so it goes to the end of
 * its line. A separator standing alone ("token / in") is no root. */
const SEP = '(?:[\\\\/]|%(?:25)*(?:2f|5c))';
const ROOTED = new RegExp(
  `(?:^|[=(\\[<{'"])(?:(?:~|\\p{L}(?::|%(?:25)*3a))?${SEP}{1,2}(?=[\\p{L}\\p{N}_.~$%-])|file:)`, 'iu');
/** A word that ends in a file name's extension ("plan.txt", "x.json)"). */
const FILE_NAME = /[\p{L}\p{N}_-]\.\p{L}[\p{L}\p{N}]{0,7}[)\]}>.,;:!?'"]*$/u;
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
/** A hardware address: six (MAC) or eight (EUI-64) groups of two
 * hexadecimal digits, all joined by colons or all by hyphens. A time or a
 * date has fewer groups. */
const HARDWARE = /(?<![\p{L}\p{N}_:-])[0-9a-f]{2}([:-])[0-9a-f]{2}(?:\1[0-9a-f]{2}){4}(?:\1[0-9a-f]{2}\1[0-9a-f]{2})?(?![\p{L}\p{N}_]|[:-][0-9a-f])/iu;
/** A telephone link: the run that holds it goes, with the groups of digits
 * that follow it after blanks ("tel:+44 20 7946 0958"). */
const TEL_MARK = /(?<![\p{L}\p{N}])tel:/iu;
const NUMBER_GROUP = /^[+\d().-]+$/;
/** What a single-quoted text may be and stay: an identifier. */
const IDENTIFIER = /^[\p{L}\p{N}_$.]{0,40}$/u;
const WORD_END = /[\p{L}\p{M}\p{N}]$/u;
const WORD_START = /^[\p{L}\p{N}]/u;
/** Quotes that the engine never puts around a name it reports: curly
 * (English, German and Polish low-high, Swedish right-right), angle,
 * corner and back quotes, opening and closing mark in pairs. Whatever they
 * hold goes, as with double quotes. */
const OTHER_QUOTES = /\u201c[^\u201d]*\u201d|\u201e[^\u201c\u201d]*[\u201c\u201d]|\u201d[^\u201c\u201d]*\u201d|\u2018[^\u2019]*\u2019|\u201a[^\u2018\u2019]*[\u2018\u2019]|\u00ab[^\u00bb]*\u00bb|\u00bb[^\u00ab]*\u00ab|\u2039[^\u203a]*\u203a|\u203a[^\u2039]*\u2039|\u300c[^\u300d]*\u300d|\u300e[^\u300f]*\u300f|`[^`]*`/g;

/** True when a run of non-blank characters holds an address: e-mail, IP,
 * hardware, or a host with its port. */
function addressRun(run, previous) {
  if (AT_MARK.test(run) || HOST_PORT.test(run) || BARE_HOST_PORT.test(run) || IPV6_BRACKETED.test(run)) return true;
  if (HARDWARE.test(run)) return true;
  if (IPV4.test(run) && !(VERSION_WORD.test(previous) && VERSION_FOUR.test(run))) return true;
  for (const m of run.matchAll(HEX_COLONS)) {
    if (m[0].includes('::') || m[0].split(':').length === 8) return true;
  }
  return false;
}

/** The single quote at or after `from` that `fits` (a position test), or -1. */
function quoteAt(s, from, fits) {
  for (let k = s.indexOf("'", from); k >= 0; k = s.indexOf("'", k + 1)) if (fits(k)) return k;
  return -1;
}

/** Every text in single quotes emptied, unless it is an identifier. An
 * apostrophe inside a word (couldn't, Bob's) neither opens nor closes one:
 * an opening quote follows no letter or digit, a closing one is followed by
 * none. A scan, not a pattern, so that a long message of unclosed quotes
 * costs no more than a short one per character. */
function emptySingleQuotes(s) {
  const opens = (k) => !WORD_END.test(s.slice(Math.max(0, k - 2), k));
  const closes = (k) => !WORD_START.test(s.slice(k + 1, k + 3));
  let out = '';
  let done = 0;
  for (;;) {
    const open = quoteAt(s, done, opens);
    if (open < 0) break;
    // No closing quote after this one is none after any later one either.
    const close = quoteAt(s, open + 1, closes);
    if (close < 0) break;
    const inner = s.slice(open + 1, close);
    out += s.slice(done, open) + (IDENTIFIER.test(inner) ? "'" + inner + "'" : "''");
    done = close + 1;
  }
  return out + s.slice(done);
}

/** A word that reads as a folder's name rather than a word of the message:
 * it begins with a capital letter or a digit and does not end a phrase. */
const NAME_WORD = /^[\p{Lu}\p{N}][\p{L}\p{M}\p{N}_\-.&+~#]*$/u;

/** Whether a run of non-blank characters holds a path's separator (not a
 * slash between two short words, nor a protocol's version). */
function pathRun(run) {
  return PATH_MARK.test(run) && !WORD_PAIR.test(run) && !PROTOCOL_VERSION.test(run);
}

/** A line without its paths. `parts` alternate runs of non-blank characters
 * (even places) and the blanks between them. A path from a root goes to the
 * end of the line. A relative one whose folder names hold spaces ("My
 * Documents/secret plan.txt": name-like words just before its run, and a file
 * name at or after it) goes from those words to the end of the line too. Any
 * other run holding a separator ("Width/height", "settings/backup.json") is
 * one word of its own: it goes, and the words after it stay. */
function dropPaths(line) {
  const parts = line.split(/(\s+)/);
  let lastFile = -1;
  for (let i = 0; i < parts.length; i += 2) if (FILE_NAME.test(parts[i])) lastFile = i;
  for (let i = 0; i < parts.length; i += 2) {
    if (!pathRun(parts[i])) continue;
    if (ROOTED.test(parts[i])) return parts.slice(0, i).join('');
    let from = i;
    while (from >= 2 && NAME_WORD.test(parts[from - 2]) && !parts[from - 2].endsWith('.')) from -= 2;
    if (from < i && lastFile >= i) return parts.slice(0, from).join('');
    parts[i] = '';
  }
  return parts.join('');
}

/** An error message with nothing in it that could name the user or their
 * files: quoted texts are emptied (single-quoted identifiers of up to 40
 * characters stay; an apostrophe inside a word is no quote; curly, angle,
 * corner and back quotes are emptied whatever they hold); paths go (see
 * dropPaths: "/" or "\\", raw or percent-encoded, but not a slash between
 * two short words as in "I/O"); runs holding an address go (e-mail, IP,
 * hardware, a host with its port; a four-part number after "version" is no
 * IP), and a "tel:" link with the digit groups after it; white space is
 * folded; at most 120 characters. */
export function cleanStatsError(message) {
  const text = message === undefined || message === null ? '' : String(message);
  const lines = text.split(/\r?\n|\r/).map((line) => {
    let s = line.replace(/"[^"]*"/g, '""');
    s = emptySingleQuotes(s);
    s = s.replace(OTHER_QUOTES, (whole) => whole[0] + whole[whole.length - 1]);
    const runs = dropPaths(s).split(/(\s+)/);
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
