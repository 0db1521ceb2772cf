// Still pictures of the display in every built-in theme, for comparing the look
// before and after a change to how the modules are painted: the clock with its
// ticker, and the board, each at rest, in headless Chromium at 1280 x 720.
//
//   node tools/stills.mjs OUT_DIR              writes OUT_DIR/<theme>-clock.png and -board.png
//   node tools/stills.mjs --compare A B        per picture, the pixels that differ by more
//                                              than anti-aliasing (ImageMagick, fuzz 8 %)
//
// Run it once on the old checkout and once on the new one, then compare.

import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { startPage } from '../tests/page/harness.mjs';

const THEMES = ['classic', 'paper', 'vintage', 'amber', 'green', 'pink', 'rose', 'blue'];
// A fixed moment and fixed texts, so that two checkouts draw the same faces.
const TIME = '2026-03-02T10:58:30';
const STRIP = 'STILL PICTURES OF THE CLOCK';
const BOARD = 'TIME FLIES\nLIKE AN ARROW\nFRUIT FLIES\nLIKE A BANANA';

async function shoot(out) {
  mkdirSync(out, { recursive: true });
  const env = await startPage();
  try {
    for (const theme of THEMES) {
      for (const view of ['clock', 'board']) {
        const { page, errors } = await env.open({ time: TIME, stored: { theme, pages: view, stripEvery: 300 } });
        await page.clock.runFor(3000);
        // Fonts load in real time, not on the page's paused clock: wait for them,
        // then fit and draw the fixed texts at rest.
        await page.evaluate(async ([strip, board]) => {
          await document.fonts.ready;
          fitFace();
          setStrip(strip, false);
          setBoard(board, false);
        }, [STRIP, BOARD]);
        await page.clock.runFor(view === 'board' ? 20000 : 1000);
        await page.screenshot({ path: join(out, `${theme}-${view}.png`) });
        if (errors.length) throw new Error(`${theme}: ${errors.join('\n')}`);
        await page.context().close();
      }
    }
  } finally {
    await env.close();
  }
}

function compare(a, b) {
  let worst = 0;
  for (const name of readdirSync(a).filter((n) => n.endsWith('.png')).sort()) {
    let out;
    try {
      out = execFileSync('/usr/bin/compare', ['-metric', 'AE', '-fuzz', '8%', join(a, name), join(b, name), 'null:'],
        { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    } catch (e) {
      // compare exits 1 when the pictures differ and prints the count on stderr.
      out = String(e.stderr || e.stdout || '');
    }
    const px = Number.parseFloat(out) || 0;
    worst = Math.max(worst, px);
    console.log(`${name.padEnd(22)} ${px} px differ`);
  }
  return worst;
}

const args = process.argv.slice(2);
if (args[0] === '--compare' && args.length === 3) compare(args[1], args[2]);
else if (args.length === 1 && !args[0].startsWith('-')) await shoot(args[0]);
else {
  console.error('usage: node tools/stills.mjs OUT_DIR | --compare A B');
  process.exit(2);
}
