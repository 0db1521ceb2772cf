#!/usr/bin/env node
// How long reading the user's lines takes when a line holds a long run of
// spaces, in every line form (heading, reminder, phrase), under plain Node: a
// reading that backtracks over the run would take seconds. Each form is read
// through the views the board, the editor and the alerts use (customGroups,
// listModel, reminders). Goal: under 50 ms per reading with 100,000 spaces,
// judged on the median of the runs after one warm-up reading (the first
// reading of a view also builds the drums' caches and compiles the code).
//
//   node bench/lines/read.mjs [--runs N]
import { performance } from 'node:perf_hooks';
import { customGroups, listModel, reminders } from '../../page/js/state/lines.js';
import { loadSettings } from '../../tests/unit/fakes.mjs';

const runs = Number(process.argv[process.argv.indexOf('--runs') + 1]) || 9;
const GOAL_MS = 50;
const gap = ' '.repeat(100000);
const FORMS = [
  ['heading with spaces inside its name', '##a' + gap + 'b'],
  ['heading padded with spaces', '##' + gap + 'name' + gap],
  ['reminder with spaces before its text', '07:30' + gap + 'TEA'],
  ['phrase with spaces inside', 'A' + gap + 'B'],
];
const VIEWS = [['customGroups', customGroups], ['listModel', listModel], ['reminders', reminders]];

const S = loadSettings({ 'slatedeck.v32': { lang: 'en' } });
let slowest = 0;
for (const [name, line] of FORMS) {
  S.custom = line + '\nNEXT';
  for (const [view, fn] of VIEWS) {
    fn();
    const times = [];
    for (let i = 0; i < runs; i++) {
      const t = performance.now();
      fn();
      times.push(performance.now() - t);
    }
    times.sort((a, b) => a - b);
    const median = times[times.length >> 1];
    slowest = Math.max(slowest, median);
    console.log(`${(name + ', ' + view).padEnd(58)} median ${median.toFixed(2)} ms, worst ${times[times.length - 1].toFixed(2)} ms`);
  }
}
console.log(`slowest median reading ${slowest.toFixed(2)} ms (goal under ${GOAL_MS} ms): ${slowest < GOAL_MS ? 'met' : 'NOT met'}`);
