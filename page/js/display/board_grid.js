// The board's modules and the lines its drums are built from: the board
// builds and turns them, while the fitting and the ticker read them here
// without importing the board.

import { alertDrumText } from '../state/alert_state.js';
import { phrasePool } from '../state/lines.js';

/** Modules per row. */
export let BOARD_N = 16;
/** The rows of modules, top to bottom. */
export let board = [];

/** The board is rebuilt: modules per row. */
export function setBoardN(n) {
  BOARD_N = n;
}

/** The board is rebuilt: its (new) rows of modules. */
export function setBoardRows(rows) {
  board = rows;
}

/** The lines the board's drums are built from: the phrase pool and the text
 * of the alert that drives the drums. */
export function boardPool() {
  const pool = phrasePool();
  if (alertDrumText !== '' && !pool.includes(alertDrumText)) {
    return pool.concat(alertDrumText);
  }
  return pool;
}
