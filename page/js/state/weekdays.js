// Weekdays of reminders, in ISO numbering (1 Monday to 7 Sunday): the
// region's weekend and week start, and day names in the interface language.
// Region facts are worked out once per page life; day-name locales once per
// language.

import { S } from './settings.js';

/** Time zones whose region has a weekend other than Saturday and Sunday. */
const WEEKEND_TZ = {
  'Asia/Jerusalem': 'IL', 'Asia/Tel_Aviv': 'IL', 'Asia/Hebron': 'PS', 'Asia/Gaza': 'PS',
  'Asia/Riyadh': 'SA', 'Asia/Kuwait': 'KW', 'Asia/Qatar': 'QA', 'Asia/Bahrain': 'BH',
  'Asia/Muscat': 'OM', 'Asia/Amman': 'JO', 'Africa/Cairo': 'EG', 'Asia/Baghdad': 'IQ',
  'Asia/Damascus': 'SY', 'Asia/Aden': 'YE', 'Africa/Tripoli': 'LY', 'Africa/Khartoum': 'SD',
  'Africa/Algiers': 'DZ', 'Asia/Dhaka': 'BD', 'Asia/Tehran': 'IR', 'Asia/Kabul': 'AF',
  'Asia/Kathmandu': 'NP',
  // Older names that the browser's time-zone data may still report.
  'Asia/Katmandu': 'NP', 'Asia/Dacca': 'BD',
};
const FRI_SAT = [5, 6];
/** Weekend days by region; every region not listed rests on Saturday and Sunday. */
const WEEKEND_REGION = {
  IL: FRI_SAT, PS: FRI_SAT, SA: FRI_SAT, KW: FRI_SAT, QA: FRI_SAT, BH: FRI_SAT, OM: FRI_SAT,
  JO: FRI_SAT, EG: FRI_SAT, IQ: FRI_SAT, SY: FRI_SAT, YE: FRI_SAT, LY: FRI_SAT, SD: FRI_SAT,
  DZ: FRI_SAT, BD: FRI_SAT, IR: [5], AF: [4, 5], NP: [6],
};
export const ALL_DAYS = [1, 2, 3, 4, 5, 6, 7];
const EN_DAYS = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'];
/** Day names, Monday first, and the word "and" of a list, for languages the
 * browser may not format. */
const OWN_DAY_NAMES = {
  ga: {
    short: ['Luan', 'Máirt', 'Céad', 'Déar', 'Aoine', 'Sath', 'Domh'],
    narrow: ['L', 'M', 'C', 'D', 'A', 'S', 'D'],
    long: ['Dé Luain', 'Dé Máirt', 'Dé Céadaoin', 'Déardaoin', 'Dé hAoine', 'Dé Sathairn', 'Dé Domhnaigh'],
    and: 'agus',
  },
  mt: {
    short: ['Tne', 'Tli', 'Erb', 'Ħam', 'Ġim', 'Sib', 'Ħad'],
    narrow: ['T', 'Tl', 'Er', 'Ħm', 'Ġm', 'Sb', 'Ħd'],
    long: ['It-Tnejn', 'It-Tlieta', 'L-Erbgħa', 'Il-Ħamis', 'Il-Ġimgħa', 'Is-Sibt', 'Il-Ħadd'],
    and: 'u',
  },
};
/** How a language writes a range of days where it differs from two short
 * names and a hyphen: Chinese says "to" (至), Japanese writes a wave dash, and
 * Hebrew says "days" once before the two day letters ("ימים ב׳–ו׳"), where
 * two short names would say "day" twice. */
const RANGE_FORM = {
  zh: { join: '至' }, yue: { join: '至' }, 'zh-Hant': { join: '至' }, ja: { join: '〜' },
  he: { lead: 'ימים ', how: 'narrow', join: '–' },
};
/** Locales tried, in order, for a language's day names. */
const DAY_LOCALE_TRIES = { no: ['nb', 'no'], yue: ['yue', 'zh-HK', 'zh-Hant'] };

/** The system time zone's name, or "". */
function zoneName() {
  try { return Intl.DateTimeFormat().resolvedOptions().timeZone || ''; } catch (e) { return ''; }
}

/** The browser's languages, most preferred first. */
function browserLangs() {
  const n = typeof navigator === 'object' && navigator ? navigator : {};
  if (Array.isArray(n.languages) && n.languages.length) return n.languages.slice();
  return n.language ? [n.language] : [];
}

/** The two-letter region subtag of a language tag ("en-GB", "ar_EG"), or "". */
function tagRegion(tag) {
  const m = /[-_]([A-Za-z]{2})(?![A-Za-z])/.exec(String(tag));
  return m ? m[1].toUpperCase() : '';
}

/** The region whose weekend applies: from the time zone, else from the browser's languages. */
function weekendRegion() {
  const tz = WEEKEND_TZ[zoneName()];
  if (tz) return tz;
  for (const tag of browserLangs()) {
    const r = tagRegion(tag);
    if (r && Object.prototype.hasOwnProperty.call(WEEKEND_REGION, r)) return r;
  }
  return '';
}

/** The weekend days, ascending. */
export function weekendIso() {
  if (!weekendIso.days) {
    const r = weekendRegion();
    weekendIso.days = r && WEEKEND_REGION[r] ? WEEKEND_REGION[r].slice() : [6, 7];
  }
  return weekendIso.days.slice();
}

/** The working days, ascending. */
export function workdaysIso() {
  const off = weekendIso();
  return ALL_DAYS.filter((d) => !off.includes(d));
}

/** The day after the weekend's last day. */
function dayAfterWeekend() {
  const off = weekendIso();
  return (off[off.length - 1] % 7) + 1;
}

/** First and last working day of the week that follows the weekend, e.g.
 * "Mon-Fri", written as the interface language writes a range ("周一至周五", "月〜金", "ימים ב׳–ו׳"). */
export function workdayRange() {
  const off = weekendIso();
  const walk = [];
  for (let i = 0, d = dayAfterWeekend(); i < 7; i++, d = (d % 7) + 1) if (!off.includes(d)) walk.push(d);
  if (!walk.length) return '';
  const form = Object.prototype.hasOwnProperty.call(RANGE_FORM, S.lang) ? RANGE_FORM[S.lang] : {};
  const name = (iso) => dayName(iso, form.how || 'short');
  return (form.lead || '') + name(walk[0]) + (form.join || '-') + name(walk[walk.length - 1]);
}

/** The locale's first day of the week (1-7), or 0 when it does not say. */
function localeWeekStart(tag) {
  try {
    const loc = new Intl.Locale(tag);
    const info = typeof loc.getWeekInfo === 'function' ? loc.getWeekInfo() : loc.weekInfo;
    const d = info && info.firstDay;
    return Number.isInteger(d) && d >= 1 && d <= 7 ? d : 0;
  } catch (e) {
    return 0;
  }
}

/** The first day of the week (1-7). */
export function weekStartIso() {
  if (!weekStartIso.day) {
    const tags = [];
    const tz = WEEKEND_TZ[zoneName()];
    if (tz) tags.push('und-' + tz);
    tags.push(...browserLangs());
    let day = 0;
    for (const t of tags) if ((day = localeWeekStart(t))) break;
    weekStartIso.day = day || dayAfterWeekend();
  }
  return weekStartIso.day;
}

/** The seven days in the order the week is shown. */
export function weekOrder() {
  const s = weekStartIso();
  return ALL_DAYS.map((i) => ((s - 1 + i - 1) % 7) + 1);
}

/** The locale that formats day names for a language, or "" when none is supported. */
export function dayLocale(lang) {
  const cache = dayLocale.cache || (dayLocale.cache = new Map());
  if (!cache.has(lang)) {
    let found = '';
    for (const c of DAY_LOCALE_TRIES[lang] || [lang]) {
      try {
        if (Intl.DateTimeFormat.supportedLocalesOf([c]).length) { found = c; break; }
      } catch (e) { /* not a valid tag: try the next */ }
    }
    cache.set(lang, found);
  }
  return cache.get(lang);
}

/** The name of ISO day `iso` in the interface language; `how` is "short", "narrow" or "long". */
export function dayName(iso, how) {
  const i = Math.min(7, Math.max(1, Math.round(Number(iso)) || 1));
  const form = how === 'narrow' || how === 'long' ? how : 'short';
  const lang = S.lang;
  const loc = dayLocale(lang);
  if (!loc && OWN_DAY_NAMES[lang]) return OWN_DAY_NAMES[lang][form][i - 1];
  try {
    const key = (loc || 'en') + '|' + form;
    const fmts = dayName.fmts || (dayName.fmts = new Map());
    let f = fmts.get(key);
    if (!f) { f = new Intl.DateTimeFormat(loc || 'en', { weekday: form, timeZone: 'UTC' }); fmts.set(key, f); }
    // 21 September 2026 is a Monday.
    return f.format(new Date(Date.UTC(2026, 8, 20 + i, 12)));
  } catch (e) {
    return EN_DAYS[i - 1];
  }
}

/** The short name of ISO day `iso`. */
export function dayShort(iso) {
  return dayName(iso, 'short');
}

/** The days of a set in week order as short names, joined as a list of the
 * language: a short list for a row (`row` true), else one with "and". */
export function daysSaid(set, row) {
  const days = remDaysNorm(set);
  const list = days === 'once' ? [] : weekOrder().filter((d) => days.includes(d));
  const names = list.map(dayShort);
  const loc = dayLocale(S.lang);
  if (loc && typeof Intl.ListFormat === 'function') {
    try {
      // A list of reminders says its days row by row: one formatter per locale and kind.
      const key = loc + (row ? '|unit' : '|and');
      const fmts = daysSaid.fmts || (daysSaid.fmts = new Map());
      let f = fmts.get(key);
      if (!f) { f = new Intl.ListFormat(loc, row ? { type: 'unit', style: 'short' } : { type: 'conjunction' }); fmts.set(key, f); }
      return f.format(names);
    } catch (e) { /* fall through to the plain join */ }
  }
  const own = loc ? null : OWN_DAY_NAMES[S.lang];
  if (own && !row && names.length > 1) return names.slice(0, -1).join(', ') + ' ' + own.and + ' ' + names[names.length - 1];
  return names.join(', ');
}

/** A reminder's days: "once", or the ISO weekdays ascending (all seven for anything else). */
export function remDaysNorm(d) {
  if (d === 'once') return 'once';
  if (d === 'wd') return workdaysIso();
  if (!Array.isArray(d)) return ALL_DAYS.slice();
  const days = ALL_DAYS.filter((i) => d.some((x) => x === i));
  return days.length ? days : ALL_DAYS.slice();
}

/** The days stored for a reminder line. */
export function remDaysOf(raw) {
  const map = S.remDays;
  const line = String(raw).trim();
  const ok = map && typeof map === 'object' && !Array.isArray(map) && Object.prototype.hasOwnProperty.call(map, line);
  return remDaysNorm(ok ? map[line] : undefined);
}

/** Both are day lists with the same days. */
export function sameDays(a, b) {
  const x = remDaysNorm(a);
  const y = remDaysNorm(b);
  return x !== 'once' && y !== 'once' && x.length === y.length && x.every((d, i) => d === y[i]);
}

/** Two reminders at one time can meet: either is once, or they share a day. */
export function daysMeet(a, b) {
  const x = remDaysNorm(a);
  const y = remDaysNorm(b);
  return x === 'once' || y === 'once' || x.some((d) => y.includes(d));
}
