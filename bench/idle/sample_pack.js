/* Draws a sample theme pack in the page under measurement (a test build, whose
   page has its names on window). KIND is "sample" (a pack like a typical
   store pack: a scene, two swaying and flowing overlays, eight sprites, two
   decals) or "large" (as much as the pack format allows: six full-window
   layers with wind and flow, 24 sprites, four decals with variants) or
   "scare" (the sample pack with a pumpkin scare armed: its endless idle loop
   runs between runs; the first run is due __FIRST_RUN_S__ seconds after drawing,
   which the bench sets per case, and the next an hour later). The
   pictures are painted on a canvas and held as blob: addresses, as installed
   packs hold theirs; every period is a distinct prime, as the format asks.
   Sets window.__packReady to true when the pack is drawn, or to the error.
   Evaluated as one line: no line comments below. */
(() => {
  const KIND = __KIND__;
  window.__packReady = false;
  const large = KIND === 'large';
  const W = large ? 2560 : 1600;
  const H = large ? 1440 : 900;
  const picture = (w, h, paint) => new Promise((ok, fail) => {
    const c = document.createElement('canvas');
    c.width = w; c.height = h;
    paint(c.getContext('2d'), w, h);
    c.toBlob((b) => (b ? ok(URL.createObjectURL(b)) : fail(new Error('no picture'))), 'image/png');
  });
  const scene = (g, w, h) => {
    const gr = g.createLinearGradient(0, 0, 0, h);
    gr.addColorStop(0, '#1f4f86'); gr.addColorStop(0.6, '#b98a6a'); gr.addColorStop(1, '#e9c08a');
    g.fillStyle = gr; g.fillRect(0, 0, w, h);
    for (let i = 0; i < 40; i++) {
      g.fillStyle = 'rgba(255,255,255,' + (0.05 + (i % 5) * 0.03) + ')';
      g.beginPath(); g.arc((i * 997) % w, (i * 613) % (h / 2), 4 + (i % 7) * 3, 0, 7); g.fill();
    }
  };
  const hills = (k, top) => (g, w, h) => {
    g.fillStyle = ['#2f6b34', '#24562a', '#3d7d3f', '#1d4622', '#4a8a46'][k % 5];
    g.beginPath(); g.moveTo(0, h);
    for (let x = 0; x <= w; x += w / 8) g.lineTo(x, h * (top + (1 - top) * 0.45 * Math.sin(x / w * 6 + k)));
    g.lineTo(w, h); g.closePath(); g.fill();
  };
  const petal = (g, w, h) => { g.fillStyle = '#f39ac0'; g.beginPath(); g.ellipse(w / 2, h / 2, w * 0.45, h * 0.3, 0.6, 0, 7); g.fill(); };
  const sheet = (g) => {
    g.fillStyle = '#e04040'; g.beginPath(); g.arc(64, 64, 56, 0, 7); g.fill();
    g.fillStyle = '#f0d040'; g.fillRect(144, 16, 96, 96);
  };
  const layerCount = large ? 6 : 3;
  const drift = [31, 37, 41, 43, 47, 53];
  const wind = [11, 13, 17, 19, 23, 29];
  const flow = [59, 61, 67, 71, 73, 79];
  const spritePeriods = [83, 89, 97, 101];
  const pumpkin = (pose) => (g, w, h) => {
    g.fillStyle = '#d86e18';
    for (const k of [-0.22, 0, 0.22]) { g.beginPath(); g.ellipse(w * (0.5 + k), h * 0.58, w * 0.26, h * 0.36, 0, 0, 7); g.fill(); }
    g.fillStyle = pose >= 2 ? '#fff07a' : '#ffc446';
    const eye = pose === 1 ? 0.02 : 0.08;
    for (const ex of [0.35, 0.65]) g.fillRect(w * (ex - 0.06), h * (0.46 - eye), w * 0.12, h * eye);
    g.fillRect(w * 0.26, h * 0.66, w * 0.48, h * (pose === 3 ? 0.14 : 0.05));
  };
  const jobs = { scene: picture(W, H, scene), petal: picture(64, 64, petal), sheet: picture(256, 128, sheet) };
  if (KIND === 'scare') ['figure', 'figure-blink', 'figure-reach', 'figure-awake'].forEach((n, pose) => { jobs[n] = picture(280, 240, pumpkin(pose)); });
  for (let i = 1; i < layerCount; i++) jobs['hills-' + i] = picture(W, H, hills(i, i === layerCount - 1 ? 0.9 : 0.6));
  const names = Object.keys(jobs);
  Promise.all(names.map((n) => jobs[n])).then((urls) => {
    const assets = Object.fromEntries(names.map((n, i) => [n, urls[i]]));
    const layers = [{ src: 'scene', role: 'scene', z: 0, drift: { amp: 24, period: drift[0] } }];
    for (let i = 1; i < layerCount; i++) {
      layers.push({ src: 'hills-' + i, role: 'overlay', z: i === layerCount - 1 ? 6 : i, opacity: 0.9, drift: { amp: 12, period: drift[i] },
        wind: { angle: 0.6, period: wind[i], origin: [50, 100] }, flow: { x: 40, y: 6, period: flow[i] } });
    }
    const sprites = large
      ? [0, 1, 2, 3].map((k) => (k % 2
        ? { id: 'leaf-' + k, count: 6, path: 'M0 -12 C7 -6 7 6 0 12 C-7 6 -7 -6 0 -12 Z', fill: '#d08a3c', z: 7, size: [14, 26], opacity: [0.6, 1], periods: [spritePeriods[k]], sway: 40, seed: 7 + k }
        : { id: 'petal-' + k, count: 6, src: 'petal', ratio: 1, z: 2 + k, size: [20, 34], opacity: [0.7, 1], periods: [spritePeriods[k]], sway: 25, seed: 3 + k }))
      : [{ id: 'leaf', count: 5, path: 'M0 -12 C7 -6 7 6 0 12 C-7 6 -7 -6 0 -12 Z', fill: '#d08a3c', z: 7, size: [14, 26], opacity: [0.6, 1], periods: [spritePeriods[0], spritePeriods[1]], sway: 40, seed: 7 },
        { id: 'petal', count: 3, src: 'petal', ratio: 1, z: 2, size: [22, 34], opacity: [0.7, 1], periods: [spritePeriods[2]], sway: 25, seed: 1 }];
    const decal = (card, corner) => ({ src: 'sheet', card, corner, size: 36, canvas: [256, 128], crop: [0, 0, 128, 128], opacity: 0.9,
      variants: [{ crop: [128, 0, 128, 128], corner: corner === 'tl' ? 'br' : 'tl' }] });
    const pack = {
      format: 'slatedeck-themepack/1', id: 'bench-' + KIND, name: 'Bench ' + KIND, clockScale: 0.9,
      layers, sprites, decals: large ? [decal(0, 'tl'), decal(1, 'tr'), decal(2, 'bl'), decal(3, 'br')] : [decal(0, 'tl'), decal(2, 'tr')],
      palette: { page: '#1d3147', ink: '#f3e6c8', inkAlt: '#ffffff', gloss: 'rgba(255,255,255,.2)', shadow: 'rgba(0,0,0,.5)',
        strip: '#10202e', stripCell: '#1a2c3c', stripCellInset: 'rgba(0,0,0,.35)', stripInk: '#ffd27a',
        card: ['#34506a', '#2b455d'], cardBottom: ['#2d4760', '#253d54'], hinge: ['#7890a8', '#4a6078'] },
      assets,
    };
    if (KIND === 'scare') {
      pack.scare = { mode: 'pumpkin', src: 'figure', motionSrcs: ['figure-blink', 'figure-reach', 'figure-awake'], z: [4, 9],
        firstDelay: [__FIRST_RUN_S__, __FIRST_RUN_S__], repeatDelay: [3600, 3600], flashMs: 1400, pauseMs: 800, revealMs: 900, secondPauseMs: 1600,
        attackMs: 1800, returnPauseMs: 700, scale: [0.9, 1.05], offset: [0, 0], opacity: 1 };
    }
    customThemes[pack.id] = pack;
    S.theme = 'pack:' + pack.id;
    commit();
    window.__packReady = appliedPackId === pack.id ? true : 'not drawn';
  }, (e) => { window.__packReady = String(e); });
  return true;
})()
