// The user's lines: the line format, the views the board reads from them,
// switching lines and groups off, canonical writing, built-in phrases and the
// weekday rules of reminders.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js, storedRecord } from './harness.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

/** Opens the page in English with the given stored fields. */
async function open(fields = {}) {
  const r = await env.open({ stored: { lang: 'en', ...fields } });
  return r;
}

test('each line is a heading, a reminder or a phrase by its form', async () => {
  const { page, errors } = await open();
  const cases = [
    // line, expected: ['rem', hour, minute, text, bang] | ['cat', name] | ['phrase']
    ['7:05 TEA', ['rem', 7, 5, 'TEA', false]],
    ['07:05 TEA', ['rem', 7, 5, 'TEA', false]],
    ['  23:59   LATE NIGHT  ', ['rem', 23, 59, 'LATE NIGHT', false]],
    ['0:00 MIDNIGHT', ['rem', 0, 0, 'MIDNIGHT', false]],
    ['19:30 X', ['rem', 19, 30, 'X', false]],
    ['!07:30 WAKE UP', ['rem', 7, 30, 'WAKE UP', true]],
    ['!  7:30 WAKE UP', ['rem', 7, 30, 'WAKE UP', true]],
    ['24:00 X', ['phrase']],
    ['7:5 X', ['phrase']],
    ['12:60 X', ['phrase']],
    ['7:05', ['phrase']],
    ['7:05TEA', ['phrase']],
    ['123:00 X', ['phrase']],
    ['29:00 X', ['phrase']],
    ['## Family', ['cat', 'Family']],
    ['##Family   ', ['cat', 'Family']],
    ['   ##   Two words  ', ['cat', 'Two words']],
    ['###Deep', ['cat', '#Deep']],
    ['##', ['phrase']],
    ['# Not a heading', ['phrase']],
    ['BE HERE NOW', ['phrase']],
  ];
  const got = await js(page, `arg.map(([line]) => {
    S.custom = line;
    const md = listModel();
    if (md.reminders.length) { const r = md.reminders[0]; return ['rem', r.hour, r.minute, r.text, r.bang]; }
    const named = md.groups.filter((g) => g.name !== null);
    if (named.length) return ['cat', named[0].name];
    return md.groups[0].lines.length === 1 ? ['phrase'] : ['?'];
  })`, cases);
  cases.forEach(([line, want], i) => assert.deepEqual(got[i], want, JSON.stringify(line)));
  assert.deepEqual(errors, []);
});

test('a heading gathers the phrases below it; reminders belong to no category and are written first', async () => {
  const { page } = await open({ custom: '## Family\nCALL MOM\n08:00 PILLS', phraseOff: ['@built'] });
  const r = await js(page, `(() => {
    const before = { groups: customGroups(), rems: reminders().map((x) => x.line), pool: phrasePool() };
    writeModel(listModel());
    return { ...before, custom: S.custom };
  })()`);
  assert.deepEqual(r.groups, [{ name: 'Family', lines: ['CALL MOM'] }]);
  assert.deepEqual(r.rems, ['08:00 PILLS']);
  assert.deepEqual(r.pool, ['CALL MOM']);
  assert.equal(r.custom, '08:00 PILLS\n## Family\nCALL MOM');
  assert.equal((await storedRecord(page)).custom, r.custom, 'the written list is stored');
});

test('two headings of one name are two board groups until the list is written, then one category', async () => {
  const { page } = await open({ custom: '## Work\nA\n## Home\nB\n## Work\nC' });
  const r = await js(page, `(() => {
    const groups = customGroups().map((g) => g.name);
    const model = listModel().groups.map((g) => [g.name, g.lines]);
    writeModel(listModel());
    return { groups, model, custom: S.custom };
  })()`);
  assert.deepEqual(r.groups, ['Work', 'Home', 'Work']);
  assert.deepEqual(r.model, [[null, []], ['Work', ['A', 'C']], ['Home', ['B']]]);
  assert.equal(r.custom, '## Work\nA\nC\n## Home\nB');
});

test('reminders are sorted by time with ties in text order, and stale day entries go', async () => {
  const { page } = await open({
    custom: '9:00 B\n07:00 A\n9:00 C\n!08:15 D\nX',
    remDays: { '9:00 C': [1, 2], 'GONE 1': [3], '07:00 A': 'once' },
    remRep: { 'GONE 2': 'once', '!08:15 D': 'once' },
  });
  const r = await js(page, `(() => { writeModel(listModel()); return { custom: S.custom, remDays: S.remDays, remRep: S.remRep }; })()`);
  assert.equal(r.custom, '07:00 A\n!08:15 D\n9:00 B\n9:00 C\nX');
  assert.deepEqual(r.remDays, { '9:00 C': [1, 2], '07:00 A': 'once' });
  assert.deepEqual(r.remRep, { '!08:15 D': 'once' });
});

test('the phrase pool follows switched-off lines, rested built-ins and groups', async () => {
  const { page } = await open();
  const BUILT = ['LIFE IS OUR DICTIONARY', 'SIMPLIFY, SIMPLIFY', 'I MUST BE MYSELF', 'TRUST THYSELF', 'I WENT TO THE WOODS'];
  const cases = [
    { name: 'built-ins off: repeats stay', set: { custom: 'HELLO\nHELLO', phraseOff: ['@built'] }, pool: ['HELLO', 'HELLO'] },
    { name: 'built-ins on: repeats go', set: { custom: 'HELLO\nHELLO', phraseOff: [] }, pool: ['HELLO', ...BUILT] },
    { name: 'a user line equal to a built-in shows once', set: { custom: 'TRUST THYSELF', phraseOff: [] },
      pool: ['TRUST THYSELF', ...BUILT.filter((b) => b !== 'TRUST THYSELF')] },
    { name: 'hidden user line', set: { custom: 'A\nB', hidden: ['A'], phraseOff: ['@built'] }, pool: ['B'] },
    { name: 'hidden built-in', set: { custom: '', hidden: ['I MUST BE MYSELF'], phraseOff: [] },
      pool: BUILT.filter((b) => b !== 'I MUST BE MYSELF') },
    { name: 'category off', set: { custom: 'A\n## Work\nB\n## Home\nC', phraseOff: ['@built', 'Work'] }, pool: ['A', 'C'] },
    { name: 'no-category group off', set: { custom: 'A\n## Work\nB', phraseOff: ['@built', '@none'] }, pool: ['B'] },
    { name: 'reminders are never phrases', set: { custom: '08:00 PILLS\n## W\n09:00 X', phraseOff: ['@built'] }, pool: [] },
    { name: 'board form: spaces made single', set: { custom: '  BE   HERE \t NOW ', phraseOff: ['@built'] }, pool: ['BE HERE NOW'] },
    { name: 'a reminder of control characters only', set: { custom: '08:00 \u0001\u0002\u0003', phraseOff: ['@built'] }, pool: [] },
  ];
  for (const c of cases) {
    const pool = await js(page, `(() => {
      Object.assign(S, { hidden: [], rested: [], phraseOff: [], custom: '' }, arg);
      return phrasePool();
    })()`, c.set);
    assert.deepEqual(pool, c.pool, c.name);
  }
});

test('live rows: reminders always, phrases only of groups that are on, nothing switched off', async () => {
  const { page } = await open({
    custom: 'A\n08:00 PILLS\n## Off\nB\n09:00 UNDER OFF\n## On\nC\n\n## Empty',
    phraseOff: ['Off'], hidden: ['C'],
  });
  assert.deepEqual(await js(page, `liveRows()`), ['A', '08:00 PILLS', '09:00 UNDER OFF']);
  assert.deepEqual(await js(page, `customGroups().map((g) => [g.name, g.lines])`),
    [[null, ['A']], ['Off', ['B']], ['On', []], ['Empty', []]]);
});

test('a reminder whose text is only control characters rings nowhere', async () => {
  const { page } = await open({ custom: '08:00 \u0001\u0007\u001f\n08:01   TEA \u0007 TIME ' });
  const rems = await js(page, `reminders().map((r) => [r.hour, r.minute, r.text, r.line])`);
  assert.deepEqual(rems, [[8, 1, 'TEA TIME', '08:01   TEA \u0007 TIME']]);
});

test('board form: letters of the board drum stay, other scripts widen it, emoji and marks do not', async () => {
  const { page } = await open({ custom: 'ΚΑΛΗΜΕΡΑ 🙂 WORLD\nCAFE\u0301 ✓ OK?', phraseOff: ['@built'] });
  const r = await js(page, `[cleanLine('ΚΑΛΗΜΕΡΑ 🙂 WORLD'), cleanLine('CAFE\u0301 ✓ OK?'), cleanLine('  A\\t\\tB  '), cleanLine('\u0001\u0002')]`);
  assert.deepEqual(r, ['ΚΑΛΗΜΕΡΑ WORLD', 'CAFE OK?', 'A B', '']);
});

test('switching lines off and resting built-ins is stored and leaves the pool', async () => {
  const { page } = await open({ custom: 'A\nB', phraseOff: [] });
  const r = await js(page, `(() => {
    setHidden('  A ', true);
    setHidden('B', true);
    setHidden('A', true);
    const h1 = S.hidden.slice();
    setHidden('B', false);
    setRested('TRUST THYSELF', true);
    const pool = phrasePool();
    return { h1, hidden: S.hidden, rested: S.rested, pool };
  })()`);
  assert.deepEqual(r.h1, ['B', 'A'], 'a line switched off again moves to the end');
  assert.deepEqual(r.hidden, ['A', 'TRUST THYSELF']);
  assert.deepEqual(r.rested, ['TRUST THYSELF']);
  assert.ok(r.pool.includes('B') && !r.pool.includes('A') && !r.pool.includes('TRUST THYSELF'));
  const stored = await storedRecord(page);
  assert.deepEqual(stored.hidden, ['A', 'TRUST THYSELF']);
  assert.deepEqual(stored.rested, ['TRUST THYSELF']);
});

test('the old phrase source becomes groups that are off', async () => {
  const { page } = await open({ custom: 'A\n## Work\nB\n## Home\nC\n## Work\nD' });
  const r = await js(page, `[phraseOffFrom('mine'), phraseOffFrom('mine:Home'), phraseOffFrom('mine:Nowhere'), phraseOffFrom('built'), phraseOffFrom(undefined)]`);
  assert.deepEqual(r, [['@built'], ['@built', '@none', 'Work'], ['@built'], [], []]);
});

test('built-in phrases: English by default and for a language without a set; the language set when there is one', async () => {
  const { page } = await open({ custom: '' });
  const r = await js(page, `(() => {
    const en = langSets();
    const names = Object.keys(PHRASE_SETS);
    const other = names.find((n) => n !== 'en');
    S.lang = 'xx-unknown';
    const unknown = langSets();
    const res = { en, unknown, other: null };
    if (other) { S.lang = other; res.other = [other, langSets() === PHRASE_SETS[other]]; }
    S.lang = 'en';
    return res;
  })()`);
  assert.deepEqual(r.en, { starter: ['LIFE IS OUR DICTIONARY', 'SIMPLIFY, SIMPLIFY', 'I MUST BE MYSELF', 'TRUST THYSELF', 'I WENT TO THE WOODS'] });
  assert.deepEqual(r.unknown, r.en);
  if (r.other) assert.equal(r.other[1], true, `the set of ${r.other[0]} is used`);
});

test('writing the list back never loses a line, whatever the list holds', async () => {
  // Control characters, very long lines, almost-reminders, duplicate headings,
  // stray carriage returns and thousands of lines.
  const lines = [
    '7:5 ALMOST', '24:00 ALMOST', '7:05', ' 7:05 REAL ', 'X\u0001Y\u0002Z', '##', '## Dup', 'IN DUP 1',
    '## Other', 'IN OTHER', '## Dup', 'IN DUP 2', 'W'.repeat(5000), 'A B '.repeat(3000).trim(), '\u202e\u0660\u06f1 RTL',
    '🙂🙂🙂', '08:00 \u0000\u0000',
  ];
  for (let i = 0; i < 3000; i++) lines.push(i % 7 === 0 ? `${i % 24}:${String(i % 60).padStart(2, '0')} R${i}` : `LINE ${i}`);
  const custom = lines.join('\r\n') + '\n\n   \n';
  const { page, errors } = await open({ custom, phraseOff: [] });
  const r = await js(page, `(() => {
    const trimmed = (t) => t.split(/\\r?\\n/).map((l) => l.trim()).filter((l) => l !== '' && catName(l) === null).sort();
    const before = trimmed(S.custom);
    const heads = [...new Set(S.custom.split(/\\r?\\n/).map(catName).filter((c) => c !== null))];
    writeModel(listModel());
    const once = S.custom;
    writeModel(listModel());
    return { same: JSON.stringify(before) === JSON.stringify(trimmed(S.custom)), stable: once === S.custom,
      heads, headsAfter: S.custom.split('\\n').map(catName).filter((c) => c !== null), count: before.length };
  })()`);
  assert.equal(r.same, true, 'every non-empty line is still there');
  assert.equal(r.stable, true, 'writing the canonical list again changes nothing');
  assert.deepEqual(r.headsAfter, r.heads, 'headings of one name are merged, none is lost');
  assert.ok(r.count > 3000);
  assert.deepEqual(errors, []);
});

test('weekday lists: normalising, equal days and days that meet', async () => {
  const { page } = await open();
  const norm = [
    [[3, 3, 8, 1.5], [3]], [[], [1, 2, 3, 4, 5, 6, 7]], ['once', 'once'], [[7, 1, 1, 9], [1, 7]],
    ['3', [1, 2, 3, 4, 5, 6, 7]], [null, [1, 2, 3, 4, 5, 6, 7]], [{ 1: 1 }, [1, 2, 3, 4, 5, 6, 7]],
    ['wd', [1, 2, 3, 4, 5]], [['2', 2], [2]],
  ];
  assert.deepEqual(await js(page, `arg.map(([d]) => remDaysNorm(d))`, norm), norm.map(([, w]) => w));
  const pairs = [
    // a, b, sameDays, daysMeet
    [[1, 2], [2, 1], true, true], [[1], [2], false, false], ['once', [1], false, true], ['once', 'once', false, true],
    [[1, 2, 3, 4, 5, 6, 7], undefined, true, true], [[6, 7], [7], false, true],
  ];
  assert.deepEqual(await js(page, `arg.map(([a, b]) => [sameDays(a, b), daysMeet(a, b)])`, pairs), pairs.map(([, , s, m]) => [s, m]));
  const of = await js(page, `(() => { S.remDays = { '8:00 A': [5, 5, 2], '8:00 B': 'once' }; return [remDaysOf(' 8:00 A '), remDaysOf('8:00 B'), remDaysOf('8:00 C')]; })()`);
  assert.deepEqual(of, [[2, 5], 'once', [1, 2, 3, 4, 5, 6, 7]]);
});

test('weekend, working days and week start by region', async () => {
  const cases = [
    // browser language, zone, weekend, range, week start
    ['en-US', 'Europe/Berlin', [6, 7], 'Mon-Fri', 7],
    ['en-US', 'Asia/Tehran', [5], 'Sat-Thu', 6],
    ['en-US', 'Asia/Riyadh', [5, 6], 'Sun-Thu', 7],
    ['en-US', 'Asia/Kabul', [4, 5], 'Sat-Wed', 6],
    ['en-US', 'Asia/Kathmandu', [6], 'Sun-Fri', 7],
    ['de-DE', 'Europe/Berlin', [6, 7], 'Mon-Fri', 1],
    ['ar-EG', 'America/New_York', [5, 6], 'Sun-Thu', 6],
  ];
  // One browser context per language; the zone changes between page loads.
  for (const locale of [...new Set(cases.map((c) => c[0]))]) {
    const ctx = await env.browser.newContext({ locale, serviceWorkers: 'block' });
    try {
      await ctx.route((url) => !url.href.startsWith(env.origin + '/'), (route) => route.abort('blockedbyclient'));
      const page = await ctx.newPage();
      const cdp = await ctx.newCDPSession(page);
      for (const [, zone, weekend, range, start] of cases.filter((c) => c[0] === locale)) {
        await cdp.send('Emulation.setTimezoneOverride', { timezoneId: zone });
        await page.goto(env.origin + '/slatedeck.html');
        const r = await js(page, `(() => { S.lang = 'en'; return { weekend: weekendIso(), work: workdaysIso(), range: workdayRange(), start: weekStartIso(), order: weekOrder() }; })()`);
        const name = `${zone} / ${locale}`;
        assert.deepEqual(r.weekend, weekend, name);
        assert.deepEqual(r.work, [1, 2, 3, 4, 5, 6, 7].filter((d) => !weekend.includes(d)), name);
        assert.equal(r.range, range, name);
        assert.equal(r.start, start, name);
        assert.equal(r.order[0], start, name);
        assert.deepEqual([...r.order].sort(), [1, 2, 3, 4, 5, 6, 7], name);
      }
    } finally {
      await ctx.close();
    }
  }
});

test('day names by language, with the own names of Irish and Maltese where the browser has none', async () => {
  const { page } = await open();
  const r = await js(page, `(() => {
    const out = {};
    const names = (lang) => {
      S.lang = lang;
      return { short: [1, 2, 3, 4, 5, 6, 7].map(dayShort), long: dayName(1, 'long'), narrow: dayName(7, 'narrow'),
        loc: dayLocale(lang), said: daysSaid([5, 1, 3], false), row: daysSaid([1, 3], true) };
    };
    for (const lang of ['en', 'de', 'no', 'yue', 'ja']) out[lang] = names(lang);
    // Irish and Maltese as on a browser that cannot format them.
    for (const lang of ['ga', 'mt']) { dayLocale(lang); dayLocale.cache.set(lang, ''); out[lang] = names(lang); }
    S.lang = 'en';
    return out;
  })()`);
  assert.deepEqual(r.en.short, ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun']);
  assert.equal(r.en.long, 'Monday');
  assert.equal(r.en.narrow, 'S');
  assert.match(r.en.said, /^Mon, Wed,? and Fri$/);
  assert.equal(r.de.long, 'Montag');
  assert.ok(['nb', 'no'].includes(r.no.loc), 'Norwegian day names come from Bokmål or Norwegian');
  assert.ok(['yue', 'zh-HK', 'zh-Hant'].includes(r.yue.loc));
  assert.equal(r.ja.long, '月曜日');
  assert.deepEqual(r.ga.short, ['Luan', 'Máirt', 'Céad', 'Déar', 'Aoine', 'Sath', 'Domh']);
  assert.deepEqual([r.ga.long, r.ga.narrow], ['Dé Luain', 'D']);
  assert.deepEqual(r.mt.short, ['Tne', 'Tli', 'Erb', 'Ħam', 'Ġim', 'Sib', 'Ħad']);
  assert.deepEqual([r.mt.long, r.mt.narrow], ['It-Tnejn', 'Ħd']);
  assert.equal(r.mt.said, 'Tne, Erb, Ġim', 'without a locale the days are joined by commas, in week order');
});
