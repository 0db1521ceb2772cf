#!/usr/bin/env node
// How long reading a pack's text holds the page's main thread, in headless
// Chromium: the largest sample pack (12 MiB) and hostile texts of 16 MiB, read
// the page's way (readPackText: the structure check and the parse in slices)
// and, for comparison, with one JSON.parse. Goal: no stretch longer than one
// frame (16.7 ms) while a pack is read.
//
//   node bench/page/pack_read.mjs [--runs N] [--old]
//
// The renderer is traced while the text is read: its longest main-thread task
// (frames of the page's own drawing left out) is the longest the page could
// not run (its clock, input, a frame), given
// both as wall time and as the thread's own CPU time (the goal's measure: on a
// busy machine the wall time also holds the time the thread waited for a
// core). --old adds the single JSON.parse of the hostile texts that take many
// seconds that way. The whole install of the largest sample (validation,
// pictures to Blobs, storage) is shown for comparison; only reading counts
// toward the goal.
import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startPage, js } from '../../tests/page/harness.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
const SAMPLE = join(resolve(HERE, '../../tests/fixtures/packs'), 'deep-field.sdpack');
const runs = (Number(process.argv[process.argv.indexOf('--runs') + 1]) || 3) + 1;
const old = process.argv.includes('--old');
const GOAL_MS = 1000 / 60;
const MIB16 = 16777216;
/** Trace events of the browser's own frame work (style, layout, paint): a
 * task that holds one is a frame, not the read's doing. */
const FRAME_WORK = ['UpdateLayoutTree', 'Layout', 'PrePaint', 'Paint', 'Layerize', 'Commit', 'UpdateLayer'];

// [label, recipe, also with one JSON.parse]
const CASES = [
  ['largest sample pack (12 MiB)', 'sample', true],
  ['largest sample pack, whole install', 'sample', 'install'],
  ['16 MiB of open brackets', 'nest', old],
  ['a million open brackets', 'nest1m', old],
  ['palette of 700,000 keys (11 MiB)', 'palette', old],
  ['16 MiB of numbers', 'numbers', old],
  ['one 16 MiB string of escapes', 'escapes', true],
  ['one 16 MiB string', 'string', true],
];

const env = await startPage();
const rows = [];
try {
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 720 }, serviceWorkers: 'block' });
  await context.route((url) => !url.href.startsWith(env.origin + '/'), (route) => route.abort('blockedbyclient'));
  const page = await context.newPage();
  // A plain context without the tests' fake clock, so that performance.now() tells real time.
  await page.goto(env.origin + '/slatedeck.html');
  await page.waitForFunction(() => typeof window.readPackText === 'function');
  await js(page, 'window.sampleText = arg', readFileSync(SAMPLE, 'utf8'));
  for (const [label, recipe, withParse] of CASES) {
    const ways = withParse === 'install' ? ['install'] : withParse ? ['slices', 'JSON.parse'] : ['slices'];
    for (const way of ways) {
      const got = [];
      for (let r = 0; r < runs; r++) {
        await js(page, `(() => {
          const head = '{"format":"slatedeck-themepack/1","id":"hostile","name":"Hostile",';
          const text = {
            sample: () => window.sampleText,
            nest: () => '['.repeat(${MIB16}),
            nest1m: () => '['.repeat(1000000),
            palette: () => head + '"palette":{' + '"k":"#000000",'.repeat(699999) + '"k":"#000000"}}',
            numbers: () => '[' + '1,'.repeat(${MIB16 / 2 - 1}) + '1]',
            escapes: () => '"' + '\\\\n'.repeat(${MIB16 / 2 - 1}) + '"',
            string: () => '"' + 'A'.repeat(${MIB16 - 2}) + '"',
          }[arg]();
          // Texts read from a file or a response are flat; one made by repeat() is not yet.
          text.indexOf('\\u0001');
          window.benchText = text;
        })()`, recipe);
        await js(page, 'new Promise((ok) => setTimeout(ok, 50))');
        await env.browser.startTracing(page, { categories: ['toplevel', 'devtools.timeline', 'disabled-by-default-devtools.timeline'] });
        const one = await js(page, `(async () => {
          const started = performance.now();
          let outcome = 'read';
          try {
            if (arg === 'slices') await window.readPackText(window.benchText);
            else if (arg === 'install') await window.installThemePackText(window.benchText, '', true);
            else await Promise.resolve().then(() => JSON.parse(window.benchText));
          } catch (e) {
            outcome = e.message.slice(0, 40);
          }
          return { total: performance.now() - started, outcome };
        })()`, way);
        const trace = JSON.parse((await env.browser.stopTracing()).toString('utf8'));
        const events = trace.traceEvents || trace;
        const main = events.find((e) => e.ph === 'M' && e.name === 'thread_name' && e.args && e.args.name === 'CrRendererMain');
        // The renderer's main-thread tasks, frames left out: wall time and the
        // thread's own CPU time.
        const mine = events.filter((e) => e.ph === 'X' && main && e.pid === main.pid && e.tid === main.tid);
        const frames = mine.filter((e) => FRAME_WORK.includes(e.name)).map((e) => e.ts).sort((x, y) => x - y);
        const holdsFrame = (t) => {
          let lo = 0;
          let hi = frames.length;
          while (lo < hi) {
            const mid = (lo + hi) >> 1;
            if (frames[mid] < t.ts) lo = mid + 1;
            else hi = mid;
          }
          return lo < frames.length && frames[lo] <= t.ts + t.dur;
        };
        const tasks = mine.filter((e) => e.name === 'ThreadControllerImpl::RunTask' && !holdsFrame(e));
        one.longest = Math.max(0, ...tasks.map((e) => (e.dur || 0) / 1000));
        one.cpu = Math.max(0, ...tasks.map((e) => (e.tdur || 0) / 1000));
        if (r > 0 || runs === 1) got.push(one); // the first run warms the page up
        await js(page, 'window.benchText = null');
      }
      const worst = got.reduce((a, b) => (b.longest > a.longest ? b : a));
      const median = [...got].sort((a, b) => a.total - b.total)[Math.floor(got.length / 2)];
      const cpu = Math.max(...got.map((g) => g.cpu));
      rows.push({ label, way, total: median.total, longest: worst.longest, cpu, outcome: worst.outcome });
      process.stderr.write('.');
    }
  }
  await context.close();
} finally {
  await env.close();
}
process.stderr.write('\n');
const fmt = (v) => v.toFixed(1).padStart(9);
console.log(`${'text'.padEnd(36)} ${'read by'.padEnd(11)} ${'total ms'.padStart(9)} ${'task ms'.padStart(9)} ${'task cpu'.padStart(9)}  outcome`);
let over = 0;
for (const r of rows) {
  const bad = r.way === 'slices' && r.cpu > GOAL_MS;
  if (bad) over++;
  console.log(`${r.label.padEnd(36)} ${r.way.padEnd(11)} ${fmt(r.total)} ${fmt(r.longest)} ${fmt(r.cpu)} ${bad ? '!' : ' '} ${r.outcome}`);
}
console.log(`goal: no task of the page's way takes over ${GOAL_MS.toFixed(1)} ms of the thread's CPU time (worst of ${runs - 1} runs after one to warm up)` +
  (over ? `; ${over} over` : '; met'));
process.exitCode = over ? 1 : 0;
