// Language layouts: the per-language table, date lines, morning/afternoon words,
// character sets and letter drums, checked in the packed page in Chromium.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js } from './harness.mjs';

let env;
let page;
before(async () => {
  env = await startPage();
  ({ page } = await env.open({ pause: false }));
});
after(async () => { await env.close(); });

/** Runs `body` in the page with a settings record in place; `arg` is passed through. */
function inPage(body, arg) {
  return js(page, `(() => {
    if (!S) S = JSON.parse(JSON.stringify(DEFAULTS));
    const saved = JSON.stringify(S);
    try { return (${body})(arg); } finally { S = JSON.parse(saved); }
  })()`, arg);
}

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

test('every language has its strip width, board columns, cell kind, direction and drum source', async () => {
  const rows = await inPage(() => Object.entries(BOARD).map(([code, r]) => ({
    code, cells: r.cells, board: r.words ? (r.boardCells || r.cells) : 16,
    kind: r.square ? 'S' : r.words ? 'W' : 'L', perCell: !!r.perCell, rtl: !!r.rtl, builtins: r.builtins,
    pool: r.pool || null, accents: r.accents || null, alphabet: r.alphabet || null, font: r.font || null,
    locale: r.locale || null, indic: !!r.indic, dateOrder: 'dateOrder' in r ? r.dateOrder : 'absent',
  })));
  assert.equal(rows.length, 43);
  assert.deepEqual(rows.map(r => [r.code, r.cells, r.board, r.kind, r.perCell, r.rtl]).sort(), [...ROWS].sort());
  const by = Object.fromEntries(rows.map(r => [r.code, r]));
  for (const r of rows) {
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
  ['ja', '9月30日水曜日', null], ['ko', '9월30일수요일', null],
  ['es', 'MIÉRCOLES 30 DE SEPTIEMBRE', '30 DE SEPTIEMBRE'], ['pt', 'QUARTA-FEIRA 30 SETEMBRO', '30 SETEMBRO'],
  ['de', 'MITTWOCH, 30. SEPTEMBER', '30. SEPTEMBER'], ['mr', 'बुधवार 30 सप्टेंबर', null],
  ['ta', 'புதன் 30 செப்டம்பர்', null], ['te', 'బుధవారం 30 సెప్టెంబర్', null], ['bn', 'বুধবার 30 সেপ্টেম্বর', null],
  ['el', 'ΤΕΤΑΡΤΗ 30 ΣΕΠΤΕΜΒΡΙΟΥ', null], ['vi', 'THỨ TƯ 30 THÁNG 9', null], ['id', 'RABU 30 SEPTEMBER', null],
  ['hu', 'SZEPTEMBER 30. SZERDA', null], ['ro', 'MIERCURI 30 SEPTEMBRIE', null],
  ['sk', 'STREDA, 30. SEPTEMBRA', null], ['sl', 'SREDA, 30. SEPTEMBRA', '30. SEPTEMBRA'],
  ['ga', 'DÉ CÉADAOIN, 30 MEÁN FÓMHAIR', '30 MEÁN FÓMHAIR'], ['hr', 'SRIJEDA, 30. RUJNA', '30. RUJNA'],
  ['cs', 'STŘEDA 30. ZÁŘÍ', null], ['et', 'KOLMAPÄEV, 30. SEPTEMBER', null],
  ['fi', 'KESKIVIIKKO 30. SYYSKUUTA', '30. SYYSKUUTA'], ['da', 'ONSDAG 30. SEPTEMBER', null],
  ['no', 'ONSDAG 30. SEPTEMBER', null], ['sv', 'ONSDAG 30 SEPTEMBER', null], ['mt', 'L-ERBGĦA, 30 SETTEMBRU', null],
  ['lv', 'TREŠDIENA, 30. SEPTEMBRIS', '30. SEPTEMBRIS'], ['lt', 'TREČIADIENIS, RUGSĖJO 30', 'RUGSĖJO 30'],
  ['nl', 'WOENSDAG 30 SEPTEMBER', null], ['tr', '30 EYLÜL ÇARŞAMBA', null], ['pl', 'ŚRODA, 30 WRZEŚNIA', '30 WRZEŚNIA'],
  ['ur', 'بدھ، 30 ستمبر', null], ['ar', 'الأربعاء، 30 سبتمبر', null], ['he', 'יום רביעי, 30 בספטמבר', null],
  ['bg', 'СРЯДА, 30 СЕПТЕМВРИ', null], ['uk', 'СЕРЕДА, 30 ВЕРЕСНЯ', null], ['ru', 'СРЕДА, 30 СЕНТЯБРЯ', null],
  ['it', 'MERCOLEDÌ 30 SETTEMBRE', null], ['fr', 'MERCREDI 30 SEPTEMBRE', null], ['hi', '30 सितंबर 2026', null],
];

test('every language writes Wednesday 30 September 2026 by its own pattern, with a short date only where it has one', async () => {
  const got = await inPage((codes) => codes.map(code => {
    S.lang = code;
    S.indic = false;
    const r = boardLang();
    const d = new Date(2026, 8, 30, 12);
    return [code, r.date(d), r.dateShort ? r.dateShort(d) : null];
  }), SEPT_30.map(r => r[0]));
  assert.deepEqual(got, SEPT_30);
});

test('the date lines the layout is known for', async () => {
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
    ['ko', 'us', 2023, 12, 31, '12월31일일요일', null],
    ['tr', 'us', 2023, 1, 7, '7 OCAK CUMARTESİ', null],
    ['uk', 'us', 2023, 1, 6, "П'ЯТНИЦЯ, 6 СІЧНЯ", null],
    ['sl', 'us', 2023, 1, 1, 'NEDELJA, 1. JANUARJA', '1. JANUARJA'],
    ['hi', 'us', 2028, 2, 29, '29 फ़रवरी 2028', null],
  ];
  const got = await inPage((cs) => cs.map(([code, order, y, m, d]) => {
    S.lang = code;
    S.dateOrder = order;
    S.indic = false;
    const r = boardLang();
    const t = new Date(y, m - 1, d, 12);
    return [code, order, y, m, d, r.date(t), r.dateShort ? r.dateShort(t) : null];
  }), cases);
  assert.deepEqual(got, cases);
  // Lengths the strip relies on: Polish fits 30 modules, Spanish needs its short date on 26.
  assert.equal([...'NIEDZIELA, 1 STYCZNIA'].length, 21);
  assert.equal([...'MIÉRCOLES 30 DE SEPTIEMBRE'].length, 26);
});

test('calendar names: English constants, genitive and partitive months, Hindi months only', async () => {
  const cal = await inPage(() => ({ WEEKDAYS, MONTHS, CALENDAR }));
  assert.deepEqual(cal.WEEKDAYS, ['SUNDAY', 'MONDAY', 'TUESDAY', 'WEDNESDAY', 'THURSDAY', 'FRIDAY', 'SATURDAY']);
  assert.equal(cal.MONTHS[0], 'JANUARY');
  assert.equal(cal.MONTHS[11], 'DECEMBER');
  const first = { ru: 'ЯНВАРЯ', uk: 'СІЧНЯ', pl: 'STYCZNIA', cs: 'LEDNA', sk: 'JANUÁRA', sl: 'JANUARJA', hr: 'SIJEČNJA',
    lt: 'SAUSIO', el: 'ΙΑΝΟΥΑΡΙΟΥ', fi: 'TAMMIKUUTA', he: 'בינואר', vi: 'THÁNG 1' };
  for (const [code, m] of Object.entries(first)) assert.equal(cal.CALENDAR[code].months[0], m, code);
  assert.ok(cal.CALENDAR.he.months.every(m => m.startsWith('ב')));
  assert.deepEqual(cal.CALENDAR.ja.weekdays, ['日曜日', '月曜日', '火曜日', '水曜日', '木曜日', '金曜日', '土曜日']);
  assert.deepEqual(cal.CALENDAR.ko.weekdays, ['일요일', '월요일', '화요일', '수요일', '목요일', '금요일', '토요일']);
  for (const c of ['zh', 'yue', 'zh-Hant']) {
    assert.deepEqual(cal.CALENDAR[c].weekdays, ['星期日', '星期一', '星期二', '星期三', '星期四', '星期五', '星期六']);
  }
  assert.equal(cal.CALENDAR.hi.weekdays, undefined);
  assert.equal(cal.CALENDAR.hi.months.length, 12);
  assert.match(cal.CALENDAR._source, /CLDR/);
  for (const [code, e] of Object.entries(cal.CALENDAR)) {
    if (code === '_source') continue;
    assert.equal(e.months.length, 12, code);
    if (code !== 'hi') assert.equal(e.weekdays.length, 7, code);
  }
});

test('morning and afternoon words by hour', async () => {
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
  const got = await inPage((codes) => Object.fromEntries(codes.map(c => [c, [0, 11, 12, 23].map(h => BOARD[c].ampm(h))])),
    Object.keys(words));
  assert.deepEqual(got, words);
  const zh = await inPage(() => ['zh', 'yue', 'zh-Hant'].map(c => Array.from({ length: 24 }, (_, h) => BOARD[c].ampm(h))));
  const want = Array.from({ length: 24 }, (_, h) => h < 6 ? '凌晨' : h < 12 ? '上午' : h < 13 ? '中午' : h < 18 ? '下午' : '晚上');
  for (const list of zh) assert.deepEqual(list, want);
  assert.equal(new Set(want).size, 5);
});

test('24-hour defaults: every language but English and Hindi; English from the browser locale', async () => {
  const h24 = await inPage(() => Object.fromEntries(Object.entries(BOARD).map(([c, r]) => [c, r.h24])));
  for (const [c, v] of Object.entries(h24)) {
    if (c === 'hi') assert.equal(v, false);
    else if (c !== 'en') assert.equal(v, true, c);
  }
  // [navigator.languages, English default]
  const cases = [
    [['en-US'], false], [['en-GB'], true], [['EN-gb'], true], [['de-DE'], false], [['fr-FR', 'en-GB'], true],
    [['en-US', 'en-GB'], false], [['english'], false], [[], false],
  ];
  const got = await inPage((cs) => cs.map(([langs]) => {
    Object.defineProperty(navigator, 'languages', { value: langs, configurable: true });
    Object.defineProperty(navigator, 'language', { value: langs[0], configurable: true });
    try { return [langs, englishDefault24(), BOARD.en.h24]; } finally {
      delete navigator.languages;
      delete navigator.language;
    }
  }), cases);
  assert.deepEqual(got.map(([l, a]) => [l, a]), cases);
  for (const [, a, b] of got) assert.equal(a, b);
});

test('Hindi dates take Devanagari digits when switched on; other languages keep ASCII', async () => {
  const got = await inPage(() => {
    const d = new Date(2026, 8, 30, 12);
    const out = [];
    for (const [lang, indic] of [['hi', false], ['hi', true], ['mr', true], ['en', true]]) {
      S.lang = lang;
      S.indic = indic;
      out.push(boardLang().date(d));
    }
    return out;
  });
  assert.deepEqual(got, ['30 सितंबर 2026', '३० सितंबर २०२६', 'बुधवार 30 सप्टेंबर', 'WEDNESDAY SEPTEMBER 30']);
});

test('an unknown language code falls back to the English row', async () => {
  const got = await inPage(() => ['xx', '', '__proto__', 'toString', 'EN', 'zh-Hant', 'pl', undefined].map(c => {
    S.lang = c;
    return boardLang().code;
  }));
  assert.deepEqual(got, ['en', 'en', 'en', 'en', 'en', 'zh-Hant', 'pl', 'en']);
});

test('alphabets and pools have their faces in order', async () => {
  const got = await inPage(() => ({
    sizes: Object.fromEntries(Object.entries(ALPHABETS).map(([k, v]) => [k, [...v].length])),
    pools: Object.fromEntries(Object.entries(POOLS).map(([k, v]) => [k, [...v].length])),
    vi: ALPHABETS.vi, ru: ALPHABETS.ru, bg: ALPHABETS.bg, el: ALPHABETS.el, he: ALPHABETS.he, ja: POOLS.JA,
    strip: STRIP_DRUM, accentsTr: ACCENTS.tr, latin: LATIN_AZ,
  }));
  assert.deepEqual(got.sizes, { el: 42, he: 43, uk: 49, bg: 46, ru: 49, vi: 109 });
  assert.deepEqual(got.pools, { JA: 26, ZH: 29, ZT: 29, KO: 26 });
  for (const a of [got.vi, got.ru, got.bg, got.el, got.he]) {
    assert.equal(a[0], ' ');
    assert.ok(a.endsWith("0123456789.,:'-"));
    assert.equal(new Set(a).size, [...a].length, 'no face twice');
  }
  assert.ok(got.vi.startsWith(' AÀÁẢÃẠĂẰẮẲẴẶÂẦẤẨẪẬBCDĐEÈÉẺẼẸÊỀẾỂỄỆFGHIÌÍỈĨỊ'));
  assert.ok(got.vi.includes('OÒÓỎÕỌÔỒỐỔỖỘƠỜỚỞỠỢPQRSTUÙÚỦŨỤƯỪỨỬỮỰVWXYỲÝỶỸỴZ0'));
  assert.ok(got.ru.includes('ДЕЁЖ'));
  assert.ok(!/[ЁЫЭ]/.test(got.bg));
  assert.ok(got.el.includes('ΨΩΪΫ0'));
  assert.ok(got.he.includes('שתךםןףץ0'));
  assert.ok(got.ja.startsWith(' 0123456789年月日'));
  assert.equal(got.strip, " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:'-");
  assert.equal(got.accentsTr, 'ÇĞİÖŞÜ');
  assert.equal(got.latin, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ');
});

test('the letter drum grows with what the user types', async () => {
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
  const got = await inPage((cs) => cs.map(([lang, custom]) => {
    S.lang = lang;
    S.custom = custom;
    S.hidden = [];
    S.phraseOff = [];
    return boardDrum();
  }), cases);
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

test('hidden lines and switched-off groups do not widen the drum', async () => {
  const got = await inPage(() => {
    S.lang = 'en';
    S.custom = 'Ωmega\n## Off\nÆble';
    S.phraseOff = ['Off'];
    S.hidden = ['Ωmega'];
    const off = boardDrum();
    S.hidden = [];
    const on = boardDrum();
    return [off, on];
  });
  assert.equal(got[0], " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:'-");
  assert.ok(got[1].includes('Ω') && got[1].includes('m') && !got[1].includes('Æ'));
});

test('pools, drum signatures and the pool-name guard', async () => {
  const got = await inPage(() => {
    const out = {};
    S.custom = '';
    for (const c of ['ja', 'zh', 'zh-Hant', 'ko', 'en', 'ta', 'vi', 'ar']) {
      S.lang = c;
      out[c] = { pool: langPool(), sig: drumSig() };
    }
    let err = null;
    try { poolNamed('XX'); } catch (e) { err = e.message; }
    out.err = err;
    return out;
  });
  assert.equal(got.ja.pool, ' 0123456789年月日時分秒曜午前後火水木金土');
  assert.equal(got.zh.pool, ' 0123456789年月日时分秒点星期周上下午凌晨中晚夜');
  assert.equal(got['zh-Hant'].pool, ' 0123456789年月日時分秒點星期週上下午凌晨中晚夜');
  assert.equal(got.ko.pool, ' 0123456789년월일시분초요전후오화수목금토');
  assert.equal(got.en.pool, " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:'-");
  assert.equal(got.en.sig, " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:'-|");
  assert.ok(got.ta.sig.endsWith('|wc'));
  assert.ok(got.vi.sig.endsWith('|c'));
  assert.ok(got.ja.sig.endsWith('|c'));
  assert.equal(got.err, 'no pool named XX');
});

/** Opens the page with a stored record (the start-up applies it); the page closes after the test. */
async function openWith(t, fields) {
  const { page: p, context, errors } = await env.open({ pause: false, stored: { lang: 'en', ...fields } });
  t.after(() => context.close());
  return { p, errors };
}

test('Japanese strip positions carry only the faces that occur there, topped up from the pool', async (t) => {
  const { p, errors } = await openWith(t, { lang: 'ja', weather: false });
  const got = await js(p, `(() => {
    const seen = strip.map(() => new Set());
    for (const line of stripLines()) cellsFor(line).forEach((f, j) => seen[j].add(f));
    return { n: strip.length, drums: strip.map(m => m.drum), text: strip.every(m => m.text && m.strip),
      seen: seen.map(s => [...s]), pool: POOLS.JA, land: STRIP_LAND };
  })()`);
  assert.deepEqual(errors, []);
  assert.equal(got.n, 14);
  assert.equal(got.text, true);
  got.drums.forEach((d, j) => {
    assert.equal(typeof d, 'string');
    assert.ok([...d].length >= 14, `position ${j}: ${d}`);
    for (const f of d) assert.ok(got.seen[j].includes(f) || got.pool.includes(f), `position ${j}: ${f} occurs nowhere there`);
    for (const f of got.seen[j]) if (!got.land.includes(f)) assert.ok(d.includes(f), `position ${j}: ${f} missing`);
  });
  assert.ok(new Set(got.drums).size > 1, 'drums differ by position');
  assert.ok(got.drums.some(d => d.includes('月')));
});

test('letter languages share one drum on strip and board; lower-case phrases widen it', async (t) => {
  const { p, errors } = await openWith(t, { lang: 'de', custom: 'Grüße' });
  const got = await js(p, `({ drum: boardDrum(), strip: strip.map(m => m.drum), board: board.flat().map(m => m.drum),
    text: strip.concat(board.flat()).every(m => m.text) })`);
  assert.deepEqual(errors, []);
  assert.ok(got.drum.includes('ß') && got.drum.includes('ä') && got.drum.includes('a'));
  for (const d of got.strip.concat(got.board)) assert.equal(d, got.drum);
  assert.equal(got.text, true);
});

test('word languages give every board column the word list and the strip word drums', async (t) => {
  const { p, errors } = await openWith(t, { lang: 'ta' });
  const got = await js(p, `({ cols: board.map(r => r.length), board: board.flat().map(m => m.drum), strip: strip.map(m => m.drum),
    pool: boardPool() })`);
  assert.deepEqual(errors, []);
  assert.deepEqual(got.cols, [3, 3, 3, 3]);
  const words = got.board[0];
  assert.equal(words[0], '');
  for (const d of got.board) assert.deepEqual(d, words);
  for (const line of got.pool) for (const w of line.split(/\s+/).filter(Boolean)) assert.ok(words.includes(w), w);
  assert.equal(got.strip.length, 7);
  for (const d of got.strip) assert.ok(Array.isArray(d) && d.length > 0);
});

test('a changed drum signature re-assigns the drums and redraws the clock; an unchanged one does nothing', async (t) => {
  const { p, errors } = await openWith(t, { lang: 'en' });
  const got = await js(p, `(() => {
    const calls = [];
    const real = window.restart;
    window.restart = (animate) => calls.push(animate);
    try {
      const before = drumSig();
      refitDrums(before);
      const quiet = calls.length;
      S.custom = 'Ωmega';
      refitDrums(before);
      return { quiet, calls, sig: drumSig(), stripHas: strip[0].drum.includes('Ω') };
    } finally { window.restart = real; }
  })()`);
  assert.deepEqual(errors, []);
  assert.equal(got.quiet, 0);
  assert.deepEqual(got.calls, [false]);
  assert.ok(got.sig.includes('Ω'));
  assert.equal(got.stripHas, true);
});
