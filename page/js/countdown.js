// The countdown's state: running, finished and not yet acknowledged, or
// paused, and the seconds left. The clock's drawing, the time loop and the
// page turns read it; the panel's timer controls change it.

import { render } from './schedule.js';

/** on: running; done: reached zero, not yet acknowledged; end: when it
 * reaches zero (ms since the epoch, while running); left: whole seconds left
 * while paused, else 0. */
export const count = { on: false, done: false, end: 0, left: 0 };

/** Whole seconds left: 0 when finished, the paused seconds when not running,
 * else the rounded time to the end (never below 0). */
export function countLeft() {
  if (count.done) return 0;
  if (!count.on) return count.left;
  return Math.max(0, Math.round((count.end - Date.now()) / 1000));
}

/** The countdown is running, paused, or finished and not yet acknowledged
 * (the clock shows the time left). */
export function countdownActive() {
  return count.on || count.done || count.left > 0;
}

/** The countdown is running (its seconds drive the tick). */
export function countdownRunning() {
  return count.on;
}

/** The countdown reached zero: finished, waiting to be acknowledged; the
 * clock shows the zero state (flipping when the page is visible). The time
 * loop is not re-armed until the countdown is acknowledged. */
export function countEnd() {
  count.on = false;
  count.done = true;
  count.left = 0;
  render(new Date(), !document.hidden, false);
}
