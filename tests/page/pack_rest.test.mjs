// Pack rest: a drawn pack's loops pause while the page is hidden or nobody
// has touched the computer for ten minutes, and come back to speed over
// 1.2 s along a smoothstep curve. Time is the page's controlled clock.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, STILL } from './harness.mjs';
import { builtIn, installFixture, meadowPack } from './fixtures_pack.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

// One page for every test, loaded once. Flips land at once and the ticker
// stands still: resting concerns the pack's loops only. Each test starts on
// the built-in classic theme, visible, just touched, with any ramp run out.
let one = null;
async function openPage() {
  if (!one) {
    one = await env.open({ stored: STILL });
    await one.page.clock.runFor(100);
    await one.page.waitForFunction(() => D.h[0] && D.h[0].val !== null);
    // The page's visibility, as a test switch: hidden(true) / hidden(false).
    await one.page.evaluate(() => {
      window.__hidden = false;
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => window.__hidden });
    });
    return one;
  }
  await builtIn(one.page);
  await setHidden(one.page, false);
  await one.page.evaluate(() => { idleAt = Date.now(); });
  await one.page.clock.runFor(2000);
  assert.equal(await resting(one.page), false, 'the page starts awake');
  return one;
}

function setHidden(page, hidden) {
  return page.evaluate((h) => { window.__hidden = h; document.dispatchEvent(new Event('visibilitychange')); }, hidden);
}

const resting = (page) => page.evaluate(() => document.body.classList.contains('packrest'));

/** Play states and playback rates of the pack's loops, one entry per distinct
 * value. The prints on the moving flaps are left out: they start afresh with
 * every flap of the clock. */
function loops(page) {
  return page.evaluate(() => {
    const a = document.getAnimations().filter((x) => x.animationName && x.animationName.startsWith('themePack') &&
      !x.effect.target.closest('.fold, .unfold'));
    return { count: a.length, states: [...new Set(a.map((x) => x.playState))], rates: [...new Set(a.map((x) => x.playbackRate))] };
  });
}

const smooth = (k) => Math.max(0.05, k * k * (3 - 2 * k));

test('without a drawn pack the page never rests, however long idle or hidden', async () => {
  const { page } = await openPage();
  await page.evaluate(() => { idleAt = Date.now() - 11 * 60000; });
  await page.clock.runFor(2000);
  assert.equal(await resting(page), false);
  await setHidden(page, true);
  await page.clock.runFor(2000);
  assert.equal(await resting(page), false);
});

test('eleven idle minutes rest the pack; a mouse move wakes it from 5 % to full speed over 1.2 s', async () => {
  const { page } = await openPage();
  await installFixture(page, meadowPack());
  await page.evaluate(() => { idleAt = Date.now() - 9 * 60000; });
  await page.clock.runFor(1000);
  assert.equal(await resting(page), false, 'nine idle minutes are not yet away');
  await page.evaluate(() => { idleAt = Date.now() - 11 * 60000; });
  await page.clock.runFor(1000);
  assert.equal(await resting(page), true);
  const paused = await loops(page);
  assert.ok(paused.count > 10);
  assert.deepEqual(paused.states, ['paused']);

  await page.mouse.move(40, 40);
  assert.equal(await resting(page), false, 'input wakes at once');
  const woke = await loops(page);
  assert.deepEqual([woke.states, woke.rates], [['running'], [0.05]]);
  for (const ms of [300, 600, 900]) {
    await page.clock.runFor(300);
    const { rates } = await loops(page);
    assert.equal(rates.length, 1);
    assert.ok(Math.abs(rates[0] - smooth(ms / 1200)) < 0.05, `${ms} ms: ${rates[0]} vs ${smooth(ms / 1200)}`);
  }
  await page.clock.runFor(400);
  assert.deepEqual((await loops(page)).rates, [1]);
});

test('hiding and showing twice within 1.2 s leaves only the latest ramp', async () => {
  const { page } = await openPage();
  await installFixture(page, meadowPack());
  await setHidden(page, true);
  assert.equal(await resting(page), true);
  await setHidden(page, false);
  await page.clock.runFor(500);
  await setHidden(page, true);
  await setHidden(page, false);
  await page.clock.runFor(600);
  const { rates } = await loops(page);
  assert.equal(rates.length, 1);
  assert.ok(Math.abs(rates[0] - smooth(0.5)) < 0.05, `the newer ramp sets the rate: ${rates[0]}`);
  await page.clock.runFor(700);
  assert.deepEqual((await loops(page)).rates, [1]);
});

test('a pack cleared while resting takes the class with it at the next check', async () => {
  const { page } = await openPage();
  await installFixture(page, meadowPack());
  await setHidden(page, true);
  assert.equal(await resting(page), true);
  await builtIn(page);
  await page.clock.runFor(1000);
  assert.equal(await resting(page), false);
});
