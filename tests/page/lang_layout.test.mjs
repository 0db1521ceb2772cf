// The right-to-left languages run the settings panel, the library and the
// hint in their order and words. That the translated texts the board and the
// strip show fit them in every language is tested without a browser
// (tests/unit/display_texts.test.mjs).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { LANGS, RTL } from '../../page/js/rules/langs.js';
import { STRINGS } from '../../page/js/state/texts.js';
import { startPage, js } from './harness.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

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

// The languages share one page with the panel open: each row stores its
// language and has the page apply it as its start-up does.
let shared = null;
async function panelIn(lang) {
  if (shared) return env.reset(shared, { stored: { lang } });
  shared = await env.open({ stored: { lang } });
  await shared.page.waitForFunction(() => !!document.getElementById('gear'));
  await shared.page.click('#gear');
  return shared;
}

for (const code of [...RTL].sort()) {
  test(`${code}: panel, library and hint run right to left in the language's words; the HUD keeps its direction`, async () => {
    const { page, errors } = await panelIn(code);
    const dirs = await js(page, `['panel', 'themeLibrary', 'hint', 'hud'].map((id) => {
      const e = document.getElementById(id);
      return [id, e.getAttribute('lang'), e.getAttribute('dir'), getComputedStyle(e).direction];
    })`);
    assert.deepEqual(dirs, [
      ['panel', code, 'rtl', 'rtl'], ['themeLibrary', code, 'rtl', 'rtl'], ['hint', code, 'rtl', 'rtl'], ['hud', code, null, 'ltr'],
    ]);
    const own = Object.fromEntries(['tab.clock', 'tab.board', 'tab.list', 'tab.flip', 'tab.screen'].map((k) => [k, STRINGS[code][k]]));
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

// Spaced capitals pull Arabic and Urdu letters apart and break the head stroke of the
// Indic scripts: the panel's headings, a found row's tab name, the countdown's tag and the
// morning or afternoon word under the clock are spaced out (and upper-cased) only in
// languages whose script (Intl's likely script) has capitals.
test('labels are set in spaced capitals only in scripts that have capitals', async () => {
  const { page, errors } = await panelIn('en');
  const cased = (code) => ['Latn', 'Grek', 'Cyrl'].includes(new Intl.Locale(code).maximize().script);
  const SPACED = `(() => {
    S.lang = arg.code; commit();
    const style = (e) => { const cs = getComputedStyle(e); return cs.letterSpacing !== 'normal' || cs.textTransform !== 'none'; };
    document.body.classList.add('searching');
    const out = [...document.querySelectorAll(arg.selector)].map(style);
    document.body.classList.remove('searching');
    return out.length ? [...new Set(out)] : ['none found'];
  })()`;
  const bad = [];
  const check = async (where, selector) => {
    for (const { code } of LANGS) {
      const seen = await js(page, SPACED, { code, selector });
      if (seen.length !== 1 || seen[0] !== cased(code)) bad.push(`${code} ${where}: spaced capitals ${JSON.stringify(seen)}`);
    }
  };
  await js(page, `(S.h24 = false, commit(), 1)`);
  await check('panel', '#panel .pane h4, #panel .row:not(.nomatch) .rtab');
  await check('am/pm', '#ampm');
  await js(page, `(countStart(), 1)`);
  await check('countdown', '#timerTag b');
  await js(page, `(countStop(), 1)`);
  assert.deepEqual(bad, []);
  assert.deepEqual(errors, []);
});
