/* Language layouts: per interface language, how wide the ticker strip is, what kind of
   cells the strip and board use, which faces their drums carry, which font draws them,
   how the date is written and which morning/afternoon word the clock shows.
   The calendar names come from CALENDAR (page/data/calendar.json, made from CLDR). */

import CALENDAR from '../../data/calendar.json' with { type: 'json' };
import { liveRowsOf } from '../rules/line_format.js';
import { S } from './settings.js';

/** The default drum of text modules: blank, A-Z, digits and a little punctuation. */
export const STRIP_DRUM = " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:'-";

const DEVA = '\u0966\u0967\u0968\u0969\u096a\u096b\u096c\u096d\u096e\u096f';

export const LATIN_AZ = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';

/** English calendar names (Sunday first, January first). */
export const WEEKDAYS = CALENDAR.en.weekdays;
export const MONTHS = CALENDAR.en.months;

/** Accented capitals appended to STRIP_DRUM for languages written in Latin letters. */
export const ACCENTS = {
  no: 'ÆØÅ', da: 'ÆØÅ', sv: 'ÅÄÖ', et: 'ŠŽÕÄÖÜ', fi: 'ÅÄÖ', de: 'ÄÖÜ', tr: 'ÇĞİÖŞÜ', hu: 'ÁÉÍÓÖŐÚÜŰ',
  ro: 'ĂÂÎȘȚ', mt: 'ĊĠĦŻ', lv: 'ĀČĒĢĪĶĻŅŠŪŽ', lt: 'ĄČĘĖĮŠŲŪŽ', sk: 'ÁÄČĎÉÍĹĽŇÓÔŔŠŤÚÝŽ', sl: 'ČŠŽ',
  ga: 'ÁÉÍÓÚ', hr: 'ČĆĐŠŽ', cs: 'ÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ', pl: 'ĄĆĘŁŃÓŚŹŻ', it: 'ÀÈÉÌÒÙ', es: 'ÁÉÍÓÚÜÑ',
  pt: 'ÁÀÂÃÉÊÍÓÔÕÚÇ', fr: 'ÀÂÇÉÈÊËÎÏÔÙÛÜŒÆ',
};

/** Vietnamese letters: A-Z with its own letters in place, each tone-bearing vowel
    followed by its grave, acute, hook-above, tilde and dot-below forms. */
function vietLetters() {
  const base = 'AĂÂBCDĐEÊFGHIJKLMNOÔƠPQRSTUƯVWXYZ';
  const toned = 'AĂÂEÊIOÔƠUƯY';
  let out = '';
  for (const ch of base) {
    out += ch;
    if (toned.includes(ch)) for (const mark of '\u0300\u0301\u0309\u0303\u0323') out += (ch + mark).normalize('NFC');
  }
  return out;
}

const ALPHABET_TAIL = "0123456789.,:'-";
/** Own alphabets that replace STRIP_DRUM: blank, the letters, digits and punctuation. */
export const ALPHABETS = {
  el: ' ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩΪΫ' + ALPHABET_TAIL,
  he: ' אבגדהוזחטיכלמנסעפצקרשתךםןףץ' + ALPHABET_TAIL,
  uk: ' АБВГҐДЕЄЖЗИІЇЙКЛМНОПРСТУФХЦЧШЩЬЮЯ' + ALPHABET_TAIL,
  bg: ' АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЬЮЯ' + ALPHABET_TAIL,
  ru: ' АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ' + ALPHABET_TAIL,
  vi: ' ' + vietLetters() + ALPHABET_TAIL,
};

/** Fixed character pools of the square-cell languages: blank, digits, then the
    characters their dates and words use. */
export const POOLS = {
  JA: ' 0123456789年月日時分秒曜午前後火水木金土',
  ZH: ' 0123456789年月日时分秒点星期周上下午凌晨中晚夜',
  ZT: ' 0123456789年月日時分秒點星期週上下午凌晨中晚夜',
  KO: ' 0123456789년월일시분초요전후오화수목금토',
};

/** Font lists for scripts that the clock face's own fonts do not cover. */
const BOARD_FONTS = {
  sc: '"PingFang SC", "Heiti SC", "Hiragino Sans GB", "Microsoft YaHei", "Noto Sans CJK SC", "Source Han Sans SC", "SimSun", sans-serif',
  tc: '"PingFang TC", "Heiti TC", "Microsoft JhengHei", "Noto Sans CJK TC", "Source Han Sans TC", "PMingLiU", sans-serif',
  ja: '"Yu Gothic UI", "Yu Gothic", "Hiragino Sans", "Hiragino Kaku Gothic ProN", "Noto Sans CJK JP", "MS Gothic", sans-serif',
  ko: '"Malgun Gothic", "Apple SD Gothic Neo", "Noto Sans KR", "Noto Sans CJK KR", "Nanum Gothic", Gulim, sans-serif',
  mr: '"Nirmala UI", "Noto Sans Devanagari", "Mangal", sans-serif',
  hi: '"Nirmala UI", "Kohinoor Devanagari", "Noto Sans Devanagari", "Mangal", sans-serif',
  ta: '"Nirmala UI", "Noto Sans Tamil", "Latha", sans-serif',
  te: '"Nirmala UI", "Noto Sans Telugu", "Gautami", sans-serif',
  bn: '"Nirmala UI", "Shonar Bangla", "Noto Sans Bengali", "Vrinda", sans-serif',
  ur: '"Noto Nastaliq Urdu", "Urdu Typesetting", "Segoe UI", "Noto Sans Arabic", Tahoma, Arial, sans-serif',
  ar: '"Segoe UI", "Geeza Pro", "Noto Sans Arabic", "Arabic Typesetting", Tahoma, Arial, sans-serif',
  he: '"Gisha", "Arial Hebrew", "Segoe UI", Arial, "Noto Sans Hebrew", Tahoma, "David", sans-serif',
};

/** Writes a date by a pattern of {W} weekday, {D} day, {M} month, {Y} year in the
    calendar names of `code`; `digits` converts the numbers (Hindi's Devanagari);
    `shortDay` takes the language's shorter weekday names. */
function dateIn(code, pattern, now, digits, shortDay) {
  const d = new Date(now);
  const cal = CALENDAR[code] || CALENDAR.en;
  const n = digits || String;
  const days = shortDay ? cal.weekdaysShort : cal.weekdays;
  return pattern.replace(/\{([WDMY])\}/g, (_, k) =>
    k === 'W' ? days[d.getDay()]
      : k === 'M' ? cal.months[d.getMonth()]
        : n(String(k === 'D' ? d.getDate() : d.getFullYear())));
}

/** The part of a date pattern that names the day with its month ("{D} TA' {M}",
    "{M} {D}"), or null when the two are not both in it. */
function dayMonthPart(pattern) {
  const d = pattern.indexOf('{D}');
  const m = pattern.indexOf('{M}');
  if (d < 0 || m < 0) return null;
  return pattern.slice(Math.min(d, m), Math.max(d, m) + 3);
}

/** A test of whether the words at a position of a text spell a day with its month
    by one of the patterns `parts` in the month names of `code`: it answers how many
    words they take, or 0. Any case; the last word may carry punctuation after it. */
function dayMonthTest(code, parts) {
  let forms = null;
  // Any first word of them: one test rules out most words of a text.
  let first = null;
  const escape = (t) => t.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  const build = () => {
    const out = [];
    for (const part of parts) {
      if (!/\s/.test(part)) continue;
      for (const month of (CALENDAR[code] || CALENDAR.en).months) {
        const words = part.replace('{M}', month).split(/\s+/).filter(w => w !== '');
        out.push(words.map((w, k) => new RegExp('^' + escape(w).replace('\\{D\\}', '\\p{Nd}{1,2}') +
          (k === words.length - 1 ? '\\p{P}*' : '') + '$', 'iu')));
      }
    }
    return out;
  };
  return (words, i) => {
    if (!forms) {
      forms = build();
      first = forms.length ? new RegExp(forms.map(f => f[0].source).join('|'), 'iu') : null;
    }
    if (!first || !first.test(words[i])) return 0;
    for (const form of forms) {
      if (i + form.length <= words.length && form.every((re, k) => re.test(words[i + k]))) return form.length;
    }
    return 0;
  };
}

/** Chinese splits the day into five parts rather than two. */
function chineseDayPart(h) {
  return h < 6 ? '凌晨' : h < 12 ? '上午' : h < 13 ? '中午' : h < 18 ? '下午' : '晚上';
}

/** Hindi numbers go through the clock's digit style (Devanagari when switched on). */
function hindiDigits(s) {
  return num(s);
}

/** One row of BOARD: `fields` over the common letter-language defaults, the full and
    (optional) short date patterns, and the morning/afternoon pair or function. A
    language whose calendar has shorter weekday names also writes the full date with
    them (`dateShortDay`), tried before the short date drops the weekday.
    `dayMonthAt(words, i)` tells how many words at i spell a day with its month, the
    words a row of the board keeps together. */
function layoutRow(code, fields, full, short, ampm, digits) {
  const row = Object.assign({ code, cells: 26, builtins: true, h24: true, dateOrder: false }, fields);
  // Which comes first is what the date-order row names as the reason it is off.
  row.monthFirst = full.indexOf('{M}') < full.indexOf('{D}');
  row.date = now => dateIn(code, full, now, digits);
  if (CALENDAR[code] && CALENDAR[code].weekdaysShort) row.dateShortDay = now => dateIn(code, full, now, digits, true);
  row.dayMonthAt = dayMonthTest(code, [dayMonthPart(full)].filter(Boolean));
  if (short) row.dateShort = now => dateIn(code, short, now, digits);
  row.ampm = typeof ampm === 'function' ? ampm : h => ampm[h < 12 ? 0 : 1];
  return row;
}

/** English: the date order is the user's choice and the 24-hour default the browser's. */
function englishRow() {
  const row = layoutRow('en', {}, '', null, AM_PM);
  delete row.dateOrder;
  delete row.monthFirst;
  row.date = now => dateIn('en', S.dateOrder === 'intl' ? '{W} {D} {M}' : '{W} {M} {D}', now);
  row.dayMonthAt = dayMonthTest('en', ['{M} {D}', '{D} {M}']);
  Object.defineProperty(row, 'h24', { get: englishDefault24, enumerable: true });
  return row;
}

const AM_PM = ['AM', 'PM'];
const SQUARE_CELLS = { cells: 14, square: true, perCell: true };
const WORD_CELLS = { cells: 7, words: true, perCell: true };

/** The layout of every interface language, keyed by its code. */
export const BOARD = {
  en: englishRow(),
  zh: layoutRow('zh', { ...SQUARE_CELLS, pool: 'ZH', font: BOARD_FONTS.sc }, '{M}月{D}日{W}', null, chineseDayPart),
  yue: layoutRow('yue', { ...SQUARE_CELLS, pool: 'ZT', font: BOARD_FONTS.tc }, '{M}月{D}日{W}', null, chineseDayPart),
  'zh-Hant': layoutRow('zh-Hant', { ...SQUARE_CELLS, pool: 'ZT', font: BOARD_FONTS.tc }, '{M}月{D}日{W}', null, chineseDayPart),
  ja: layoutRow('ja', { ...SQUARE_CELLS, pool: 'JA', font: BOARD_FONTS.ja }, '{M}月{D}日{W}', null, ['午前', '午後']),
  ko: layoutRow('ko', { ...SQUARE_CELLS, pool: 'KO', font: BOARD_FONTS.ko }, '{M}월 {D}일 {W}', null, ['오전', '오후']),
  es: layoutRow('es', { accents: 'es' }, '{W} {D} DE {M}', '{D} DE {M}', AM_PM),
  pt: layoutRow('pt', { accents: 'pt' }, '{W} {D} DE {M}', '{D} DE {M}', AM_PM),
  de: layoutRow('de', { accents: 'de' }, '{W}, {D}. {M}', '{D}. {M}', AM_PM),
  mr: layoutRow('mr', { ...WORD_CELLS, font: BOARD_FONTS.mr }, '{W} {D} {M}', null, ['सकाळी', 'संध्याकाळी']),
  ta: layoutRow('ta', { ...WORD_CELLS, boardCells: 3, font: BOARD_FONTS.ta }, '{W} {D} {M}', null, ['காலை', 'மாலை']),
  te: layoutRow('te', { ...WORD_CELLS, boardCells: 3, font: BOARD_FONTS.te }, '{W} {D} {M}', null, ['ఉదయం', 'సాయంత్రం']),
  bn: layoutRow('bn', { ...WORD_CELLS, font: BOARD_FONTS.bn }, '{W} {D} {M}', null, ['সকাল', 'বিকাল']),
  el: layoutRow('el', { alphabet: 'el' }, '{W} {D} {M}', null, ['ΠΜ', 'ΜΜ']),
  vi: layoutRow('vi', { alphabet: 'vi', perCell: true }, '{W} {D} {M}', null, ['SÁNG', 'CHIỀU']),
  id: layoutRow('id', {}, '{W} {D} {M}', null, ['PAGI', 'SORE']),
  hu: layoutRow('hu', { accents: 'hu' }, '{M} {D}. {W}', null, ['DE.', 'DU.']),
  ro: layoutRow('ro', { accents: 'ro' }, '{W} {D} {M}', null, AM_PM),
  sk: layoutRow('sk', { accents: 'sk' }, '{W}, {D}. {M}', null, AM_PM),
  sl: layoutRow('sl', { accents: 'sl' }, '{W}, {D}. {M}', '{D}. {M}', AM_PM),
  ga: layoutRow('ga', { accents: 'ga' }, '{W}, {D} {M}', '{D} {M}', ['R.N.', 'I.N.']),
  hr: layoutRow('hr', { accents: 'hr' }, '{W}, {D}. {M}', '{D}. {M}', AM_PM),
  cs: layoutRow('cs', { accents: 'cs' }, '{W} {D}. {M}', null, ['DOP.', 'ODP.']),
  et: layoutRow('et', { accents: 'et' }, '{W}, {D}. {M}', null, AM_PM),
  fi: layoutRow('fi', { accents: 'fi' }, '{W} {D}. {M}', '{D}. {M}', ['AP', 'IP']),
  da: layoutRow('da', { accents: 'da' }, '{W} {D}. {M}', null, ['FM', 'EM']),
  no: layoutRow('no', { accents: 'no' }, '{W} {D}. {M}', null, ['FM', 'EM']),
  sv: layoutRow('sv', { accents: 'sv' }, '{W} {D} {M}', null, ['FM', 'EM']),
  // Maltese links day and month with "ta'"; with it the longer weekdays need their abbreviations.
  mt: layoutRow('mt', { accents: 'mt' }, "{W}, {D} TA' {M}", "{D} TA' {M}", AM_PM),
  lv: layoutRow('lv', { accents: 'lv' }, '{W}, {D}. {M}', '{D}. {M}', AM_PM),
  lt: layoutRow('lt', { accents: 'lt' }, '{W}, {M} {D}', '{M} {D}', AM_PM),
  nl: layoutRow('nl', {}, '{W} {D} {M}', null, AM_PM),
  tr: layoutRow('tr', { accents: 'tr', locale: 'tr' }, '{D} {M} {W}', null, ['ÖÖ', 'ÖS']),
  pl: layoutRow('pl', { cells: 30, accents: 'pl' }, '{W}, {D} {M}', '{D} {M}', AM_PM),
  ur: layoutRow('ur', { ...WORD_CELLS, rtl: true, font: BOARD_FONTS.ur }, '{W}، {D} {M}', null, ['صبح', 'شام']),
  ar: layoutRow('ar', { ...WORD_CELLS, rtl: true, font: BOARD_FONTS.ar }, '{W}، {D} {M}', null, ['ص', 'م']),
  he: layoutRow('he', { alphabet: 'he', rtl: true, font: BOARD_FONTS.he }, '{W}, {D} {M}', null, AM_PM),
  bg: layoutRow('bg', { alphabet: 'bg' }, '{W}, {D} {M}', null, AM_PM),
  uk: layoutRow('uk', { alphabet: 'uk' }, '{W}, {D} {M}', null, ['ДП', 'ПП']),
  ru: layoutRow('ru', { alphabet: 'ru' }, '{W}, {D} {M}', null, ['ДП', 'ПП']),
  it: layoutRow('it', { accents: 'it' }, '{W} {D} {M}', null, AM_PM),
  fr: layoutRow('fr', { accents: 'fr' }, '{W} {D} {M}', null, AM_PM),
  hi: layoutRow('hi', { ...WORD_CELLS, indic: true, h24: false, font: BOARD_FONTS.hi }, '{D} {M} {Y}', null, ['am', 'pm'], hindiDigits),
};

/** The layout row of the board language: S.lang, or English for a code not in the table. */
export function boardLang() {
  const code = S ? S.lang : undefined;
  return typeof code === 'string' && Object.prototype.hasOwnProperty.call(BOARD, code) ? BOARD[code] : BOARD.en;
}

/** The clock's digit style: Devanagari digits are on and the board language offers them. */
export function indic() {
  if (!S || !S.indic) return false;
  const L = boardLang();
  return !!(L && L.indic);
}

/** Text with its ASCII digits turned into Devanagari digits when asked. */
export function num(s) {
  const t = String(s);
  if (!indic()) return t;
  return t.replace(/[0-9]/g, (d) => DEVA[d.charCodeAt(0) - 48]);
}

/** Whether an English browser locale uses a 24-hour clock (false when unsure). */
export function englishDefault24() {
  try {
    const langs = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language];
    const en = langs.find(l => /^en(-|$)/i.test(String(l || '')));
    if (!en) return false;
    const cycle = new Intl.DateTimeFormat(en, { hour: 'numeric' }).resolvedOptions().hourCycle;
    return cycle === 'h23' || cycle === 'h24';
  } catch (e) {
    return false;
  }
}

/** The fixed pool of that name; an unknown name is a table error. */
export function poolNamed(name) {
  if (!Object.prototype.hasOwnProperty.call(POOLS, name)) throw new Error('no pool named ' + name);
  return POOLS[name];
}

/** The language's fixed pool, or the letter drum when it has none. */
export function langPool() {
  const name = boardLang().pool;
  return name ? poolNamed(name) : boardDrum();
}

/** The characters of the user's live lines (which widen the drums), each
    once, in the order they first appear: every rule below depends only on which
    characters were typed and, for the lower-case faces, on that order. */
function typedChars() {
  const seen = new Set();
  for (const line of liveRowsOf(S.custom, S.hidden, S.phraseOff)) for (const ch of line) seen.add(ch);
  return [...seen];
}

/** The language's own letter drum: its alphabet (with A-Z when the user types Latin
    letters), or STRIP_DRUM with its accents; empty when it has neither. */
function latinDrum(chars) {
  const row = boardLang();
  if (row.alphabet) {
    let drum = ALPHABETS[row.alphabet];
    if (chars.some(ch => /[A-Za-z]/.test(ch))) for (const ch of LATIN_AZ) if (!drum.includes(ch)) drum += ch;
    return drum;
  }
  if (row.accents) return STRIP_DRUM + ACCENTS[row.accents];
  return '';
}

/** The faces to add so that lower-case text shows: the lower-case form of each face
    of `drum`, and each typed character whose upper-case form the drum already spells
    (so "ß" joins when "S" is there). */
function lowerOf(drum, chars) {
  const loc = boardLang().locale;
  const lower = ch => loc ? ch.toLocaleLowerCase(loc) : ch.toLowerCase();
  const upper = ch => loc ? ch.toLocaleUpperCase(loc) : ch.toUpperCase();
  let out = '';
  const has = ch => drum.includes(ch) || out.includes(ch);
  for (const face of drum) {
    const lo = lower(face);
    if (lo !== face && [...lo].length === 1 && !has(lo)) out += lo;
  }
  for (const ch of chars) {
    if (has(ch)) continue;
    const up = upper(ch);
    if (up !== ch && [...up].every(c => drum.includes(c))) out += ch;
  }
  return out;
}

/** Letter ranges whose typed characters join the letter drum (Latin, Greek, Cyrillic,
    Hebrew and Arabic letters and the Arabic-script punctuation and digits). */
const TYPED_RANGES = [
  [0x00C0, 0x00D6], [0x00D8, 0x00F6], [0x00F8, 0x024F], [0x1E00, 0x1EFF], [0x0370, 0x0373], [0x0376, 0x0377],
  [0x037B, 0x037D], [0x037F, 0x037F], [0x0386, 0x0386], [0x0388, 0x03FF], [0x1F00, 0x1FFC], [0x0400, 0x0481],
  [0x048A, 0x052F], [0x05BE, 0x05BE], [0x05D0, 0x05EA], [0x05EF, 0x05F4], [0x060C, 0x060C], [0x061B, 0x061B],
  [0x061F, 0x061F], [0x0620, 0x064A], [0x0660, 0x0669], [0x066E, 0x066F], [0x0671, 0x06D3], [0x06D5, 0x06D5],
  [0x06EE, 0x06FF], [0x0750, 0x077F], [0x08A0, 0x08C9],
];

/** Typed letters that `drum` lacks, sorted by code unit. */
function typedOther(drum, chars) {
  const found = [];
  for (const ch of chars) {
    if (ch.length !== 1 || drum.includes(ch)) continue;
    const c = ch.charCodeAt(0);
    if (TYPED_RANGES.some(([a, b]) => c >= a && c <= b)) found.push(ch);
  }
  return found.sort().join('');
}

/** The last letter drum and what it was made from. */
let boardDrumMemo = null;

/** The letter drum shared by strip and board modules (and the fallback of per-cell
    drums): the language's drum, lower case when typed, and other typed letters.
    Kept while the language, the user's text, its hidden lines and its groups stay
    (every cleaned line asks for it, so the memo check comes first), and while an
    edit leaves the typed characters as they were. */
export function boardDrum() {
  const hidden = JSON.stringify(S.hidden);
  const off = JSON.stringify(S.phraseOff);
  const m = boardDrumMemo;
  if (m && m.lang === S.lang && m.custom === S.custom && m.hidden === hidden && m.off === off) return m.drum;
  const chars = typedChars();
  const typed = chars.join('\u0000');
  let drum;
  if (m && m.lang === S.lang && m.typed === typed) {
    drum = m.drum;
  } else {
    const base = latinDrum(chars) || STRIP_DRUM;
    drum = base;
    if (chars.some(ch => /[a-z]/.test(ch))) drum += lowerOf(base, chars);
    drum += typedOther(drum, chars);
  }
  boardDrumMemo = { lang: S.lang, custom: S.custom, hidden, off, typed, drum };
  return drum;
}

/** A signature of the drums: the letter drum and the kind of cells. */
export function drumSig() {
  const row = boardLang();
  return boardDrum() + '|' + (row.words ? 'w' : '') + (row.perCell ? 'c' : '');
}

