// Built-in colour themes: the colour variables each theme paints, the theme
// extras on the strip, and the vintage pictures, checked in the packed page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js } from './harness.mjs';

let env;
let page;
before(async () => {
  env = await startPage();
  ({ page } = await env.open({ pause: false }));
});
after(async () => { await env.close(); });

const VARS = ['--fg', '--shadow', '--bg-1', '--bg-2', '--bg-3', '--top-1', '--top-2', '--top-3', '--bot-1', '--bot-2',
  '--bot-3', '--pin-1', '--pin-2', '--pin-3', '--house-1', '--house-2', '--edge-top', '--edge-bot', '--rim', '--glow',
  '--glow-rim'];

// One column per theme: classic, paper, vintage, amber, green, pink, rose, blue ('-' = classic's value).
const THEMES = ['classic', 'paper', 'vintage', 'amber', 'green', 'pink', 'rose', 'blue'];
const TABLE = {
  '--fg': ['#ece8de', '#1b1c1e', '#dabc87', '#f2c14e', '#9fe6a0', '#15080e', '#652742', '#a8c4d6'],
  '--shadow': ['rgba(0,0,0,.65)', 'rgba(0,0,0,.28)', 'rgba(0,0,0,.66)', '-', '-', 'rgba(0,0,0,.7)', 'rgba(101,39,66,.34)', '-'],
  '--bg-1': ['#191c21', '#e9e7e1', '#151716', '#1b1712', '#121a15', '#151114', '#dfa0b9', '#141a22'],
  '--bg-2': ['#0d0f12', '#dcd9d2', '#121311', '#100d0a', '#0a0f0c', '#0c090b', '#d693ad', '#0b0f14'],
  '--bg-3': ['#070809', '#cfccc4', '#0f100e', '#080605', '#060807', '#050405', '#cb849f', '#06080b'],
  '--top-1': ['#212429', '#fbfaf7', '#241f17', '#26211a', '#19241d', '#ffc3dd', '#fbd4e0', '#1b2430'],
  '--top-2': ['#1a1d22', '#f2f0eb', '#1d1912', '#1e1a14', '#141d18', '#ffb0d2', '#f6c8d7', '#161d27'],
  '--top-3': ['#121417', '#e6e3dc', '#17140e', '#15120e', '#0e1512', '#f899c2', '#efb9cb', '#0f141c'],
  '--bot-1': ['#191c20', '#f4f2ed', '#1c1810', '#1c1813', '#131c17', '#fbb8d6', '#f7cbda', '#141b24'],
  '--bot-2': ['#141619', '#ebe8e2', '#18150f', '#17130f', '#101713', '#f7a9cc', '#f2bfd1', '#11171f'],
  '--bot-3': ['#0e1013', '#ded9d1', '#120f0a', '#100d0a', '#0a100d', '#ef93bd', '#e9aec3', '#0b1016'],
  '--pin-1': ['#3a3f47', '#b9b5ac', '#6b5a3e', '#463d2f', '#2f4638', '#463a42', '#f2c4d3', '#32404f'],
  '--pin-2': ['#23272e', '#9d9890', '#473a27', '#2b251c', '#1d2b23', '#2a2329', '#e8bdcb', '#1f2833'],
  '--pin-3': ['#141619', '#7e7a73', '#2a2217', '#161310', '#101713', '#161216', '#d9a9ba', '#111720'],
  '--house-1': ['#0b0b0c', '#d7d3cb', '#100e0a', '#0c0a08', '#080c0a', '#0a0709', '#cf8aa6', '#080b0e'],
  '--house-2': ['#141416', '#e6e3dc', '#1a1610', '#16120d', '#111814', '#140f12', '#da96b1', '#121820'],
  '--edge-top': ['rgba(255,255,255,.06)', 'rgba(255,255,255,.9)', 'rgba(214,182,127,.055)', '-', '-', 'rgba(255,255,255,.75)', 'rgba(255,255,255,.8)', '-'],
  '--edge-bot': ['rgba(255,255,255,.09)', 'rgba(255,255,255,1)', 'rgba(214,182,127,.10)', '-', '-', 'rgba(255,255,255,.95)', 'rgba(255,255,255,.95)', '-'],
  '--rim': ['rgba(255,255,255,.035)', 'rgba(0,0,0,.10)', 'rgba(214,182,127,.09)', '-', '-', 'rgba(255,150,200,.22)', 'rgba(101,39,66,.22)', '-'],
  '--glow': ['none', '-', '-', '-', '-', '0 0 10px rgba(255,140,195,.85), 0 0 22px rgba(255,120,185,.45)', '-', '-'],
  '--glow-rim': ['transparent', '-', '-', '-', '-', '-', '-', '-'],
};
const valueOf = (name, ti) => (TABLE[name][ti] === '-' ? TABLE[name][0] : TABLE[name][ti]);

/** Computed custom properties of `selector` for each theme set on the body. */
function computedPerTheme(names, selector = 'body') {
  return js(page, `(() => {
    const out = {};
    for (const th of arg.themes) {
      document.body.dataset.theme = th;
      const cs = getComputedStyle(document.querySelector(arg.selector));
      out[th] = Object.fromEntries(arg.names.map(n => [n, cs.getPropertyValue(n).trim()]));
    }
    return out;
  })()`, { themes: THEMES, names, selector });
}

test('each built-in theme paints the 21 colour variables with its own values, else classic\'s', async () => {
  const got = await computedPerTheme(VARS);
  THEMES.forEach((th, ti) => {
    const want = Object.fromEntries(VARS.map(n => [n, valueOf(n, ti)]));
    assert.deepEqual(got[th], want, th);
  });
  // Amber, green and blue keep classic's shadow, edges, rim and glow.
  for (const th of ['amber', 'green', 'blue']) {
    for (const n of ['--shadow', '--edge-top', '--edge-bot', '--rim', '--glow', '--glow-rim']) assert.equal(got[th][n], got.classic[n]);
  }
});

test('each theme rule sets exactly its own variables; the root rule sets all of classic', async () => {
  const rules = await js(page, `(() => {
    const out = {};
    for (const sheet of document.styleSheets) {
      for (const r of sheet.cssRules) {
        const m = r.selectorText && (r.selectorText === ':root' ? ['', 'classic'] : /^body\\[data-theme="([a-z0-9-]+)"\\]$/.exec(r.selectorText));
        if (!m) continue;
        const names = [...r.style].filter(n => n.startsWith('--'));
        if (r.selectorText === ':root' && !names.includes('--fg')) continue;
        (out[m[1]] = out[m[1]] || []).push(...names);
      }
    }
    return out;
  })()`);
  THEMES.forEach((th, ti) => {
    const want = VARS.filter(n => ti === 0 || TABLE[n][ti] !== '-');
    if (th === 'vintage') want.push('--tile');
    assert.deepEqual([...rules[th]].sort(), want.sort(), th);
  });
});

test('pink keeps a dark strip with pink characters; rose gives the strip its own edges', async () => {
  const names = ['--top-1', '--top-2', '--top-3', '--bot-1', '--bot-2', '--bot-3', '--fg', '--edge-top', '--edge-bot',
    '--strip-edge', '--strip-edge-bot', '--glow'];
  const got = await computedPerTheme(names, '#strip');
  assert.deepEqual(got.pink, {
    '--top-1': '#161014', '--top-2': '#120d10', '--top-3': '#0d090b', '--bot-1': '#130e11', '--bot-2': '#100c0e',
    '--bot-3': '#0a0708', '--fg': '#ff9ecb', '--edge-top': 'rgba(255,255,255,.06)', '--edge-bot': 'rgba(255,255,255,.09)',
    '--strip-edge': '', '--strip-edge-bot': '', '--glow': '0 0 10px rgba(255,140,195,.85), 0 0 22px rgba(255,120,185,.45)',
  });
  assert.equal(got.rose['--strip-edge'], 'rgba(255,255,255,.18)');
  assert.equal(got.rose['--strip-edge-bot'], 'rgba(0,0,0,.20)');
  assert.equal(got.rose['--top-1'], '#fbd4e0');
  for (const th of THEMES.filter(t => t !== 'rose')) assert.equal(got[th]['--strip-edge'], '', th);
  // Elsewhere the strip shows the theme's own flap colours.
  assert.equal(got.classic['--top-1'], '#212429');
});

test('only paper and rose have a light page colour', async () => {
  const got = await computedPerTheme(['--bg-1']);
  const lum = (hex) => {
    const ch = [1, 3, 5].map(i => parseInt(hex.slice(i, i + 2), 16) / 255)
      .map(c => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
    return 0.2126 * ch[0] + 0.7152 * ch[1] + 0.0722 * ch[2];
  };
  const light = THEMES.filter(th => lum(got[th]['--bg-1']) > 0.35);
  assert.deepEqual(light, ['paper', 'rose']);
  assert.equal(lum(got.paper['--bg-1']).toFixed(2), '0.80');
  assert.equal(lum(got.rose['--bg-1']).toFixed(2), '0.44');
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
  const got = await js(page, `[BUILTIN_THEMES, BUILTIN_THEMES.map(builtinThemeKey), Object.isFrozen(BUILTIN_THEMES)]`);
  assert.deepEqual(got[0], THEMES);
  assert.deepEqual(got[1], ['oTheme.opt.classic', 'oTheme.opt.paper', 'oTheme.opt.vintage', 'oTheme.opt.amber',
    'oTheme.opt.green', 'oTheme.opt.pink', 'oTheme.opt.rose', 'oTheme.opt.blue2']);
  assert.equal(got[2], true);
});

test('vintage pictures load once, as Blob URLs over the data URLs, at their sizes', async (t) => {
  const { page: p, context } = await env.open({ pause: false });
  t.after(() => context.close());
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

test('a picture that cannot be decoded is skipped, the others are still turned into Blob URLs', async (t) => {
  const { page: p, context } = await env.open({ pause: false });
  t.after(() => context.close());
  const got = await js(p, `(() => {
    vintagePicturesAsBlobs('body{--a:url("data:image/webp;base64,@@@");--b:url("data:image/png;base64,iVBORw0KGgo=");--c:red}');
    return ['--a', '--b', '--c'].map(n => document.body.style.getPropertyValue(n));
  })()`);
  assert.equal(got[0], '');
  assert.match(got[1], /^url\("blob:/);
  assert.equal(got[2], '');
});

test('vintage flaps wear their plates and the board and strip ink its tone', async (t) => {
  const { page: p, context } = await env.open({ pause: false });
  t.after(() => context.close());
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
