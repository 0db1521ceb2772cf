// The countdown's state, apart from the timer that drives it: the clock, the
// time loop, the page turns and the alerts read it without knowing the
// countdown's controls, its alarm or its chime.

/** on: running; done: reached zero, not yet acknowledged; end: when it
 * reaches zero (ms since the epoch, while running); left: whole seconds left
 * while paused, else 0. */
export const count = { on: false, done: false, end: 0, left: 0 };

/** The alarm still to come: the chime (reminder alerts set it too) and the
 * countdown's alert on the board. */
export const alarm = { chime: false, alert: false };

/** Whole seconds left: 0 when finished, the paused seconds when not running,
 * else the rounded time to the end (never below 0). */
export function countLeft() {
  if (count.done) return 0;
  if (!count.on) return count.left;
  return Math.max(0, Math.round((count.end - Date.now()) / 1000));
}

/** The countdown is running, paused, or finished and not yet acknowledged
 * (the clock shows the time left). */
export function countOn() {
  return count.on || count.done || count.left > 0;
}

/** The countdown is running or paused: it keeps the clock page. */
export function countHeld() {
  return count.on || count.left > 0;
}

/** The countdown is running (its seconds drive the tick). */
export function countdownRunning() {
  return count.on;
}
