#!/usr/bin/env node
// CPU cost of one load of the packed page in headless Chromium: the user and
// system time of every browser process (from /proc) over N loads of each
// document, divided by N. The documents take turns, load by load, in one
// browser, so a busy machine weighs on each alike; a tiny page that only shows
// "12:34" is the reference every figure is also given against.
//
//   node bench/page/load.mjs [--loads N] [--rounds R] [document.html ...]
//
// The test page packed now (the build the page tests load) is always measured;
// further documents (say, one packed before a change) take their turns beside it.
// A load ends when the page has drawn its second animation frame after the load
// event (the clock's first frame and its tick loop have run by then).
import http from 'node:http';
import { readFileSync, readdirSync } from 'node:fs';
import { basename } from 'node:path';
import { chromium } from 'playwright-core';
import { launchOptions, pagedoc } from '../../tests/page/harness.mjs';

const argv = process.argv.slice(2);
let loads = 20;
let rounds = 3;
const files = [];
for (let i = 0; i < argv.length; i++) {
  if (argv[i] === '--loads') loads = Number(argv[++i]);
  else if (argv[i] === '--rounds') rounds = Number(argv[++i]);
  else files.push(argv[i]);
}

const TINY = '<!DOCTYPE html><html><head><meta charset="utf-8"><title>tiny</title></head>' +
  '<body style="background:#090a0b;color:#eee;font:20vh sans-serif"><div>12:34</div></body></html>';
const docs = [{ name: 'tiny page', text: TINY }];
docs.push({ name: 'test page (packed now)', text: await pagedoc() });
for (const f of files) docs.push({ name: basename(f), text: readFileSync(f, 'utf8') });

const server = http.createServer((req, res) => {
  const i = Number(new URL(req.url, 'http://127.0.0.1').pathname.slice(1));
  const doc = docs[i];
  if (!doc) { res.writeHead(404); res.end(); return; }
  res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
  res.end(doc.text);
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
const origin = `http://127.0.0.1:${server.address().port}`;

const TICK = 100; // clock ticks per second in /proc/<pid>/stat (USER_HZ)

/** CPU seconds of the process tree under `root`: each live process's own time
 * and the time of the children it has already reaped. */
function treeCpu(root) {
  const parent = new Map();
  const times = new Map();
  for (const e of readdirSync('/proc')) {
    if (!/^\d+$/.test(e)) continue;
    let stat;
    try { stat = readFileSync(`/proc/${e}/stat`, 'utf8'); } catch { continue; }
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    parent.set(Number(e), Number(f[1]));
    times.set(Number(e), Number(f[11]) + Number(f[12]) + Number(f[13]) + Number(f[14]));
  }
  let sum = 0;
  for (const [pid, t] of times) {
    for (let p = pid; p > 1; p = parent.get(p)) {
      if (p === root) { sum += t; break; }
      if (!parent.has(p)) break;
    }
  }
  return sum / TICK;
}

const browserServer = await chromium.launchServer(launchOptions());
const browser = await chromium.connect(browserServer.wsEndpoint());
const pid = browserServer.process().pid;
const context = await browser.newContext({ locale: 'en-US', viewport: { width: 1280, height: 720 }, serviceWorkers: 'block' });
await context.route((url) => !url.href.startsWith(origin + '/'), (route) => route.abort('blockedbyclient'));
const page = await context.newPage();
const errors = [];
page.on('pageerror', (e) => errors.push(String(e)));

async function loadOnce(i) {
  await page.goto(`${origin}/${i}`, { waitUntil: 'load' });
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

const per = docs.map(() => []);
try {
  for (let i = 0; i < docs.length; i++) await loadOnce(i); // warm-up
  for (let r = 0; r < rounds; r++) {
    const spent = docs.map(() => 0);
    for (let n = 0; n < loads; n++) {
      for (let i = 0; i < docs.length; i++) {
        const before = treeCpu(pid);
        await loadOnce(i);
        spent[i] += treeCpu(pid) - before;
      }
    }
    spent.forEach((s, i) => per[i].push(s / loads));
    process.stderr.write(`round ${r + 1} of ${rounds} done\n`);
  }
} finally {
  await browser.close();
  await browserServer.close();
  server.close();
}

const med = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
console.log(`CPU seconds (user+sys, all browser processes) per page load, ${loads} loads a round, ` +
  `${rounds} rounds, median [min..max]; load average ${readFileSync('/proc/loadavg', 'utf8').split(' ')[0]}`);
for (let i = 0; i < docs.length; i++) {
  const xs = per[i];
  const ratio = med(xs) / med(per[0]);
  console.log(`${docs[i].name.padEnd(28)} ${med(xs).toFixed(3)} [${Math.min(...xs).toFixed(3)}..${Math.max(...xs).toFixed(3)}]` +
    (i > 0 ? `  ${ratio.toFixed(2)}x the tiny page` : ''));
}
if (errors.length) console.log(`${errors.length} page errors, the first: ${errors[0]}`);
