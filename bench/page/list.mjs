#!/usr/bin/env node
// Script cost of the list editor with a very long list in headless Chromium:
// an older record may hold thousands of lines. For 60 lines (the most the
// editor adds) and 3,000 lines: opening the Phrases tab (the tab's click, with
// the panel open on the Clock tab), and one edit each of five kinds (a line
// switched off and on, a group switched off and on, a phrase deleted and the
// deletion undone, a character typed into a phrase's form and taken out again,
// a phrase's new text saved and then its old one), each of which brings the
// editor up to date. Goal: under 100 ms of script work each with 3,000 lines.
// Every run also checks that no line is lost. (With 3,000 lines a line cannot
// be added: the editor refuses a 61st.)
//
//   node bench/page/list.mjs [--runs N]
//
// Times are the page's own performance.now() around each call (median and
// worst of N runs), which includes the layout the call forces; layout that the
// browser does afterwards is not script work.
import { startPage, js } from '../../tests/page/harness.mjs';
import { openPlain } from './open.mjs';

const runs = Number(process.argv[process.argv.indexOf('--runs') + 1]) || 15;
const GOAL_MS = 100;

/** `n` lines: a category heading every 500 lines, a reminder every 97th line. */
function userLines(n) {
  return Array.from({ length: n }, (_, i) => {
    if (i % 500 === 0) return '## G' + i;
    if (i % 97 === 5) return `${String(i % 24).padStart(2, '0')}:${String(i % 60).padStart(2, '0')} PILLS ${i}`;
    return 'LINE ' + i;
  }).join('\n');
}

function stats(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return { median: s[Math.floor(s.length / 2)], worst: s[s.length - 1] };
}
const fmt = (v) => v.toFixed(1).padStart(7);
const LINES = `String(S.custom).split('\\n').map((l) => l.trim()).filter((l) => l !== '').sort().join('\\n')`;

const env = await startPage();
const rows = [];
try {
  for (const n of [60, 3000]) {
    const { context, page, errors } = await openPlain(env, { lang: 'en', custom: userLines(n), phraseOff: [] });
    await page.waitForFunction(() => !!window.S);
    const before = await js(page, LINES);
    // The clock runs, so the chrome soon rests; the gear is opened from the keyboard.
    await page.focus('#gear');
    await page.keyboard.press('Enter');
    const time = (expr) => js(page, `(() => { const t = performance.now(); ${expr}; return performance.now() - t; })()`);
    const open = [];
    for (let i = 0; i < runs; i++) {
      await page.click('.tab[data-pane="clock"]');
      open.push(await time(`document.querySelector('.tab[data-pane="list"]').click()`));
    }
    const line = await js(page, `listModel().groups[1].lines[3]`);
    const hide = [], group = [], del = [], type = [], saved = [];
    for (let i = 0; i < runs; i++) {
      hide.push(await time(`setHidden(${JSON.stringify(line)}, ${i % 2 === 0})`));
      group.push(await time(`setGroupOn('G500', ${i % 2 === 1})`));
      del.push(await time(`deletePhrase(1, 3, ${JSON.stringify(line)})`));
      await page.click('#bListUndo');
    }
    await js(page, `(setHidden(${JSON.stringify(line)}, false), setGroupOn('G500', true), 1)`);
    // Typing into the phrase's form: one character in, then out again, as the input event brings them.
    const FIELD = `document.querySelector('[data-fk="fPhrText"]')`;
    await js(page, `(openForm({ kind: 'phrase', gi: 1, li: 3 }), 1)`);
    for (let i = 0; i < runs; i++) {
      type.push(await time(`const f = ${FIELD}; f.value = ${i % 2 === 0 ? 'f.value + "Q"' : 'f.value.slice(0, -1)'}; f.dispatchEvent(new Event('input', { bubbles: true }))`));
    }
    await js(page, `(closeForm(), 1)`);
    // Saving the phrase's form with a new text, then with the old one again.
    for (let i = 0; i < runs; i++) {
      const text = i % 2 === 0 ? line + ' Q' : line;
      const from = i % 2 === 0 ? line : line + ' Q';
      await js(page, `(() => { const li = listModel().groups[1].lines.indexOf(arg[0]); openForm({ kind: 'phrase', gi: 1, li }); const f = ${FIELD}; f.value = arg[1]; f.dispatchEvent(new Event('input', { bubbles: true })); return li; })()`, [from, text]);
      saved.push(await time(`document.querySelector('[data-fk="fSave"]').click()`));
    }
    if (runs % 2 === 1) {
      await js(page, `(() => { openForm({ kind: 'phrase', gi: 1, li: listModel().groups[1].lines.indexOf(arg + ' Q') }); const f = ${FIELD}; f.value = arg; f.dispatchEvent(new Event('input', { bubbles: true })); document.querySelector('[data-fk="fSave"]').click(); return 1; })()`, line);
    }
    const lost = (await js(page, LINES)) !== before;
    const shown = await js(page, `document.querySelectorAll('#listEditor .lrow').length`);
    rows.push({ n, open: stats(open), hide: stats(hide), group: stats(group), del: stats(del), type: stats(type), saved: stats(saved), shown, lost, errors: errors.length });
    await context.close();
  }
} finally {
  await env.close();
}

console.log(`list editor script cost, ${runs} runs each (ms, median / worst)`);
console.log('lines  open the tab        line off/on         group off/on        delete phrase       type a character    save a phrase       rows drawn');
let over = false;
for (const r of rows) {
  const parts = [r.open, r.hide, r.group, r.del, r.type, r.saved];
  console.log(`${String(r.n).padEnd(6)} ${parts.map((x) => `${fmt(x.median)} /${fmt(x.worst)}`).join('   ')}   ${String(r.shown).padStart(5)}` +
    `${r.lost ? '  LINES LOST' : ''}${r.errors ? `  (${r.errors} page errors)` : ''}`);
  if (r.n === 3000 && parts.some((x) => x.median > GOAL_MS)) over = true;
  if (r.lost || r.errors) over = true;
}
console.log(over ? `some 3,000-line medians are above ${GOAL_MS} ms, or lines were lost` : `every 3,000-line median is within ${GOAL_MS} ms and no line was lost`);
