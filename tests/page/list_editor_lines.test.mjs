// The list editor and what its lines hold: groups switched off and on, the
// board's capacity as rows show it, and what the user's own text can hold:
// S.custom never loses a line and nothing typed becomes markup, with
// thousands of lines too.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js, storedRecord } from './harness.mjs';
import { listRows, openListIn, LINES, sorted, row, menu } from './panel_driver.mjs';
import { TEXT_TABLES } from '../../page/js/rules/text_tables.js';
import { LANG_CODES } from '../../page/js/rules/langs.js';
import { bidiVisual } from '../../page/js/state/bidi.js';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });
const openList = (fields, opts) => openListIn(env, fields, opts);

// Rows that differ only in stored lines, settings and time share one page with
// the list open (panel_driver.mjs: listRows).
const { listFor, unshare } = listRows(() => env);

test('switching a group off and on: stored, and the ticker jumps to its first line', async () => {
  const { page } = await listFor({ custom: '## Work\nSHIP IT', stripDate: false });
  await page.locator('.ghead', { hasText: 'Work' }).locator('input[role="switch"]').setChecked(false);
  assert.deepEqual((await storedRecord(page)).phraseOff, ['Work']);
  await page.locator('.ghead', { hasText: 'Work' }).locator('input[role="switch"]').setChecked(true);
  assert.equal(await js(page, 'stripShown'), 'SHIP IT');
});

test('typing past the board keeps what fits and says so; an overlong stored line may still shrink', async () => {
  const { page } = await listFor({ custom: 'X'.repeat(200) });
  await page.click('#bNewPhrase');
  const field = page.locator('[data-fk="fPhrText"]');
  await field.type('ABCDEFGHIJKLMNOP '.repeat(4) + 'Q');
  const v = await field.inputValue();
  assert.equal(await js(page, `boardHolds(arg)`, v), true);
  assert.ok(v.length >= 60 && !v.endsWith('Q'), v);
  assert.equal(await page.textContent('#listSay'), 'Too long for the board.');
  await page.click('[data-fk="fCancel"]');
  await row(page, 'XXXX').locator('.ltext').click();
  await page.focus('[data-fk="fPhrText"]');
  await page.keyboard.press('End');
  await page.keyboard.press('Backspace');
  assert.equal((await page.locator('[data-fk="fPhrText"]').inputValue()).length, 199, 'the long line is not wiped');
});

test('rows show their state: Hidden pill, too long for the ticker, cut on the board, nothing the board can show', async () => {
  const long = 'THIS PHRASE IS MUCH TOO LONG FOR THE TICKER';
  const cut = 'W'.repeat(80);
  const { page } = await listFor({ custom: ['A', long, cut, '🙂🙂'].join('\n'), hidden: ['A'] });
  assert.equal(await row(page, 'A').locator('.lpill').textContent(), 'Hidden');
  assert.equal(await row(page, long).locator('.lpill').textContent(), 'too long for the ticker');
  assert.equal(await row(page, cut).locator('.lpill').getAttribute('title'), '80 characters. The board holds 64, so the end will be cut. Shorten it or split it in two.');
  assert.equal(await row(page, '🙂🙂').getAttribute('title'), '🙂🙂 (the board shows English and numbers only)');
  await row(page, 'A').locator('.lpill').click();
  assert.deepEqual(await js(page, 'S.hidden'), []);
});

// The tooltip of "the end will be cut" says why the board cuts the line.
test('a line the board cuts says why: too many characters or words, a word longer than a row, too many rows', async (t) => {
  const words = (n, w) => Array.from({ length: n }, (_, i) => w + i).join(' ');
  const cases = [
    // [name, language, line, the tooltip (text key, and its count for a counted text)]
    ['80 letters', 'en', 'W'.repeat(80), ['list.tooLongBoard', 80]],
    ['one word of 40 letters', 'en', 'W'.repeat(40), ['list.wordTooLong']],
    ['five words of nine letters need five rows', 'en', ['A', 'B', 'C', 'D', 'E'].map((c) => c.repeat(9)).join(' '), ['list.tooManyRows']],
    ['one word of 40 letters, in Hebrew', 'he', 'ש'.repeat(40), ['list.wordTooLong']],
    ['30 words on a board of 28 words', 'ar', words(30, 'كلمة'), ['list.tooManyWords', 30]],
    ['13 words on a board of 12 words', 'ta', words(13, 'சொல்'), ['list.tooManyWords', 13]],
  ];
  for (const [name, lang, line, [key, n]] of cases) {
    await t.test(`${lang}: ${name}`, async () => {
      const { page, errors } = await listFor({ custom: line, lang });
      const table = TEXT_TABLES[lang];
      const max = await js(page, 'BOARD_N * 4');
      const want = n === undefined ? table[key] : table[key + '.' + new Intl.PluralRules(lang).select(n)].replace('{n}', n).replace('{max}', max);
      const pill = row(page, line).locator('.lpill');
      assert.equal(await pill.textContent(), table['list.willCut']);
      assert.equal(await pill.getAttribute('title'), want);
      assert.deepEqual(errors, []);
    });
  }
});

// Right-to-left interface languages: a row's text and its schedule line
// start at the row's start whatever the text's own direction, and the user's
// words and the time read as typed in the row, the reminder form's summary
// and the note of a phrase that starts with a time.

/** A function, as page text, giving an element's text, its characters in
 * the order they stand on screen from left to right, and where the text
 * starts and ends. */
const SEEN = `((e) => {
  const chars = [];
  const walk = document.createTreeWalker(e, NodeFilter.SHOW_TEXT);
  for (let n = walk.nextNode(); n; n = walk.nextNode()) {
    for (let i = 0; i < n.data.length; i++) {
      const r = document.createRange();
      r.setStart(n, i);
      r.setEnd(n, i + 1);
      const b = r.getBoundingClientRect();
      chars.push({ c: n.data[i], x: b.left + b.width / 2 });
    }
  }
  const all = document.createRange();
  all.selectNodeContents(e);
  const box = all.getBoundingClientRect();
  return { text: e.textContent, seen: chars.sort((a, b) => a.x - b.x).map((x) => x.c).join(''), left: box.left, right: box.right };
})`;

/** A text as it reads when its own first strong letter sets its direction. */
const asTyped = (t) => bidiVisual(t, /^[^A-Za-z\u0590-\u08ff]*[\u0590-\u08ff]/.test(t));

test('right-to-left languages: both lines of a reminder row start at its start; words and times read as typed', async (t) => {
  const RTL_WORD = { he: 'קום', ar: 'قم', ur: 'اٹھو' };
  // [language, 24-hour]: the three right-to-left languages, and English with right-to-left lines.
  for (const [lang, h24] of [['he', false], ['ar', false], ['ur', false], ['he', true], ['en', false]]) {
    const own = RTL_WORD[lang] || RTL_WORD.he;
    // Latin, mixed and right-to-left words; a neutral at the end of each kind.
    const texts = ['WAKE UP', 'BUY MILK!', 'TEA ' + own + ' 2', own + ' MILK', own + '!'];
    await t.test(`${lang}, ${h24 ? '24' : '12'}-hour`, async () => {
      const custom = texts.map((x, i) => `${String(7 + i).padStart(2, '0')}:30 ${x}`).join('\n') + '\n## Work\nBUY BREAD!\n## Home';
      const { page, errors } = await listFor({ custom, lang, h24, h24Chosen: true });
      const rtl = lang !== 'en';
      const start = (x) => (rtl ? x.right : x.left);
      const rows = await js(page, `[...document.querySelectorAll('#listEditor .lrow.rem')].map((r) => ({
        text: ${SEEN}(r.querySelector('.ltext')), sub: ${SEEN}(r.querySelector('.lsub')), time: ${SEEN}(r.querySelector('.ltime')) }))`);
      assert.equal(rows.length, texts.length);
      for (const r of rows) {
        assert.ok(Math.abs(start(r.text) - start(r.sub)) <= 1, `${r.text.text}: the text starts at ${start(r.text)}, its schedule at ${start(r.sub)}`);
        assert.equal(r.text.seen, asTyped(r.text.text), 'the words read as typed');
        assert.equal(r.time.seen, asTyped(r.time.text), 'the time reads as typed');
      }
      // A phrase row's text starts next to its grip too.
      const phrase = await js(page, `(() => {
        const r = [...document.querySelectorAll('#listEditor .lrow.phrase')].find((x) => x.lineText === 'BUY BREAD!');
        const g = r.querySelector('.lgrip').getBoundingClientRect();
        const e = ${SEEN}(r.querySelector('.ltext'));
        return { gap: arg ? g.left - e.right : e.left - g.right, seen: e.seen };
      })()`, rtl);
      assert.ok(phrase.gap >= 0 && phrase.gap < 20, `the phrase starts ${phrase.gap} px from its grip`);
      assert.equal(phrase.seen, 'BUY BREAD!');
      // And a category's name next to its folder icon.
      const head = await js(page, `(() => {
        const h = [...document.querySelectorAll('#listEditor .ghead')].find((x) => x.querySelector('.gname').textContent === 'Work');
        const i = h.querySelector('.gicon').getBoundingClientRect();
        const e = ${SEEN}(h.querySelector('.gname'));
        return arg ? i.left - e.right : e.left - i.right;
      })()`, rtl);
      assert.ok(head >= 0 && head < 20, `the category name starts ${head} px from its icon`);
      // The summary of the reminder form, and the note of a phrase that starts with a time.
      await page.click('#bNewReminder');
      for (const typed of texts.slice(1, 4)) {
        await page.fill('[data-fk="fRemText"]', typed);
        const parts = await js(page, `[...document.querySelectorAll('.remForm .fsum b')].map(${SEEN})`);
        assert.equal(parts.length, 2);
        for (const part of parts) assert.equal(part.seen, asTyped(part.text), `${typed}: ${part.text} in the summary`);
      }
      await page.click('[data-fk="fCancel"]');
      await page.click('#bNewPhrase');
      await page.keyboard.type('7:05 TEA');
      const time = await js(page, `${SEEN}(document.querySelector('.phraseForm .fnote bdi'))`);
      assert.equal(time.seen, asTyped(time.text), 'the time in the note');
      await page.click('[data-fk="fCancel"]');
      // The note of a category name already taken, and the toast of a deletion.
      await js(page, `openForm({ kind: 'category', gi: listModel().groups.findIndex((g) => g.name === 'Home') })`);
      await page.fill('[data-fk="fCatName"]', 'Work');
      await page.keyboard.press('Enter');
      const taken = await js(page, `${SEEN}(document.querySelector('.catForm .fnote bdi'))`);
      assert.equal(taken.seen, 'Work');
      await page.click('[data-fk="fCancel"]');
      await row(page, 'BUY MILK!').focus();
      await page.keyboard.press('Delete');
      const gone = await js(page, `${SEEN}(document.querySelector('#listToastText bdi'))`);
      assert.equal(gone.seen, asTyped(gone.text), 'the deleted reminder in the toast');
      assert.deepEqual(errors, []);
    });
  }
});

// Explicit embeddings and overrides in a stored line would let the list show
// other letters than the line holds ("RLO \u202Eevil\u202C END" as "RLO live
// END"); the line loses them at load and keeps its per-line settings.
test('a stored line with a right-to-left override shows the letters it holds, and keeps its settings', async () => {
  const RLO = '\u202E';
  const PDF = '\u202C';
  const { page, errors } = await listFor({
    custom: [`RLO ${RLO}evil${PDF} END`, `07:30 ${RLO}WAKE${PDF} UP`, `## ${RLO}Work`, 'CALL MOM'].join('\n'),
    hidden: [`RLO ${RLO}evil${PDF} END`], remDays: { [`07:30 ${RLO}WAKE${PDF} UP`]: [1, 2] }, phraseOff: [`${RLO}Work`],
  });
  const seen = await js(page, `[...document.querySelectorAll('#listEditor .lrow .ltext, #listEditor .ghead .gname')].map(${SEEN}).map((x) => x.seen)`);
  assert.deepEqual(seen.filter((x) => /evil|live|WAKE|EKAW|Work|kroW/.test(x)).sort(), ['RLO evil END', 'WAKE UP', 'Work']);
  assert.equal(await row(page, 'RLO evil END').locator('.lpill').textContent(), 'Hidden', 'still switched off');
  assert.equal(await row(page, 'WAKE UP').locator('.lsub').textContent(), 'Mon, Tue', 'still on its days');
  assert.equal(await js(page, `document.querySelector('#listEditor .ghead input[role="switch"][data-fk="gsw:Work"]').checked`), false, 'its category still off');
  // Typed in a form, they do not get into a line either.
  await page.click('#bNewPhrase');
  await page.fill('[data-fk="fPhrText"]', `NEW ${RLO}evil`);
  await page.keyboard.press('Enter');
  assert.ok(String(await js(page, 'S.custom')).split('\n').includes('NEW evil'));
  assert.doesNotMatch(String(await js(page, 'S.custom')), /[\u202a-\u202e]/);
  assert.deepEqual(errors, []);
});

// What users type: the editor and the search box take any text. `stored`:
// the line as the list holds it, when that is not the line trimmed.
const NASTY = [
  { name: 'markup', line: '<img src=x onerror="window.pwned=1"><b>BOLD</b>' },
  { name: 'a script tag', line: '<script>window.pwned=2</script>' },
  { name: 'control characters', line: 'A\u0001B\u0007C\u001bD' },
  // Stored without its override, which would show other letters than the line holds.
  { name: 'right-to-left marks', line: '\u200fשלום עולם\u200e 123 \u202eREVERSED', stored: '\u200fשלום עולם\u200e 123 REVERSED' },
  { name: 'a 10,000-character line', line: 'ABCDEFGHIJ'.repeat(1000) },
  { name: 'a heading-like phrase', line: '#1 FAN' },
  { name: 'a reminder with entities', line: '09:30 &lt;TEA&gt; &amp; <i>cake</i>' },
];

test('thousands of lines: the list opens, edits and undoes without losing one', async () => {
  const lines = Array.from({ length: 3000 }, (_, i) => (i % 500 === 0 ? '## G' + i : 'LINE ' + i));
  const { page, errors } = await listFor({ custom: lines.join('\n') });
  const before = await js(page, LINES);
  await drawAll(page);
  assert.equal(await page.locator('#listEditor .lrow.phrase').count(), 3000 - 6);
  await js(page, `deletePhrase(1, 3, listModel().groups[1].lines[3])`);
  await page.click('#bListUndo');
  assert.deepEqual(await js(page, LINES), before);
  await page.fill('#oFind', 'line 2999');
  assert.deepEqual(errors, []);
});

/** Scrolls the Phrases pane down until every row of a long list is drawn. */
async function drawAll(page) {
  await page.waitForFunction(() => {
    const pane = document.querySelector('#panel .panes');
    pane.scrollTop = pane.scrollHeight;
    return rowNext >= rowQueue.length && !rowTurnAsked;
  });
}

/** The list as the editor shows it, top to bottom: group names and lines. */
const SHOWN = `[...document.querySelectorAll('#listEditor .lrow.rem, #listEditor .lrow.phrase, #listEditor .lsection:not(.builtins) .ghead .gname')].map((e) => e.lineText || e.textContent)`;

test('3,000 stored lines: the tab opens on the first rows, the rest come in order as the pane scrolls, and an edit far down loses nothing', async () => {
  const lines = Array.from({ length: 3000 }, (_, i) => (i % 500 === 0 ? '## G' + i : i % 97 === 5 ? '07:' + String(i % 60).padStart(2, '0') + ' PILLS ' + i : 'LINE ' + i));
  const { page, errors } = await listFor({ custom: lines.join('\n') });
  const before = await js(page, LINES);
  const first = await js(page, `document.querySelectorAll('#listEditor .lrow').length`);
  assert.ok(first > 0 && first < 300, `${first} rows drawn when the tab opens`);
  // What the model holds, in the editor's order: reminders, then each category with its lines.
  const want = await js(page, `(() => { const md = listModel(); return [...md.reminders.map((r) => r.line), 'My phrases', ...md.groups.slice(1).flatMap((g) => [g.name, ...g.lines])]; })()`);
  assert.deepEqual(await js(page, SHOWN), want.slice(0, (await js(page, SHOWN)).length), 'the first rows are the start of the list');
  await drawAll(page);
  assert.deepEqual(await js(page, SHOWN), want);
  // Switching a line near the end off keeps the place: the row is still in view afterwards.
  const last = row(page, 'LINE 2998');
  await last.scrollIntoViewIfNeeded();
  await menu(page, 'LINE 2998', 'Hide from the board');
  assert.deepEqual(await js(page, 'S.hidden'), ['LINE 2998']);
  assert.equal(await row(page, 'LINE 2998').locator('.lpill').textContent(), 'Hidden');
  assert.equal(await js(page, `(() => { const r = [...document.querySelectorAll('#listEditor .lrow')].find((x) => x.lineText === 'LINE 2998').getBoundingClientRect(); const p = document.querySelector('#panel .panes').getBoundingClientRect(); return r.bottom > p.top && r.top < p.bottom; })()`), true, 'still in view');
  assert.deepEqual(await js(page, LINES), before, 'no line lost');
  assert.deepEqual(errors, []);
});

// An edit leaves the rows that show the same where they stand and draws only
// what changed, so a row kept while a line before it goes (or comes back with
// Undo) must act on its own line at its new place, not on the place it had
// when it was drawn.
test('a row kept through an edit before it acts on its own line', async (t) => {
  const LIST = ['08:00 WAKE', '09:00 TEA', '10:00 LUNCH', 'ALPHA', 'BRAVO', 'CHARLIE', 'DELTA'];
  const edit = (to) => async (page, text) => {
    await row(page, text).locator('.ltext').click();
    await page.fill(to.includes(':') ? '[data-fk="fRemText"]' : '[data-fk="fPhrText"]', to.replace(/^\d\d:\d\d /, ''));
    await page.keyboard.press('Enter');
  };
  // [the kept row's line, the line deleted before it, whether Undo brings that
  //  line back, what is done with the kept row, the kept line afterwards (null: gone)]
  const cases = [
    ['CHARLIE', 'BRAVO', false, 'its form saves it', edit('CHARLES'), 'CHARLES'],
    ['CHARLIE', 'BRAVO', true, 'its form saves it', edit('CHARLES'), 'CHARLES'],
    ['CHARLIE', 'BRAVO', false, 'Delete in its menu', (page, text) => menu(page, text, 'Delete'), null],
    ['CHARLIE', 'BRAVO', false, 'the Delete key', async (page, text) => { await row(page, text).focus(); await page.keyboard.press('Delete'); }, null],
    ['CHARLIE', 'BRAVO', false, 'dragged onto the first phrase', (page, text) => row(page, text).dragTo(row(page, 'ALPHA')), 'first'],
    ['10:00 LUNCH', '09:00 TEA', false, 'its form saves it', edit('10:00 SOUP'), '10:00 SOUP'],
    ['10:00 LUNCH', '09:00 TEA', false, 'Delete in its menu', (page, text) => menu(page, text, 'Delete'), null],
  ];
  const text = (line) => line.replace(/^\d\d:\d\d /, '');
  for (const [kept, gone, undo, name, act, after] of cases) {
    await t.test(`${text(kept)} after ${text(gone)} was deleted${undo ? ' and brought back' : ''}: ${name}`, async () => {
      const { page, errors } = await listFor({ custom: LIST.join('\n') });
      await js(page, `window.keptRow = [...document.querySelectorAll('#listEditor .lrow')].find((r) => r.lineText === arg)`, kept);
      await menu(page, text(gone), 'Delete');
      if (undo) await page.click('#bListUndo');
      assert.equal(await js(page, `[...document.querySelectorAll('#listEditor .lrow')].find((r) => r.lineText === arg) === window.keptRow`, kept), true,
        'the row is kept through the edit');
      await act(page, text(kept));
      const want = LIST.filter((l) => undo || l !== gone);
      const at = want.indexOf(kept);
      if (after === null) want.splice(at, 1);
      else if (after === 'first') { want.splice(at, 1); want.splice(want.indexOf('ALPHA'), 0, kept); }
      else want[at] = after;
      assert.deepEqual(String(await js(page, 'S.custom')).split('\n'), want);
      assert.deepEqual(errors, []);
    });
  }
});

// The drums are fitted again only when an edit changes the characters they
// must carry, so a character no drum has yet must still get onto them.
test('a character new to every drum joins the ticker and board drums when its phrase is saved, and leaves with it', async (t) => {
  // [phrase typed into the form, a face that only it brings]
  const cases = [['CAFÉ', 'É'], ['tea time', 't']];
  const onDrums = `[...strip, ...board.flat()].map((m) => m.drum.includes(arg))`;
  for (const [typed, face] of cases) {
    await t.test(`${typed}: ${face}`, async () => {
      const { page, errors } = await listFor({ custom: 'TEA' });
      assert.ok((await js(page, onDrums, face)).every((on) => !on), 'on no drum before');
      await page.click('#bNewPhrase');
      await page.fill('[data-fk="fPhrText"]', typed);
      await page.keyboard.press('Enter');
      const on = await js(page, onDrums, face);
      assert.ok(on.length > 0 && on.every(Boolean), 'on every drum');
      await menu(page, typed, 'Hide from the board');
      assert.ok((await js(page, onDrums, face)).every((x) => !x), 'gone with its line');
      assert.deepEqual(errors, []);
    });
  }
});

// All of them in one list: a fault one of them causes shows as a lost or
// changed line whatever else the list holds.
test('what users type: shown as text, and no edit, move, delete with undo or reload loses a line', async (t) => {
  unshare(); // it loads the page again to see what lasts, so it starts from a load too
  const others = ['KEEP ONE', '## Cat', 'KEEP TWO', '07:00 WAKE'];
  const custom = [...NASTY.map((c) => c.line), ...others].join('\n');
  const { page, errors } = await openList({ custom });
  const before = await js(page, LINES);
  // Shown as its own text, never as markup.
  assert.equal(await js(page, `document.querySelectorAll('#panel img, #panel script:not([type]), #panel i, #listEditor b').length`), 0);
  assert.equal(await js(page, 'window.pwned'), undefined);
  const shown = await js(page, `[...document.querySelectorAll('#listEditor .lrow')].map((r) => r.lineText)`);
  for (const c of NASTY) {
    await t.test(`${c.name}: shown as its own text in its row`, () => assert.ok(shown.includes(c.stored ?? c.line.trim())));
  }
  // Edit another line.
  await row(page, 'KEEP ONE').locator('.ltext').click();
  await page.fill('[data-fk="fPhrText"]', 'KEPT ONE');
  await page.keyboard.press('Enter');
  assert.deepEqual(await js(page, LINES), sorted(before.filter((l) => l !== 'KEEP ONE').concat(['KEPT ONE'])));
  // Move each phrase out of No category to the end of Cat.
  const now = await js(page, LINES);
  for (const line of [...NASTY.map((c) => c.stored ?? c.line.trim()), 'KEPT ONE']) {
    const moved = await js(page, `(() => { const i = listModel().groups[0].lines.indexOf(arg); return i < 0 ? null : moveLine(0, i, arg, 1, null); })()`, line);
    if (moved === null) continue; // a reminder, not in a group
    assert.equal(moved, true, line.slice(0, 40));
    assert.deepEqual(await js(page, LINES), now, `a move of ${JSON.stringify(line.slice(0, 40))} keeps every line`);
  }
  // Delete and undo, then delete and reload inside the undo window.
  const victim = await js(page, `listModel().groups[1].lines[0]`);
  await js(page, `deletePhrase(1, 0, arg)`, victim);
  await page.click('#bListUndo');
  assert.deepEqual(await js(page, LINES), now, 'undo brings the line back');
  await js(page, `deletePhrase(1, 0, arg)`, victim);
  await page.reload();
  await page.waitForFunction(() => !!window.S);
  const after = await js(page, LINES);
  const want = now.slice();
  want.splice(want.indexOf(victim), 1);
  assert.deepEqual(after, want, 'only the deleted line is gone');
  // The search box takes each of them too.
  await page.click('#gear');
  for (const c of NASTY) {
    await t.test(`${c.name}: the search box takes it`, async () => {
      await page.fill('#oFind', c.line.slice(0, 2000));
      assert.equal(await js(page, 'window.pwned'), undefined);
    });
  }
  assert.deepEqual(errors, []);
});

// A pill is read whole, in every language, however long the line beside it;
// checked at the window's smallest size, where the panel is narrowest.
test('the pills of a row read whole in every language, at 420×260', async () => {
  unshare(); // it sizes the window, so it opens a page of its own
  const custom = ['W'.repeat(40), Array.from({ length: 40 }, () => 'WORD').join(' '), 'THIS PHRASE IS MUCH TOO LONG FOR THE TICKER', 'OFF'].join('\n');
  const { page, errors } = await openList({ custom, hidden: ['OFF'] }, { viewport: { width: 420, height: 260 } });
  const bad = [];
  for (const code of LANG_CODES) {
    const r = await js(page, `(() => {
      S.lang = arg; commit();
      const out = { pills: 0, bad: [] };
      for (const p of document.querySelectorAll('#listEditor .lrow .lpill')) {
        out.pills++;
        const pb = p.getBoundingClientRect();
        const rb = p.closest('.lrow').getBoundingClientRect();
        const cut = p.scrollWidth > p.clientWidth + 0.5 || p.scrollHeight > p.clientHeight + 0.5;
        const outside = pb.left < rb.left - 0.5 || pb.right > rb.right + 0.5;
        if (cut || outside) out.bad.push(JSON.stringify(p.textContent) + (cut ? ' cut' : ' outside its row') + ' (' + Math.round(pb.width) + ' px)');
      }
      return out;
    })()`, code);
    assert.ok(r.pills >= 2, `${code}: ${r.pills} pills`);
    for (const m of r.bad) bad.push(`${code}: ${m}`);
  }
  assert.deepEqual(bad, []);
  assert.deepEqual(errors, []);
});
