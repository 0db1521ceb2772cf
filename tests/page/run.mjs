#!/usr/bin/env node
// Runs the page tests with what every file shares made once: the packed test
// page and one browser. Each test file runs in a process of its own, up to
// --jobs at a time, the largest files first so that no long file starts last;
// each file's report is printed whole when it ends, then every file's time.
//
//   node tests/page/run.mjs [--jobs N] [test files...]    (default: every *.test.mjs here)

import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { launchOptions, pagedoc } from './harness.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));

const args = process.argv.slice(2);
let jobs = 2;
const files = [];
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--jobs') jobs = Number(args[++i]);
  else files.push(args[i]);
}
if (!Number.isInteger(jobs) || jobs < 1) throw new Error('--jobs takes a whole number');
if (files.length === 0) {
  for (const f of readdirSync(HERE)) if (f.endsWith('.test.mjs')) files.push(join(HERE, f));
}
// A file's size stands in for its running time, which is not known before it runs.
files.sort((a, b) => statSync(b).size - statSync(a).size);

const dir = mkdtempSync(join(tmpdir(), 'tockwheel-page-tests-'));
const pageFile = join(dir, 'slatedeck-test.html');
writeFileSync(pageFile, await pagedoc());
const server = await chromium.launchServer(launchOptions());
const env = { ...process.env, TZ: process.env.TZ || 'UTC', TOCKWHEEL_TEST_PAGE: pageFile, TOCKWHEEL_BROWSER_WS: server.wsEndpoint() };

const running = new Set();
let stopping = false;
const counts = { pass: 0, fail: 0, skipped: 0, todo: 0, cancelled: 0 };
const times = [];
const failed = [];

/** Runs one file to its end; resolves with nothing, whatever the outcome. */
function runFile(file) {
  const started = Date.now();
  const child = spawn(process.execPath, ['--test-reporter=tap', file], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  running.add(child);
  const out = [];
  child.stdout.on('data', (d) => out.push(d));
  child.stderr.on('data', (d) => out.push(d));
  return new Promise((done) => child.on('close', (code, signal) => {
    running.delete(child);
    const text = Buffer.concat(out).toString('utf8');
    process.stdout.write(`# ---- ${basename(file)}\n${text}`);
    const seen = {};
    for (const m of text.matchAll(/^# (pass|fail|skipped|todo|cancelled) (\d+)$/gm)) seen[m[1]] = Number(m[2]);
    for (const k of Object.keys(counts)) counts[k] += seen[k] || 0;
    if (code !== 0 || signal || seen.pass === undefined) {
      failed.push(basename(file));
      // A file that ended without its own count (it crashed) still counts as a failure.
      if (!seen.fail && !seen.cancelled) counts.fail += 1;
    }
    times.push([(Date.now() - started) / 1000, basename(file)]);
    done();
  }));
}

const stop = () => { stopping = true; for (const c of running) c.kill('SIGTERM'); };
process.on('SIGINT', stop);
process.on('SIGTERM', stop);

const queue = [...files];
await Promise.all(Array.from({ length: Math.min(jobs, queue.length) }, async () => {
  while (queue.length > 0 && !stopping) await runFile(queue.shift());
}));
await server.close();
rmSync(dir, { recursive: true, force: true });

console.log(`# ---- page test files by wall time (seconds, ${jobs} side by side)`);
for (const [s, f] of times.sort((a, b) => b[0] - a[0])) console.log(`#   ${s.toFixed(1).padStart(6)}  ${f}`);
if (failed.length) console.log(`# failed: ${failed.join(' ')}`);
const extra = [counts.skipped && `${counts.skipped} skipped`, counts.todo && `${counts.todo} todo`].filter(Boolean);
console.log(`${counts.pass} passed, ${counts.fail} failed${extra.length ? ', ' + extra.join(', ') : ''}`);
process.exit(failed.length || stopping ? 1 : 0);
