// The current alert and the missed count: at most one alert (a reminder's or
// the countdown's) holds the board and then the ticker until it is
// acknowledged; alerts that end unseen add to the missed count, which the
// ticker shows until acknowledged. The strip, the board and the time loop
// read this state.

/** The alert holding the display ({ text, raw, ... }), or null. */
let alert = null;
/** Alerts that ended unseen. */
let missed = 0;
/** An alert's text riding on the drums while it is shown per cell, or "". */
export let alertDrumText = '';

/** The alert that holds the display now, or null. */
export function currentAlert() {
  return alert !== null && typeof alert.text === 'string' ? alert : null;
}

/** The number of alerts that ended unseen. */
export function missedCount() {
  return missed > 0 ? missed : 0;
}

/** A click or key on the display: acknowledges the current alert, or else the
 * missed count. True when there was something to acknowledge. */
export function ackAlert() {
  if (currentAlert()) {
    alert = null;
    alertDrumText = '';
    return true;
  }
  if (missed > 0) {
    missed = 0;
    return true;
  }
  return false;
}
