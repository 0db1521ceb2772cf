// Applying the settings record to the page: every change ends in the
// settings' commit(), which announces it (applyChange runs applyAll()) and
// stores the record. applyAll() normalises a few
// fields, sets the theme, the body classes and style variables, rebuilds strip
// and board when the language needs other widths, gives every module its
// drum, and lays clock, strip and board out for the window.

import { currentAlert } from './alert_state.js';
import { applyAwake, deskApp } from './awake.js';
import { boardOverride, boardText, buildBoard, resetBoardRotation, setBoard } from './board.js';
import { BOARD_N } from './board_grid.js';
import { applyFace, fitFace, narrowDigits } from './clock.js';
import { setClass } from './dom.js';
import { indic } from './digits.js';
import { fitDrums } from './drumfit.js';
import { syncHud } from './hud.js';
import { refitAll } from './fit.js';
import { applyLang } from './language.js';
import { panelAfterTexts, sync } from './panel.js';
import { BOARD, boardLang } from './layouts.js';
import { render } from './schedule.js';
import { applyDim, applyDimNow, clearDrift, driftOn, placeDrift } from './protect.js';
import { S, commit, resetRecord } from './settings.js';
import { actx, releaseAudio } from './sound.js';
import { STRIP_N, buildStrip, resetStripRotation, setStrip, stripRoom, stripText } from './strip.js';
import { T } from './texts.js';
import { vintageTextures } from './themes.js';
import { runAppliers } from './appliers.js';
import { PORTRAIT, applyLayout, rootVar, safeV } from './page_layout.js';

/** The language and digit style last applied (null before the first run). */
let appliedLang = null;
let appliedIndic = null;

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

/** Applies the whole settings record to the page. */
export function applyAll() {
  const body = document.body;
  const root = document.documentElement;

  // 1-3: derived and retired values.
  protectGuards();
  S.night = true;
  if (['premium', 'black', 'grey'].includes(S.theme)) S.theme = 'classic';
  if (Array.isArray(S.favs) && S.favs.includes('grey')) S.favs = S.favs.filter((f) => f !== 'grey');
  if (S.boardSize === 18) S.boardSize = 15;
  if (S.drumClock === 'full') S.drumClock = 'num';
  if (deskApp() && !S.awakeDesk) { S.awake = true; S.awakeDesk = true; }

  // 4: theme and light flags.
  const th = S.theme || 'classic';
  if (th === 'vintage') vintageTextures();
  body.dataset.theme = th;
  runAppliers('theme', th);
  const light = boardIsLight();
  setClass(body, 'uilight', S.uiTheme === 'light' || (S.uiTheme !== 'dark' && (th === 'paper' || (th.startsWith('pack:') && light))));
  setClass(body, 'lightboard', light);

  // 5: keep-awake.
  applyAwake();

  // 6: drift, face, strip presence, case, separators.
  setClass(body, 'nodrift', !S.drift);
  if (!driftOn()) clearDrift();
  applyFace();
  stripRoom();
  setClass(body, 'cabinet', S.cabinet);
  setClass(root, 'cabinet', S.cabinet);
  setClass(body, 'colon-gap', S.colon === 'gap');
  setClass(body, 'colon-solid', S.colon === 'solid');
  if (driftOn()) placeDrift();

  // 7-8: board language; a new language brings its 12/24-hour default.
  const L = boardLang();
  body.dataset.board = boardCode();
  let langChanged = false;
  if (S.lang !== appliedLang) {
    langChanged = appliedLang !== null;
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

  // 9-10: cells and fonts of the language, strip scale, face fit.
  const square = !!(L && L.square);
  const words = !!(L && L.words);
  setClass(body, 'langfont', !!(L && L.font));
  setClass(body, 'squarecells', square);
  setClass(root, 'squarecells', square);
  setClass(body, 'wordcells', words);
  rootVar('--board-font', L && L.font ? L.font : '');
  const cells = L && L.cells > 0 ? L.cells : 26;
  const units = words ? 0 : cells * (square ? 1 : 0.70);
  rootVar('--sdh-k', (units > 18.2 ? 18.2 / units : 1).toFixed(4));
  fitFace();
  const ind = indic();
  const digitsChanged = appliedIndic !== null && ind !== appliedIndic;
  appliedIndic = ind;

  // 11: board width.
  let boardRebuilt = false;
  const cols = words ? (L.boardCells || cells) : 16;
  if (BOARD_N !== cols) {
    buildBoard(cols);
    boardRebuilt = true;
  }

  // 12: strip width and drums.
  const now = new Date();
  if (STRIP_N !== cells) {
    buildStrip(cells);
    resetStripRotation();
    fitDrums();
    setStrip(stripText(now), false);
  } else {
    fitDrums();
    if (langChanged || digitsChanged) {
      resetStripRotation();
      setStrip(stripText(now), false);
    }
  }

  // 13: the board starts its rotation afresh.
  if (langChanged || digitsChanged || boardRebuilt) {
    const waiting = boardOverride !== null || currentAlert() !== null;
    if (!waiting) {
      resetBoardRotation();
      setBoard(boardText(), false);
    }
  }

  // 14: layout, then the panel, texts, list, HUD and update line.
  applyLayout();
  applyBoardSize();
  sync();
  applyDim(new Date());
  applyLang();
  panelAfterTexts();
  syncHud();
  runAppliers('last');
}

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

/** The Reset button: after `confirm(message, action)` resolves true, every
 * setting goes back to its default (the user's lines, theme, favourites,
 * sync key, statistics id and update state included; stored theme packs and
 * the last settings tab stay), is applied and saved, and the clock is drawn
 * anew. Resolves to whether the reset happened. */
export async function resetSettings(confirm) {
  const lines = String(S.custom || '').split('\n').filter((l) => l.trim() !== '').length;
  let message = T('reset.ask');
  if (lines > 0) message += '\n\n' + lines + T('reset.lines');
  const ok = await confirm(message, T('misc.114'));
  if (!ok) return false;
  resetRecord();
  commit();
  render(new Date(), false, false);
  return true;
}
