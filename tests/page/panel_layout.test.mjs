// Where the settings panel and the theme library put things, measured by element
// boxes: the picture in the room left of an open side sheet, the tab row that stays
// put from tab to tab, low windows, the scrollbar's strip and the tab names above the
// rows a search finds. Every language at every size: panel_languages.test.mjs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js } from './harness.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

const TABS = ['clock', 'board', 'list', 'flip', 'screen'];

// Tests at the same window size share one loaded page: each starts from its
// stored fields through the harness's reset, with the panel open (the library
// and a search an earlier test left are closed and cleared); a new size loads
// the page at that size.
let shared = null;
let sharedSize = '';

/** The page at a size with the stored fields, and the panel on a tab. */
async function openPanel(viewport, fields = {}, tab = 'clock') {
  const stored = { lang: 'en', ...fields };
  const size = `${viewport.width}x${viewport.height}`;
  let r;
  if (shared && sharedSize === size) {
    r = await env.reset(shared, { stored });
    const { page } = r;
    if (await js(page, `!document.getElementById('themeLibrary').hidden`)) await page.click('#bThemeLibraryClose');
    if (!(await js(page, `document.body.classList.contains('panel-open')`))) await page.click('#gear');
    if (await page.inputValue('#oFind') !== '') await page.fill('#oFind', '');
  } else {
    r = await env.open({ viewport, stored });
    shared = r;
    sharedSize = size;
    await r.page.evaluate(() => document.fonts.ready);
    await r.page.click('#gear');
  }
  await r.page.click(`.tab[data-pane="${tab}"]`);
  return r;
}

/** Lets the picture's moves (real-time style transitions of the stage and the cabinet) end at once. */
const SETTLE = `(() => { for (const id of ['stage', 'cabinet']) for (const a of document.getElementById(id).getAnimations()) a.finish(); return true; })()`;

/** [left, top, right, bottom] of an element's box. */
const BOX = `const box = (el) => { const r = el.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };`;

// ---- the picture beside a side sheet -----------------------------------------------

/** The boxes of every clock module, the strip and the cabinet, and the free room:
 * from the window's left edge to the open sheet's left edge, the window's height. */
const ROOM = `(() => {
  ${BOX}
  const sheet = [document.getElementById('themeLibrary'), document.getElementById('panel')]
    .find((el) => !el.hidden && getComputedStyle(el).visibility !== 'hidden');
  return {
    room: [0, 0, sheet.getBoundingClientRect().left, innerHeight],
    parts: [...document.querySelectorAll('#clock .digit')].filter((d) => d.getClientRects().length)
      .map((d, i) => ['digit ' + i, box(d)])
      .concat([['strip', box(document.getElementById('strip'))], ['cabinet', box(document.getElementById('cabinet'))]]),
  };
})()`;

const SIZES = [[1920, 1080], [1280, 720], [980, 470]];
const SHEETS = {
  library: async (page) => { await page.click('#bThemeLibrary'); },
  panel: async () => {},
};

for (const [w, h] of SIZES) {
  for (const [sheet, open] of Object.entries(SHEETS)) {
    for (const seconds of [false, true]) {
      test(`${w}×${h}, ${sheet} open${seconds ? ', with seconds' : ''}: every clock module and the strip stand in the room left of it`, async () => {
        const { page } = await openPanel({ width: w, height: h }, { seconds }, 'screen');
        await open(page);
        await page.clock.runFor(500);
        await js(page, SETTLE);
        const { room, parts } = await js(page, ROOM);
        for (const [name, [l, t, r, b]] of parts) {
          assert.ok(l >= room[0] - 0.5 && r <= room[2] + 0.5 && t >= room[1] - 0.5 && b <= room[3] + 0.5,
            `${name} ${[l, t, r, b].map(Math.round)} outside the room ${room.map(Math.round)}`);
        }
      });
    }
  }
}

test('opened from a theme link, the library leaves the clock whole beside it; closed, the clock is back as it was', async () => {
  const { page } = await openPanel({ width: 1280, height: 720 });
  await page.click('#gear');
  await js(page, SETTLE);
  const before = await js(page, `(() => { ${BOX} return box(document.getElementById('cabinet')); })()`);
  await js(page, `tockWheelOpenStoreTheme('night-owl')`);
  await js(page, SETTLE);
  const { room, parts } = await js(page, ROOM);
  for (const [name, [l, , r]] of parts) assert.ok(l >= -0.5 && r <= room[2] + 0.5, `${name} reaches under the sheet`);
  await page.click('#bThemeLibraryClose');
  await js(page, SETTLE);
  const after = await js(page, `(() => { ${BOX} return box(document.getElementById('cabinet')); })()`);
  assert.deepEqual(after.map(Math.round), before.map(Math.round));
});

// ---- the tab row ------------------------------------------------------------------------

for (const [w, h] of [[1280, 720], [640, 360]]) {
  test(`${w}×${h}: the tab row stays where it is on every tab`, async () => {
    const { page } = await openPanel({ width: w, height: h });
    const seen = [];
    for (const tab of TABS) {
      await page.click(`.tab[data-pane="${tab}"]`);
      seen.push([tab, await js(page, `(() => { ${BOX} return box(document.getElementById('tabs')).map(Math.round); })()`)]);
    }
    for (const [tab, b] of seen) assert.deepEqual(b, seen[0][1], `the tab row on ${tab}`);
  });
}

// ---- low windows ------------------------------------------------------------------------

/** Whether every tab name is whole, the setting rows that show in full (on Phrases,
 * the list editor's buttons), and whether the corner buttons overlap the strip. */
const LOW = `(() => {
  ${BOX}
  const cut = [...document.querySelectorAll('#tabs .tab')].filter((t) => t.scrollHeight > t.clientHeight + 1
    || t.getBoundingClientRect().height < parseFloat(getComputedStyle(t).lineHeight));
  const panes = document.getElementById('panes').getBoundingClientRect();
  const rows = [...document.querySelectorAll('.pane:not([hidden]) :is(.row, #listEditor button)')]
    .filter((r) => r.getClientRects().length)
    .filter((r) => { const b = r.getBoundingClientRect(); return b.top >= panes.top - 0.5 && b.bottom <= panes.bottom + 0.5; });
  const s = document.getElementById('strip').getBoundingClientRect();
  const hud = document.getElementById('hud').getBoundingClientRect();
  const covered = s.right > hud.left && s.left < hud.right && s.bottom > hud.top && s.top < hud.bottom;
  return { cut: cut.map((t) => t.textContent), rows: rows.length, covered };
})()`;

for (const [w, h, want] of [[420, 260, 1], [640, 360, 3]]) {
  test(`${w}×${h}: the tab names are whole, at least ${want} row(s) show in full on every tab, the corner buttons leave the strip alone`, async () => {
    const { page } = await openPanel({ width: w, height: h }, { custom: 'One\nTwo\nThree\nFour' });
    await js(page, SETTLE);
    for (const tab of TABS) {
      await page.click(`.tab[data-pane="${tab}"]`);
      const r = await js(page, LOW);
      assert.deepEqual(r.cut, [], `${tab}: cut tab names`);
      assert.ok(r.rows >= want, `${tab}: ${r.rows} whole row(s)`);
      assert.equal(r.covered, false, 'the corner buttons cover the strip');
    }
  });
}

// Tamil has the tallest "+ New" bar and two-line examples; a window on a larger screen
// (a page that takes itself for full screen has a taller footer).
test('420×260, Tamil: each "+ New" button opens its form with the field and its example whole in the pane, under no bar', async () => {
  const { page } = await env.open({ viewport: { width: 420, height: 260 }, screen: { width: 1920, height: 1080 },
    stored: { lang: 'ta', custom: 'One\nTwo\nThree\nFour' } });
  await page.evaluate(() => document.fonts.ready);
  await page.click('#gear');
  await page.click('.tab[data-pane="list"]');
  await js(page, SETTLE);
  for (const [button, fk] of [['#bNewReminder', 'fRemText'], ['#bNewPhrase', 'fPhrText'], ['#bNewCat', 'fCatName']]) {
    await js(page, `(closeForm(), document.getElementById('panes').scrollTop = 0, 1)`);
    await page.click(button);
    const r = await js(page, `(() => {
      ${BOX}
      const field = document.querySelector('[data-fk="${fk}"]').closest('.ffield');
      const f = box(field);
      const p = box(document.getElementById('panes'));
      const bar = box(document.querySelector('#listEditor .lbar'));
      return { example: field.querySelector('.fexample').getClientRects().length > 0, field: f.map(Math.round), pane: p.map(Math.round),
        inPane: f[1] >= p[1] - 0.5 && f[3] <= p[3] + 0.5, underBar: f[1] < bar[3] - 0.5 && f[3] > bar[1] + 0.5 };
    })()`);
    assert.ok(r.example, `${button}: the example shows`);
    assert.ok(r.inPane, `${button}: the field ${r.field} is not whole in the pane ${r.pane}`);
    assert.ok(!r.underBar, `${button}: the field ${r.field} lies under the bar`);
  }
});

// ---- the scrollbar ----------------------------------------------------------------------

test('every switch, select and button in the panes ends before the scrollbar\'s strip and takes a click at its right edge', async () => {
  for (const lang of ['en', 'ar']) {
    const { page } = await openPanel({ width: 1280, height: 720 }, { lang });
    for (const tab of ['clock', 'board', 'flip', 'screen']) {
      await page.click(`.tab[data-pane="${tab}"]`);
      const bad = await js(page, `(() => {
        const panes = document.getElementById('panes');
        const pr = panes.getBoundingClientRect();
        const rtl = getComputedStyle(panes).direction === 'rtl';
        const out = [];
        for (const c of panes.querySelectorAll('.pane:not([hidden]) .row:not(.off) .ctl :is(input, select, button)')) {
          if (!c.getClientRects().length || c.type === 'range') continue;
          c.scrollIntoView({ block: 'center' });
          const r = c.getBoundingClientRect();
          // An overlay scrollbar draws over the last 8 px of the panes at their inline end.
          const room = rtl ? r.left - pr.left : pr.right - r.right;
          const x = rtl ? r.left + 1 : r.right - 1;
          const hit = document.elementFromPoint(x, r.top + r.height / 2);
          if (room < 8 || !(hit === c || c.contains(hit))) out.push(c.id + ' ' + Math.round(room));
        }
        return out;
      })()`);
      assert.deepEqual(bad, [], `${lang}, ${tab}`);
    }
  }
});

// ---- search ------------------------------------------------------------------------------

test('searching shows each found row\'s tab name in a line of its own above its title, over nothing', async () => {
  const { page } = await openPanel({ width: 1280, height: 720 });
  for (const q of ['clock', 'screen', 'board']) {
    await page.fill('#oFind', q);
    const r = await js(page, `(() => {
      ${BOX}
      const overlaps = (a, b) => a[0] < b[2] - 0.5 && b[0] < a[2] - 0.5 && a[1] < b[3] - 0.5 && b[1] < a[3] - 0.5;
      const out = { rows: 0, bad: [] };
      for (const row of document.querySelectorAll('.pane .row')) {
        if (!row.getClientRects().length) continue;
        out.rows++;
        const label = row.querySelector('.rtab');
        if (!label || !label.getClientRects().length) { out.bad.push(row.dataset.k + ': no tab name'); continue; }
        const lb = box(label);
        const title = box(row.querySelector('.rtitle'));
        if (!(lb[3] <= title[1] + 0.5)) out.bad.push(row.dataset.k + ': not above the title');
        for (const el of row.querySelectorAll('.rtitle, .rhint, .rwhy, .ctl')) {
          if (el.getClientRects().length && overlaps(lb, box(el))) out.bad.push(row.dataset.k + ': over ' + el.className);
        }
        const want = row.closest('.pane').dataset.tab;
        if (label.textContent !== T(want)) out.bad.push(row.dataset.k + ': ' + label.textContent);
      }
      return out;
    })()`);
    assert.ok(r.rows > 0, `"${q}" finds rows`);
    assert.deepEqual(r.bad, [], `"${q}"`);
  }
  await page.fill('#oFind', '');
  assert.equal(await js(page, `[...document.querySelectorAll('.rtab')].filter((l) => l.getClientRects().length).length`), 0,
    'no tab names without a search');
});
