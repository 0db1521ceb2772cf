// Applying the settings record to the page: every change ends in the
// settings' commit(), which announces it (applyChange runs applyAll()) and
// stores the record. applyAll() runs the registered steps (appliers.js); the
// page's own steps, added here, normalise a few fields, set the theme, the
// body classes and style variables, rebuild strip and board when the language
// needs other widths, give every module its drum, and lay clock, strip and
// board out for the window. The panel, the texts, the HUD and the features
// add their own steps.

import { currentAlert } from '../state/alert_state.js';
import { applyAwake, deskApp } from '../display/awake.js';
import { applyPages, boardOverride, boardText, buildBoard, resetBoardRotation, setBoard } from '../display/board.js';
import { BOARD_N } from '../display/board_grid.js';
import { applyFace, fitFace, narrowDigits } from '../display/clock.js';
import { setClass } from '../rules/dom.js';
import { fitDrums } from '../display/drumfit.js';
import { refitAll } from '../display/fit.js';
import { BOARD, boardLang, indic } from '../state/layouts.js';
import { render } from '../display/schedule.js';
import { applyDim, applyDimNow, clearDrift, driftOn, placeDrift } from '../display/protect.js';
import { S } from '../state/settings.js';
import { actx, releaseAudio } from '../display/sound.js';
import { STRIP_N, buildStrip, resetStripRotation, setStrip, stripRoom, stripText } from '../display/strip.js';
import { vintageDecoded, vintageTextures } from '../rules/themes.js';
import { addApplier, runAppliers } from '../state/appliers.js';
import { PORTRAIT, applyLayout, rootVar } from '../display/page_layout.js';
import { safeV } from '../rules/safe_area.js';

/** The language and digit style last applied (null before the first run). */
let appliedLang = null;
let appliedIndic = null;

/** After the first fit, the face is fitted once more this long later: a font the
 * document's font list does not wait for can still swap in (ms). */
const LATE_FIT_MS = 400;

/** Whether the clock of the first application is on the screen: true from the
 * second animation frame after its face was fitted to the loaded fonts (the
 * first of those frames paints it). Until then a picture of the window can
 * still show the document as it was before the script ran. The start-up's
 * real-window tests wait for it. */
export let firstDrawn = false;

/** The page's first full application, once every control and listener is in
 * place: the settings applied, the clock drawn and the strip and the board set
 * without animation, the page mode applied, and the face fitted to its font
 * now, again when the document's fonts have loaded, and once more a moment
 * later. The start-up runs it, and the page tests run it when they start a
 * row on a loaded page, so that both start the same way. */
export function firstApplication() {
  firstDrawn = false;
  applyAll();
  const now = new Date();
  render(now, false, false);
  setStrip(stripText(now), false);
  setBoard(boardText(), false);
  applyPages();
  fitFace();
  const fonts = document.fonts && document.fonts.ready ? document.fonts.ready : Promise.resolve();
  fonts.then(() => fitFace(), () => {})
    .then(() => requestAnimationFrame(() => requestAnimationFrame(() => { firstDrawn = true; })));
  setTimeout(fitFace, LATE_FIT_MS);
}

/** A committed settings change (settings' commit(), which then stores the
 * record): apply, dim, release audio when silent. */
export function applyChange() {
  applyAll();
  applyDimNow();
  if (!S.sound && actx) releaseAudio();
}

/** Drift follows protection; flipAll keeps to its four values; refresh follows flipAll. */
function protectGuards() {
  S.drift = S.protect;
  if (!['off', 'changed', 'hour', 'always'].includes(S.flipAll)) S.flipAll = 'hour';
  S.refresh = S.flipAll === 'always' ? 1 : S.flipAll === 'hour' ? 60 : 0;
}

/** Whether the theme's page colour is light (relative luminance above 0.35). */
function boardIsLight() {
  try {
    const v = getComputedStyle(document.body).getPropertyValue('--bg-1').trim();
    const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(v);
    if (!m) return false;
    const lin = (h) => {
      const c = parseInt(h, 16) / 255;
      return c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(m[1]) + 0.7152 * lin(m[2]) + 0.0722 * lin(m[3]) > 0.35;
  } catch (e) {
    return false;
  }
}

/** The board language's code, "en" for a language outside the table. */
function boardCode() {
  return Object.prototype.hasOwnProperty.call(BOARD, S.lang) ? S.lang : 'en';
}

/** The language's default 12/24-hour mode, when it has one. */
function langH24(L) {
  if (!L) return undefined;
  const v = typeof L.h24 === 'function' ? L.h24() : L.h24;
  return typeof v === 'boolean' ? v : undefined;
}

/** Applies the whole settings record to the page: every registered step, in
 * the registry's order (appliers.js). */
export function applyAll() {
  runAppliers({});
}

// The page's own steps. Each calls its parts by name at run time, so that a
// part replaced after start-up is the one called.

// Derived and retired values.
addApplier('guards', () => {
  protectGuards();
  S.night = true;
  if (['premium', 'black', 'grey'].includes(S.theme)) S.theme = 'classic';
  if (Array.isArray(S.favs) && S.favs.includes('grey')) S.favs = S.favs.filter((f) => f !== 'grey');
  if (S.boardSize === 18) S.boardSize = 15;
  if (S.drumClock === 'full') S.drumClock = 'num';
  if (deskApp() && !S.awakeDesk) { S.awake = true; S.awakeDesk = true; }
});

/** Whether the settings wait to be applied again once the vintage pictures are decoded. */
let vintageWait = false;

// The theme on the body (a drawn pack follows at its own step), then the light flags.
addApplier('theme', (ctx) => {
  const body = document.body;
  let th = S.theme || 'classic';
  const pending = th === 'vintage' && !vintageDecoded;
  if (pending) {
    // The vintage pictures take a moment to decode, and the clock's characters,
    // masked by one of them, would show empty cards until then: the face shown
    // stays until they are ready. At start there is none, and the theme's
    // plain look (no pictures on the characters) stands in.
    if (!vintageWait) {
      vintageWait = true;
      vintageTextures().then(() => {
        vintageWait = false;
        if (S.theme === 'vintage') applyAll();
      });
    }
    if (body.dataset.theme) th = body.dataset.theme;
  }
  ctx.theme = th;
  if (th === 'vintage') vintageTextures();
  setClass(body, 'vintage-plain', pending && th === 'vintage');
  body.dataset.theme = th;
});
addApplier('themeLight', (ctx) => {
  const body = document.body;
  const th = ctx.theme;
  const light = boardIsLight();
  setClass(body, 'uilight', S.uiTheme === 'light' || (S.uiTheme !== 'dark' && (th === 'paper' || (th.startsWith('pack:') && light))));
  setClass(body, 'lightboard', light);
});

addApplier('awake', () => applyAwake());

// Drift, face, strip presence, case, separators.
addApplier('face', () => {
  const body = document.body;
  const root = document.documentElement;
  setClass(body, 'nodrift', !S.drift);
  if (!driftOn()) clearDrift();
  applyFace();
  stripRoom();
  setClass(body, 'cabinet', S.cabinet);
  setClass(root, 'cabinet', S.cabinet);
  setClass(body, 'colon-gap', S.colon === 'gap');
  setClass(body, 'colon-solid', S.colon === 'solid');
  if (driftOn()) placeDrift();
});

// The board language; a new language brings its 12/24-hour default.
addApplier('language', (ctx) => {
  const L = boardLang();
  ctx.L = L;
  document.body.dataset.board = boardCode();
  ctx.langChanged = false;
  if (S.lang !== appliedLang) {
    ctx.langChanged = appliedLang !== null;
    appliedLang = S.lang;
    const want = langH24(L);
    if (!S.h24Chosen && want !== undefined && want !== S.h24) {
      S.h24 = want;
      const o24 = document.getElementById('o24');
      if (o24) o24.checked = S.h24;
      narrowDigits();
      applyLayout();
    }
    render(new Date(), false, false);
  }
});

// Cells and fonts of the language, strip scale, face fit.
addApplier('cells', (ctx) => {
  const body = document.body;
  const root = document.documentElement;
  const L = ctx.L;
  const square = !!(L && L.square);
  const words = !!(L && L.words);
  setClass(body, 'langfont', !!(L && L.font));
  setClass(body, 'squarecells', square);
  setClass(root, 'squarecells', square);
  setClass(body, 'wordcells', words);
  rootVar('--board-font', L && L.font ? L.font : '');
  const cells = L && L.cells > 0 ? L.cells : 26;
  ctx.cells = cells;
  ctx.words = words;
  const units = words ? 0 : cells * (square ? 1 : 0.70);
  rootVar('--sdh-k', (units > 18.2 ? 18.2 / units : 1).toFixed(4));
  fitFace();
  const ind = indic();
  ctx.digitsChanged = appliedIndic !== null && ind !== appliedIndic;
  appliedIndic = ind;
});

// Board width.
addApplier('board', (ctx) => {
  const cols = ctx.words ? (ctx.L.boardCells || ctx.cells) : 16;
  ctx.boardRebuilt = false;
  if (BOARD_N !== cols) {
    buildBoard(cols);
    ctx.boardRebuilt = true;
  }
});

// Strip width and drums.
addApplier('strip', (ctx) => {
  const now = new Date();
  if (STRIP_N !== ctx.cells) {
    buildStrip(ctx.cells);
    resetStripRotation();
    fitDrums();
    setStrip(stripText(now), false);
  } else {
    fitDrums();
    if (ctx.langChanged || ctx.digitsChanged) {
      resetStripRotation();
      setStrip(stripText(now), false);
    }
  }
});

// The board starts its rotation afresh, unless an alert's text waits for it.
addApplier('rotation', (ctx) => {
  if (ctx.langChanged || ctx.digitsChanged || ctx.boardRebuilt) {
    const waiting = boardOverride !== null || currentAlert() !== null;
    if (!waiting) {
      resetBoardRotation();
      setBoard(boardText(), false);
    }
  }
});

// Module heights, board size and the veil.
addApplier('layout', () => {
  applyLayout();
  applyBoardSize();
  applyDim(new Date());
});

/** The board-size height from the setting (a missing value counts as 13). */
function applyBoardSize() {
  const v = [11, 13, 15].includes(S.boardSize) ? S.boardSize : S.boardSize === undefined || S.boardSize === null ? 13 : 15;
  rootVar('--bdh-h', safeV(v + 'vh'));
}

/** Re-lays the page out when the screen turns between portrait and landscape. */
export function initLayoutProbes() {
  if (!PORTRAIT) return;
  const turned = () => {
    applyLayout();
    fitFace();
    refitAll();
  };
  if (typeof PORTRAIT.addEventListener === 'function') PORTRAIT.addEventListener('change', turned);
  else if (typeof PORTRAIT.addListener === 'function') PORTRAIT.addListener(turned);
}
