// Built-in colour themes as the page shows them: readable ink on every flap,
// each theme a look of its own, the extras on the strip, and the vintage
// pictures, checked in the packed page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js } from './harness.mjs';
import { BUILTIN_THEMES, builtinThemeKey } from '../../page/js/rules/themes.js';

let env;
let page;
before(async () => {
  env = await startPage();
  ({ page } = await env.open({ pause: false }));
});
after(async () => { await env.close(); });

const THEMES = ['classic', 'paper', 'vintage', 'amber', 'green', 'pink', 'rose', 'blue'];

/** What each built-in theme shows, read from computed styles: for the clock,
 * the ticker and the board, the ink of a module's characters and the colours
 * of its two flap halves (the gradients' stops: vintage's plates lie over the
 * same colours, which stand alone until its pictures arrive); the colon's dots
 * and the page's background; the glow; the strip's own edges. */
function looks() {
  return js(page, `(() => {
    const colours = (text) => (String(text).match(/rgba?\\([^)]*\\)/g) || []);
    const out = {};
    for (const th of arg) {
      document.body.dataset.theme = th;
      const one = (sel) => {
        const m = document.querySelector(sel + ' .digit');
        const span = getComputedStyle(m.querySelector('.half.top span'));
        // Vintage's clock ink is its colour clipped to the characters.
        const ink = /, 0\\)$|^transparent$/.test(span.color) ? colours(span.backgroundImage).pop() : span.color;
        return { ink, top: colours(getComputedStyle(m.querySelector('.half.top')).backgroundImage),
          bot: colours(getComputedStyle(m.querySelector('.half.bot')).backgroundImage) };
      };
      const strip = getComputedStyle(document.getElementById('strip'));
      out[th] = { clock: one('#clock'), strip: one('#strip'), board: one('#board'),
        colon: getComputedStyle(document.querySelector('#clock .sep i')).backgroundColor,
        page: colours(getComputedStyle(document.body).backgroundImage),
        glow: getComputedStyle(document.body).getPropertyValue('--glow').trim(),
        stripEdge: strip.getPropertyValue('--strip-edge').trim() };
    }
    return out;
  })()`, THEMES);
}

/** WCAG relative luminance and contrast ratio of rgb()/rgba() texts (opaque colours). */
function luminance(text) {
  const [r, g, b] = text.match(/[\d.]+/g).slice(0, 3).map((c) => Number(c) / 255)
    .map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
function contrast(a, b) {
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}

// Large text (every character on a flap is) needs 3:1 at the least; the
// built-in themes aim well above it.
const MIN_CONTRAST = 4.5;

let seen;
const look = async () => (seen ??= await looks());

test('every built-in theme keeps its characters readable on every flap colour of the clock, the ticker and the board', async () => {
  const got = await look();
  const low = [];
  for (const th of THEMES) {
    for (const surface of ['clock', 'strip', 'board']) {
      const { ink, top, bot } = got[th][surface];
      assert.ok(ink && top.length >= 3 && bot.length >= 3, `${th} ${surface}: ink and flap colours are read (${JSON.stringify(got[th][surface])})`);
      for (const flap of [...top, ...bot]) {
        const ratio = contrast(ink, flap);
        if (ratio < MIN_CONTRAST) low.push(`${th} ${surface}: ${ink} on ${flap} is ${ratio.toFixed(2)}:1`);
      }
    }
  }
  assert.deepEqual(low, []);
});

test('the colon\'s dots stand out from the page behind them', async (t) => {
  const got = await look();
  for (const th of THEMES) {
    // The dots lie on the page, not on a flap: pink's dark flap ink would vanish on its near-black page.
    await t.test(th, () => {
      const low = got[th].page.map((bg) => [bg, contrast(got[th].colon, bg)]).filter(([, r]) => r < 3)
        .map(([bg, r]) => `${got[th].colon} on ${bg} is ${r.toFixed(2)}:1`);
      assert.deepEqual(low, []);
    });
  }
});

test('each built-in theme changes the look: no two show the same ink, flaps and page', async () => {
  const got = await look();
  const face = (th) => JSON.stringify([got[th].clock, got[th].strip, got[th].page]);
  for (const [i, a] of THEMES.entries()) {
    for (const b of THEMES.slice(i + 1)) assert.notEqual(face(a), face(b), `${a} and ${b} look the same`);
  }
  // Every theme's own clock differs from classic's in ink, flaps and page alike.
  for (const th of THEMES.slice(1)) {
    for (const part of ['ink', 'top', 'bot']) assert.notDeepEqual(got[th].clock[part], got.classic.clock[part], `${th} clock ${part}`);
    assert.notDeepEqual(got[th].page, got.classic.page, `${th} page`);
  }
});

test('pink keeps a dark strip with pink characters that glow; rose alone gives the strip its own edges', async () => {
  const got = await look();
  // Pink's clock flaps are light, its strip's dark with light pink ink.
  assert.ok(luminance(got.pink.clock.top[0]) > 0.4, got.pink.clock.top[0]);
  for (const flap of [...got.pink.strip.top, ...got.pink.strip.bot]) assert.ok(luminance(flap) < 0.02, flap);
  const [r, g, b] = got.pink.strip.ink.match(/[\d.]+/g).map(Number);
  assert.ok(r > 200 && r > b && b > g, `pink ink: ${got.pink.strip.ink}`);
  assert.deepEqual(THEMES.filter((th) => got[th].glow !== 'none'), ['pink']);
  assert.deepEqual(THEMES.filter((th) => got[th].stripEdge !== ''), ['rose']);
  // Elsewhere the strip shows the theme's own flap colours.
  for (const th of THEMES.filter((t) => t !== 'pink')) assert.deepEqual(got[th].strip.top, got[th].clock.top, th);
});

test('only paper and rose have a light page colour', async () => {
  const got = await look();
  const first = (th) => luminance(got[th].page[0]);
  assert.deepEqual(THEMES.filter((th) => first(th) > 0.35), ['paper', 'rose']);
  assert.equal(first('paper').toFixed(2), '0.80');
  assert.equal(first('rose').toFixed(2), '0.44');
});

test('no theme starts an endless animation', async () => {
  const got = await js(page, `(() => {
    const out = {};
    for (const th of arg) {
      document.body.dataset.theme = th;
      getComputedStyle(document.body).color;
      out[th] = document.getAnimations().filter(a => a.effect && a.effect.getTiming().iterations === Infinity).length;
    }
    return out;
  })()`, THEMES);
  assert.deepEqual(got, Object.fromEntries(THEMES.map(t => [t, 0])));
});

test('the theme list and its text keys', async () => {
  // Plain data and logic: read here.
  const got = [BUILTIN_THEMES, BUILTIN_THEMES.map(builtinThemeKey), Object.isFrozen(BUILTIN_THEMES)];
  assert.deepEqual(got[0], THEMES);
  assert.deepEqual(got[1], ['oTheme.opt.classic', 'oTheme.opt.paper', 'oTheme.opt.vintage', 'oTheme.opt.amber',
    'oTheme.opt.green', 'oTheme.opt.pink', 'oTheme.opt.rose', 'oTheme.opt.blue2']);
  assert.equal(got[2], true);
});

test('vintage pictures load once, as Blob URLs over the data URLs, at their sizes', async () => {
  const p = page;
  const got = await js(p, `(async () => {
    const before = { template: !!document.getElementById('vintageTextures'), headStyles: document.head.querySelectorAll('style').length };
    vintageTextures();
    const once = { template: !!document.getElementById('vintageTextures'), headStyles: document.head.querySelectorAll('style').length };
    vintageTextures();
    const twice = document.head.querySelectorAll('style').length;
    const names = ['--plates', '--plates-small', '--stain', '--wear', '--wall'];
    const inline = Object.fromEntries(names.map(n => [n, document.body.style.getPropertyValue(n)]));
    const sizes = {};
    for (const n of names) {
      const url = /url\\("([^"]+)"\\)/.exec(inline[n])[1];
      const img = new Image();
      img.src = url;
      await img.decode();
      sizes[n] = [img.naturalWidth, img.naturalHeight];
    }
    document.body.dataset.theme = 'vintage';
    const rule = [...document.head.querySelectorAll('style')].pop().sheet.cssRules[0];
    return { before, once, twice, inline, sizes, selector: rule.selectorText,
      ruleNames: [...rule.style].sort(), ruleData: names.every(n => rule.style.getPropertyValue(n).includes('data:image/webp;base64,')) };
  })()`);
  assert.deepEqual(got.before.template, true);
  assert.deepEqual(got.once, { template: false, headStyles: got.before.headStyles + 1 });
  assert.equal(got.twice, got.once.headStyles);
  for (const v of Object.values(got.inline)) assert.match(v, /^url\("blob:/);
  assert.deepEqual(got.sizes, {
    '--plates': [1722, 422], '--plates-small': [574, 140], '--stain': [1365, 784], '--wear': [1280, 1024], '--wall': [1280, 720],
  });
  assert.equal(got.selector, 'body[data-theme="vintage"]');
  assert.deepEqual(got.ruleNames, ['--plates', '--plates-small', '--stain', '--wall', '--wear']);
  assert.equal(got.ruleData, true);
});

test('a picture that cannot be decoded is skipped, the others are still turned into Blob URLs', async () => {
  const p = page;
  const got = await js(p, `(() => {
    vintagePicturesAsBlobs('body{--a:url("data:image/webp;base64,@@@");--b:url("data:image/png;base64,iVBORw0KGgo=");--c:red}');
    return ['--a', '--b', '--c'].map(n => document.body.style.getPropertyValue(n));
  })()`);
  assert.equal(got[0], '');
  assert.match(got[1], /^url\("blob:/);
  assert.equal(got[2], '');
});

test('vintage flaps wear their plates and the board and strip ink its tone', async () => {
  const p = page;
  const got = await js(p, `(() => {
    vintageTextures();
    document.body.dataset.theme = 'vintage';
    const make = (parent, vars) => {
      const m = document.createElement('div');
      m.className = 'digit';
      m.innerHTML = '<div class="half top back"><span>8</span></div><div class="half bot back"><span>8</span></div>';
      for (const [k, v] of Object.entries(vars)) m.style.setProperty(k, v);
      document.getElementById(parent).appendChild(m);
      return m;
    };
    const c = make('clock', { '--tile-x': '40%', '--tile-y': '100%', '--bot-tile-x': '60%', '--bot-tile-y': '100%', '--ink-tone': '#c2a675' });
    const s = make('strip', { '--ink-tone': '#c2a675' });
    const top = getComputedStyle(c.querySelector('.half.top'));
    const bot = getComputedStyle(c.querySelector('.half.bot'));
    const ink = getComputedStyle(c.querySelector('.half.top span'));
    const stripTop = getComputedStyle(s.querySelector('.half.top'));
    const stripInk = getComputedStyle(s.querySelector('.half.top span'));
    const out = {
      top: [top.backgroundImage.split(', ')[0].slice(0, 10), top.backgroundSize, top.backgroundPosition],
      bot: bot.backgroundPosition, rim: getComputedStyle(c).getPropertyValue('--rim').trim(),
      clockInk: [ink.color, ink.backgroundClip || ink.webkitBackgroundClip, ink.maskImage.slice(0, 10)],
      stripPlates: stripTop.backgroundImage.split(', ')[0] === getComputedStyle(document.body).getPropertyValue('--plates-small').trim(),
      stripInk: stripInk.color, bodyBg: getComputedStyle(document.body).backgroundImage.slice(0, 10),
    };
    c.remove(); s.remove();
    return out;
  })()`);
  assert.deepEqual(got.top, ['url("blob:', '600% 200%, 100% 100%', '40% 100%, 0px 0px']);
  assert.equal(got.bot, '60% 100%, 0px 0px');
  assert.equal(got.rim, 'transparent');
  assert.deepEqual(got.clockInk, ['rgba(0, 0, 0, 0)', 'text, text', 'url("blob:']);
  assert.equal(got.stripPlates, true);
  assert.equal(got.stripInk, 'rgb(194, 166, 117)');
  assert.equal(got.bodyBg, 'url("blob:');
});

// Holds every picture decode of the page until the test lets them go, run
// before the page's own script.
const HOLD_DECODES = `(() => {
  window.heldDecodes = [];
  HTMLImageElement.prototype.decode = function () { return new Promise((ok) => window.heldDecodes.push(ok)); };
})()`;

/** Records, at every change of the body's theme or classes, what the clock's
 * characters are drawn with: the theme, whether the vintage pictures are
 * decoded, and a clock character's mask. */
function watchFace(p) {
  return p.evaluate(() => {
    window.faces = [];
    const look = () => {
      const span = document.querySelector('#clock .digit .half.top span');
      window.faces.push({ theme: document.body.dataset.theme, decoded: vintageDecoded,
        mask: getComputedStyle(span).maskImage.slice(0, 10), face: span.textContent });
    };
    look();
    new MutationObserver(look).observe(document.body, { attributes: true, attributeFilter: ['data-theme', 'class'] });
  });
}

test('choosing vintage keeps the face shown until its pictures are decoded; the cards never show empty', async () => {
  const { page: p, errors } = await env.open({ init: HOLD_DECODES, stored: { theme: 'classic', hint: false } });
  await p.clock.runFor(1000);
  await watchFace(p);
  await p.evaluate(() => { S.theme = 'vintage'; commit(); });
  await p.clock.runFor(3000);
  // The pictures are being decoded: classic stays, its characters unmasked.
  assert.equal(await js(p, 'heldDecodes.length'), 5);
  assert.equal(await js(p, 'document.body.dataset.theme'), 'classic');
  assert.equal(await js(p, 'S.theme'), 'vintage');
  await p.evaluate(() => heldDecodes.forEach((ok) => ok()));
  await p.waitForFunction(() => document.body.dataset.theme === 'vintage');
  const faces = await js(p, 'faces');
  // Vintage shows only with its pictures decoded (the mask then has its picture).
  for (const f of faces) {
    assert.ok(f.theme !== 'vintage' || (f.decoded && f.mask.startsWith('url(')), JSON.stringify(f));
    assert.match(f.face, /^\d$/);
  }
  assert.equal(faces.at(-1).theme, 'vintage');
  assert.deepEqual(errors, []);
});

test('a start in vintage shows its characters without the wear mask until the pictures are decoded', async () => {
  const { page: p, errors } = await env.open({ init: HOLD_DECODES, stored: { theme: 'vintage', hint: false } });
  await p.clock.runFor(1000);
  const state = () => js(p, `[document.body.dataset.theme, document.body.classList.contains('vintage-plain'),
    getComputedStyle(document.querySelector('#clock .digit .half.top span')).maskImage.slice(0, 10)]`);
  assert.deepEqual(await state(), ['vintage', true, 'none']);
  await p.evaluate(() => heldDecodes.forEach((ok) => ok()));
  await p.waitForFunction(() => !document.body.classList.contains('vintage-plain'));
  assert.deepEqual(await state(), ['vintage', false, 'url("blob:']);
  assert.deepEqual(errors, []);
});

test('the library miniature of vintage is inked as the clock is', async () => {
  const { page: p, errors } = await env.open({ stored: { theme: 'vintage', hint: false } });
  await p.clock.runFor(1000);
  await p.waitForFunction(() => vintageDecoded);
  await p.evaluate(() => openThemeLibrary('mine'));
  const ink = await js(p, `(() => {
    const of = (span) => {
      const s = getComputedStyle(span);
      return { color: s.color, clip: s.backgroundClip, blend: s.backgroundBlendMode,
        layers: s.backgroundImage.split(/,\\s*(?=url|linear)/) };
    };
    const mini = document.querySelectorAll('#themeBuiltinGrid .app-theme-preview')[2];
    return { clock: of(document.querySelector('#clock .digit .half.top span')), mini: of(mini.querySelector('.tm-top span')) };
  })()`);
  // The same stain picture multiplied over the same ink colour, clipped to the characters.
  assert.equal(ink.mini.color, 'rgba(0, 0, 0, 0)');
  assert.equal(ink.mini.clip, ink.clock.clip);
  assert.equal(ink.mini.blend, ink.clock.blend);
  assert.deepEqual(ink.mini.layers, ink.clock.layers);
  assert.match(ink.mini.layers[0], /^url\("blob:/);
  assert.equal(ink.mini.layers[1], 'linear-gradient(rgb(218, 188, 135), rgb(218, 188, 135))');
  assert.deepEqual(errors, []);
});
