// Accessibility of the settings panel and the list editor, checked with
// axe-core in the page (on a running clock: axe waits on timers): every tab
// of the open panel, the list editor with a form and with a menu open. No
// serious or critical finding is allowed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { startPage } from './harness.mjs';
import { plainPack as pack } from './fixtures_pack.mjs';

const AXE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

/** Serious and critical findings of axe inside `selector`, as readable lines. */
async function findings(page, selector) {
  if (!(await page.evaluate(() => !!window.axe))) await page.addScriptTag({ content: AXE });
  const result = await page.evaluate((sel) => window.axe.run(sel, { resultTypes: ['violations'] }), selector);
  return result.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

// The panel and the list editor are scanned on one page: the language is
// switched the way the picker does it, and each state is reached in turn.
let shared;
async function panelPage() {
  if (shared) return shared;
  const { page } = await env.open({ stored: { lang: 'en', h24: false, h24Chosen: true,
    custom: '08:00 PILLS\nCALL MOM\n## Family\nHUG', hidden: ['HUG'], phraseOff: [] }, pause: false });
  await page.waitForFunction(() => !!document.getElementById('gear'));
  // The clock runs, so the chrome soon rests; a focused gear keeps it up.
  await page.focus('#gear');
  await page.keyboard.press('Enter');
  shared = page;
  return page;
}

test('every tab of the open panel has no serious or critical finding, in English and in Arabic', async () => {
  const page = await panelPage();
  const all = [];
  for (const lang of ['en', 'ar']) {
    await page.evaluate((l) => { S.lang = l; commit(); }, lang);
    assert.equal(await page.evaluate(() => document.getElementById('panel').getAttribute('dir')), lang === 'ar' ? 'rtl' : 'ltr');
    for (const tab of ['clock', 'board', 'list', 'flip', 'screen']) {
      await page.click(`.tab[data-pane="${tab}"]`);
      for (const f of await findings(page, '#chrome')) all.push(`${lang} ${tab}: ${f}`);
    }
    await page.fill('#oFind', 'ticker');
    for (const f of await findings(page, '#chrome')) all.push(`${lang} search: ${f}`);
    await page.fill('#oFind', '');
  }
  await page.evaluate(() => { S.lang = 'en'; commit(); });
  assert.deepEqual(all, []);
});

test('the list editor with each form and with a menu open has no serious or critical finding', async () => {
  const page = await panelPage();
  await page.click('.tab[data-pane="list"]');
  const all = [];
  for (const open of ['#bNewReminder', '#bNewPhrase', '#bNewCat']) {
    await page.click(open);
    for (const f of await findings(page, '#panel')) all.push(`${open}: ${f}`);
  }
  await page.click('[data-fk="fCancel"]');
  await page.locator('#listEditor .lrow .lmore').first().click();
  for (const f of await findings(page, '#panel')) all.push(`menu: ${f}`);
  await page.keyboard.press('Escape');
  await page.locator('#listEditor .lrow.phrase .lmore').first().click();
  await page.locator('#listMenu .mitem', { hasText: 'Delete' }).click();
  for (const f of await findings(page, '#panel')) all.push(`toast: ${f}`);
  assert.deepEqual(all, []);
});

test('the prank card and the library sync box in each of its states have no serious or critical finding', async () => {
  const init = () => {
    window.TOCKWHEEL_PLATFORM = 'linux';
    window.webkit = { messageHandlers: { flip: { postMessage: () => {} } } };
  };
  // The ticker and the board stay still: the scans look at neither.
  const { page } = await env.open({ init, stored: { lang: 'en', ticker: false, pages: 'clock' }, pause: false });
  await page.waitForFunction(() => typeof ready === 'boolean' && ready);
  await page.evaluate(async (p) => {
    await installThemePackText(JSON.stringify(p), p.id);
    packScare = { id: p.id };
    prankShow();
  }, pack('haunt', 'Haunt'));
  const all = [];
  for (const f of await findings(page, '#prank')) all.push(`prank card: ${f}`);
  await page.evaluate(() => { prankOff(); openThemeLibrary('installed'); });
  const key = 'A'.repeat(43);
  const states = [['off', () => {}], ['waiting', () => syncBegin()], ['connected', (k) => syncKeep(k)],
    ['ask', (k) => window.tockWheelLink(k.replace(/A$/, 'B'))]];
  for (const [name, step] of states) {
    await page.evaluate(`(${step})(${JSON.stringify(key)})`);
    for (const f of await findings(page, '#themeLibrary')) all.push(`sync ${name}: ${f}`);
  }
  assert.deepEqual(all, []);
});
