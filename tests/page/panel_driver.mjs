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
