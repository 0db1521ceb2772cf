// The weather's plain rules, without the page: the city list and its search,
// reading the forecast service's compact answer, the current point of a
// series, when to ask again, the temperature text, condition names and their
// upper-casing, and which name fits the strip. weather.js wires them to the
// page.

import NAMES from '../../data/weather_names.json' with { type: 'json' };
import FORMER_LABELS from '../../data/city_former_labels.json' with { type: 'json' };

/** Never ask the forecast service sooner than this after the last request. */
export const WX_SOONEST = 15 * 60000;
/** Always ask again by this long after the last request. */
export const WX_LATEST = 60 * 60000;
/** The service's compact forecast, below its address. */
export const WX_PATH = '/weatherapi/locationforecast/2.0/compact';

/** The ten states, in the column order of the state-name tables. */
export const WX_HA_KEYS = Object.freeze(NAMES.keys);
/** Symbol code (without day/night suffix) → [English name, Norwegian name]. */
export const WX_MET = Object.freeze(NAMES.met);
/** Symbol code → state. */
export const WX_HA_OF = Object.freeze(NAMES.haOf);
export const WX_HA = Object.freeze(NAMES.tables.WX_HA);
export const WX_HA22 = Object.freeze(NAMES.tables.WX_HA22);
export const WX_WD = Object.freeze(NAMES.tables.WX_WD);
export const WX_BREEZY = Object.freeze(NAMES.tables.WX_BREEZY);
export const WX_GNOME = Object.freeze(NAMES.tables.WX_GNOME);
/** The state-name tables in the order their names are tried. */
export const WX_BY_STATE = Object.freeze([WX_HA, WX_HA22, WX_WD, WX_BREEZY, WX_GNOME]);

// ---- cities ------------------------------------------------------------------

/** The rows of the city list text, parsed: { name, cc, lat, lon, loc, region }.
 * `region` (a sixth field, "" when missing) tells apart cities of one name in
 * one country. */
export function parseCities(text) {
  const out = [];
  for (const row of String(text || '').split('\n')) {
    const f = row.split('\t');
    if (f.length < 4 || !f[0]) continue;
    const lat = Number(f[2]);
    const lon = Number(f[3]);
    if (!Number.isFinite(lat) || !Number.isFinite(lon)) continue;
    out.push({ name: f[0], cc: f[1], lat, lon, loc: f[4] ? f[4].split(';').filter((a) => a !== '') : [], region: f[5] || '' });
  }
  return out;
}

/** A city's label: its name, its region where the name repeats in its
 * country, and its country code, joined by ", ". */
export function cityLabel(city) {
  return city.name + (city.region ? ', ' + city.region : '') + ', ' + city.cc;
}

/** The label the city had before labels carried regions: name and country.
 * Stored settings may hold it; it names the first such city in list order. */
function cityOldLabel(city) {
  return city.name + ', ' + city.cc;
}

// Bidirectional formatting characters: marks, embeddings, overrides, isolates.
const CITY_BIDI = /[\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]/g;
// Letters that carry their difference in the letter itself, not in a mark
// that decomposition would split off.
const CITY_LETTERS = { 'ł': 'l', 'ø': 'o', 'đ': 'd', 'ð': 'd', 'ħ': 'h', 'ı': 'i', 'ŀ': 'l', 'ß': 'ss', 'æ': 'ae', 'œ': 'oe', 'þ': 'th' };
const CITY_LETTER_RE = /[łøđðħıŀßæœþ]/g;
// Apostrophe look-alikes: Xi’an, Xi'an and Xiʼan are one name.
const CITY_QUOTES = /[\u2018\u2019\u02BC\u02BB\u0060\u00B4]/g;
// Hyphens join the words of a name as blanks do: Saint-Étienne, Saint Etienne.
const CITY_HYPHENS = /[-\u2010\u2011]/g;
// Saint in its spellings as a word of its own: St. Louis, St Helens, Saint
// Paul, Sankt-Peterburg. A bare "st" at the end is left alone: it may be the
// start of Stockholm (suggestCities tries both).
const CITY_SAINT = /(^| )(?:st\.|(?:st|saint|sankt)(?= )|(?:saint|sankt)$)/g;
// An umlaut spelled out (ue, oe, ae), as German and Swedish names are typed
// without ü, ö and ä: muenchen for München.
const CITY_UMLAUT = /([aouAOU])\u0308/g;

/** A name or typed text as the search compares it: without bidirectional
 * controls, in compatibility decomposition (NFKD) without its nonspacing and
 * enclosing marks, lower-cased, with ł, ø, ß and the like spelled plainly,
 * hyphens as blanks, "st", "st." and "sankt" as "saint", and blanks
 * collapsed. With `umlauts` spelled, ä, ö and ü become ae, oe and ue instead
 * of a, o and u. Spacing vowel signs (as in Devanagari) are letters of their
 * script and stay. */
export function cityFold(text, umlauts = false) {
  let s = String(text === undefined || text === null ? '' : text)
    .replace(CITY_BIDI, '')
    .normalize('NFKD');
  if (umlauts) s = s.replace(CITY_UMLAUT, '$1e');
  return s
    .replace(/[\p{Mn}\p{Me}]/gu, '')
    .toLowerCase()
    .replace(CITY_LETTER_RE, (ch) => CITY_LETTERS[ch])
    .replace(CITY_QUOTES, "'")
    .replace(CITY_HYPHENS, ' ')
    .replace(/\s+/g, ' ')
    .trim()
    .replace(CITY_SAINT, '$1saint ')
    .replace(/ +/g, ' ')
    .trim();
}

/** Both folds of a text: [plain, umlauts spelled out]. Two texts are the same
 * name when either fold agrees, so that München matches munchen and muenchen
 * while Buenos Aires still needs its own "ue". */
function cityFolds(text) {
  return [cityFold(text), cityFold(text, true)];
}

const foldsEqual = (a, b) => a[0] === b[0] || a[1] === b[1];
const foldsStart = (a, b) => a[0].startsWith(b[0]) || a[1].startsWith(b[1]);

// Each city's folded label, old label, name and aliases, made once per city.
const cityKeys = new WeakMap();

function keysOf(city) {
  let k = cityKeys.get(city);
  if (!k) {
    k = { label: cityFolds(cityLabel(city)), old: cityFolds(cityOldLabel(city)), name: cityFolds(city.name), loc: city.loc.map(cityFolds) };
    cityKeys.set(city, k);
  }
  return k;
}

/** The labels the list gave cities it now shows by another name (GeoNames'
 * "Caloocan City, PH", now "Caloocan, PH") → their labels now. Settings
 * stored before a rename hold the former one. */
const CITY_FORMER_LABELS = Object.freeze(FORMER_LABELS);

// The former labels folded, made on first need.
let formerFolded = null;

/** The label now of a former label, compared with case ignored, then folded;
 * null when the text is none. */
function labelNowOf(q, f) {
  const pairs = Object.entries(CITY_FORMER_LABELS);
  const exact = pairs.find(([was]) => was.toLowerCase() === q);
  if (exact) return exact[1];
  if (formerFolded === null) formerFolded = pairs.map(([was, now]) => [cityFolds(was), now]);
  const folded = formerFolded.find(([was]) => foldsEqual(was, f));
  return folded ? folded[1] : null;
}

/** The first city whose label, else former label (name and country), else
 * name, else one of whose aliases equals the text; each first compared with
 * case ignored, then folded (see cityFold), so that an exact spelling wins
 * over a folded one. Else, when the text is the label of a city before the
 * list renamed it, that city. Null for none or an empty text. */
export function findCityIn(list, text) {
  const raw = String(text === undefined || text === null ? '' : text).replace(CITY_BIDI, '').trim();
  const q = raw.toLowerCase();
  const f = cityFolds(raw);
  if (!f[0]) return null;
  const tiers = [
    (c) => cityLabel(c).toLowerCase() === q,
    (c) => foldsEqual(keysOf(c).label, f),
    (c) => cityOldLabel(c).toLowerCase() === q,
    (c) => foldsEqual(keysOf(c).old, f),
    (c) => c.name.toLowerCase() === q,
    (c) => foldsEqual(keysOf(c).name, f),
    (c) => c.loc.some((a) => a.toLowerCase() === q),
    (c) => keysOf(c).loc.some((a) => foldsEqual(a, f)),
  ];
  for (const hit of tiers) {
    const c = list.find(hit);
    if (c) return c;
  }
  const now = labelNowOf(q, f);
  return now === null ? null : list.find((c) => cityLabel(c) === now) || null;
}

/** Up to `max` suggestions for typed text of at least 2 characters, in list
 * order: cities whose label begins with it, or else one of whose aliases does
 * (that alias is shown before the label, joined by " · "); both sides folded
 * (see cityFold). Each is { city, label, text }: `text` is what the box shows. */
export function suggestCities(list, typed, max = 20) {
  const q = cityFolds(typed);
  if (Array.from(q[0]).length < 2) return [];
  // A bare "st" being typed may begin Stockholm or stand for Saint.
  const saint = /(^| )st$/.test(q[0]) ? q.map((x) => x.replace(/st$/, 'saint')) : null;
  const starts = (k) => foldsStart(k, q) || (saint !== null && foldsStart(k, saint));
  const out = [];
  for (const c of list) {
    const k = keysOf(c);
    let text = null;
    if (starts(k.label)) text = cityLabel(c);
    else {
      const i = k.loc.findIndex(starts);
      if (i >= 0) text = c.loc[i] + ' · ' + cityLabel(c);
    }
    if (text === null) continue;
    out.push({ city: c, label: cityLabel(c), text });
    if (out.length >= max) break;
  }
  return out;
}

// ---- the forecast ------------------------------------------------------------

/** The forecast address for a position: both coordinates with three decimals. */
export function forecastUrl(base, lat, lon) {
  return String(base).replace(/\/+$/, '') + WX_PATH + '?lat=' + lat.toFixed(3) + '&lon=' + lon.toFixed(3);
}

/** When to ask next after a request at `at` whose answer said Expires:
 * `expires` (a header text, or null): that time, kept between 15 and 60
 * minutes after the request; 60 minutes when the header is missing or unreadable. */
export function wxDue(at, expires) {
  const t = expires ? Date.parse(expires) : NaN;
  if (!Number.isFinite(t)) return at + WX_LATEST;
  return at + Math.min(WX_LATEST, Math.max(WX_SOONEST, t - at));
}

function wxHas(o, k) {
  return o !== null && typeof o === 'object' && Object.prototype.hasOwnProperty.call(o, k);
}

function wxPath(o, ...path) {
  let v = o;
  for (const k of path) { if (!wxHas(v, k)) return undefined; v = v[k]; }
  return v;
}

/** An entry's symbol code: of the next hour, else the next 6, else the next 12 hours; else "". */
export function wxSymbol(entry) {
  for (const block of ['next_1_hours', 'next_6_hours', 'next_12_hours']) {
    const code = wxPath(entry, 'data', block, 'summary', 'symbol_code');
    if (typeof code === 'string' && code) return code;
  }
  return '';
}

/** The range of air temperatures taken from a forecast, in °C. */
const WX_COLDEST = -100;
const WX_HOTTEST = 70;

/** The forecast's points { t, c, sym }, ordered by time: every entry with a
 * readable time and an air temperature from WX_COLDEST to WX_HOTTEST. */
export function wxSeries(json) {
  const list = wxPath(json, 'properties', 'timeseries');
  if (!Array.isArray(list)) return [];
  const out = [];
  for (const e of list) {
    const t = typeof wxPath(e, 'time') === 'string' ? Date.parse(e.time) : NaN;
    const c = wxPath(e, 'data', 'instant', 'details', 'air_temperature');
    // A temperature no place on earth has is a fault of the answer, never shown.
    if (!Number.isFinite(t) || typeof c !== 'number' || !(c >= WX_COLDEST && c <= WX_HOTTEST)) continue;
    out.push({ t, c, sym: wxSymbol(e) });
  }
  return out.sort((a, b) => a.t - b.t);
}

/** The series at `now` ({ c, sym }, null without points): the last point at
 * or before now (the first when none), interpolated towards the next one. */
export function wxAt(series, now) {
  if (!Array.isArray(series) || !series.length) return null;
  let i = 0;
  for (let k = 0; k < series.length; k++) if (series[k].t <= now) i = k;
  const a = series[i];
  const b = series[i + 1];
  if (!b || now <= a.t) return { c: a.c, sym: a.sym };
  const f = (now - a.t) / (b.t - a.t);
  return { c: a.c + (b.c - a.c) * f, sym: a.sym || b.sym };
}

// ---- texts ---------------------------------------------------------------------

/** The temperature text: whole degrees in °C or °F through the digit style `digits`. */
export function wxTemp(c, fahrenheit, digits = String) {
  const v = fahrenheit ? c * 9 / 5 + 32 : c;
  // Math.round(-0.4) is -0, which must read 0, not "-0".
  const n = Math.round(v) || 0;
  return digits(String(n)) + '°' + (fahrenheit ? 'F' : 'C');
}

/** The code without its day, night or polar-twilight suffix. */
export function wxBase(code) {
  return String(code || '').replace(/_(day|night|polartwilight)$/, '');
}

const WX_CUTS = /[,\u060C\u3001/]/;

/** The candidate names of a condition in a language, in order. */
export function wxNamesIn(code, lang) {
  const base = wxBase(code);
  const out = [];
  const met = wxHas(WX_MET, base) ? WX_MET[base] : null;
  if (met && lang === 'en') out.push(met[0]);
  if (met && lang === 'no') out.push(met[1]);
  const night = /_(night|polartwilight)$/.test(String(code));
  const state = base === 'clearsky' && night ? 'clear-night' : wxHas(WX_HA_OF, base) ? WX_HA_OF[base] : null;
  const col = WX_HA_KEYS.indexOf(state);
  if (col < 0) return out;
  for (const table of WX_BY_STATE) {
    const row = wxHas(table, lang) ? table[lang] : null;
    const name = row ? row[col] : null;
    if (!name) continue;
    out.push(name);
    const cut = name.search(WX_CUTS);
    if (cut > 0) {
      const head = name.slice(0, cut).trim();
      if (head && !head.endsWith('-')) out.push(head);
    }
  }
  return out;
}

/** A text upper-cased for the strip in a language. */
export function wxCaseIn(text, lang) {
  let s = String(text).replace(/\s+([,\u060C\u3001])/g, '$1').replace(/\s*\/\s*/g, ', ');
  try { s = s.toLocaleUpperCase(lang); } catch (e) { s = s.toUpperCase(); }
  if (lang === 'el') s = s.normalize('NFD').replace(/\u0301/g, '');
  if (lang === 'ro') s = s.replace(/\u015E/g, '\u0218').replace(/\u0162/g, '\u021A');
  return s.normalize('NFC');
}

/** The strip's weather text: the first candidate name (upper-cased) that fits
 * `room` faces beside the temperature, then a blank and the temperature; the
 * temperature alone when none fits or there is no code. `count` gives the
 * faces a text takes. One- and two-digit temperatures choose alike: the fit is
 * measured with the temperature padded to four characters. */
export function wxFitIn(code, temp, { lang, room, count, upper = (t) => wxCaseIn(t, lang) }) {
  if (!code) return temp;
  const len = Array.from(temp).length;
  const probe = len < 4 ? '0'.repeat(4 - len) + temp : temp;
  for (const name of wxNamesIn(code, lang)) {
    const up = upper(name);
    if (count(up + ' ' + probe) <= room) return up + ' ' + temp;
  }
  return temp;
}

/** Every symbol code the strip may have to show: the 41 and the clear night. */
export function wxCodes() {
  return [...Object.keys(WX_MET), 'clearsky_night'];
}
