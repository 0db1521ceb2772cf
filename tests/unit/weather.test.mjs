// The weather's plain rules and the data they carry: the city list and its
// search, the forecast's series and current point, when to ask again, the
// temperature text, condition names, their upper-casing and fitting.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import {
  WX_BY_STATE, WX_HA_KEYS, WX_HA_OF, WX_LATEST, WX_MET, WX_SOONEST, cityFold, cityLabel, findCityIn, forecastUrl, parseCities,
  suggestCities, wxAt, wxCaseIn, wxCodes, wxDue, wxFitIn, wxNamesIn, wxSeries, wxSymbol, wxTemp,
} from '../../page/js/rules/weather_core.js';
import { LANGS } from '../../page/js/rules/langs.js';

const TEXT = JSON.parse(readFileSync(new URL('../../page/data/cities.json', import.meta.url), 'utf8'));
const CITIES = parseCities(TEXT);
const MIN = 60000;

test('the city list: 5,000 rows of five fields and an optional region, 168 countries or more, coordinates in range, at most nine aliases', () => {
  assert.equal(typeof TEXT, 'string');
  const rows = TEXT.split('\n');
  assert.equal(rows.length, 5000);
  assert.equal(CITIES.length, 5000);
  for (const r of rows) {
    const f = r.split('\t');
    assert.ok(f.length === 5 || (f.length === 6 && f[5] !== ''), r);
  }
  const countries = new Set(CITIES.map((c) => c.cc));
  assert.ok(countries.size >= 168, `${countries.size} countries`);
  for (const c of CITIES) {
    assert.match(c.cc, /^[A-Z]{2}$/);
    assert.ok(Math.abs(c.lat) <= 90 && Math.abs(c.lon) <= 180, c.name);
    assert.ok(Number(c.lat.toFixed(3)) === c.lat && Number(c.lon.toFixed(3)) === c.lon, `${c.name}: three decimals at most`);
    assert.ok(c.loc.length <= 9, c.name);
    assert.ok(!c.loc.includes(''), c.name);
  }
  // Every inhabited region has a city: a few of the smallest countries.
  for (const cc of ['IS', 'FJ', 'MV', 'LU', 'BT', 'TV']) assert.ok(countries.has(cc), cc);
});

test('every label in the list is unique; a name that repeats in a country carries its region', () => {
  const seen = new Map();
  for (const c of CITIES) {
    const k = cityFold(cityLabel(c));
    assert.ok(!seen.has(k), `${cityLabel(c)} repeats ${seen.get(k)}`);
    seen.set(k, cityLabel(c));
  }
  const count = new Map();
  for (const c of CITIES) count.set(c.cc + cityFold(c.name), (count.get(c.cc + cityFold(c.name)) || 0) + 1);
  for (const c of CITIES) assert.equal(c.region !== '', count.get(c.cc + cityFold(c.name)) > 1, cityLabel(c));
  const labels = (name, cc) => CITIES.filter((c) => c.name === name && c.cc === cc).map(cityLabel);
  assert.deepEqual(labels('Columbus', 'US'), ['Columbus, Ohio, US', 'Columbus, Georgia, US']);
  assert.deepEqual(labels('Springfield', 'US'), ['Springfield, Missouri, US', 'Springfield, Massachusetts, US', 'Springfield, Illinois, US']);
  assert.deepEqual(labels('Suzhou', 'CN'), ['Suzhou, Jiangsu, CN', 'Suzhou, Anhui, CN']);
  assert.deepEqual(labels('Paris', 'FR'), ['Paris, FR'], 'a name alone in its country keeps the short label');
});

test('a label with a region finds its city; a label stored before labels had regions finds the city it found then', () => {
  const at = (t) => { const c = findCityIn(CITIES, t); return c ? [c.lat, c.lon] : null; };
  for (const c of CITIES.filter((x) => x.region)) assert.equal(findCityIn(CITIES, cityLabel(c)), c, cityLabel(c));
  assert.deepEqual(at('columbus, georgia, us'), at('Columbus, Georgia, US'));
  // Each former label that stood for two or three cities, and the city it found.
  const before = [['Suzhou, CN', 31.304, 120.595], ['Luoyang, CN', 34.684, 112.454], ['Gorakhpur, IN', 29.448, 75.672],
    ['Depok, ID', -6.4, 106.819], ['Columbus, US', 39.961, -82.999], ['Guadalupe, MX', 25.677, -100.256],
    ['Haikou, CN', 20.046, 110.342], ['Jinzhou, CN', 41.108, 121.142], ['Cuauhtémoc, MX', 19.445, -99.146],
    ['Kansas City, US', 39.1, -94.579], ['Jining, CN', 35.405, 116.581], ['Arlington, US', 32.736, -97.108],
    ['Aurora, US', 39.729, -104.832], ['Bārāsat, IN', 22.722, 88.482], ['Glendale, US', 33.539, -112.186],
    ['Richmond, US', 37.554, -77.46], ['Rochester, US', 43.155, -77.616], ['Kaiyuan, CN', 23.698, 103.304],
    ['Planaltina, BR', -15.618, -47.649], ['Peoria, US', 33.581, -112.237], ['Springfield, US', 37.215, -93.298],
    ['Corona, US', 33.875, -117.566], ['Yichun, CN', 47.721, 128.875], ['Pasadena, US', 29.691, -95.209],
    ['Columbia, US', 34.001, -81.035], ['Concord, US', 37.978, -122.031], ['Bahawalnagar, PK', 30.551, 73.391],
    ['Westminster, US', 39.837, -105.037], ['Norwalk, US', 33.902, -118.082], ['Bagaha, IN', 27.099, 84.09],
    ['Zheleznogorsk, RU', 52.331, 35.371], ['Ereğli, TR', 37.513, 34.047]];
  for (const [label, lat, lon] of before) assert.deepEqual(at(label), [lat, lon], label);
});

// Labels stored before a city was shown by its own name in place of GeoNames'
// (as they stood in the list then), and where that city lies.
const RENAMED_LABELS = [
  ['Changshu City, CN', 31.646, 120.742], ['Zhu Cheng City, CN', 35.995, 119.403], ['Caloocan City, PH', 14.65, 120.968],
  ['Pasig City, PH', 14.587, 121.061], ['Makati City, PH', 14.55, 121.033], ['Ajman City, AE', 25.402, 55.479],
  ['Bacolod City, PH', 10.667, 122.95], ['Wenshan City, CN', 23.363, 104.25], ['Jambi City, ID', -1.6, 103.617],
  ['Ras Al Khaimah City, AE', 25.79, 55.943], ['Mandaue City, PH', 10.324, 123.922], ['Mandaluyong City, PH', 14.583, 121.041],
  ['Cabanatuan City, PH', 15.486, 120.966], ['Lipa City, PH', 13.941, 121.163], ['Mabalacat City, PH', 15.223, 120.571],
  ['Bago City, PH', 10.533, 122.833], ['Marawi City, PH', 8.003, 124.284], ['Gondā City, IN', 27.132, 81.953],
  ['Girardot City, CO', 4.301, -74.808], ['Roxas City, PH', 11.585, 122.751], ['Iriga City, PH', 13.432, 123.412],
  ['Ozamiz City, PH', 8.148, 123.841], ['Baise City, CN', 23.9, 106.613], ['Dededo Village, GU', 13.518, 144.839],
];

test('a label stored before its city was renamed still finds that city, at the same place', () => {
  const { renamed } = JSON.parse(readFileSync(new URL('../../tools/data/city_names.json', import.meta.url), 'utf8'));
  // One row for every rename the list's generator makes.
  assert.deepEqual(RENAMED_LABELS.map(([label]) => label.replace(/, [A-Z]{2}$/, '')).sort(),
    Object.values(renamed).map(([geo]) => geo).sort());
  const got = RENAMED_LABELS.map(([label]) => {
    const c = findCityIn(CITIES, label);
    return c ? [label, c.lat, c.lon] : [label, null, null];
  });
  assert.deepEqual(got, RENAMED_LABELS);
  // In any case and spelling, as the search compares texts; only in its own country.
  assert.equal(cityLabel(findCityIn(CITIES, '  caloocan city, ph ')), 'Caloocan, PH');
  assert.equal(cityLabel(findCityIn(CITIES, 'Gonda City, IN')), 'Gonda, IN');
  assert.equal(findCityIn(CITIES, 'Caloocan City, US'), null);
});

test('suggestions show each city of a repeated name under its own label', () => {
  const spring = suggestCities(CITIES, 'springfield').filter((s) => s.city.cc === 'US').map((s) => s.label);
  assert.deepEqual(spring, ['Springfield, Missouri, US', 'Springfield, Massachusetts, US', 'Springfield, Illinois, US']);
  assert.deepEqual(suggestCities(CITIES, 'Columbus, G').map((s) => s.label), ['Columbus, Georgia, US'], 'the region can be typed');
  for (const q of ['Columbus', 'Richmond', 'Rochester', 'Glendale', 'Aurora']) {
    const labels = suggestCities(CITIES, q).map((s) => s.text);
    assert.equal(new Set(labels).size, labels.length, q);
  }
});

test('the list holds no administrative rows that are not cities', () => {
  for (const c of CITIES) assert.doesNotMatch(c.name, /\sBranch$|\sQu$|^City of /, cityLabel(c));
  assert.ok(!suggestCities(CITIES, 'Pa').some((s) => /Pasragad/.test(s.label)));
});

test('search folding: case, accents, compatibility forms, bidirectional controls, hyphens, saint and umlauts', () => {
  const cases = [['Zürich', 'zurich'], ['  São   Paulo ', 'sao paulo'], ['ŁÓDŹ', 'lodz'], ['İstanbul', 'istanbul'],
    ['Ｐａｒｉｓ', 'paris'], ['\u202eParis\u200f', 'paris'], ['\u2067Kyiv\u2069', 'kyiv'], ['Xi’an', "xi'an"],
    ['Diyarbakır', 'diyarbakir'], ['Tromsø', 'tromso'], ['Gießen', 'giessen'], ['Θεσσαλονίκη', 'θεσσαλονικη'],
    ['ｶﾞｰﾅ', 'カーナ'], ['दिल्ली', 'दिल्ली'.normalize('NFKD').replace(/\p{Mn}/gu, '')], [null, ''], ['', ''],
    // Hyphens are blanks; st, st. and sankt are saint, as words of their own only.
    ['Saint-Étienne', 'saint etienne'], ['St. Louis', 'saint louis'], ['St.Louis', 'saint louis'], ['St Helens', 'saint helens'],
    ['Sankt-Peterburg', 'saint peterburg'], ['SANKT PETERSBURG', 'saint petersburg'], ['Bury St Edmunds', 'bury saint edmunds'],
    ['sankt', 'saint'], ['st', 'st'], ['Stockholm', 'stockholm'], ['Saintes', 'saintes'], ['Rostov-na-Donu', 'rostov na donu']];
  for (const [text, want] of cases) assert.equal(cityFold(text), want, JSON.stringify(text));
  const spelled = [['München', 'muenchen'], ['MÜNCHEN', 'muenchen'], ['Malmö', 'malmoe'], ['Bräunlingen', 'braeunlingen'],
    ['muenchen', 'muenchen'], ['Zürich', 'zuerich'], ['Tromsø', 'tromso'], ['Curaçao', 'curacao']];
  for (const [text, want] of spelled) assert.equal(cityFold(text, true), want, `${JSON.stringify(text)}, umlauts spelled`);
});

test('suggestions: a spelled-out umlaut and a saint in any spelling, while "st" still begins Stockholm', () => {
  const texts = (q) => suggestCities(CITIES, q, 5000).map((s) => s.text);
  assert.ok(texts('mue').includes('München · Munich, DE'));
  assert.ok(texts('duesseld').includes('Düsseldorf, DE'));
  const st = texts('st');
  for (const want of ['Stockholm, SE', 'St. Louis, US', 'Saint Petersburg, RU']) assert.ok(st.includes(want), `"st" suggests ${want}`);
  assert.ok(texts('st. p').includes('St. Petersburg, US') && texts('st. p').includes('Saint Petersburg, RU'));
  assert.ok(!texts('st. p').some((t) => t.startsWith('Stavropol')), '"st." is saint, not the start of a word');
  const bue = texts('bue');
  assert.ok(bue.includes('Buenos Aires, AR') && bue.includes('Büyükçekmece, TR'));
  assert.deepEqual(bue.filter((t) => !/^(bue|bü)/i.test(t)), [], '"bue" is not "bu": no Busan, no Bursa');
});

test('search finds well-known cities by their English, Latin and native spellings', () => {
  const cases = [
    ['Zurich', 'Zürich, CH'], ['Sao Paulo', 'São Paulo, BR'], ['Bogota', 'Bogotá, CO'], ['Montreal', 'Montréal, CA'],
    ['Reykjavik', 'Reykjavík, IS'], ['Lodz', 'Łódź, PL'], ['Geneva', 'Genève, CH'], ['Cologne', 'Köln, DE'],
    ['Gothenburg', 'Göteborg, SE'], ['Kiev', 'Kyiv, UA'], ['Bangalore', 'Bengaluru, IN'], ['New York', 'New York City, US'],
    ['Thessaloniki', 'Thessaloníki, GR'], ['\u202eParis', 'Paris, FR'], ['Paris\u200f', 'Paris, FR'],
    ['İstanbul', 'Istanbul, TR'], ['दिल्ली', 'Delhi, IN'], ['کراچی', 'Karachi, PK'], ['لاہور', 'Lahore, PK'],
    ['بغداد', 'Baghdad, IQ'], ['Երևան', 'Yerevan, AM'], ['አዲስ አበባ', 'Addis Ababa, ET'], ['京都', 'Kyoto, JP'],
    ['台北', 'Taipei, TW'], ['臺北', 'Taipei, TW'], ['Ciudad de México', 'Mexico City, MX'], ['الدار البيضاء', 'Casablanca, MA'],
    ['Улаанбаатар', 'Ulan Bator, MN'], ['Ulaanbaatar', 'Ulan Bator, MN'], ['Bombay', 'Mumbai, IN'], ['मुंबई', 'Mumbai, IN'],
    ['Calcutta', 'Kolkata, IN'], ['Madras', 'Chennai, IN'], ['Peking', 'Beijing, CN'], ['北京', 'Beijing, CN'],
    ['上海', 'Shanghai, CN'], ['Saigon', 'Ho Chi Minh City, VN'], ['Москва', 'Moscow, RU'], ['Київ', 'Kyiv, UA'],
    ['Warszawa', 'Warsaw, PL'], ['Wien', 'Vienna, AT'], ['München', 'Munich, DE'], ['Roma', 'Rome, IT'], ['Milano', 'Milan, IT'],
    ['Bucuresti', 'Bucharest, RO'], ['Beograd', 'Belgrade, RS'], ['Αθήνα', 'Athens, GR'], ['Athina', 'Athens, GR'],
    ['القاهرة', 'Cairo, EG'], ['תל אביב', 'Tel Aviv, IL'], ['서울', 'Seoul, KR'], ['東京', 'Tokyo, JP'], ['横浜', 'Yokohama, JP'],
    ['กรุงเทพมหานคร', 'Bangkok, TH'], ['تهران', 'Tehran, IR'], ['Rangoon', 'Yangon, MM'], ['La Habana', 'Havana, CU'],
    ['Ｔｏｋｙｏ', 'Tokyo, JP'], ['QUÉBEC', 'Québec, CA'], ['Malmo', 'Malmö, SE'],
    // Umlauts typed as ue, oe, ae; saint as st, st. or sankt, with a hyphen or a blank.
    ['muenchen', 'Munich, DE'], ['Muenchen', 'Munich, DE'], ['Duesseldorf', 'Düsseldorf, DE'], ['Zuerich', 'Zürich, CH'],
    ['Malmoe', 'Malmö, SE'], ['Goeteborg', 'Göteborg, SE'], ['Nuernberg', 'Nürnberg, DE'], ['Buenos Aires', 'Buenos Aires, AR'],
    ['st petersburg', 'Saint Petersburg, RU'], ['St. Petersburg', 'St. Petersburg, US'], ['sankt-peterburg', 'Saint Petersburg, RU'],
    ['Sankt Peterburg', 'Saint Petersburg, RU'], ['Saint Louis', 'St. Louis, US'], ['St Louis', 'St. Louis, US'],
    ['saint etienne', 'Saint-Étienne, FR'], ['Saint Catharines', 'St. Catharines, CA'], ['Leningrad', 'Saint Petersburg, RU'],
    // Large cities whose native names the sources lacked.
    ['နေပြည်တော်', 'Nay Pyi Taw, MM'], ['Naypyidaw', 'Nay Pyi Taw, MM'], ['常熟', 'Changshu, CN'], ['淮南', 'Huainan, CN'],
    ['ग्वालियर', 'Gwalior, IN'], ['हुबली', 'Hubli, IN'], ['Hubballi', 'Hubli, IN'], ['مظفرآباد', 'Muzaffarābād, PK'],
    ['Howrah', 'Hāora, IN'], ['हावड़ा', 'Hāora, IN'], ['长治', 'Changzhi, CN'], ['诸城', 'Zhucheng, CN'],
    ['मुरादाबाद', 'Morādābād, IN'], ['តាកែវ', 'Takeo, KH'],
    // Cities whose GeoNames name carries an English "City" their own name does not have.
    ['Changshu', 'Changshu, CN'], ['Changshu City', 'Changshu, CN'], ['Zhucheng', 'Zhucheng, CN'], ['Zhu Cheng City', 'Zhucheng, CN'],
    ['Wenshan', 'Wenshan, CN'], ['Wenshan City', 'Wenshan, CN'], ['Baise', 'Baise, CN'], ['Baise City', 'Baise, CN'],
    ['Gonda', 'Gonda, IN'], ['Gondā City', 'Gonda, IN'], ['Girardot', 'Girardot, CO'], ['Girardot City', 'Girardot, CO'],
    ['Makati City', 'Makati, PH'], ['Jambi City', 'Jambi, ID'], ['Dededo Village', 'Dededo, GU'],
  ];
  const got = cases.map(([q]) => { const c = findCityIn(CITIES, q); return c ? cityLabel(c) : null; });
  assert.deepEqual(got, cases.map(([, want]) => want));
  for (const [q, want] of cases) {
    if (Array.from(cityFold(q)).length < 2) continue;
    assert.ok(suggestCities(CITIES, q, 5000).some((s) => s.label === want), `${q} suggests ${want}`);
  }
});

// GeoNames adds an English word for the administrative unit to some cities'
// names ("Wenshan City" for 文山市); the list shows such a city by its own
// name, and keeps the word only where the city's name has it (Mexico City).
test('a city name ends in an English "City", "Town", "Township" or "Village" only where the city\'s own name does', () => {
  const { renamed, ownSuffix } = JSON.parse(readFileSync(new URL('../../tools/data/city_names.json', import.meta.url), 'utf8'));
  const own = new Set(Object.values(ownSuffix));
  const undecided = CITIES.filter((c) => / (City|Town|Township|Village|Municipality)$/.test(c.name) && !own.has(c.name))
    .map(cityLabel);
  assert.deepEqual(undecided, []);
  // Every renamed city shows its own name and is still found by GeoNames' one.
  const lost = Object.values(renamed).filter(([geo, shown]) => {
    const c = findCityIn(CITIES, geo);
    return !c || c.name !== shown;
  });
  assert.deepEqual(lost, []);
});

test('the 300 largest cities of the countries that write another script than the Latin one carry their name in it', () => {
  const script = { JP: 'Han|Hiragana|Katakana', CN: 'Han', TW: 'Han', HK: 'Han', KR: 'Hangul', KP: 'Hangul',
    RU: 'Cyrillic', UA: 'Cyrillic', BY: 'Cyrillic', KZ: 'Cyrillic', MN: 'Cyrillic', RS: 'Cyrillic', BG: 'Cyrillic',
    GR: 'Greek', IL: 'Hebrew', IN: 'Devanagari', NP: 'Devanagari', BD: 'Bengali', TH: 'Thai', MM: 'Myanmar',
    KH: 'Khmer', GE: 'Georgian', AM: 'Armenian', ET: 'Ethiopic', LK: 'Sinhala' };
  for (const cc of 'PK AF IR EG SA AE IQ SY JO LB KW QA BH OM YE LY TN DZ MA SD'.split(' ')) script[cc] = 'Arabic';
  const largest = CITIES.filter((c) => script[c.cc]).slice(0, 300);
  const without = largest.filter((c) => {
    const re = new RegExp(`^[${script[c.cc].split('|').map((x) => `\\p{Script=${x}}`).join('')}\\s\\p{P}\\p{M}]+$`, 'u');
    return !c.loc.some((a) => re.test(a));
  });
  assert.equal(largest.length, 300);
  assert.deepEqual(without.map((c) => `${cityLabel(c)}: ${c.loc.join(';')}`), []);
  // Names in the country's own language where it writes the Latin alphabet too,
  // and common English names.
  const has = (label, alias) => assert.ok(CITIES.find((c) => cityLabel(c) === label).loc.includes(alias), `${label}: ${alias}`);
  for (const [label, alias] of [['Istanbul, TR', 'İstanbul'], ['Mexico City, MX', 'Ciudad de México'], ['Taipei, TW', '台北'],
    ['Warsaw, PL', 'Warszawa'], ['Ho Chi Minh City, VN', 'Thành phố Hồ Chí Minh'], ['Kyiv, UA', 'Kiev'], ['Mumbai, IN', 'Bombay']]) {
    has(label, alias);
  }
});

test('native-script names find their cities', () => {
  const cases = [['東京', 'Tokyo, JP'], ['Москва', 'Moscow, RU'], ['القاهرة', 'Cairo, EG'], ['मुंबई', 'Mumbai, IN'],
    ['서울', 'Seoul, KR'], ['Αθήνα', 'Athens, GR'], ['תל אביב', 'Tel Aviv, IL']];
  for (const [q, label] of cases) {
    const c = findCityIn(CITIES, q);
    assert.ok(c, q);
    assert.equal(cityLabel(c), label, q);
  }
});

test('findCity: label, then name, then alias; trimmed, case ignored, first in list order', () => {
  const list = parseCities(['Springfield\tUS\t39.8\t-89.644\t', 'Alpha\tFR\t1\t2\tSpringfield', 'Springfield\tAU\t-27.7\t152.9\tSPRING',
    'Spring\tUS\t30\t-95\t'].join('\n'));
  const label = (t) => { const c = findCityIn(list, t); return c ? cityLabel(c) : null; };
  assert.equal(label('springfield'), 'Springfield, US', 'the name beats an earlier alias; the first in order wins');
  assert.equal(label('  Springfield, au '), 'Springfield, AU');
  assert.equal(label('spring'), 'Spring, US', 'a name beats an alias of an earlier city');
  assert.equal(label('Springfield, FR'), null);
  assert.equal(label(''), null);
  assert.equal(label('   '), null);
});

test('findCity over the city list: the first match in list order, a label picks the country', () => {
  const label = (t) => { const c = findCityIn(CITIES, t); return c ? cityLabel(c) : null; };
  const cases = [['córdoba', 'Córdoba, AR'], ['Córdoba, ES', 'Córdoba, ES'], ['CÓRDOBA, mx', 'Córdoba, MX'],
    ['  valencia ', 'Valencia, VE'], ['Valencia, ES', 'Valencia, ES'], ['東京', 'Tokyo, JP'], ['Nowhere', null], ['', null]];
  for (const [text, want] of cases) assert.equal(label(text), want, JSON.stringify(text));
});

test('suggestions: two characters at least, first 20 in list order, an alias shown before the label', () => {
  assert.deepEqual(suggestCities(CITIES, 'p'), []);
  const par = suggestCities(CITIES, ' PAR');
  assert.ok(par.length > 0 && par.length <= 20);
  assert.ok(par.every((s) => cityFold(s.city.name).startsWith('par') || s.text.includes(' · ')));
  const idx = par.map((s) => CITIES.indexOf(s.city));
  assert.deepEqual(idx, [...idx].sort((a, b) => a - b), 'list order');
  assert.equal(suggestCities(CITIES, 'sa').length, 20);
  const tok = suggestCities(CITIES, '東京');
  assert.deepEqual(tok.map((s) => [s.text, s.label]), [['東京 · Tokyo, JP', 'Tokyo, JP']]);
  assert.equal(suggestCities(CITIES, 'Mosco')[0].text.includes(' · '), false, 'a city found by name shows its label alone');
});

/** A timeseries entry. */
function entry(time, c, blocks = {}) {
  const data = { instant: { details: { air_temperature: c } } };
  for (const [k, code] of Object.entries(blocks)) data[k] = { summary: { symbol_code: code } };
  return { time, data };
}

test('the series: entries with a readable time and a finite temperature, ordered, with the nearest summary symbol', () => {
  const json = { properties: { timeseries: [
    entry('2026-03-02T13:00:00Z', 12, { next_6_hours: 'rain', next_12_hours: 'cloudy' }),
    entry('2026-03-02T12:00:00Z', 10, { next_1_hours: 'fair_day', next_6_hours: 'rain' }),
    entry('2026-03-02T14:00:00Z', 9, { next_12_hours: 'snow' }),
    entry('2026-03-02T15:00:00Z', 8),
    entry('not a time', 7),
    entry('2026-03-02T16:00:00Z', '7'),
    entry('2026-03-02T17:00:00Z', null),
    { time: '2026-03-02T18:00:00Z' },
  ] } };
  assert.deepEqual(wxSeries(json).map((p) => [new Date(p.t).toISOString().slice(11, 13), p.c, p.sym]),
    [['12', 10, 'fair_day'], ['13', 12, 'rain'], ['14', 9, 'snow'], ['15', 8, '']]);
  for (const bad of [null, {}, { properties: {} }, { properties: { timeseries: 'x' } }, []]) assert.deepEqual(wxSeries(bad), []);
  assert.equal(wxSymbol({}), '');
});

test('the current point: the last point at or before now, interpolated towards the next', () => {
  const h = 3600000;
  const s = [{ t: 0, c: 10, sym: 'cloudy' }, { t: h, c: 12, sym: '' }, { t: 2 * h, c: 6, sym: 'rain' }];
  assert.deepEqual(wxAt(s, h / 2), { c: 11, sym: 'cloudy' });
  assert.deepEqual(wxAt(s, 1.5 * h), { c: 9, sym: 'rain' }, "a point without a symbol takes the next one's");
  assert.deepEqual(wxAt(s, -h), { c: 10, sym: 'cloudy' }, 'before the first point');
  assert.deepEqual(wxAt(s, 5 * h), { c: 6, sym: 'rain' }, 'after the last');
  assert.deepEqual(wxAt(s, h), { c: 12, sym: '' });
  assert.equal(wxAt([], 0), null);
});

test('the next request: Expires kept between 15 and 60 minutes, 60 when missing or unreadable', () => {
  const at = Date.parse('2026-03-02T12:00:00Z');
  const exp = (m) => new Date(at + m * MIN).toUTCString();
  const cases = [[exp(5), 15], [exp(180), 60], [exp(25), 25], [exp(-10), 15], [null, 60], ['soon', 60], ['', 60]];
  for (const [h, m] of cases) assert.equal(wxDue(at, h) - at, m * MIN, String(h));
  assert.equal(WX_SOONEST, 15 * MIN);
  assert.equal(WX_LATEST, 60 * MIN);
});

test('the forecast address: the compact path, coordinates with exactly three decimals', () => {
  assert.equal(forecastUrl('https://api.met.no', 59.9, -10.7456),
    'https://api.met.no/weatherapi/locationforecast/2.0/compact?lat=59.900&lon=-10.746');
  assert.equal(forecastUrl('https://127.0.0.1:8443/', 0, 0), 'https://127.0.0.1:8443/weatherapi/locationforecast/2.0/compact?lat=0.000&lon=0.000');
});

test('temperature texts', () => {
  const cases = [[5, true, '41°F'], [-0.4, false, '0°C'], [-0.5, false, '0°C'], [-0.6, false, '-1°C'], [10.5, false, '11°C'],
    [-17.8, true, '0°F'], [-40, false, '-40°C'], [37, true, '99°F'], [-3.6, false, '-4°C'], [21, false, '21°C'],
    [-40, true, '-40°F']];
  for (const [c, f, want] of cases) assert.equal(wxTemp(c, f), want, `${c} ${f}`);
  assert.equal(wxTemp(7, false, (s) => s.replace(/7/, 'seven')), 'seven°C', 'the digit style is applied');
});

test('condition tables: 41 codes, each with a state, English and Norwegian names; 42 languages, Maltese none', () => {
  assert.equal(Object.keys(WX_MET).length, 41);
  for (const code of ['clearsky', 'fog', 'lightssleetshowersandthunder', 'lightssnowshowersandthunder', 'heavyrainshowersandthunder']) {
    assert.ok(code in WX_MET, code);
  }
  const want = { clearsky: 'sunny', fair: 'partlycloudy', partlycloudy: 'partlycloudy', cloudy: 'cloudy', fog: 'fog',
    lightrain: 'rainy', rainshowers: 'rainy', heavyrain: 'pouring', heavyrainshowers: 'pouring', lightsnow: 'snowy',
    heavysnowshowers: 'snowy', sleet: 'snowy-rainy', heavysleetshowers: 'snowy-rainy', rainandthunder: 'lightning-rainy',
    lightssnowshowersandthunder: 'lightning-rainy', snowandthunder: 'snowy', heavysleetandthunder: 'lightning-rainy' };
  for (const [code, state] of Object.entries(want)) assert.equal(WX_HA_OF[code], state, code);
  for (const code of Object.keys(WX_MET)) {
    assert.ok(WX_HA_KEYS.includes(WX_HA_OF[code]), code);
    assert.equal(WX_MET[code].length, 2);
  }
  assert.deepEqual(WX_MET.partlycloudy, ['Partly cloudy', 'Delvis skyet']);
  const covered = new Set();
  for (const table of WX_BY_STATE) {
    for (const [lang, row] of Object.entries(table)) {
      assert.equal(row.length, 10, lang);
      covered.add(lang);
    }
  }
  assert.deepEqual([...covered].sort(), LANGS.map((l) => l.code).filter((c) => c !== 'mt').sort());
  // Every covered language has a name for every state in some table.
  for (const lang of covered) {
    for (let col = 0; col < 10; col++) {
      assert.ok(WX_BY_STATE.some((t) => t[lang] && t[lang][col]), `${lang} ${WX_HA_KEYS[col]}`);
    }
  }
  assert.deepEqual(WX_BY_STATE[0].en, ['Sunny', 'Clear, night', 'Partly cloudy', 'Cloudy', 'Fog', 'Rainy', 'Pouring', 'Snowy',
    'Snowy, rainy', 'Lightning, rainy']);
});

test('candidate names: the service name in English and Norwegian, then the state names and what comes before a comma', () => {
  assert.deepEqual(wxNamesIn('clearsky_night', 'en'), ['Clear sky', 'Clear, night', 'Clear']);
  assert.deepEqual(wxNamesIn('clearsky_polartwilight', 'en').slice(1), ['Clear, night', 'Clear']);
  assert.deepEqual(wxNamesIn('clearsky_day', 'en'), ['Clear sky', 'Sunny']);
  assert.equal(wxNamesIn('partlycloudy_day', 'no')[0], 'Delvis skyet');
  assert.equal(wxNamesIn('rain', 'de')[0], 'Regnerisch', 'other languages begin with the state names');
  assert.deepEqual(wxNamesIn('rain', 'mt'), []);
  assert.deepEqual(wxNamesIn('unknowncode', 'en'), []);
  // The Arabic and the ideographic comma cut as well.
  assert.ok(wxNamesIn('clearsky_night', 'ar').includes('صافٍ'));
  assert.ok(wxNamesIn('clearsky_night', 'ja').includes('晴れ'));
});

test('upper-casing: blanks before commas, slashes, the language\'s rules, Greek without accents, Romanian commas', () => {
  const cases = [
    ['en', 'Snowy , rainy', 'SNOWY, RAINY'],
    ['en', 'Rain / snow', 'RAIN, SNOW'],
    ['tr', 'Güneşli, açık', 'GÜNEŞLİ, AÇIK'],
    ['el', 'Αίθριος, νύχτα', 'ΑΙΘΡΙΟΣ, ΝΥΧΤΑ'],
    ['ro', 'Ş Ţ ş ţ', 'Ș Ț Ș Ț'],
    ['de', 'Strömender Regen', 'STRÖMENDER REGEN'],
    ['ar', 'صافٍ ، ليلاً', 'صافٍ، ليلاً'],
    ['xx-not-a-language!', 'abc', 'ABC'],
  ];
  for (const [lang, text, want] of cases) assert.equal(wxCaseIn(text, lang), want, `${lang} ${text}`);
});

test('fitting: the first name that fits beside a four-character temperature, else the temperature alone', () => {
  const chars = (t) => Array.from(t).length;
  const words = (t) => t.split(/\s+/).filter(Boolean).length;
  const fit = (code, temp, room, count = chars, lang = 'en') => wxFitIn(code, temp, { lang, room, count });
  assert.equal(fit('cloudy', '5°C', 24), 'CLOUDY 5°C');
  assert.equal(fit('lightrainshowersandthunder', '5°C', 24), 'LIGHTNING, RAINY 5°C');
  assert.equal(fit('lightrainshowersandthunder', '5°C', 14), 'LIGHTNING 5°C');
  // One- and two-digit temperatures choose alike: "CLOUDY 05°C" needs 11.
  assert.equal(fit('cloudy', '5°C', 11), 'CLOUDY 5°C');
  assert.equal(fit('cloudy', '15°C', 11), 'CLOUDY 15°C');
  assert.equal(fit('cloudy', '5°C', 10), '5°C');
  assert.equal(fit('cloudy', '15°C', 10), '15°C');
  assert.equal(fit('cloudy', '-15°C', 11), '-15°C');
  assert.equal(fit('cloudy', '-15°C', 12), 'CLOUDY -15°C');
  assert.equal(fit('', '5°C', 24), '5°C');
  assert.equal(fit('rain', '5°C', 24, chars, 'mt'), '5°C');
  // Words: the name and the temperature count as words.
  assert.equal(fit('rain', '5°C', 5, words, 'ar'), 'ممطر 5°C');
  assert.equal(fit('rain', '5°C', 1, words, 'ar'), '5°C');
  assert.ok(wxCodes().includes('clearsky_night') && wxCodes().length === 42);
});
