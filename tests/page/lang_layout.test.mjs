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

// Where the comma after the weekday is drawn. Each glyph of the strip's date
// line (and of the same line put on the board) is measured where the page
// draws it; read left to right, a right-to-left line must show the comma
// directly left of the word it follows ("…،سينثلاا" reversed is "الاثنين،"),
// whether the comma has a cell of its own (Hebrew) or ends a whole-word
// module (Arabic, Urdu).
const GLYPHS = `(() => {
  const out = [];
  for (const span of document.querySelectorAll(arg.selector)) {
    if (!span.getClientRects().length) continue;
    const node = span.firstChild;
    if (!node) continue;
    const text = node.textContent;
    for (let i = 0; i < text.length; i++) {
      if (/\\s/.test(text[i])) continue;
      const r = document.createRange();
      r.setStart(node, i);
      r.setEnd(node, i + 1);
      const b = r.getBoundingClientRect();
      if (b.width > 0) out.push({ ch: text[i], left: b.left, right: b.right, top: b.top });
    }
  }
  return out;
})()`;

/** The glyphs of one row, read left to right by their middles. */
function readLeftToRight(glyphs) {
  return [...glyphs].sort((a, b) => (a.left + a.right) - (b.left + b.right));
}

/** Where the comma of `line` stands against the word before it, as drawn. */
function commaPlace(line, glyphs) {
  const c = [...line].findIndex((ch) => ch === ',' || ch === '\u060C');
  if (c < 0) return 'no comma in ' + line;
  const chars = [...line];
  let s = c;
  while (s > 0 && !/\s/.test(chars[s - 1])) s--;
  const word = chars.slice(s, c).join('');
  const row = readLeftToRight(glyphs);
  const seen = row.map((g) => g.ch).join('');
  const want = chars[c] + [...word].reverse().join('');
  const at = seen.indexOf(want);
  if (at < 0) return `drawn "${seen}", not the comma left of "${word}"`;
  // Left of the word and touching it (or in the next cell), not across the line.
  const comma = row[at];
  const first = row[at + 1];
  const gap = first.left - comma.right;
  return gap > -1 && gap < (first.right - first.left) + 40 ? 'left of the word' : `a gap of ${gap.toFixed(1)} px`;
}

/** Turns the page and runs its clock until the turn has finished. */
async function turnTo(page, target) {
  await js(page, `goTo(arg)`, target);
  for (let i = 0; await js(page, `turning || page !== arg`, target); i++) {
    if (i > 40) throw new Error('the page did not turn to the ' + target);
    await page.clock.runFor(500);
  }
}

test('right to left: the comma after the weekday is drawn after the word, on its left, on the strip and on the board', async () => {
  const places = {};
  const errs = [];
  for (const code of [...RTL].sort()) {
    const { page, errors } = await panelIn(code);
    await env.reset({ page }, { stored: { lang: code, flipAll: 'off', ticker: true, stripDate: true, stripPhrases: false,
      weather: false, pages: 'clock' } });
    const line = await js(page, `(() => { setStrip(dateLine(new Date()), false); return stripShown; })()`);
    places[`${code} strip`] = commaPlace(line, await js(page, GLYPHS, { selector: '#strip .half.top.back span' }));
    await turnTo(page, 'board');
    await js(page, `(setBoard(arg, false), 1)`, line);
    const glyphs = await js(page, GLYPHS, { selector: '#board .half.top.back span' });
    // The comma's row: the board may wrap the line, so the comma is looked for in its own row.
    const commaTop = glyphs.find((g) => g.ch === ',' || g.ch === '\u060C');
    const row = commaTop ? glyphs.filter((g) => Math.abs(g.top - commaTop.top) < 2) : glyphs;
    const rowText = await js(page, `(() => { const r = board.find((r) => r.some((m) => /[,\\u060C]/.test(m.val || ''))); return r ? r.map((m) => m.val).join(' ') : ''; })()`);
    const logical = line.slice(0, line.search(/[,\u060C]/) + 1);
    places[`${code} board`] = rowText ? commaPlace(logical, row) : 'no comma on the board';
    await turnTo(page, 'clock');
    errs.push(...errors);
  }
  const want = Object.fromEntries(Object.keys(places).map((k) => [k, 'left of the word']));
  assert.deepEqual(places, want);
  assert.deepEqual(errs, []);
});

// The Degrees choice, drawn in a right-to-left panel: its text is set in a
// line of the select's own direction and font, and the degree sign must be
// drawn left of the letter, as "°C" and "°F" read.
test('right to left: the Degrees choice reads °C and °F', async () => {
  const drawn = {};
  for (const code of [...RTL].sort()) {
    const { page, errors } = await panelIn(code);
    drawn[code] = await js(page, `[...document.getElementById('oUnits').options].map((o) => {
      const sel = o.parentElement;
      const line = document.createElement('span');
      line.style.font = getComputedStyle(sel).font;
      line.style.whiteSpace = 'pre';
      line.style.direction = getComputedStyle(sel).direction;
      line.textContent = o.text;
      // The select may stand on a tab not shown: the line is set in the open panel.
      document.getElementById('panel').appendChild(line);
      const node = line.firstChild;
      const glyphs = [...node.textContent].map((ch, i) => {
        const r = document.createRange();
        r.setStart(node, i);
        r.setEnd(node, i + 1);
        const b = r.getBoundingClientRect();
        return { ch, mid: b.left + b.right, w: b.width };
      }).filter((g) => g.w > 0).sort((a, b) => a.mid - b.mid);
      line.remove();
      return getComputedStyle(sel).direction + ' ' + glyphs.map((g) => g.ch).join('');
    })`);
    assert.deepEqual(errors, []);
  }
  assert.deepEqual(drawn, { ar: ['rtl °C', 'rtl °F'], he: ['rtl °C', 'rtl °F'], ur: ['rtl °C', 'rtl °F'] });
});
