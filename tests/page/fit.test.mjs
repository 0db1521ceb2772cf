// Fitting faces into strip and board modules in the packed page in Chromium:
// every face of a drum stays inside its module, word modules take their
// widest word and squeeze together within 86% of the usable width, and the
// fits follow the window.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js } from './harness.mjs';
import { LANGS } from '../../page/js/rules/langs.js';

let env;
let page;
let row;
before(async () => {
  env = await startPage();
  row = await env.open({ viewport: { width: 1280, height: 720 } });
  ({ page } = row);
});
after(async () => { await env.close(); });

/** Switches the interface language the way the panel does. */
function useLang(code) {
  return js(page, `(S.lang = arg, commit(), S.lang)`, code);
}

/** The ink box of every face at the face text's size now, measured on a
 * canvas of the test's own, against the strip module's height. */
const INK_CHECK = `(faces) => {
  const el = document.getElementById('strip');
  const span = el.querySelector('.half span');
  const cs = getComputedStyle(span);
  const size = parseFloat(cs.fontSize);
  const H = parseFloat(getComputedStyle(strip[0]).height);
  const ctx = document.createElement('canvas').getContext('2d');
  ctx.font = cs.fontWeight + ' ' + size + 'px ' + cs.fontFamily;
  let A = 0, D = 0;
  for (const f of faces) {
    const m = ctx.measureText(f);
    A = Math.max(A, m.actualBoundingBoxAscent);
    D = Math.max(D, m.actualBoundingBoxDescent);
  }
  const z = ctx.measureText(typeof num === 'function' ? num('0') : '0');
  const base = H / 2 + (z.fontBoundingBoxAscent - z.fontBoundingBoxDescent) / 2;
  const shift = (parseFloat(cs.getPropertyValue('--nudge')) || 0) * size + parseFloat(el.style.getPropertyValue('--panlift')) * size;
  return { H, inkTall: A + D, top: base - A + shift, bottom: base + D + shift,
    panfit: el.style.getPropertyValue('--panfit'), panlift: el.style.getPropertyValue('--panlift') };
}`;

test('faces first measured while their part of a font loads are fitted again once it is in', async () => {
  // The file's page before any test drew Vietnamese letters (this test runs
  // first), with faces large enough that the fit must shrink and lift them.
  const fresh = page;
  await fresh.setViewportSize({ width: 1920, height: 1080 });
  await fresh.evaluate(() => document.fonts.ready);
  await fresh.clock.runFor(500);
  await js(fresh, `(document.getElementById('board').style.setProperty('--bfs', 'calc(var(--bdh) * 1.05)'), S.lang = 'vi', commit())`);
  await fresh.evaluate(() => document.fonts.ready);
  await fresh.clock.runFor(1);
  const r = await js(fresh, `(() => {
    const el = document.getElementById('board');
    const read = () => [el.style.getPropertyValue('--panfit'), el.style.getPropertyValue('--panlift')];
    const fitted = read();
    INK_CACHE.clear();
    WIDTH_CACHE.clear();
    fitBoardPanels();
    document.body.classList.add('page-board');
    const ink = (${TALLEST_INK})('board');
    document.body.classList.remove('page-board');
    return { fitted, again: read(), ink };
  })()`);
  assert.ok(Number(r.again[0]) < 1, `the large faces are shrunk (${r.again})`);
  assert.deepEqual(r.fitted, r.again, 'the fit after the font arrived is the fit of the loaded font');
  assert.ok(r.ink.tall.top >= -1, `"${r.ink.tall.face}" ink top ${r.ink.tall.top}`);
  assert.ok(r.ink.deep.bottom <= r.ink.H + 1, `"${r.ink.deep.face}" ink bottom ${r.ink.deep.bottom} of ${r.ink.H}`);
  await js(fresh, `(document.getElementById('board').style.removeProperty('--bfs'), S.lang = 'en', commit(), 1)`);
  await fresh.setViewportSize({ width: 1280, height: 720 });
  await fresh.clock.runFor(1);
});

test('faces of every drum stay inside the strip module; only an overflowing drum is scaled down', async () => {
  await useLang('en');
  const vietnamese = 'ÀÁẢÃẠĂẰẮẲẴẶÂẦẤẨẪẬÈÉẺẼẸÊỀẾỂỄỆÌÍỈĨỊÒÓỎÕỌÔỒỐỔỖỘƠỜỚỞỠỢÙÚỦŨỤƯỪỨỬỮỰỲÝỶỸỴĐ';
  // [what, drum faces, face size as a share of the module height ('' keeps the page's own)]
  const cases = [
    ['the default drum at the page\'s size', " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:'-", ''],
    ['Polish accents, large faces', " ABCDEFGHIJKLMNOPQRSTUVWXYZĄĆĘŁŃÓŚŹŻ0123456789", '1.05'],
    ['Vietnamese tone marks, large faces', ' ABCDEFGHIJKLMNOPQRSTUVWXYZ' + vietnamese, '1.05'],
    ['descenders only, large faces', ' gjpqyQ,', '1.3'],
  ];
  for (const [what, faces, share] of cases) {
    const r = await js(page, `(async () => {
      const [faces, share] = arg;
      const el = document.getElementById('strip');
      // The faces' glyphs come from font subsets that load on first use; measured
      // before they arrive, the fit would be of the fallback font.
      const face = getComputedStyle(el.querySelector('.half span'));
      await document.fonts.load(face.fontWeight + ' 100px ' + face.fontFamily, faces);
      if (share) el.style.setProperty('--sfs', 'calc(var(--sdh) * ' + share + ')'); else el.style.removeProperty('--sfs');
      for (const m of strip) m.drum = faces;
      el.style.setProperty('--panfit', '0.5');
      el.style.setProperty('--panlift', '0.3em');
      fitPanels(panelStrings(strip), el);
      const unscaled = (() => { const k = parseFloat(el.style.getPropertyValue('--panfit'));
        return parseFloat(getComputedStyle(el.querySelector('.half span')).fontSize) / k; })();
      return { ...(${INK_CHECK})([...new Set(faces)].filter((f) => f.trim())), unscaled };
    })()`, [faces, share]);
    const k = Number(r.panfit);
    assert.match(r.panfit, /^\d\.\d{4}$/, `${what}: four decimals`);
    assert.match(r.panlift, /^-?\d+\.\d{4}em$/, `${what}: lift in em`);
    // The canvas rounds ink bounds to whole pixels: a pixel of slack.
    assert.ok(r.inkTall <= r.H + 1, `${what}: ink ${r.inkTall} fits ${r.H}`);
    assert.ok(r.top >= -1 && r.bottom <= r.H + 1, `${what}: ink from ${r.top} to ${r.bottom} inside 0..${r.H}`);
    if (share === '') assert.equal(k, 1, `${what}: nothing to shrink`);
    else assert.ok(k < 1 && Math.abs(r.inkTall - r.H) <= 2, `${what}: scaled until the ink fills the module (k ${k}, ink ${r.inkTall}, H ${r.H})`);
  }
  await js(page, `(document.getElementById('strip').style.removeProperty('--sfs'), fitDrums())`);
});

test('fitting without faces resets, and without a face text leaves the previous values', async () => {
  const r = await js(page, `(() => {
    const el = document.getElementById('strip');
    el.style.setProperty('--panfit', '0.7000');
    el.style.setProperty('--panlift', '0.1000em');
    fitPanels([' ', ''], el);
    const blank = [el.style.getPropertyValue('--panfit'), el.style.getPropertyValue('--panlift')];
    const bare = document.createElement('div');
    bare.style.setProperty('--panfit', '0.7000');
    document.body.appendChild(bare);
    fitPanels(['A'], bare);
    const none = bare.style.getPropertyValue('--panfit');
    bare.remove();
    fitDrums();
    return { blank, none };
  })()`);
  assert.deepEqual(r, { blank: ['1', '0em'], none: '0.7000' });
});

test('panelStrings lists each inked face of the modules\' drums once', async () => {
  const cases = [
    ['letter drums', [{ drum: ' AB' }, { drum: 'BC' }], ['A', 'B', 'C']],
    ['word drums', [{ drum: ['', 'یہ', 'سال'] }, { drum: ['سال', '2025'] }], ['یہ', 'سال', '2025']],
    ['a module without a drum takes the default one', [{}], [...'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:\'-']],
    ['no modules', [], []],
  ];
  for (const [what, mods, want] of cases) assert.deepEqual(await js(page, 'panelStrings(arg)', mods), want, what);
});

test('measurePanel gives the larger of the laid-out and the ink width', async () => {
  const r = await js(page, `(() => {
    const host = strip[0];
    const cs = getComputedStyle(host.querySelector('.half.bot.back span'));
    const w = (t) => measurePanel(t, host);
    return { one: w('W'), three: w('WWW'), empty: w(''), pad: w('\\u00A0\\u00A0'), ink: inkWide('WWW', cs),
      overhang: w('ƒ'), overhangInk: inkWide('ƒ', cs), left: host.querySelectorAll('span').length };
  })()`);
  assert.ok(r.one > 0 && r.three > 2.5 * r.one, JSON.stringify(r));
  assert.equal(r.empty, 0);
  assert.ok(r.pad > 0, 'two no-break spaces have a width');
  assert.ok(r.three >= r.ink && r.overhang >= r.overhangInk, 'never below the ink width');
  assert.equal(r.left, 4, 'the measuring copies are gone');
});

/** The strip's word modules: their widths and squeeze, and what the test
 * measures they want (widest word plus two no-break spaces). */
const WORD_STATE = `(() => {
  const w = (t) => measurePanel(t, strip[0]);
  const pad = w('\\u00A0\\u00A0');
  return { room: safeWidth() * 0.86, n: strip.length,
    wants: strip.map((m) => Math.max(0, ...m.drum.map(w)) + pad),
    widths: strip.map((m) => parseFloat(m.style.width)),
    sx: strip.map((m) => m.style.getPropertyValue('--sx')) };
})()`;

test('strip word modules take their widest word and squeeze together beyond 86% of the usable width', async () => {
  await useLang('ur');
  const long = ['', 'ستمبرستمبرستمبرستمبر', 'اتوار', '2026'];
  for (const [what, drum] of [['short words', ['', 'یہ', '1']], ['long words', long]]) {
    await js(page, `(strip.forEach((m) => { m.drum = arg; }), sizeWordCells())`, drum);
    const s = await js(page, WORD_STATE);
    assert.equal(s.n, 7, 'seven word modules');
    const sum = s.wants.reduce((a, b) => a + b, 0);
    const k = sum > s.room ? s.room / sum : 1;
    if (what === 'long words') assert.ok(k < 1, `${what}: the row is too wide (${sum} > ${s.room})`);
    else assert.equal(k, 1, `${what}: the row fits`);
    s.widths.forEach((w, i) => assert.ok(Math.abs(w - s.wants[i] * k) < 0.02, `${what}: module ${i} ${w} ≈ ${s.wants[i]} × ${k}`));
    for (const v of s.sx) assert.equal(v, k < 1 ? k.toFixed(4) : '', `${what}: squeeze`);
    if (k < 1) assert.ok(Math.abs(s.widths.reduce((a, b) => a + b, 0) - s.room) < 0.2, `${what}: the row fills 86%`);
  }

  // In a letter language no width or squeeze is left behind.
  await useLang('en');
  const en = await js(page, `strip.map((m) => m.style.width + '|' + m.style.getPropertyValue('--sx'))`);
  assert.deepEqual([...new Set(en)], ['|']);
});

test('board word modules fit every row, shrinking the whole board\'s text by the smallest factor', async () => {
  await useLang('ar');
  const r = await js(page, `(() => {
    const el = document.getElementById('board');
    const long = ['', 'سبتمبرسبتمبرسبتمبرسبتمبر', 'الأحد', '2026'];
    for (const row of board) for (const m of row) m.drum = ['', 'قصير'];
    board[2].forEach((m) => { m.drum = long; });
    // Hidden board: nothing is measured or set.
    const before = board[2][0].style.width;
    sizeBoardWordCells();
    const hidden = board[2][0].style.width === before && !el.style.getPropertyValue('--wordfit');
    document.body.classList.add('page-board');
    try {
      sizeBoardWordCells();
      const fit = el.style.getPropertyValue('--wordfit');
      const w = (t) => measurePanel(t, board[0][0]);
      const pad = w('\\u00A0\\u00A0');
      const wants = board.map((row) => row.map((m) => Math.max(0, ...m.drum.map(w)) + pad));
      const widths = board.map((row) => row.map((m) => parseFloat(m.style.width)));
      el.style.removeProperty('--wordfit');
      const full = board[2].map((m) => Math.max(0, ...m.drum.map((t) => measurePanel(t, board[0][0]))) + measurePanel('\\u00A0\\u00A0', board[0][0]));
      el.style.setProperty('--wordfit', fit);
      return { hidden, fit, wants, widths, full, room: safeWidth() * 0.86, sized: el.dataset.sized, sig: boardSizeSig(),
        sx: board.flat().map((m) => m.style.getPropertyValue('--sx')).join('') };
    } finally {
      document.body.classList.remove('page-board');
    }
  })()`);
  assert.ok(r.hidden, 'a hidden board is left alone');
  const k = r.room / r.full.reduce((a, b) => a + b, 0);
  assert.ok(k < 1, 'the long row needs shrinking');
  assert.equal(r.fit, k.toFixed(4), 'the board\'s text shrinks by the long row\'s factor');
  r.widths.forEach((row, i) => row.forEach((w, j) => assert.ok(Math.abs(w - r.wants[i][j]) < 0.02,
    `row ${i} module ${j}: ${w} is its widest word at the smaller size (${r.wants[i][j]})`)));
  assert.equal(r.sx, '', 'board text is not squeezed');
  assert.equal(r.sized, r.sig, 'the sizing signature is kept on the board');
  await useLang('en');
});

test('the usable width is the probe inset by the safe-area insets, and a resize refits the words', async () => {
  const inset = await js(page, `(() => {
    const root = document.documentElement.style;
    root.setProperty('--sa-l', '30px');
    root.setProperty('--sa-r', '50px');
    const w = [safeWidth(), innerWidth];
    root.removeProperty('--sa-l');
    root.removeProperty('--sa-r');
    return w;
  })()`);
  assert.deepEqual(inset, [1280 - 80, 1280]);

  await useLang('ur');
  const long = ['', 'ستمبرستمبرستمبرستمبر', 'اتوار'];
  await js(page, `(strip.forEach((m) => { m.drum = arg; }), sizeWordCells())`, long);
  const wide = await js(page, `strip.reduce((a, m) => a + parseFloat(m.style.width), 0)`);
  assert.ok(Math.abs(wide - 1280 * 0.86) < 0.5, `row fills 86% of 1280 (${wide})`);
  await page.setViewportSize({ width: 1000, height: 720 });
  // The refit follows the resize observer; a busy machine may take long to report.
  await page.waitForFunction(() => Math.abs(strip.reduce((a, m) => a + parseFloat(m.style.width), 0) - 860) < 0.5);
  await page.setViewportSize({ width: 1280, height: 720 });
  await useLang('en');
});

/** Where each strip (or board) module puts the ink of the faces it shows and
 * of the first faces of its drum (or, given `only`, of those faces each on the
 * first module whose drum carries it), against the hinge: per face the
 * laid-out baseline in window px (a zero-size inline box on it), the middle of
 * the face's ink below the hinge in px and its top and bottom below the card's
 * top (top and lower half), and the baseline's distance from the card's top
 * (in the card's own px); and the card's height. The ink is the face as drawn
 * at its size, in its colour and in the direction its card runs it, on a
 * canvas of the test's own with its baseline on a whole pixel: the first and the last row with ink, each counted by the
 * share of it the ink covers (small glyphs are fitted to the pixel grid, so a
 * large size would not tell, and how much of a pixel counts as covered
 * depends on how light the ink is); for whole words only. */
const MODULE_INK = `((which, words, only) => {
  const out = [];
  const known = new Map();
  const stretch = (v) => {
    const steps = [[50, 'ultra-condensed'], [62.5, 'extra-condensed'], [75, 'condensed'], [87.5, 'semi-condensed'],
      [100, 'normal'], [112.5, 'semi-expanded'], [125, 'expanded'], [150, 'extra-expanded'], [200, 'ultra-expanded']];
    return steps.reduce((a, b) => (Math.abs(b[0] - parseFloat(v)) < Math.abs(a[0] - parseFloat(v)) ? b : a))[1];
  };
  const drawn = (face, cs, px) => {
    const key = [face, cs.fontStyle, cs.fontWeight, cs.fontStretch, cs.fontFamily, cs.color, px].join('|');
    if (!known.has(key)) known.set(key, drawnOnce(face, cs, px));
    return known.get(key);
  };
  const drawnOnce = (face, cs, px) => {
    const c = document.createElement('canvas');
    c.width = Math.ceil(px * (face.length + 2) * 2);
    c.height = Math.ceil(px * 6);
    const line = Math.ceil(px * 3);
    const ctx = c.getContext('2d', { willReadFrequently: true });
    ctx.font = cs.fontStyle + ' ' + cs.fontWeight + ' ' + px + 'px ' + cs.fontFamily;
    if ('fontStretch' in ctx) ctx.fontStretch = stretch(cs.fontStretch);
    ctx.fillStyle = cs.color;
    // The face runs as its card runs it: a paragraph of its own, its first letter deciding.
    const first = /\\p{L}/u.exec(face);
    ctx.direction = first && /[\\u0590-\\u08FF\\uFB1D-\\uFDFF\\uFE70-\\uFEFE]/.test(first[0]) ? 'rtl' : 'ltr';
    ctx.textAlign = 'left';
    ctx.fillText(face, Math.ceil(px), line);
    const data = ctx.getImageData(0, 0, c.width, c.height).data;
    const rows = [];
    for (let y = 0; y < c.height; y++) {
      let most = 0;
      for (let i = y * c.width * 4 + 3; i < (y + 1) * c.width * 4; i += 4) most = Math.max(most, data[i]);
      if (most) rows.push([y, most / 255]);
    }
    if (!rows.length) return null;
    const [y0, c0] = rows[0];
    const [y1, c1] = rows[rows.length - 1];
    return { top: y0 + 1 - c0 - line, bottom: y1 + c1 - line };
  };
  const left = only ? new Set(only) : null;
  for (const m of which === 'board' ? board.flat() : strip) {
    const drum = Array.isArray(m.drum) ? m.drum : [...(m.drum || '')];
    const keep = m.val;
    const faces = left ? drum.filter((f) => left.delete(f))
      : [...new Set([keep, ...drum.slice(0, 8)])].filter((f) => f && f.trim());
    for (const face of faces) {
      snapDigit(m, face);
      const card = m.getBoundingClientRect();
      const scale = card.height / parseFloat(getComputedStyle(m).height);
      const at = (span) => {
        const cs = getComputedStyle(span);
        const mark = document.createElement('i');
        mark.style.cssText = 'display:inline-block;width:0;height:0;vertical-align:baseline';
        span.appendChild(mark);
        const base = mark.getBoundingClientRect().bottom;
        mark.remove();
        const ink = words ? drawn(face, cs, parseFloat(cs.fontSize) * scale) : null;
        return { base, off: ink === null ? null : base + (ink.top + ink.bottom) / 2 - card.top - card.height / 2,
          inkTop: ink === null ? null : base + ink.top - card.top, inkBottom: ink === null ? null : base + ink.bottom - card.top,
          fromTop: (base - card.top) / scale };
      };
      const top = at(m.topEl);
      const bot = at(m.botEl);
      out.push({ face, top, bot, base: top.fromTop, H: card.height,
        gy: m.topEl.style.getPropertyValue('--glyph-y') + m.botEl.style.getPropertyValue('--glyph-y') });
    }
    snapDigit(m, keep === null ? ' ' : keep);
  }
  if (left) for (const face of left) out.push({ face, missing: true });
  return out;
})`;

test('each word in a word module of strip and board is centred on the hinge at every window size; letters keep one baseline', async () => {
  const sizes = [[1280, 720], [420, 260]];
  // [language, whole words]
  const cases = [['ta', true], ['te', true], ['hi', true], ['mr', true], ['bn', true], ['ur', true], ['ar', true],
    ['en', false], ['ru', false]];
  const bad = [];
  for (const [w, h] of sizes) {
    await page.setViewportSize({ width: w, height: h });
    for (const [code, words] of cases) {
      await env.reset(row, { stored: { flipAll: 'off', pages: 'clock', ticker: true, stripDate: true, lang: code } });
      await page.evaluate(() => document.fonts.ready);
      await page.clock.runFor(1);
      // The picture moves into its room for the window (and above the first-run hint) with a
      // transition, which runs on the browser's own time; the words are placed where it ends.
      await page.waitForFunction(() => ['stage', 'cabinet'].every((id) => !document.getElementById(id).getAnimations().length));
      const faces = await js(page, `(${MODULE_INK})('strip', ${words})`);
      const where = `${code} ${w}x${h}`;
      if (!faces.length) bad.push(`${where}: nothing on the strip`);
      // The board's words too, fitted as it shows them.
      if (words) {
        const boardFaces = await js(page, `(() => {
          document.body.classList.add('page-board');
          try { fitBoardPanels(); sizeBoardWordCells(); return (${MODULE_INK})('board', true); }
          finally { document.body.classList.remove('page-board'); }
        })()`);
        faces.push(...boardFaces.map((f) => ({ ...f, face: 'board ' + f.face })));
      }
      if (words) {
        // Each word's baseline on a whole pixel (between two, it would be drawn on one of
        // them, which one depending on how the engine rounds the card's place), the one that
        // brings its drawn ink's middle nearest the hinge.
        for (const f of faces) {
          for (const half of ['top', 'bot']) {
            const { base, off } = f[half];
            if (Math.abs(base - Math.round(base)) > 0.01) bad.push(`${where} "${f.face}" (${half}): baseline at ${base.toFixed(3)}, between pixels`);
            if (off === null || Math.abs(off) > 0.51) bad.push(`${where} "${f.face}" (${half}): ink middle ${off === null ? 'unseen' : off.toFixed(2) + ' px'} from the hinge`);
          }
        }
      } else {
        const bases = new Set(faces.map((f) => f.base.toFixed(2)));
        if (bases.size !== 1) bad.push(`${where}: letters on ${bases.size} baselines (${[...bases]})`);
        if (faces.some((f) => f.gy)) bad.push(`${where}: a letter has a shift of its own`);
      }
    }
  }
  assert.deepEqual(bad, []);
  await page.setViewportSize({ width: 1280, height: 720 });
  await useLang('en');
});

test('the fit measures and draws every word in the direction its card runs it', async () => {
  // A face is a paragraph of its own, so an Urdu or Arabic word runs right to left in its card.
  // WebKit shapes such a word and the comma after it as one run only in that direction, and
  // Nastaliq then lifts the word higher: measured left to right, the word is centred where the
  // card does not draw it. (Chromium shapes both alike, so only the direction shows here.)
  const bad = [];
  for (const code of ['ur', 'ar', 'ta']) {
    await env.reset(row, { stored: { flipAll: 'off', pages: 'clock', ticker: true, stripDate: true, lang: code } });
    await page.evaluate(() => document.fonts.ready);
    await page.clock.runFor(1);
    const { faces, calls } = await js(page, `(() => {
      const proto = CanvasRenderingContext2D.prototype;
      const keep = { fillText: proto.fillText, measureText: proto.measureText };
      const calls = [];
      for (const name of Object.keys(keep)) {
        proto[name] = function (text, ...rest) { calls.push([String(text), this.direction]); return keep[name].call(this, text, ...rest); };
      }
      try {
        INK_CACHE.clear();
        DRAWN_CACHE.clear();
        WIDTH_CACHE.clear();
        fitPanels(panelStrings(strip), document.getElementById('strip'));
        sizeWordCells();
      } finally {
        Object.assign(proto, keep);
      }
      return { faces: panelStrings(strip), calls };
    })()`);
    // The first letter decides (Arabic script: right to left); without one, the card's own direction.
    const want = (face) => {
      const first = /\p{L}/u.exec(face);
      return first && /\p{Script=Arabic}/u.test(first[0]) ? 'rtl' : 'ltr';
    };
    const words = new Set(faces);
    const drawn = calls.filter(([text]) => words.has(text));
    if (!drawn.length) bad.push(`${code}: no word measured`);
    for (const [text, dir] of drawn) if (dir !== want(text)) bad.push(`${code} "${text}": ${dir}, not ${want(text)}`);
  }
  assert.deepEqual([...new Set(bad)], []);
  await useLang('en');
});

/** Where the tallest and the deepest face of a host's drums put their ink in
 * its first module, against the card: the baseline as laid out (a zero-size
 * inline box on it), the ink from a large canvas in the face's own font. */
const TALLEST_INK = `((which) => {
  const mods = which === 'board' ? board.flat() : strip;
  const m = mods[0];
  const span = m.topEl;
  const ctx = document.createElement('canvas').getContext('2d');
  const font = () => { const cs = getComputedStyle(span); return [cs.fontWeight, cs.fontFamily, parseFloat(cs.fontSize)]; };
  const [weight, family] = font();
  ctx.font = weight + ' 1000px ' + family;
  let tall = null, deep = null, A = -1, D = -1;
  for (const f of panelStrings(mods)) {
    const t = ctx.measureText(f);
    if (t.actualBoundingBoxAscent > A) { A = t.actualBoundingBoxAscent; tall = f; }
    if (t.actualBoundingBoxDescent > D) { D = t.actualBoundingBoxDescent; deep = f; }
  }
  const keep = m.val;
  const card = m.getBoundingClientRect();
  const at = (face) => {
    snapDigit(m, face);
    const size = font()[2];
    const mark = document.createElement('i');
    mark.style.cssText = 'display:inline-block;width:0;height:0;vertical-align:baseline';
    span.appendChild(mark);
    const base = mark.getBoundingClientRect().bottom;
    mark.remove();
    const t = ctx.measureText(face);
    return { face, top: base - t.actualBoundingBoxAscent * size / 1000 - card.top, bottom: base + t.actualBoundingBoxDescent * size / 1000 - card.top };
  };
  const out = { H: card.height, tall: at(tall), deep: at(deep) };
  snapDigit(m, keep === null ? ' ' : keep);
  return out;
})`;

test('the tallest and the deepest faces of every language stay inside the cards of strip and board', async () => {
  // The file's page on a large window (the last test: nothing is put back).
  const fresh = page;
  await fresh.setViewportSize({ width: 1920, height: 1080 });
  await fresh.evaluate(() => document.fonts.ready);
  await fresh.clock.runFor(500);
  const codes = LANGS.map((l) => l.code);
  assert.equal(codes.length, 43);
  const bad = [];
  for (const code of codes) {
    await js(fresh, `(S.lang = arg, commit(), S.lang)`, code);
    // A language's letters may start loading a part of a font; the refit follows its arrival.
    await fresh.evaluate(() => document.fonts.ready);
    await fresh.clock.runFor(1);
    for (const which of ['strip', 'board']) {
      const r = await js(fresh, `(() => {
        if (arg === 'board') { document.body.classList.add('page-board'); sizeBoardWordCells(); }
        try { return (${TALLEST_INK})(arg); } finally { document.body.classList.remove('page-board'); }
      })()`, which);
      // Layout puts the baseline on whole pixels: a pixel of slack.
      if (r.tall.top < -1) bad.push(`${code} ${which}: "${r.tall.face}" ink top ${r.tall.top.toFixed(1)} above the card`);
      if (r.deep.bottom > r.H + 1) bad.push(`${code} ${which}: "${r.deep.face}" ink bottom ${r.deep.bottom.toFixed(1)} below ${r.H.toFixed(1)}`);
    }
  }
  assert.deepEqual(bad, []);
});

test('every word the date puts on the strip keeps its ink inside its card on a large window, in every word language', async () => {
  // The file's page on a large window, as the test before left it. The words: those of the
  // date lines of the first seven days of every month (every weekday and every month name,
  // with the weekday's comma where the language writes one), each checked on the first strip
  // module whose drum carries it. Tall scripts draw ink that the canvas's text box does not
  // report (the rising strokes of Nastaliq); the ink is read from the drawn pixels.
  const fresh = page;
  await fresh.setViewportSize({ width: 1920, height: 1080 });
  const codes = await js(fresh, `Object.keys(BOARD).filter((c) => BOARD[c].words)`);
  assert.deepEqual([...codes].sort(), ['ar', 'bn', 'hi', 'mr', 'ta', 'te', 'ur']);
  const bad = [];
  for (const code of codes) {
    await env.reset(row, { stored: { flipAll: 'off', pages: 'clock', ticker: true, stripDate: true, stripPhrases: false, lang: code } });
    await fresh.evaluate(() => document.fonts.ready);
    await fresh.clock.runFor(1);
    await fresh.waitForFunction(() => ['stage', 'cabinet'].every((id) => !document.getElementById(id).getAnimations().length));
    const words = await js(fresh, `(() => {
      const seen = new Set();
      for (let mo = 0; mo < 12; mo++) for (let d = 1; d <= 7; d++) {
        for (const w of dateLine(new Date(2028, mo, d, 12)).split(' ')) if (w.trim() && !/^\\p{Nd}+$/u.test(w)) seen.add(w);
      }
      return [...seen];
    })()`);
    const faces = await js(fresh, `(${MODULE_INK})('strip', true, arg)`, words);
    for (const f of faces) {
      if (f.missing) { bad.push(`${code} "${f.face}": on no strip drum`); continue; }
      for (const half of ['top', 'bot']) {
        const { inkTop, inkBottom } = f[half];
        // The ink's edge rows are counted by their cover: a tenth of a pixel of slack.
        if (inkTop === null) bad.push(`${code} "${f.face}" (${half}): no ink`);
        else if (inkTop < -0.1 || inkBottom > f.H + 0.1) bad.push(`${code} "${f.face}" (${half}): ink ${inkTop.toFixed(2)} to ${inkBottom.toFixed(2)} in a card of ${f.H.toFixed(2)}`);
      }
    }
  }
  assert.deepEqual(bad, []);
});
