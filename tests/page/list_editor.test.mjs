// The phrase and reminder list editor: forms that add and edit, reminders and
// their days, categories, moves by menu and by dragging, the 60-line limit,
// and deletions with their 8-second undo and the built-in phrases that come back.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js, storedRecord, STILL } from './harness.mjs';
import { listRows, openListIn, row, menu } from './panel_driver.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });
const openList = (fields, opts) => openListIn(env, fields, opts);

// Rows that differ only in stored lines, settings and time share one page with
// the list open (panel_driver.mjs: listRows).
const { listFor, unshare } = listRows(() => env);

test('adding a phrase: the form adds it under no category and highlights it; one starting with ## stays a phrase', async () => {
  const { page } = await listFor({ custom: 'CALL MOM' });
  await page.click('#bNewPhrase');
  assert.equal(await js(page, `document.activeElement.dataset.fk`), 'fPhrText', 'the field is focused');
  await page.keyboard.type('BE HERE NOW');
  await page.keyboard.press('Enter');
  assert.equal(await js(page, 'S.custom'), 'CALL MOM\nBE HERE NOW');
  assert.equal((await storedRecord(page)).custom, 'CALL MOM\nBE HERE NOW');
  assert.equal(await js(page, `document.querySelector('.lrow.hilite').lineText`), 'BE HERE NOW');
  // Phrase text starting with ## stays a phrase instead of turning into a heading.
  await page.click('#bNewPhrase');
  await page.keyboard.type('## NOT A HEADING');
  await page.keyboard.press('Enter');
  assert.equal(await js(page, 'S.custom'), 'CALL MOM\nBE HERE NOW\nNOT A HEADING');
  assert.equal(await js(page, 'listModel().groups.length'), 1);
});

test('editing a switched-off phrase keeps it switched off under its new text, in place', async () => {
  const { page } = await listFor({ custom: 'A\nB\nC', hidden: ['B'] });
  await row(page, 'B').locator('.ltext').click();
  await page.fill('[data-fk="fPhrText"]', 'BEE');
  await page.click('[data-fk="fSave"]');
  assert.equal(await js(page, 'S.custom'), 'A\nBEE\nC');
  assert.deepEqual(await js(page, 'S.hidden'), ['BEE']);
});

test('typing 7:05 TEA in the phrase form notes a reminder at 7:05 AM and adds a daily reminder', async () => {
  const { page } = await listFor({ h24: false, h24Chosen: true });
  await page.click('#bNewPhrase');
  await page.keyboard.type('7:05 TEA');
  assert.match(await page.textContent('.phraseForm .fnote'), /reminder at 7:05 AM, every day/);
  assert.equal(await page.textContent('.phraseForm [data-fk="fSave"]'), 'Add reminder');
  await page.keyboard.press('Enter');
  assert.equal(await js(page, 'S.custom'), '7:05 TEA');
  assert.equal(await js(page, `listModel().reminders[0].days.length`), 7);
});

test('the 61st line is refused with the limit toast; editing at 60 lines still works', async () => {
  const lines = Array.from({ length: 60 }, (_, i) => 'LINE ' + i);
  const { page } = await listFor({ custom: lines.join('\n') });
  await page.click('#bNewPhrase');
  await page.keyboard.type('ONE MORE');
  await page.keyboard.press('Enter');
  assert.equal(await page.textContent('#listToastText'), '60 lines is the most the board takes.');
  assert.equal(await js(page, `S.custom.split('\\n').length`), 60);
  await page.click('[data-fk="fCancel"]');
  await page.click('#bNewReminder');
  await page.fill('[data-fk="fRemText"]', 'TEA');
  await page.click('[data-fk="fSave"]');
  assert.equal(await js(page, `S.custom.split('\\n').length`), 60, 'no reminder either');
  await page.click('[data-fk="fCancel"]');
  await row(page, 'LINE 7').locator('.ltext').click();
  await page.fill('[data-fk="fPhrText"]', 'LINE SEVEN');
  await page.keyboard.press('Enter');
  assert.ok((await js(page, 'S.custom')).includes('LINE SEVEN'));
});

test('a new reminder opened at 23:40 starts at 00:00, every day', async () => {
  const { page } = await listFor({ h24: true, h24Chosen: true }, { time: '2026-03-02T23:40:00' });
  await page.click('#bNewReminder');
  assert.equal(await page.inputValue('[data-fk="fHour"]'), '00');
  assert.equal(await page.inputValue('[data-fk="fMinute"]'), '00');
  assert.equal(await page.getAttribute('[data-fk="fDays:list.daily"]', 'aria-pressed'), 'true');
});

test('days: Tuesday from every day leaves only Tuesday; Tuesday again gives just once', async () => {
  const { page } = await listFor();
  await page.click('#bNewReminder');
  await page.click('[data-fk="fDay:2"]');
  assert.deepEqual(await js(page, `[...document.querySelectorAll('.fweek .lday')].filter((b) => b.getAttribute('aria-pressed') === 'true').map((b) => b.dataset.fk)`), ['fDay:2']);
  await page.click('[data-fk="fDay:2"]');
  assert.equal(await page.getAttribute('[data-fk="fDays:list.once"]', 'aria-pressed'), 'true');
  await page.fill('[data-fk="fRemText"]', 'PING');
  await page.click('[data-fk="fSave"]');
  const line = await js(page, 'S.custom');
  assert.match(line, /^\d\d:00 PING$/);
  assert.equal(await js(page, `S.remDays[arg]`, line), 'once');
});

test('reminders at one time clash only when their days meet', async () => {
  const { page } = await listFor({ h24: true, h24Chosen: true, custom: '08:00 GYM', remDays: { '08:00 GYM': [1] } });
  await page.click('#bNewReminder');
  await page.fill('[data-fk="fHour"]', '08');
  await page.fill('[data-fk="fMinute"]', '00');
  await page.click('[data-fk="fDay:2"]');
  assert.equal(await page.locator('.fsum .warnText').count(), 0, 'Monday and Tuesday do not meet');
  await page.click('[data-fk="fDays:list.daily"]');
  assert.equal(await page.textContent('.fsum .warnText'), 'Another reminder is already at this time. Only one of them can show.');
});

test('the form sums a reminder up as its language writes it: the days first with a capital, its "and", its range', async () => {
  const cases = [
    // language, chips pressed after "every day", summary
    ['it', ['fDay:2', 'fDay:4'], 'Mar e gio alle 08:00 il tabellone mostra X.'],
    // The browser formats no Irish day names: the page's own, with the Irish "and".
    ['ga', ['fDay:2', 'fDay:4'], 'Máirt agus Déar ag 08:00 taispeánann an clár X.'],
    ['ja', ['fDays:list.weekdays'], '月〜金の 08:00 にボードに X と表示します。'],
  ];
  for (const [lang, chips, want] of cases) {
    const { page } = await listFor({ lang, h24: true, h24Chosen: true });
    await page.click('#bNewReminder');
    await page.fill('[data-fk="fHour"]', '08');
    await page.fill('[data-fk="fMinute"]', '00');
    for (const fk of chips) await page.click(`[data-fk="${fk}"]`);
    await page.fill('[data-fk="fRemText"]', 'X');
    assert.equal(await page.textContent('.fsum'), want, lang);
  }
});

test('the hour field wraps with the arrow keys and a typed 12-hour hour stays in its half', async () => {
  const { page } = await listFor({ h24: false, h24Chosen: true }, { time: '2026-03-02T14:10:00' });
  await page.click('#bNewReminder');
  assert.equal(await page.inputValue('[data-fk="fHour"]'), '03', '15:00 shows as 3');
  assert.equal(await page.getAttribute('[data-fk="fPm"]', 'aria-pressed'), 'true');
  await page.focus('[data-fk="fMinute"]');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.inputValue('[data-fk="fMinute"]'), '59');
  await page.fill('[data-fk="fHour"]', '10');
  await page.fill('[data-fk="fRemText"]', 'X');
  await page.click('[data-fk="fSave"]');
  assert.equal(await js(page, 'S.custom'), '22:59 X');
});

test('renaming Work to Home while Home exists shows the duplicate note and changes nothing', async () => {
  const custom = '## Work\nA\n## Home\nB';
  const { page } = await listFor({ custom });
  await page.locator('.ghead', { hasText: 'Work' }).locator('.lmore').click();
  await page.locator('#listMenu .mitem', { hasText: 'Rename' }).click();
  await page.fill('[data-fk="fCatName"]', 'Home');
  await page.keyboard.press('Enter');
  assert.equal(await page.textContent('.catForm .fnote'), 'There is already a category called Home.');
  assert.equal(await js(page, 'S.custom'), custom);
});

test('deleting the category Work moves its phrases to No category; Undo brings it back with them', async () => {
  const custom = 'X\n## Work\nA\nB';
  const { page } = await listFor({ custom, phraseOff: ['Work'] });
  await page.locator('.ghead', { hasText: 'Work' }).locator('.lmore').click();
  await page.locator('#listMenu .mitem', { hasText: 'Delete category' }).click();
  assert.equal(await js(page, 'S.custom'), 'X\nA\nB');
  assert.deepEqual(await js(page, 'S.phraseOff'), []);
  assert.equal(await page.textContent('#listToastText'), 'Deleted “Work”. Its phrases are now in No category.');
  await page.click('#bListUndo');
  assert.equal(await js(page, 'S.custom'), custom);
  assert.deepEqual(await js(page, 'S.phraseOff'), ['Work']);
});

test('dragging the first phrase of a group onto the third row places it before the old third line', async () => {
  const { page } = await listFor({ custom: 'A\nB\nC\nD' });
  await row(page, 'A').dragTo(row(page, 'C'));
  assert.equal(await js(page, 'S.custom'), 'B\nA\nC\nD');
});

test('Move to puts a phrase into another category, or into a new one made for it', async () => {
  const { page } = await listFor({ custom: 'A\n## Work\nB' });
  await row(page, 'A').locator('.lmore').click();
  await page.locator('#listMenu .mitem', { hasText: 'Move to' }).click();
  await page.locator('#listMenu .mitem', { hasText: 'Work' }).click();
  assert.equal(await js(page, 'S.custom'), '## Work\nB\nA');
  await row(page, 'B').locator('.lmore').click();
  await page.locator('#listMenu .mitem', { hasText: 'Move to' }).click();
  await page.locator('#listMenu .mitem', { hasText: 'New category' }).click();
  await page.keyboard.type('## Home');
  await page.keyboard.press('Enter');
  assert.equal(await js(page, 'S.custom'), '## Work\nA\n## Home\nB');
});

test('the menu is keyboard-driven: arrows wrap, Escape closes it and gives the focus back', async () => {
  const { page } = await listFor({ custom: 'A' });
  await row(page, 'A').focus();
  await page.keyboard.press('Shift+F10');
  assert.equal(await js(page, `document.activeElement.textContent`), 'Edit');
  await page.keyboard.press('ArrowUp');
  assert.equal(await js(page, `document.activeElement.textContent`), 'Delete');
  await page.keyboard.press('Escape');
  assert.equal(await js(page, `document.getElementById('listMenu').hidden`), true);
  assert.equal(await js(page, `document.activeElement.classList.contains('lmore')`), true);
  assert.equal(await js(page, `document.getElementById('panel').classList.contains('open')`), true, 'the panel stays open');
});

test('Delete on a focused row deletes with undo; Enter opens its form and Escape closes only the form', async () => {
  const { page } = await listFor({ custom: '08:00 PILLS\nA\nB', remDays: { '08:00 PILLS': [1, 3] } });
  await row(page, 'PILLS').focus();
  await page.keyboard.press('Delete');
  assert.equal(await js(page, 'S.custom'), 'A\nB');
  assert.equal(await js(page, `'08:00 PILLS' in S.remDays`), false);
  await page.click('#bListUndo');
  assert.equal(await js(page, 'S.custom'), '08:00 PILLS\nA\nB');
  assert.deepEqual(await js(page, `S.remDays['08:00 PILLS']`), [1, 3], 'the days come back with it');
  await row(page, 'A').focus();
  await page.keyboard.press('Enter');
  assert.equal(await js(page, 'formOpen()'), 'phrase');
  await page.keyboard.press('Escape');
  assert.equal(await js(page, 'formOpen()'), '');
  assert.equal(await js(page, `document.getElementById('panel').classList.contains('open')`), true);
});

// The hour and minute fields, reached by mouse or by keyboard: the text is
// selected, so two typed digits replace it, and a redraw keeps the focus.
for (const how of ['mouse', 'keyboard']) {
  test(`reminder time by keyboard after focusing the hour by ${how}: 07, Tab, 45 gives 07:45`, async () => {
    const { page, errors } = await listFor({ h24: true, h24Chosen: true }, { time: '2026-03-02T14:10:00' });
    await page.click('#bNewReminder');
    if (how === 'mouse') await page.click('[data-fk="fHour"]', { position: { x: 4, y: 8 } });
    else await page.focus('[data-fk="fHour"]');
    assert.deepEqual(await js(page, `[document.activeElement.dataset.fk, document.activeElement.selectionStart, document.activeElement.selectionEnd]`), ['fHour', 0, 2]);
    await page.keyboard.type('07');
    await page.keyboard.press('Tab');
    assert.deepEqual(await js(page, `[document.activeElement.dataset.fk, document.activeElement.selectionStart, document.activeElement.selectionEnd]`), ['fMinute', 0, 2]);
    await page.keyboard.type('45');
    assert.equal(await js(page, 'document.activeElement.dataset.fk'), 'fMinute', 'the focus stays in the field');
    assert.deepEqual([await page.inputValue('[data-fk="fHour"]'), await page.inputValue('[data-fk="fMinute"]')], ['07', '45']);
    await page.fill('[data-fk="fRemText"]', 'TEA');
    await page.click('[data-fk="fSave"]');
    assert.equal(await js(page, 'S.custom'), '07:45 TEA');
    assert.deepEqual(errors, []);
  });
}

test('the time steppers are at least 24 px each way and step the field', async () => {
  const { page } = await listFor({ h24: true, h24Chosen: true }, { time: '2026-03-02T14:10:00' });
  await page.click('#bNewReminder');
  const sizes = await js(page, `[...document.querySelectorAll('.remForm .fstep')].map((b) => { const r = b.getBoundingClientRect(); return [r.width, r.height]; })`);
  assert.equal(sizes.length, 4);
  for (const [w, h] of sizes) assert.ok(w >= 24 && h >= 24, `${w} x ${h}`);
  await page.locator('.remForm .fnum').first().locator('.fstep').first().click();
  assert.equal(await page.inputValue('[data-fk="fHour"]'), '16');
});

// Pasting into a field kept to the board: the longest start that fits stays,
// without white space at its end; spaces typed past a full board do not go in.
const FULL = 'ABCDEFGHIJKLMNOP ABCDEFGHIJKLMNOP ABCDEFGHIJKLMNOP ABCDEFGHIJKLMNOP';
const FIELDS = [
  { name: 'a new phrase', open: async (page) => page.click('#bNewPhrase'), field: 'fPhrText' },
  { name: 'a reminder', open: async (page) => { await page.click('#bNewReminder'); await page.focus('[data-fk="fRemText"]'); }, field: 'fRemText' },
  { name: 'a new category', open: async (page) => page.click('#bNewCat'), field: 'fCatName' },
  { name: 'a category chosen in the phrase form', open: async (page) => { await page.click('#bNewPhrase'); await page.selectOption('#fCatSel', 'new'); }, field: 'fNewCat' },
];
for (const f of FIELDS) {
  test(`pasting 10,000 characters into ${f.name} keeps the longest start that fits`, async () => {
    const { page, errors } = await listFor({});
    await f.open(page);
    const sel = `[data-fk="${f.field}"]`;
    await page.focus(sel);
    for (const paste of ['ABCDEFGHIJ'.repeat(1000), 'WORDS AND '.repeat(1000)]) {
      await page.fill(sel, '');
      await page.keyboard.insertText(paste);
      const v = await page.inputValue(sel);
      assert.ok(v.length > 0 && paste.startsWith(v), JSON.stringify(v));
      assert.equal(v, v.trimEnd(), 'no white space at the end');
      assert.equal(await js(page, 'boardHolds(arg)', v), true);
      assert.equal(await js(page, 'boardHolds(arg)', paste.slice(0, v.length + 1).trimEnd() + paste.slice(v.length + 1).split(' ')[0]), false, 'one more would not fit');
      assert.equal(await js(page, 'document.activeElement.selectionStart'), v.length, 'the caret is after it');
    }
    await page.fill(sel, FULL);
    await page.keyboard.press('End');
    await page.keyboard.type('   ');
    assert.equal(await page.inputValue(sel), FULL, 'no trailing space past a full board');
    assert.equal(await page.textContent('#listSay'), 'Too long for the board.');
    assert.deepEqual(errors, []);
  });
}

// Last of the shared rows: it leaves its alert up.
test('a one-shot reminder that has rung shows switched off in the open list at once', async () => {
  const line = '10:01 ONCE';
  // Still: what is checked is where the list ends up, not the flips of the 15 seconds.
  const { page } = await listFor({ ...STILL, h24: true, h24Chosen: true, custom: line, remDays: { [line]: 'once' } }, { time: '2026-03-02T10:00:50' });
  assert.equal(await row(page, 'ONCE').locator('.lsub').textContent(), 'Just once');
  await page.clock.runFor(15000);
  assert.deepEqual(await js(page, 'S.hidden'), [line], 'it rang and was switched off');
  assert.equal(await row(page, 'ONCE').locator('.lsub').textContent(), 'Off');
  assert.equal(await row(page, 'ONCE').locator('input[role="switch"]').isChecked(), false);
  unshare(); // its alert is still up
});

// These load the page again to see what lasts, so they start from a load too.
test('the undo toast leaves after 8 seconds, and a reload in that time keeps the deletion and every other line', async () => {
  unshare();
  const { page } = await openList({ ...STILL, custom: 'A\nB\nC' });
  await menu(page, 'B', 'Delete');
  assert.equal(await page.isVisible('#listToast'), true);
  await page.clock.runFor(7900);
  assert.equal(await page.isVisible('#listToast'), true);
  await page.clock.runFor(200);
  assert.equal(await page.isVisible('#listToast'), false);
  await menu(page, 'C', 'Delete');
  await page.reload();
  await page.waitForFunction(() => !!window.S);
  assert.equal(await js(page, 'S.custom'), 'A');
});

test('a deleted built-in phrase is offered back after a reload, and restoring it asks first', async () => {
  unshare();
  const { page } = await openList({});
  await menu(page, 'TRUST THYSELF', 'Delete');
  assert.ok((await js(page, 'S.hidden')).includes('TRUST THYSELF'));
  assert.equal(await page.textContent('[data-fk="restoreNow"]'), '1 deleted · Restore');
  await page.reload();
  await page.click('#gear');
  await page.click('.tab[data-pane="list"]');
  assert.equal(await page.textContent('[data-fk="restoreBefore"]'), '1 deleted earlier · Restore');
  await page.click('[data-fk="restoreBefore"]');
  assert.equal(await page.textContent('#askText'), '1 deleted earlier\n\nBring all of them back?');
  await page.clock.runFor(500);
  await page.click('#bAskYes');
  await page.waitForFunction(() => !S.hidden.includes('TRUST THYSELF'));
  assert.equal(await row(page, 'TRUST THYSELF').count(), 1);
});
