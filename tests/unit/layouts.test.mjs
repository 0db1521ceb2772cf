// Language layouts without a browser: the per-language table, date lines,
// calendar names, morning/afternoon words, 24-hour defaults, character sets
// and the letter drum that grows with what the user types.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import CALENDAR from '../../page/data/calendar.json' with { type: 'json' };
import { ACCENTS, ALPHABETS, BOARD, boardDrum, boardLang, drumSig, englishDefault24, langPool, LATIN_AZ, MONTHS, poolNamed, POOLS, STRIP_DRUM, WEEKDAYS } from '../../page/js/state/layouts.js';
import { loadSettings, useNavigator } from './fakes.mjs';

/** The settings record, fresh from empty storage for every test. */
let S;
beforeEach(() => { S = loadSettings({}); });

// code, strip modules, board columns, kind (L letters, S square, W words), per-cell, right-to-left
const ROWS = [
  ['en', 26, 16, 'L', false, false], ['zh', 14, 16, 'S', true, false], ['yue', 14, 16, 'S', true, false],
  ['zh-Hant', 14, 16, 'S', true, false], ['ja', 14, 16, 'S', true, false], ['ko', 14, 16, 'S', true, false],
  ['es', 26, 16, 'L', false, false], ['pt', 26, 16, 'L', false, false], ['de', 26, 16, 'L', false, false],
  ['mr', 7, 7, 'W', true, false], ['ta', 7, 3, 'W', true, false], ['te', 7, 3, 'W', true, false],
  ['bn', 7, 7, 'W', true, false], ['el', 26, 16, 'L', false, false], ['vi', 26, 16, 'L', true, false],
  ['id', 26, 16, 'L', false, false], ['hu', 26, 16, 'L', false, false], ['ro', 26, 16, 'L', false, false],
  ['sk', 26, 16, 'L', false, false], ['sl', 26, 16, 'L', false, false], ['ga', 26, 16, 'L', false, false],
  ['hr', 26, 16, 'L', false, false], ['cs', 26, 16, 'L', false, false], ['et', 26, 16, 'L', false, false],
  ['fi', 26, 16, 'L', false, false], ['da', 26, 16, 'L', false, false], ['no', 26, 16, 'L', false, false],
  ['sv', 26, 16, 'L', false, false], ['mt', 26, 16, 'L', false, false], ['lv', 26, 16, 'L', false, false],
  ['lt', 26, 16, 'L', false, false], ['nl', 26, 16, 'L', false, false], ['tr', 26, 16, 'L', false, false],
  ['pl', 30, 16, 'L', false, false], ['ur', 7, 7, 'W', true, true], ['ar', 7, 7, 'W', true, true],
  ['he', 26, 16, 'L', false, true], ['bg', 26, 16, 'L', false, false], ['uk', 26, 16, 'L', false, false],
  ['ru', 26, 16, 'L', false, false], ['it', 26, 16, 'L', false, false], ['fr', 26, 16, 'L', false, false],
  ['hi', 7, 7, 'W', true, false],
];

test('every language has its strip width, board columns, cell kind, direction and drum source', () => {
  const rows = Object.entries(BOARD).map(([code, r]) => ({
    code, cells: r.cells, board: r.words ? (r.boardCells || r.cells) : 16,
    kind: r.square ? 'S' : r.words ? 'W' : 'L', perCell: !!r.perCell, rtl: !!r.rtl, builtins: r.builtins,
    pool: r.pool || null, accents: r.accents || null, alphabet: r.alphabet || null, font: r.font || null,
    locale: r.locale || null, indic: !!r.indic, dateOrder: 'dateOrder' in r ? r.dateOrder : 'absent',
  }));
  assert.equal(rows.length, 43);
  assert.deepEqual(rows.map(r => [r.code, r.cells, r.board, r.kind, r.perCell, r.rtl]).sort(), [...ROWS].sort());
  const by = Object.fromEntries(rows.map(r => [r.code, r]));
  for (const r of rows) {
    assert.equal(BOARD[r.code].code, r.code, 'each row knows its own code');
    assert.equal(r.builtins, true, r.code);
    assert.equal(r.dateOrder, r.code === 'en' ? 'absent' : false, r.code);
    assert.equal(r.locale, r.code === 'tr' ? 'tr' : null, r.code);
    assert.equal(r.indic, r.code === 'hi', r.code);
    // Exactly the languages with their own drum source name one, and only one kind.
    assert.ok([r.pool, r.accents, r.alphabet].filter(Boolean).length <= 1, r.code);
  }
  assert.deepEqual(['zh', 'yue', 'zh-Hant', 'ja', 'ko'].map(c => by[c].pool), ['ZH', 'ZT', 'ZT', 'JA', 'KO']);
  assert.deepEqual(rows.filter(r => r.alphabet).map(r => r.code).sort(), ['bg', 'el', 'he', 'ru', 'uk', 'vi']);
  assert.deepEqual(rows.filter(r => !r.pool && !r.accents && !r.alphabet && r.kind === 'L').map(r => r.code).sort(),
    ['en', 'id', 'nl']);
  assert.deepEqual(rows.filter(r => r.font).map(r => r.code).sort(),
    ['ar', 'bn', 'he', 'hi', 'ja', 'ko', 'mr', 'ta', 'te', 'ur', 'yue', 'zh', 'zh-Hant']);
  assert.match(by.zh.font, /^"PingFang SC", "Heiti SC".*"SimSun", sans-serif$/);
  assert.match(by['zh-Hant'].font, /^"PingFang TC",.*"PMingLiU", sans-serif$/);
  assert.equal(by.yue.font, by['zh-Hant'].font);
  assert.equal(by.he.font, '"Gisha", "Arial Hebrew", "Segoe UI", Arial, "Noto Sans Hebrew", Tahoma, "David", sans-serif');
});

// Wednesday 30 September 2026: [code, full date, short date or null]
const SEPT_30 = [
  ['zh', '9月30日星期三', null], ['yue', '9月30日星期三', null], ['zh-Hant', '9月30日星期三', null],
  ['ja', '9月30日水曜日', null], ['ko', '9월 30일 수요일', null],
  ['es', 'MIÉRCOLES 30 DE SEPTIEMBRE', '30 DE SEPTIEMBRE'], ['pt', 'QUARTA-FEIRA 30 DE SETEMBRO', '30 DE SETEMBRO'],
  ['de', 'MITTWOCH, 30. SEPTEMBER', '30. SEPTEMBER'], ['mr', 'बुधवार 30 सप्टेंबर', null],
  ['ta', 'புதன் 30 செப்டம்பர்', null], ['te', 'బుధవారం 30 సెప్టెంబర్', null], ['bn', 'বুধবার 30 সেপ্টেম্বর', null],
  ['el', 'ΤΕΤΑΡΤΗ 30 ΣΕΠΤΕΜΒΡΙΟΥ', null], ['vi', 'THỨ TƯ 30 THÁNG 9', null], ['id', 'RABU 30 SEPTEMBER', null],
  ['hu', 'SZEPTEMBER 30. SZERDA', null], ['ro', 'MIERCURI 30 SEPTEMBRIE', null],
  ['sk', 'STREDA, 30. SEPTEMBRA', null], ['sl', 'SREDA, 30. SEPTEMBRA', '30. SEPTEMBRA'],
  ['ga', 'DÉ CÉADAOIN, 30 MEÁN FÓMHAIR', '30 MEÁN FÓMHAIR'], ['hr', 'SRIJEDA, 30. RUJNA', '30. RUJNA'],
  ['cs', 'STŘEDA 30. ZÁŘÍ', null], ['et', 'KOLMAPÄEV, 30. SEPTEMBER', null],
  ['fi', 'KESKIVIIKKO 30. SYYSKUUTA', '30. SYYSKUUTA'], ['da', 'ONSDAG 30. SEPTEMBER', null],
  ['no', 'ONSDAG 30. SEPTEMBER', null], ['sv', 'ONSDAG 30 SEPTEMBER', null], ['mt', "L-ERBGĦA, 30 TA' SETTEMBRU", "30 TA' SETTEMBRU"],
  ['lv', 'TREŠDIENA, 30. SEPTEMBRIS', '30. SEPTEMBRIS'], ['lt', 'TREČIADIENIS, RUGSĖJO 30', 'RUGSĖJO 30'],
  ['nl', 'WOENSDAG 30 SEPTEMBER', null], ['tr', '30 EYLÜL ÇARŞAMBA', null], ['pl', 'ŚRODA, 30 WRZEŚNIA', '30 WRZEŚNIA'],
  ['ur', 'بدھ، 30 ستمبر', null], ['ar', 'الأربعاء، 30 سبتمبر', null], ['he', 'יום רביעי, 30 בספטמבר', null],
  ['bg', 'СРЯДА, 30 СЕПТЕМВРИ', null], ['uk', 'СЕРЕДА, 30 ВЕРЕСНЯ', null], ['ru', 'СРЕДА, 30 СЕНТЯБРЯ', null],
  ['it', 'MERCOLEDÌ 30 SETTEMBRE', null], ['fr', 'MERCREDI 30 SEPTEMBRE', null], ['hi', '30 सितंबर 2026', null],
];

// The same day with the shorter weekday, in the languages that have one.
const SEPT_30_SHORTER_WEEKDAY = { pt: 'QUARTA 30 DE SETEMBRO', mt: "ERB, 30 TA' SETTEMBRU" };

test('every language writes Wednesday 30 September 2026 by its own pattern, with a short date only where it has one', () => {
  S.indic = false;
  const d = new Date(2026, 8, 30, 12);
  const got = SEPT_30.map(([code]) => {
    S.lang = code;
    const r = boardLang();
    return [code, r.date(d), r.dateShort ? r.dateShort(d) : null];
  });
  assert.deepEqual(got, SEPT_30);
  const shorter = Object.fromEntries(Object.entries(BOARD).filter(([, r]) => r.dateShortDay).map(([c, r]) => [c, r.dateShortDay(d)]));
  assert.deepEqual(shorter, SEPT_30_SHORTER_WEEKDAY);
});

test('the date lines the layout is known for', () => {
  // [code, date order, y, m, d, full, short]
  const cases = [
    ['en', 'us', 2026, 9, 10, 'THURSDAY SEPTEMBER 10', null],
    ['en', 'intl', 2026, 9, 10, 'THURSDAY 10 SEPTEMBER', null],
    ['pl', 'us', 2023, 1, 1, 'NIEDZIELA, 1 STYCZNIA', '1 STYCZNIA'],
    ['ru', 'us', 2023, 1, 1, 'ВОСКРЕСЕНЬЕ, 1 ЯНВАРЯ', null],
    ['cs', 'us', 2023, 1, 1, 'NEDĚLE 1. LEDNA', null],
    ['el', 'us', 2023, 1, 1, 'ΚΥΡΙΑΚΗ 1 ΙΑΝΟΥΑΡΙΟΥ', null],
    ['fi', 'us', 2023, 1, 1, 'SUNNUNTAI 1. TAMMIKUUTA', '1. TAMMIKUUTA'],
    ['he', 'us', 2023, 1, 1, 'יום ראשון, 1 בינואר', null],
    ['he', 'us', 2023, 1, 7, 'שבת, 7 בינואר', null],
    ['vi', 'us', 2023, 1, 1, 'CHỦ NHẬT 1 THÁNG 1', null],
    ['vi', 'us', 2023, 12, 9, 'THỨ BẢY 9 THÁNG 12', null],
    ['zh', 'us', 2023, 1, 1, '1月1日星期日', null],
    ['ja', 'us', 2023, 1, 7, '1月7日土曜日', null],
    ['ko', 'us', 2023, 12, 31, '12월 31일 일요일', null],
    ['ko', 'us', 2026, 3, 2, '3월 2일 월요일', null],
    ['pt', 'us', 2026, 3, 2, 'SEGUNDA-FEIRA 2 DE MARÇO', '2 DE MARÇO'],
    ['mt', 'us', 2026, 3, 2, "IT-TNEJN, 2 TA' MARZU", "2 TA' MARZU"],
    ['tr', 'us', 2023, 1, 7, '7 OCAK CUMARTESİ', null],
    ['uk', 'us', 2023, 1, 6, "П'ЯТНИЦЯ, 6 СІЧНЯ", null],
    ['sl', 'us', 2023, 1, 1, 'NEDELJA, 1. JANUARJA', '1. JANUARJA'],
    ['hi', 'us', 2028, 2, 29, '29 फ़रवरी 2028', null],
  ];
  S.indic = false;
  const got = cases.map(([code, order, y, m, d]) => {
    S.lang = code;
    S.dateOrder = order;
    const r = boardLang();
    const t = new Date(y, m - 1, d, 12);
    return [code, order, y, m, d, r.date(t), r.dateShort ? r.dateShort(t) : null];
  });
  assert.deepEqual(got, cases);
  // Lengths the strip relies on: Polish fits 30 modules, Spanish needs its short date on 26.
  assert.equal([...'NIEDZIELA, 1 STYCZNIA'].length, 21);
  assert.equal([...'MIÉRCOLES 30 DE SEPTIEMBRE'].length, 26);
});

test('calendar names: English constants, genitive and partitive months, Hindi months only', () => {
  assert.deepEqual(WEEKDAYS, ['SUNDAY', 'MONDAY', 'TUESDAY', 'WEDNESDAY', 'THURSDAY', 'FRIDAY', 'SATURDAY']);
  assert.equal(MONTHS[0], 'JANUARY');
  assert.equal(MONTHS[11], 'DECEMBER');
  const first = { ru: 'ЯНВАРЯ', uk: 'СІЧНЯ', pl: 'STYCZNIA', cs: 'LEDNA', sk: 'JANUÁRA', sl: 'JANUARJA', hr: 'SIJEČNJA',
    lt: 'SAUSIO', el: 'ΙΑΝΟΥΑΡΙΟΥ', fi: 'TAMMIKUUTA', he: 'בינואר', vi: 'THÁNG 1' };
  for (const [code, m] of Object.entries(first)) assert.equal(CALENDAR[code].months[0], m, code);
  assert.ok(CALENDAR.he.months.every(m => m.startsWith('ב')));
  assert.deepEqual(CALENDAR.ja.weekdays, ['日曜日', '月曜日', '火曜日', '水曜日', '木曜日', '金曜日', '土曜日']);
  assert.deepEqual(CALENDAR.ko.weekdays, ['일요일', '월요일', '화요일', '수요일', '목요일', '금요일', '토요일']);
  for (const c of ['zh', 'yue', 'zh-Hant']) {
    assert.deepEqual(CALENDAR[c].weekdays, ['星期日', '星期一', '星期二', '星期三', '星期四', '星期五', '星期六']);
  }
  assert.equal(CALENDAR.hi.weekdays, undefined);
  assert.equal(CALENDAR.hi.months.length, 12);
  assert.match(CALENDAR._source, /CLDR/);
  for (const [code, e] of Object.entries(CALENDAR)) {
    if (code === '_source') continue;
    assert.equal(e.months.length, 12, code);
    if (code !== 'hi') assert.equal(e.weekdays.length, 7, code);
  }
});

test('morning and afternoon words by hour', () => {
  // code: [word at 0, 11, 12, 23]
  const words = {
    en: ['AM', 'AM', 'PM', 'PM'], ja: ['午前', '午前', '午後', '午後'], ko: ['오전', '오전', '오후', '오후'],
    es: ['AM', 'AM', 'PM', 'PM'], mr: ['सकाळी', 'सकाळी', 'संध्याकाळी', 'संध्याकाळी'], ta: ['காலை', 'காலை', 'மாலை', 'மாலை'],
    te: ['ఉదయం', 'ఉదయం', 'సాయంత్రం', 'సాయంత్రం'], bn: ['সকাল', 'সকাল', 'বিকাল', 'বিকাল'], el: ['ΠΜ', 'ΠΜ', 'ΜΜ', 'ΜΜ'],
    vi: ['SÁNG', 'SÁNG', 'CHIỀU', 'CHIỀU'], id: ['PAGI', 'PAGI', 'SORE', 'SORE'], hu: ['DE.', 'DE.', 'DU.', 'DU.'],
    ga: ['R.N.', 'R.N.', 'I.N.', 'I.N.'], cs: ['DOP.', 'DOP.', 'ODP.', 'ODP.'], fi: ['AP', 'AP', 'IP', 'IP'],
    da: ['FM', 'FM', 'EM', 'EM'], no: ['FM', 'FM', 'EM', 'EM'], sv: ['FM', 'FM', 'EM', 'EM'],
    tr: ['ÖÖ', 'ÖÖ', 'ÖS', 'ÖS'], ur: ['صبح', 'صبح', 'شام', 'شام'], ar: ['ص', 'ص', 'م', 'م'],
    uk: ['ДП', 'ДП', 'ПП', 'ПП'], ru: ['ДП', 'ДП', 'ПП', 'ПП'], hi: ['am', 'am', 'pm', 'pm'],
    pl: ['AM', 'AM', 'PM', 'PM'], he: ['AM', 'AM', 'PM', 'PM'],
  };
  const got = Object.fromEntries(Object.keys(words).map(c => [c, [0, 11, 12, 23].map(h => BOARD[c].ampm(h))]));
  assert.deepEqual(got, words);
  const want = Array.from({ length: 24 }, (_, h) => h < 6 ? '凌晨' : h < 12 ? '上午' : h < 13 ? '中午' : h < 18 ? '下午' : '晚上');
  for (const c of ['zh', 'yue', 'zh-Hant']) assert.deepEqual(Array.from({ length: 24 }, (_, h) => BOARD[c].ampm(h)), want, c);
  assert.equal(new Set(want).size, 5);
});

test('24-hour defaults: every language but English and Hindi; English from the browser locale', () => {
  for (const [c, r] of Object.entries(BOARD)) {
    if (c === 'hi') assert.equal(r.h24, false);
    else if (c !== 'en') assert.equal(r.h24, true, c);
  }
  // [navigator.languages, English default]
  const cases = [
    [['en-US'], false], [['en-GB'], true], [['EN-gb'], true], [['de-DE'], false], [['fr-FR', 'en-GB'], true],
    [['en-US', 'en-GB'], false], [['english'], false], [[], false],
  ];
  try {
    for (const [langs, want] of cases) {
      useNavigator({ languages: langs, language: langs[0] });
      assert.equal(englishDefault24(), want, langs.join(','));
      assert.equal(BOARD.en.h24, want, `${langs.join(',')}: the English row asks the browser each time`);
    }
    useNavigator(undefined);
    assert.equal(englishDefault24(), false, 'without a navigator');
  } finally {
    useNavigator(undefined);
  }
});

test('Hindi dates take Devanagari digits when switched on; other languages keep ASCII', () => {
  const d = new Date(2026, 8, 30, 12);
  const got = [['hi', false], ['hi', true], ['mr', true], ['en', true]].map(([lang, indic]) => {
    S.lang = lang;
    S.indic = indic;
    return boardLang().date(d);
  });
  assert.deepEqual(got, ['30 सितंबर 2026', '३० सितंबर २०२६', 'बुधवार 30 सप्टेंबर', 'WEDNESDAY SEPTEMBER 30']);
});

test('an unknown language code falls back to the English row', () => {
  const got = ['xx', '', '__proto__', 'toString', 'EN', 'zh-Hant', 'pl', undefined].map(c => {
    S.lang = c;
    return boardLang().code;
  });
  assert.deepEqual(got, ['en', 'en', 'en', 'en', 'en', 'zh-Hant', 'pl', 'en']);
});

test('alphabets and pools have their faces in order', () => {
  const size = (o) => Object.fromEntries(Object.entries(o).map(([k, v]) => [k, [...v].length]));
  assert.deepEqual(size(ALPHABETS), { el: 42, he: 43, uk: 49, bg: 46, ru: 49, vi: 109 });
  assert.deepEqual(size(POOLS), { JA: 26, ZH: 29, ZT: 29, KO: 26 });
  for (const [k, a] of Object.entries(ALPHABETS)) {
    assert.equal(a[0], ' ', k);
    assert.ok(a.endsWith("0123456789.,:'-"), k);
    assert.equal(new Set(a).size, [...a].length, `${k}: no face twice`);
  }
  assert.ok(ALPHABETS.vi.startsWith(' AÀÁẢÃẠĂẰẮẲẴẶÂẦẤẨẪẬBCDĐEÈÉẺẼẸÊỀẾỂỄỆFGHIÌÍỈĨỊ'));
  assert.ok(ALPHABETS.vi.includes('OÒÓỎÕỌÔỒỐỔỖỘƠỜỚỞỠỢPQRSTUÙÚỦŨỤƯỪỨỬỮỰVWXYỲÝỶỸỴZ0'));
  assert.ok(ALPHABETS.ru.includes('ДЕЁЖ'));
  assert.ok(!/[ЁЫЭ]/.test(ALPHABETS.bg));
  assert.ok(ALPHABETS.el.includes('ΨΩΪΫ0'));
  assert.ok(ALPHABETS.he.includes('שתךםןףץ0'));
  assert.ok(POOLS.JA.startsWith(' 0123456789年月日'));
  assert.equal(STRIP_DRUM, " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:'-");
  assert.equal(ACCENTS.tr, 'ÇĞİÖŞÜ');
  assert.equal(LATIN_AZ, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ');
});

test('the letter drum grows with what the user types', () => {
  // [language, user lines, faces that must be on the drum, faces that must not]
  const cases = [
    ['de', 'ALLES GUT', [], ['a', 'ß', 'ä']],
    ['de', 'Grüße', ['a', 'z', 'ä', 'ö', 'ü', 'ß'], ['é']],
    ['ru', 'ПРИВЕТ HELLO', ['A', 'Z'], ['a']],
    ['ru', 'ПРИВЕТ', [], ['A', 'Z']],
    ['en', 'ΚΑΛΗΜΕΡΑ 🙂', ['Κ', 'Λ', 'Η'], ['🙂', '\u{1F642}']],
    ['tr', 'istanbul', ['i', 'ı', 'ç', 'ğ'], []],
    ['en', '## Trips\nhello\nwelt', ['h', 'w'], []],
  ];
  S.hidden = [];
  S.phraseOff = [];
  const got = cases.map(([lang, custom]) => {
    S.lang = lang;
    S.custom = custom;
    return boardDrum();
  });
  cases.forEach(([lang, custom, has, lacks], i) => {
    for (const f of has) assert.ok(got[i].includes(f), `${lang} ${custom}: ${f} missing from ${got[i]}`);
    for (const f of lacks) assert.ok(!got[i].includes(f), `${lang} ${custom}: ${f} should not be on ${got[i]}`);
  });
  // Russian: the Latin letters come after its own alphabet, once each.
  assert.equal(got[2], " АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ0123456789.,:'-ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  // German lower case: STRIP_DRUM and its accents first, then their lower-case forms, then "ß".
  assert.equal(got[1], " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:'-ÄÖÜabcdefghijklmnopqrstuvwxyzäöüß");
  // Other typed letters are sorted by code unit after the drum.
  assert.ok(got[4].endsWith('ΑΕΗΚΛΜΡ'));
});

test('hidden lines and switched-off groups do not widen the drum', () => {
  S.lang = 'en';
  S.custom = 'Ωmega\n## Off\nÆble';
  S.phraseOff = ['Off'];
  S.hidden = ['Ωmega'];
  assert.equal(boardDrum(), " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:'-");
  S.hidden = [];
  const on = boardDrum();
  assert.ok(on.includes('Ω') && on.includes('m') && !on.includes('Æ'));
});

test('pools, drum signatures and the pool-name guard', () => {
  S.custom = '';
  const got = {};
  for (const c of ['ja', 'zh', 'zh-Hant', 'ko', 'en', 'ta', 'vi', 'ar']) {
    S.lang = c;
    got[c] = { pool: langPool(), sig: drumSig() };
  }
  assert.equal(got.ja.pool, ' 0123456789年月日時分秒曜午前後火水木金土');
  assert.equal(got.zh.pool, ' 0123456789年月日时分秒点星期周上下午凌晨中晚夜');
  assert.equal(got['zh-Hant'].pool, ' 0123456789年月日時分秒點星期週上下午凌晨中晚夜');
  assert.equal(got.ko.pool, ' 0123456789년월일시분초요전후오화수목금토');
  assert.equal(got.en.pool, " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:'-");
  assert.equal(got.en.sig, " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:'-|");
  assert.ok(got.ta.sig.endsWith('|wc'));
  assert.ok(got.vi.sig.endsWith('|c'));
  assert.ok(got.ja.sig.endsWith('|c'));
  assert.throws(() => poolNamed('XX'), { message: 'no pool named XX' });
});
