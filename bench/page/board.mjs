#!/usr/bin/env node
// Script cost of the board and the ticker strip in headless Chromium: drum
// assignment (fitDrums) and a full settings application (applyAll) with 200
// lines of the user in English, Japanese and Arabic, and one page turn each
// way. Goal: under 8 ms of script work per change.
//
//   node bench/page/board.mjs [--runs N]
//
// Times are the page's own performance.now() around each call (median and
// worst of N runs); the turn adds the renderer's script time for the whole
// turn, read from the DevTools protocol's ScriptDuration metric.
import { startPage, js } from '../../tests/page/harness.mjs';
import { openPlain } from './open.mjs';

const runs = Number(process.argv[process.argv.indexOf('--runs') + 1]) || 30;
const GOAL_MS = 8;
const TURNS = 5;

/** 200 lines of a language: phrases, a few categories and reminders. */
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
  ar: ['صباح الخير', 'اشرب الماء', 'اقرأ كتابا', 'خذ استراحة', 'امش قليلا', 'مرحبا بكم', 'شكرا'],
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
    const times = await js(page, `(() => {
      const time = (fn) => { const t = performance.now(); fn(); return performance.now() - t; };
      const fit = [], all = [];
      for (let i = 0; i < arg; i++) fit.push(time(fitDrums));
      for (let i = 0; i < arg; i++) all.push(time(applyAll));
      return { fit, all };
    })()`, runs);
    // One turn each way: the synchronous start, the worst single step, and
    // all script work of the renderer until the turn has finished.
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    const scriptMs = async () => {
      const { metrics } = await cdp.send('Performance.getMetrics');
      return metrics.find((m) => m.name === 'ScriptDuration').value * 1000;
    };
    // The turn's start includes the layout the browser must do anyway once the
    // board shows; it is forced just before the masks are measured and counted apart.
    await js(page, `(() => {
      window.__steps = [];
      const wrap = (name) => { const f = window[name]; window[name] = function (...a) { const t = performance.now(); try { return f.apply(this, a); } finally { window.__steps.push(performance.now() - t); } }; };
      wrap('applyMask');
      const build = buildMask;
      buildMask = function (cells) { const t = performance.now(); void document.body.offsetWidth; window.__layout = performance.now() - t; return build(cells); };
    })()`);
    const turn = { board: [], clock: [] };
    for (let i = 0; i < TURNS; i++) {
      for (const target of ['board', 'clock']) {
        const before = await scriptMs();
        const start = await js(page, `(() => { window.__steps = []; window.__layout = 0; boardAt = Date.now(); const t = performance.now(); goTo(arg); return performance.now() - t; })()`, target);
        await page.waitForFunction((t) => !turning && page === t, target, { timeout: 15000 }).catch(() => {});
        const total = (await scriptMs()) - before;
        const steps = await js(page, `window.__steps`);
        const layout = await js(page, `window.__layout`);
        const ok = await js(page, `!turning && page === arg`, target);
        turn[target].push({ start: start - layout, layout, step: stats(steps).median, total, ok });
      }
    }
    for (const target of ['board', 'clock']) {
      const list = turn[target];
      const med = (k) => stats(list.map((x) => x[k])).median;
      turn[target] = { start: med('start'), layout: med('layout'), step: med('step'), total: med('total'), ok: list.every((x) => x.ok) };
    }
    rows.push({ lang, fit: stats(times.fit), all: stats(times.all), turn, errors: errors.length });
    await context.close();
  }
} finally {
  await env.close();
}

console.log(`board and strip script cost, ${runs} runs each, 200 user lines (ms; goal < ${GOAL_MS} of script per change)`);
console.log(`lang   fitDrums med/worst   applyAll med/worst   turn to board (median of ${TURNS}): start script / forced layout / mask step / renderer script of the whole turn   turn to clock: same`);
let over = false;
for (const r of rows) {
  const t = (x) => `${fmt(x.start)} /${fmt(x.layout)} /${fmt(x.step)} /${fmt(x.total)}${x.ok ? '' : ' (did not finish)'}`;
  console.log(`${r.lang.padEnd(5)} ${fmt(r.fit.median)} /${fmt(r.fit.worst)}    ${fmt(r.all.median)} /${fmt(r.all.worst)}    ${t(r.turn.board)}    ${t(r.turn.clock)}${r.errors ? `  (${r.errors} page errors)` : ''}`);
  if (r.fit.median > GOAL_MS || r.all.median > GOAL_MS || r.turn.board.start > GOAL_MS || r.turn.clock.start > GOAL_MS) over = true;
}
console.log(over ? `some medians are above ${GOAL_MS} ms` : `every median is within ${GOAL_MS} ms`);
