// Gives every strip and board module its drum (per language, per cell or
// shared), and assigns them again when an edit of the user's lines changes
// what the drums must carry.

import { boardCellDrums, boardCharDrum } from './board.js';
import { board } from './board_grid.js';
import { refitAll } from './fit.js';
import { boardDrum, boardLang, drumSig, langPool } from '../state/layouts.js';
import { perCellNow } from '../state/lines.js';
import { restart } from './loop.js';
import { cellDrums, strip, stripLines } from './strip.js';

/** Whether drums are built per position now: the language lays out per cell, or an
    alert's text is driving the drums. */
function perCellMode() {
  return !!boardLang().perCell || perCellNow();
}

/** Gives every strip and board module its drum, then fits the faces to the modules. */
export function fitDrums() {
  const row = boardLang();
  const perCell = perCellMode();
  const stripMods = strip;
  const boardRows = board;
  const letters = boardDrum();
  const pool = langPool();

  if (perCell) {
    const drums = cellDrums(stripLines(), pool) || [];
    stripMods.forEach((m, j) => { m.drum = drums[j] && drums[j].length ? drums[j] : pool; });
  } else {
    stripMods.forEach(m => { m.drum = letters; });
  }

  if (row.words) {
    const words = boardCellDrums();
    boardRows.forEach(r => r.forEach(m => { m.drum = words; }));
  } else if (perCell) {
    const drums = boardCharDrum() || [];
    boardRows.forEach((r, i) => r.forEach((m, j) => {
      const rank = m.rank !== undefined ? m.rank : i;
      const col = m.col !== undefined ? m.col : j;
      const d = drums[rank] && drums[rank][col];
      m.drum = d && d.length ? d : pool;
    }));
  } else {
    boardRows.forEach(r => r.forEach(m => { m.drum = letters; }));
  }

  for (const m of stripMods) { m.strip = true; m.text = true; }
  for (const r of boardRows) for (const m of r) { m.strip = true; m.text = true; }

  refitAll();
}

/** After an edit of the user's lines: when the drums' signature moved away from
    `previous`, the drums are assigned again and the clock is drawn anew. */
export function refitDrums(previous) {
  if (drumSig() === previous) return;
  fitDrums();
  restart(false);
}
