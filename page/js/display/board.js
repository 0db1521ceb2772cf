// The board: four rows of text modules that take the clock's place to show a
// phrase or an alert in large letters, and the page turn between the clock
// page (clock and strip) and the board page. During a turn the board lies over
// the clock; a mask per element hides the clock tile by tile under the board's
// modules as they appear (or shows it again as they go).

import { acknowledge, currentAlert } from '../state/alert_state.js';
import { BOARD_ROWS, boardRows, wordLang } from '../state/cell_layout.js';
import { boardSizeSig, fitBoardPanels, sizeBoardWordCells } from './fit.js';
import { START_JITTER, blankOf, newDigit, resetBoardCellsDealt, setDigit, startLater } from './flip.js';
import { langPool } from '../state/layouts.js';
import { phrasePool } from '../state/lines.js';
import { markBoardTime, setTurning, turning } from '../state/page_state.js';
import { driftTurn } from './protect.js';
import { render } from './schedule.js';
import { S } from '../state/settings.js';
import { BOARD_N, board, boardPool, setBoardN, setBoardRows } from './board_grid.js';
import { DRUM_MIN, dropModule, oneUnitFace, setStrip, stripRoom, stripText, wrapAt } from './strip.js';

/** Time over which every module of a turn starts (ms). */
const TURN_SPAN = 1400;
/** Safety margin after the last start before a turn finishes regardless (ms). */
const BLANK_MAX = 4000;
/** Head start of the middle rows when a text goes up (ms). */
const ROW_STEP = 110;
/** How far the outer tiles of a mask reach past the window's edges (px). */
const MASK_REACH = 600;

/** The page shown: "clock" or "board". */
export let page = 'clock';
/** The text last put on the board (during a turn to the board, the text it turns in with). */
export let boardShown = '';
/** Rotation position in the phrase pool. */
let boardIdx = 0;
/** A text to show once next (an alert's), or null. */
export let boardOverride = null;
/** The masks of a running turn: {cells, index, layers: [{el, tiles}], covered}, or null. */
let turnMask = null;
/** (target): a page turn has ended on `target`; run in the order added. */
const turnEndHooks = [];

/** The board element (not the rows of modules of the same name). */
function boardEl() {
  return document.getElementById('board');
}

/** Every board module, row by row. */
function boardCells() {
  return board.flat();
}

/** Rebuilds the board with four rows of `n` new modules. */
export function buildBoard(n) {
  setBoardN(n);
  for (const m of boardCells()) dropModule(m);
  const el = boardEl();
  if (el) for (const row of [...el.querySelectorAll(':scope > .row')]) row.remove();
  resetBoardCellsDealt();
  setBoardRows([]);
  for (let r = 0; r < BOARD_ROWS; r++) {
    const rowEl = document.createElement('div');
    rowEl.className = 'row';
    const row = [];
    for (let c = 0; c < n; c++) {
      const m = newDigit(true);
      m.strip = true;
      m.rank = r;
      m.col = c;
      row.push(m);
      rowEl.appendChild(m);
    }
    board.push(row);
    if (el) el.appendChild(rowEl);
  }
}

/** A text as four rows of BOARD_N faces, centred both ways. */
export function layoutMessage(text) {
  return boardRows(text, BOARD_N);
}

/** Delay of a module's start when a text goes up: the middle rows lead the outer ones. */
function rowLead(module) {
  const mid = (BOARD_ROWS - 1) / 2;
  const d = Math.abs(module.rank - mid);
  return ROW_STEP * (d - 0.5) / (mid - 0.5);
}

/** True while the board is on screen (its page, or a turn). */
function boardOnScreen() {
  return turning || document.body.classList.contains('page-board');
}

/** Shows a text on the board; animated, every module spins onto its face. */
export function setBoard(text, animate) {
  if (wordLang() && boardOnScreen()) {
    const el = boardEl();
    if (el && el.dataset.sized !== boardSizeSig()) {
      fitBoardPanels();
      sizeBoardWordCells();
    }
  }
  boardShown = text === undefined || text === null ? '' : String(text);
  const rows = layoutMessage(boardShown);
  for (const m of boardCells()) {
    const face = rows[m.rank] ? rows[m.rank][m.col] : undefined;
    if (face === undefined) continue;
    // Placing without a flap also stops a run still heading elsewhere (or to this face in an
    // older drum), so nothing keeps spinning through letters the board no longer shows.
    if (!animate) { setDigit(m, face, false, true); continue; }
    const delay = rowLead(m) + (S.random ? Math.floor(Math.random() * (START_JITTER + 1)) : 0);
    if (delay > 0) startLater(m, () => setDigit(m, face, true, true), delay);
    else setDigit(m, face, true, true);
  }
}

/** The next text for the board: the alert's, else a waiting override, else the next phrase. */
export function boardText() {
  const a = currentAlert();
  if (a) { boardOverride = null; return a.text; }
  if (boardOverride !== null) {
    const t = String(boardOverride);
    boardOverride = null;
    return t;
  }
  const pool = phrasePool();
  if (!pool.length) return '';
  const t = pool[wrapAt(boardIdx, pool.length)];
  boardIdx += 1;
  return t;
}

/** After an edit of the list: a board showing a phrase that left the pool moves on. */
export function boardDropOff() {
  if (currentAlert() || turning || page !== 'board' || boardShown === '') return;
  if (phrasePool().includes(boardShown)) return;
  const next = boardText();
  if (S.pages === 'auto' && next === '') {
    markBoardAt();
    goTo('clock');
    return;
  }
  if (S.pages === 'board') markBoardAt();
  setBoard(next, true);
}

/** Notes now as the time of the last page turn or board change. */
function markBoardAt() {
  markBoardTime();
}

/** Adds a hook run when a page turn has ended, with the page it turned to:
 * what changed while the board was turning can be put right once it stands. */
export function onTurnEnd(fn) {
  turnEndHooks.push(fn);
}

/** A turn has ended on `target`. */
function turnEnded(target) {
  for (const fn of turnEndHooks) fn(target);
}

/** Makes the page agree with the setting `pages`. */
export function applyPages() {
  if (S.pages === 'board') { if (page === 'clock') goTo('board'); }
  else if (page === 'board') goTo('clock');
}

/** A click on the board: acknowledges an alert or the missed count, else moves on. */
function boardClick(ev) {
  if (ev) ev.stopPropagation();
  // During a turn the board takes no pointer input.
  if (turning) return;
  if (acknowledge()) return;
  markBoardAt();
  if (S.pages === 'auto') goTo('clock');
  else setBoard(boardText(), true);
}

/** Wires the board's click (start-up, with the repeating timers). */
export function initBoard() {
  const el = boardEl();
  if (el) el.addEventListener('click', boardClick);
}

/** The stagger between module starts of a turn over `n` modules (ms). */
function turnStep(n) {
  return Math.min(40, Math.max(8, Math.round(TURN_SPAN / n)));
}

/** A random order of 0..n-1 (Fisher-Yates from the end). */
function scatter(n) {
  const a = [];
  for (let i = 0; i < n; i++) a.push(i);
  for (let i = n - 1; i > 0; i--) {
    const j = Math.floor(Math.random() * (i + 1));
    const t = a[i]; a[i] = a[j]; a[j] = t;
  }
  return a;
}

/** Turns to "clock" or "board". */
export function goTo(target) {
  if (turning || target === page || (target !== 'clock' && target !== 'board')) return;
  const body = document.body;
  setTurning(true);
  body.classList.add('turning');
  const cells = boardCells();
  if (!cells.length) {
    body.classList.remove('turning');
    driftTurn(target);
    page = target;
    body.classList.toggle('page-board', target === 'board');
    if (target === 'clock') {
      stripRoom();
      const now = new Date();
      render(now, true, true);
      setStrip(stripText(now), true);
    }
    setTurning(false);
    turnEnded(target);
    return;
  }
  const order = scatter(cells.length).map((i) => cells[i]);
  const step = turnStep(cells.length);
  let landed = 0;
  let over = false;
  let guard = 0;
  const finish = () => {
    if (over) return;
    over = true;
    clearTimeout(guard);
    page = target;
    body.classList.remove('turning');
    body.classList.toggle('page-board', target === 'board');
    for (const m of cells) m.classList.remove('gone');
    takeBack(cells);
    clearMask();
    setTurning(false);
    turnEnded(target);
  };
  const land = () => { landed += 1; if (landed >= cells.length) finish(); };
  guard = setTimeout(finish, cells.length * step + BLANK_MAX);
  if (target === 'board') {
    for (const m of cells) m.classList.add('gone');
    setBoard(boardText(), false);
    driftTurn(target);
    buildMask(cells);
    applyMask();
    order.forEach((m, n) => startLater(m, () => {
      coverTile(m, true);
      applyMask();
      m.classList.remove('gone');
      // The face the module is heading to: while it still flips, its shown face is only in passing.
      const face = m.want !== null && m.want !== undefined ? m.want : m.val;
      setDigit(m, face === null || face === undefined ? blankOf(m) : face, true, true, 0, land);
    }, n * step));
  } else {
    stripRoom();
    const now = new Date();
    render(now, false, false);
    setStrip(stripText(now), false);
    driftTurn(target);
    buildMask(cells);
    if (turnMask) turnMask.covered.fill(true);
    applyMask();
    lendBlank(cells);
    order.forEach((m, n) => startLater(m, () => {
      setDigit(m, blankOf(m), true, true, 0, () => {
        m.classList.add('gone');
        coverTile(m, false);
        applyMask();
        land();
      });
    }, n * step));
  }
}

/** Rounds a length to whole device pixels. */
function devicePx(v) {
  const ratio = window.devicePixelRatio || 1;
  return Math.round(v * ratio) / ratio;
}

/** Builds the masks of a turn: one tile per board module in the clock's and
 * the strip's own coordinates; all tiles start uncovered. */
function buildMask(cells) {
  let cols = 0;
  let rows = 0;
  for (const m of cells) { cols = Math.max(cols, m.col + 1); rows = Math.max(rows, m.rank + 1); }
  const rects = cells.map((m) => m.getBoundingClientRect());
  let gap = 0;
  if (rects.length >= 2) gap = Math.max(0, rects[1].left - rects[0].right);
  const half = gap / 2;
  const W = window.innerWidth;
  const H = window.innerHeight;
  const boxes = cells.map((m, i) => {
    const r = rects[i];
    let left = devicePx(r.left - half);
    let right = devicePx(r.right + half);
    let top = devicePx(r.top - half);
    let bottom = devicePx(r.bottom + half);
    if (m.col === 0) left = -MASK_REACH;
    if (m.col === cols - 1) right = W + MASK_REACH;
    if (m.rank === 0) top = -MASK_REACH;
    if (m.rank === rows - 1) bottom = H + MASK_REACH;
    return { row: m.rank, col: m.col, left, top, width: right - left, height: bottom - top };
  });
  const layers = [];
  for (const id of ['clock', 'strip']) {
    const el = document.getElementById(id);
    if (!el) continue;
    const r = el.getBoundingClientRect();
    const sx = el.offsetWidth > 0 && r.width > 0 ? r.width / el.offsetWidth : 1;
    const sy = el.offsetHeight > 0 && r.height > 0 ? r.height / el.offsetHeight : 1;
    layers.push({
      el,
      tiles: boxes.map((b) => ({
        row: b.row, col: b.col,
        x: (b.left - r.left) / sx, y: (b.top - r.top) / sy, w: b.width / sx, h: b.height / sy,
      })),
    });
  }
  turnMask = { cells, index: new Map(cells.map((m, i) => [m, i])), layers, covered: cells.map(() => false) };
}

/** Covers (hides the clock under) or uncovers a module's tile. */
function coverTile(m, on) {
  if (!turnMask) return;
  const i = turnMask.index.get(m);
  if (i !== undefined) turnMask.covered[i] = on;
}

const MASK_PROPS = ['mask-image', 'mask-position', 'mask-size', 'mask-repeat'];

/** Writes a mask on an element, in the standard and the prefixed properties. */
function setMask(el, images, positions, sizes) {
  const values = [images.join(','), positions.join(','), sizes.join(','), images.map(() => 'no-repeat').join(',')];
  MASK_PROPS.forEach((p, i) => {
    el.style.setProperty(p, values[i]);
    el.style.setProperty('-webkit-' + p, values[i]);
  });
}

/** Lengths in px for a mask layer. */
function maskPx(v) {
  return Math.round(v * 100) / 100 + 'px';
}

/** Shows each element only where its tiles are uncovered: runs of adjacent
 * uncovered tiles in a row become one mask layer. */
function applyMask() {
  if (!turnMask) return;
  const { covered } = turnMask;
  for (const layer of turnMask.layers) {
    const byRow = new Map();
    layer.tiles.forEach((t, i) => {
      if (covered[i]) return;
      if (!byRow.has(t.row)) byRow.set(t.row, []);
      byRow.get(t.row).push(t);
    });
    const images = [];
    const positions = [];
    const sizes = [];
    for (const tiles of byRow.values()) {
      tiles.sort((a, b) => a.col - b.col);
      let run = null;
      const flush = () => {
        if (!run) return;
        images.push('linear-gradient(#000,#000)');
        positions.push(maskPx(run.x) + ' ' + maskPx(run.y));
        sizes.push(maskPx(run.r - run.x) + ' ' + maskPx(run.b - run.y));
      };
      for (const t of tiles) {
        if (run && t.col === run.col + 1) {
          run.col = t.col;
          run.r = Math.max(run.r, t.x + t.w);
          run.y = Math.min(run.y, t.y);
          run.b = Math.max(run.b, t.y + t.h);
          continue;
        }
        flush();
        run = { col: t.col, x: t.x, y: t.y, r: t.x + t.w, b: t.y + t.h };
      }
      flush();
    }
    if (!images.length) setMask(layer.el, ['linear-gradient(transparent,transparent)'], ['0px 0px'], ['100% 100%']);
    else setMask(layer.el, images, positions, sizes);
  }
}

/** Removes the masks and forgets the tiles. */
function clearMask() {
  for (const id of ['clock', 'strip']) {
    const el = document.getElementById(id);
    if (!el) continue;
    for (const p of MASK_PROPS) { el.style.removeProperty(p); el.style.removeProperty('-webkit-' + p); }
  }
  turnMask = null;
}

/** Gives each module whose drum lacks its blank face a copy with the blank added. */
function lendBlank(cells) {
  for (const m of cells) {
    const own = m.drum;
    const blank = blankOf(m);
    if (own === undefined || own === null || own.includes(blank)) continue;
    m.lent = own;
    m.drum = Array.isArray(own) ? own.concat(blank) : own + blank;
  }
}

/** Gives lent drums back. */
function takeBack(cells) {
  for (const m of cells) {
    if (!('lent' in m)) continue;
    m.drum = m.lent;
    delete m.lent;
  }
}

/** Per-cell letter drums, [row][col]: the blank, the digits seen there in
 * order, the other faces seen there, topped up from the language's pool. */
export function boardCharDrum() {
  const seen = [];
  for (let r = 0; r < BOARD_ROWS; r++) {
    const row = [];
    for (let c = 0; c < BOARD_N; c++) row.push(new Set());
    seen.push(row);
  }
  for (const line of boardPool()) {
    const rows = layoutMessage(line);
    for (let r = 0; r < BOARD_ROWS; r++) for (let c = 0; c < BOARD_N; c++) seen[r][c].add(rows[r][c]);
  }
  const pool = Array.from(langPool());
  const isDigit = (f) => f.length === 1 && f >= '0' && f <= '9';
  return seen.map((row) => row.map((faces) => {
    const all = [...faces];
    const order = [' '].concat(all.filter(isDigit).sort(), all.filter((f) => !isDigit(f)));
    const out = [];
    const has = new Set();
    const put = (f) => { if (oneUnitFace(f) && !has.has(f)) { has.add(f); out.push(f); } };
    for (const f of order) put(f);
    for (const f of pool) { if (out.length >= DRUM_MIN) break; put(f); }
    return out.join('');
  }));
}

/** The word drum of every board column: the empty word, then every distinct
 * word of the pool in order of first appearance. */
export function boardCellDrums() {
  const out = [''];
  const has = new Set(out);
  for (const line of boardPool()) {
    for (const w of line.split(/\s+/)) if (w !== '' && !has.has(w)) { has.add(w); out.push(w); }
  }
  return out;
}

/** The board's rotation starts again at its first text. */
export function resetBoardRotation() {
  boardIdx = 0;
}
