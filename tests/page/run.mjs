#!/usr/bin/env node
// Runs the page tests with what every file shares made once: the packed test
// page and one browser. Each test file still runs in a process of its own.
//
//   node tests/page/run.mjs [--jobs N] [test files...]    (default: every *.test.mjs here)

import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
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
  for (const f of readdirSync(HERE).sort()) if (f.endsWith('.test.mjs')) files.push(join(HERE, f));
}

const dir = mkdtempSync(join(tmpdir(), 'tockwheel-page-tests-'));
const pageFile = join(dir, 'slatedeck-test.html');
writeFileSync(pageFile, await pagedoc());
const server = await chromium.launchServer(launchOptions());

const child = spawn(process.execPath, ['--test', `--test-concurrency=${jobs}`, ...files], {
  stdio: 'inherit',
  env: { ...process.env, TZ: process.env.TZ || 'UTC', TOCKWHEEL_TEST_PAGE: pageFile, TOCKWHEEL_BROWSER_WS: server.wsEndpoint() },
});
const stop = (signal) => child.kill(signal);
process.on('SIGINT', stop);
process.on('SIGTERM', stop);
const code = await new Promise((done) => child.on('exit', (c, signal) => done(c ?? (signal ? 1 : 0))));
await server.close();
rmSync(dir, { recursive: true, force: true });
process.exit(code);
