// Opens the page with the settings panel on a tab, as a user does (the gear,
// then the tab), and finds the list editor's rows. Shared by the panel's and
// the list editor's test files.

/** Opens the page in English with the given stored fields, panel open on `tab`. */
export async function openPanelIn(env, fields = {}, tab = 'clock', opts = {}) {
  const r = await env.open({ stored: { lang: 'en', ...fields }, ...opts });
  await r.page.waitForFunction(() => !!document.getElementById('gear'));
  await r.page.click('#gear');
  await r.page.click(`.tab[data-pane="${tab}"]`);
  return r;
}

/** Opens the page with the panel on the Phrases tab. */
export function openListIn(env, fields = {}, opts = {}) {
  return openPanelIn(env, { phraseOff: [], ...fields }, 'list', opts);
}

/**
 * Rows that share one page with the list open: `listFor(fields, { time })`
 * opens it for the first row; each later row starts from its fields through
 * the harness's reset, once what the last row left on screen (a search, a
 * form, the menu, the toast, the field's note, the focus, the scroll) is put
 * away, as a tab just opened has none. `unshare()` makes the next row open
 * anew (after a row that reloads the page or leaves it where no row may
 * start). `getEnv` gives the file's harness, started in before().
 */
export function listRows(getEnv) {
  let shared = null;
  async function listFor(fields = {}, { time } = {}) {
    if (!shared) {
      shared = await openListIn(getEnv(), fields, { time });
      return shared;
    }
    const { page } = shared;
    if (await page.inputValue('#oFind')) await page.fill('#oFind', '');
    if (await page.isVisible('#listMenu')) await page.keyboard.press('Escape');
    await page.evaluate(() => {
      if (formOpen()) closeForm();
      document.getElementById('listToast').hidden = true;
      document.getElementById('listToastText').textContent = '';
      document.getElementById('listSay').textContent = '';
      document.activeElement?.blur();
      document.querySelector('#panel .panes').scrollTop = 0;
    });
    const r = await getEnv().reset(shared, { time, stored: { lang: 'en', phraseOff: [], ...fields } });
    await page.click('.tab[data-pane="list"]');
    return r;
  }
  return { listFor, unshare: () => { shared = null; } };
}

/** The trimmed, non-empty lines of S.custom, sorted (a multiset). */
export const LINES = `String(S.custom).split(/\\r?\\n/).map((l) => l.trim()).filter((l) => l !== '').sort()`;
export const sorted = (xs) => xs.slice().sort();

/** The row of a line. */
export function row(page, text) {
  return page.locator('#listEditor .lrow', { has: page.locator('.ltext', { hasText: text }) }).first();
}

/** Opens a row's menu and presses an item. */
export async function menu(page, text, item) {
  await row(page, text).locator('.lmore').click();
  await page.locator('#listMenu .mitem', { hasText: item }).first().click();
}
