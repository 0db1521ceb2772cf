#!/usr/bin/env node
// Script cost of a settings change with the settings panel in headless
// Chromium, 200 lines of the user, in English and Japanese: commit() (a full
// applyAll and the save) with the panel closed, open on the Clock tab, and
// open on the Phrases tab, where the list editor shows the 200 lines; and a
// change of the list itself (a group switched off and on), which rebuilds the
// editor. Goal: under 8 ms in English and under 16 ms in Japanese.
//
//   node bench/page/panel.mjs [--runs N]
//
// Times are the page's own performance.now() around each call (median and
// worst of N runs); layout that the browser does afterwards is not script work.
import { startPage, js } from '../../tests/page/harness.mjs';
import { openPlain } from './open.mjs';

const runs = Number(process.argv[process.argv.indexOf('--runs') + 1]) || 30;
const GOAL_MS = { en: 8, ja: 16 };

function userLines(words) {
  const lines = [];
  for (let i = 0; i < 200; i++) {
    if (i % 40 === 0) lines.push(`## G${i / 40}`);
    else if (i % 9 === 0) lines.push(`${String(i % 24).padStart(2, '0')}:${String(i % 60).padStart(2, '0')} ${words[i % words.length]} ${i}`);
    else lines.push(`${words[i % words.length]} ${words[(i * 7) % words.length]} ${i}`);
  }
  return lines.join('\n');
}

const LANGS = {
  en: ['CALL MOM', 'WATER THE PLANTS', 'BE HERE NOW', 'READ A BOOK', 'STRETCH', 'Grüße aus Köln', 'ΚΑΛΗΜΕΡΑ'],
  ja: ['おはよう', '水を飲む', '本を読む', 'ゆっくり休む', '散歩する', '今日も一日', '猫に餌'],
};

function stats(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return { median: s[Math.floor(s.length / 2)], worst: s[s.length - 1] };
}
const fmt = (v) => v.toFixed(2).padStart(7);

const env = await startPage();
const rows = [];
try {
  for (const [lang, words] of Object.entries(LANGS)) {
    const { context, page, errors } = await openPlain(env, { lang, custom: userLines(words), phraseOff: [], pages: 'auto', boardEvery: 1800, boardHold: 45 });
    await page.waitForFunction(() => !!window.S);
    const measure = (where) => js(page, `(() => {
      const time = (fn) => { const t = performance.now(); fn(); return performance.now() - t; };
      const setting = [], list = [];
      for (let i = 0; i < arg.runs; i++) setting.push(time(() => { S.colon = S.colon === 'gap' ? 'solid' : 'gap'; commit(); }));
      if (arg.list) for (let i = 0; i < arg.runs; i++) list.push(time(() => setGroupOn('G1', i % 2 === 1)));
      return { setting, list };
    })()`, { runs, list: where === 'list' });
    const closed = await measure('closed');
    // The clock runs, so the chrome soon rests; the gear is opened from the keyboard.
    await page.focus('#gear');
    await page.keyboard.press('Enter');
    await page.click('.tab[data-pane="clock"]');
    const clock = await measure('clock');
    await page.click('.tab[data-pane="list"]');
    const list = await measure('list');
    const shown = await js(page, `document.querySelectorAll('#listEditor .lrow').length`);
    rows.push({ lang, closed: stats(closed.setting), clock: stats(clock.setting), list: stats(list.setting), edit: stats(list.list), shown, errors: errors.length });
    await context.close();
  }
} finally {
  await env.close();
}

console.log(`settings change script cost, ${runs} runs each, 200 user lines (ms, median / worst)`);
console.log('lang   panel closed        Clock tab open      Phrases tab open    list change (editor rebuilt)');
let over = false;
for (const r of rows) {
  const goal = GOAL_MS[r.lang];
  console.log(`${r.lang.padEnd(5)} ${fmt(r.closed.median)} /${fmt(r.closed.worst)}   ${fmt(r.clock.median)} /${fmt(r.clock.worst)}   ${fmt(r.list.median)} /${fmt(r.list.worst)}   ${fmt(r.edit.median)} /${fmt(r.edit.worst)}   (${r.shown} rows, goal ${goal} ms)${r.errors ? `  (${r.errors} page errors)` : ''}`);
  if ([r.closed, r.clock, r.list, r.edit].some((x) => x.median > goal)) over = true;
}
console.log(over ? 'some medians are above their goal' : 'every median is within its goal');
