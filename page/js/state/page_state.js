// The page's times and its turn in progress: when the ticker and the board
// last changed, and whether a page turn runs. The loop reads the times, the
// board and the ticker restart them, and screen protection waits out a turn,
// without these parts importing one another.

/** Wall-clock times of the last ticker change, and of the last page turn or
 * board change (the last input's is screen protection's `idleAt`). */
export let stripAt = Date.now();
export let boardAt = Date.now();
/** A page turn runs (between the clock and the board). */
export let turning = false;

/** The ticker's time restarts now (a click on it, a fresh rotation). */
export function markStripTime() {
  stripAt = Date.now();
}

/** The board's time restarts now (a click on it, a page turn). */
export function markBoardTime() {
  boardAt = Date.now();
}

/** Sets the ticker's and the board's times (the loop: a step, or the wall clock set back). */
export function setStripAt(ms) {
  stripAt = ms;
}

export function setBoardAt(ms) {
  boardAt = ms;
}

/** The board starts or ends a page turn. */
export function setTurning(on) {
  turning = on;
}
