// The clock face: six modules (hours, minutes, seconds), the narrowed tens
// drums, Devanagari digits, the morning/afternoon word, and the measurement of
// the chosen font so that every digit's ink sits centred in its module.

import { newDigit, setInkX } from './flip.js';
import { boardLang, num } from '../state/layouts.js';
import { S } from '../state/settings.js';
import { T } from '../state/texts.js';

/** The family name under which the page carries its Cyrillic and Greek face. */
const FALLBACK_FACE = 'Slatedeck Narrow';

const FACE_STACK = '"Bahnschrift", "Futura", "DIN Alternate", "DIN Condensed", "Archivo", "' + FALLBACK_FACE +
  '", "PT Sans Narrow", "Roboto Condensed", system-ui, sans-serif';
const FACE_TRIES = Object.freeze(['Bahnschrift', 'DIN Alternate', 'DIN Condensed', 'Archivo', 'PT Sans Narrow',
  'Roboto Condensed', 'Oswald', 'Arial Narrow', 'Helvetica Neue', 'Avenir Next Condensed', 'Segoe UI', 'Futura',
  'Verdana', 'Georgia', 'Courier New']);

/** The six clock modules in order, and the same by role. */
let digits = [];
export const D = { h: [], m: [], s: [] };

/** Builds the six modules into the clock's groups. */
export function buildClock() {
  const groups = { h: document.getElementById('gH'), m: document.getElementById('gM'), s: document.getElementById('gS') };
  digits = [];
  for (const k of ['h', 'm', 's']) {
    D[k] = [];
    groups[k].textContent = '';
    for (let i = 0; i < 2; i++) {
      const m = newDigit(false);
      m.fast = k === 's';
      groups[k].appendChild(m);
      D[k].push(m);
      digits.push(m);
    }
  }
  D.h[1].pair = D.h[0];
  narrowDigits();
}

/** The tens drums: hours "012" (24 h) or "01" (12 h); minutes and seconds "012345". */
export function narrowDigits() {
  if (!D.h.length) return;
  D.h[0].lim = S.h24 ? '012' : '01';
  D.m[0].lim = '012345';
  D.s[0].lim = '012345';
  D.h[1].lim = null;
  D.m[1].lim = null;
  D.s[1].lim = null;
}


/** The morning/afternoon card on the minute units module: true when the word
 * is shown there, false when it is not (an empty word hides the card). */
export function pmCard(text) {
  const word = String(text || '');
  const host = D.m[1];
  if (!host) return false;
  let label = pmCard.label;
  if (!label) {
    label = document.createElement('i');
    label.className = 'pm-card';
    host.appendChild(label);
    pmCard.label = label;
  }
  if (!word) {
    host.classList.remove('pm-on');
    pmCard.key = null;
    return false;
  }
  const key = [word, S.lang, document.body.dataset.theme || '', innerWidth + 'x' + innerHeight].join('|');
  if (pmCard.key === key) {
    label.textContent = pmCard.answer ? word : '';
    host.classList.toggle('pm-on', pmCard.answer);
    return pmCard.answer;
  }
  host.classList.add('pm-on');
  const words = [word];
  const L = boardLang();
  if (typeof L.ampm === 'function') {
    for (let h = 0; h < 24; h++) {
      const w = L.ampm(h);
      if (w && !words.includes(w)) words.push(w);
    }
  }
  let fits = true;
  try {
    const room = host.getBoundingClientRect().width * 0.42;
    const ctx = pmCard.ctx || (pmCard.ctx = document.createElement('canvas').getContext('2d'));
    for (const w of words) {
      label.textContent = w;
      const width = label.getBoundingClientRect().width;
      const cs = getComputedStyle(label);
      ctx.font = `${cs.fontStyle} ${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
      const asc = ctx.measureText(w).actualBoundingBoxAscent;
      const pm = ctx.measureText('PM').actualBoundingBoxAscent;
      if (!(width > 0) || width > room || asc > pm * 1.3) { fits = false; break; }
    }
  } catch (e) {
    fits = false;
  }
  label.textContent = fits ? word : '';
  host.classList.toggle('pm-on', fits);
  pmCard.key = key;
  pmCard.answer = fits;
  return fits;
}

/** The letters strip and board modules show besides digits. */
const LETTERS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';
/** Share of a module's height the measured ink box spans before each kind's factor. */
const INK_SHARE = 0.735;
/** Canvas size at which the face is measured: below about 256 px the canvas
 * rounds ink bounds to whole pixels, which at a large clock would put the
 * digits a pixel or two off the hinge. */
const FACE_REF_PX = 1000;

/** Ink ascent and descent of the tallest and deepest of `faces` on ctx. */
function inkBox(ctx, faces) {
  let A = 0;
  let Dd = 0;
  for (const f of faces) {
    const mt = ctx.measureText(f);
    A = Math.max(A, mt.actualBoundingBoxAscent || 0);
    Dd = Math.max(Dd, mt.actualBoundingBoxDescent || 0);
  }
  return [A, Dd];
}

/** Measures the face's ink and sets --nudge, --fs, --sfs and --bfs: the clock
 * digits' ink is centred on the hinge and fills a fixed share of the module;
 * strip and board letters take their size from the letters' ink, so a tail
 * such as Q's neither shrinks nor lifts the clock's digits. */
export function fitFace() {
  try {
    const family = faceFamily();
    const ctx = (fitFace.ctx || (fitFace.ctx = document.createElement('canvas').getContext('2d')));
    ctx.font = `700 ${FACE_REF_PX}px ${family}`;
    const figures = Array.from(num('0123456789'));
    const ink = {};
    for (const f of figures.concat(Array.from(LETTERS))) {
      const mt = ctx.measureText(f);
      if (mt.width && typeof mt.actualBoundingBoxLeft === 'number') {
        const lb = -mt.actualBoundingBoxLeft;
        const rb = mt.width - mt.actualBoundingBoxRight;
        const shift = (rb - lb) / 2 / FACE_REF_PX;
        if (Math.abs(shift) > 0.0008) ink[f] = shift;
      }
    }
    // The clock shows digits only: their own ink box is what sits centred.
    const [A, Dd] = inkBox(ctx, figures);
    if (!(A > 0)) return;
    const [LA, LD] = inkBox(ctx, figures.concat(Array.from(LETTERS)));
    const zero = ctx.measureText(num('0'));
    const fa = zero.fontBoundingBoxAscent || 0;
    const fd = zero.fontBoundingBoxDescent || 0;
    const nudge = ((A - Dd) / 2 - (fa - fd) / 2) / FACE_REF_PX;
    const scale = INK_SHARE / ((A + Dd) / FACE_REF_PX);
    const letterScale = INK_SHARE / ((LA + LD) / FACE_REF_PX);
    const root = document.documentElement.style;
    setInkX(ink);
    root.setProperty('--nudge', nudge.toFixed(4) + 'em');
    root.setProperty('--fs', `calc(var(--dh) * ${(0.96 * scale).toFixed(3)})`);
    root.setProperty('--sfs', `calc(var(--sdh) * ${(0.74 * letterScale).toFixed(3)})`);
    root.setProperty('--bfs', `calc(var(--bdh) * ${(0.76 * letterScale).toFixed(3)})`);
    fitFace.face = family;
    fitFace.nudge = nudge;
    fitFace.scale = scale;
  } catch (e) {
    // The style sheet's defaults stand until a measurement succeeds.
  }
}

/** The family the page carries for the clock: always there to draw it. */
const CARRIED_FACE = 'Archivo';

/** The generic families a probe text falls back on when a family is missing:
 * a family the same as one of them (the browser's default face, say) still
 * measures otherwise than another. */
const FACE_PROBES = Object.freeze(['monospace', 'serif', 'sans-serif']);

/** Whether `family` can draw the clock here: the carried face always; any other
 * when a text set in it (with a generic family behind it) measures otherwise
 * than in the generic family alone, for one of FACE_PROBES. So a family counts
 * only when a face of it really draws the text: installed on the system, or
 * added to the document with faces for these letters and digits. (The font
 * set's own check answers true for a family it has no face of, there being
 * nothing to load.) Measurements are kept for the page's life. */
function faceThere(family) {
  if (family === CARRIED_FACE) return true;
  const seen = faceThere.seen || (faceThere.seen = new Map());
  if (seen.has(family)) return seen.get(family);
  let there = false;
  try {
    const ctx = faceThere.ctx || (faceThere.ctx = document.createElement('canvas').getContext('2d'));
    const sig = (fam) => {
      ctx.font = `600 72px ${fam}`;
      const m = ctx.measureText('HAMBURGEFONS0123');
      return m.width.toFixed(2) + '/' + (m.actualBoundingBoxAscent || 0).toFixed(2);
    };
    there = FACE_PROBES.some((g) => sig(`${cssString(family)}, ${g}`) !== sig(g));
  } catch (e) {
    there = false;
  }
  seen.set(family, there);
  return there;
}

/** The members of FACE_TRIES installed here (computed once). */
function faceChoices() {
  if (faceChoices.list) return faceChoices.list;
  faceChoices.list = FACE_TRIES.filter((f) => faceThere(f));
  return faceChoices.list;
}

/** The family the clock is drawn in when the face is "auto": the first family of
 * FACE_STACK that is there to draw it (the carried face at the latest). */
function autoFace() {
  for (const raw of FACE_STACK.split(',')) {
    const fam = raw.trim().replace(/^"|"$/g, '');
    if (fam === 'system-ui' || fam === 'sans-serif') continue;
    if (faceThere(fam)) return fam;
  }
  return '';
}

export function cssString(s) {
  return '"' + String(s).replace(/["\\\n\r\f]/g, (c) => '\\' + c.charCodeAt(0).toString(16) + ' ') + '"';
}

/** The clock face's font family: the list applyFace put in --face, which
 * the faces take unchanged (read from the root's own style, so that no style
 * has to be computed); before applyFace has run, the computed family. */
function faceFamily() {
  const own = document.documentElement.style.getPropertyValue('--face').trim();
  if (own) return own;
  const probe = document.querySelector('.half span') || document.body;
  return getComputedStyle(probe).fontFamily;
}

/** Sets --face from the face setting (a family no longer installed counts as auto). */
export function applyFace() {
  let face = S.face;
  if (face !== 'auto' && !faceChoices().includes(face)) face = 'auto';
  document.documentElement.style.setProperty('--face', face === 'auto' ? FACE_STACK : `${cssString(face)}, ${FACE_STACK}`);
}

/** Fills the face select of the settings panel; deferred unless `now`. */
export function fillFaces(now) {
  const sel = document.getElementById('oFace');
  if (!sel) return;
  if (!faceChoices.list && !now) {
    if (fillFaces.pending) return;
    const run = () => { fillFaces.pending = null; fillFaces(true); };
    if (typeof requestIdleCallback === 'function') {
      fillFaces.pending = setTimeout(() => requestIdleCallback(run, { timeout: 2000 }), 3000);
    } else {
      fillFaces.pending = setTimeout(run, 3000);
    }
    return;
  }
  if (fillFaces.pending) { clearTimeout(fillFaces.pending); fillFaces.pending = null; }
  const auto = autoFace();
  const choices = faceChoices();
  sel.textContent = '';
  const opt = (value, label, family) => {
    const o = document.createElement('option');
    o.value = value;
    o.textContent = label;
    if (family) o.style.fontFamily = `${cssString(family)}, system-ui, sans-serif`;
    sel.appendChild(o);
  };
  const autoLabel = T('oFace.opt.auto');
  opt('auto', auto ? `${autoLabel} · ${auto}` : autoLabel);
  for (const f of choices) if (f !== auto) opt(f, f, f);
  sel.value = S.face !== auto && choices.includes(S.face) ? S.face : 'auto';
}

/** The panel is opening: fill the face choices now. */
function facesNeeded() {
  fillFaces(true);
}
