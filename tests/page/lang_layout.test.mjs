// Translated texts in each language's own layout: the alerts and counts that
// go on the board and the strip, upper-cased by the language's rules, fit
// their modules and spell only faces the language's drum carries; and the
// right-to-left languages run the settings panel in their order.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { LANG_CODES, RTL } from '../../page/js/langs.js';
import { startPage, js } from './harness.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

/** Interface texts the board and the strip show, with the values their
 * callers fill in: the end of the countdown, and the missed count at its
 * widest likely value (shown in the board's digits). */
const ON_DISPLAY = [
  ['timer.done', {}],
  ['rem.missed', { n: '88' }],
];

test('board and strip texts of every language, upper-cased by its rules, fit the strip and the board and stay on its drum', async () => {
  const { page, errors } = await env.open({ stored: { lang: 'en' } });
  const faults = [];
  for (const code of LANG_CODES) {
    const r = await js(page, `(() => {
      S.lang = arg.code;
      change();
      const L = boardLang();
      const upper = (t) => { try { return t.toLocaleUpperCase(arg.code); } catch (e) { return t.toUpperCase(); } };
      return { cells: L.cells, strip: STRIP_N, words: !!L.words, perCell: perCellNow(),
        texts: arg.keys.map(([key, fill]) => {
          const own = T(key);
          const filled = lfill(own, Object.fromEntries(Object.entries(fill).map(([k, v]) => [k, num(v)])));
          const up = upper(filled);
          return { key, own, up, faces: cellCount(up), board: boardHolds(up), clean: cleanLine(up) };
        }) };
    })()`, { code, keys: ON_DISPLAY });
    if (r.strip !== r.cells) faults.push(`${code}: the strip has ${r.strip} modules, its layout ${r.cells}`);
    for (const t of r.texts) {
      const at = `${code} ${t.key} ${JSON.stringify(t.up)}`;
      if (t.own === t.key || t.own.trim() === '') faults.push(`${at}: no text`);
      // The strip keeps a blank module at each end.
      if (t.faces > r.strip - 2) faults.push(`${at}: ${t.faces} ${r.words ? 'words' : 'faces'} for ${r.strip - 2} on the strip`);
      if (!t.board) faults.push(`${at}: the board cuts it`);
      // Letter drums: the upper-case form uses only the language's own faces
      // (Greek capitals without accents, Turkish dotted capital I, ...).
      if (!r.perCell && t.clean !== t.up) faults.push(`${at}: off the drum, the board shows ${JSON.stringify(t.clean)}`);
    }
  }
  assert.deepEqual(faults, []);
  assert.deepEqual(errors, []);
});

/** Boxes of what the open panel shows: tabs in markup order and the rows of
 * the shown pane with their title and control. */
const PANEL_BOXES = `(() => {
  const box = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
  const shown = (e) => e.getClientRects().length > 0;
  const pane = document.querySelector('#panel .pane:not([hidden])');
  return {
    tabs: [...document.querySelectorAll('#panel .tab')].map((t) => ({ text: t.textContent, box: box(t) })),
    rows: [...pane.querySelectorAll('.row')].filter((r) => shown(r) && r.querySelector('.ctl') && !r.classList.contains('wide'))
      .map((r) => ({ k: r.dataset.k, title: box(r.querySelector('.rtitle')), ctl: box(r.querySelector('.ctl')),
        dir: getComputedStyle(r.querySelector('.rtitle')).direction })),
  };
})()`;

for (const code of [...RTL].sort()) {
  test(`${code}: panel, library and hint run right to left in the language's words; the HUD keeps its direction`, async () => {
    const { page, errors } = await env.open({ stored: { lang: code } });
    await page.waitForFunction(() => !!document.getElementById('gear'));
    await page.click('#gear');
    const dirs = await js(page, `['panel', 'themeLibrary', 'hint', 'hud'].map((id) => {
      const e = document.getElementById(id);
      return [id, e.getAttribute('lang'), e.getAttribute('dir'), getComputedStyle(e).direction];
    })`);
    assert.deepEqual(dirs, [
      ['panel', code, 'rtl', 'rtl'], ['themeLibrary', code, 'rtl', 'rtl'], ['hint', code, 'rtl', 'rtl'], ['hud', code, null, 'ltr'],
    ]);
    const own = await js(page, `Object.fromEntries(['tab.clock', 'tab.board', 'tab.list', 'tab.flip', 'tab.screen']
      .map((k) => [k, STRINGS[arg][k]]))`, code);
    for (const pane of ['clock', 'board', 'flip', 'screen']) {
      await page.click(`.tab[data-pane="${pane}"]`);
      const b = await js(page, PANEL_BOXES);
      assert.deepEqual(b.tabs.map((t) => t.text), Object.values(own), `${code}: the tabs in the language's words`);
      // The first tab stands rightmost, each next one to its left.
      for (let i = 1; i < b.tabs.length; i++) {
        if (b.tabs[i].box[1] !== b.tabs[i - 1].box[1]) continue;
        assert.ok(b.tabs[i].box[2] <= b.tabs[i - 1].box[0] + 1, `${code}: tab ${i} left of tab ${i - 1}`);
      }
      assert.ok(b.rows.length > 0, `${code} ${pane}: rows shown`);
      for (const r of b.rows) {
        assert.equal(r.dir, 'rtl', `${code} ${pane} ${r.k}: title written right to left`);
        assert.ok(r.title[0] >= r.ctl[2] - 1, `${code} ${pane} ${r.k}: the title stands right of its control`);
      }
    }
    assert.deepEqual(errors, []);
  });
}
