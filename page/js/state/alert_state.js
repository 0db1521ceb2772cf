// The alert that holds the display (a reminder's or the countdown's) and the
// count of missed ones, apart from the alerts' queue and timers: the loop,
// the board, the strip and the controls read them, and a click acknowledges
// through acknowledge(), without knowing how alerts come and go.

/** The alert holding the display, or null: { text, mode, timer, raw, shows,
 * showUntil, rang, due, endAt } (see startAlert). */
export let alert = null;

/** The alert that holds the display now, or null. */
export function currentAlert() {
  return alert;
}

/** Puts an alert up (or none, with null). */
export function setAlert(a) {
  alert = a;
}

/** Alerts that ended without being seen. */
export let missed = 0;
/** An alert's text that the board's and strip's drums carry while it is up, or "". */
export let alertDrumText = '';

/** The number of alerts that ended unseen. */
export function missedCount() {
  return missed;
}

export function setMissed(n) {
  missed = n;
}

export function setAlertDrumText(text) {
  alertDrumText = text;
}

/** (): acknowledges what is up; true when there was something. */
const ackHooks = [];

/** Adds what a click or key on the display acknowledges. */
export function onAcknowledge(fn) {
  ackHooks.push(fn);
}

/** The user acknowledges what is up (an alert, else the missed count); true
 * when there was something to acknowledge. */
export function acknowledge() {
  for (const fn of ackHooks) if (fn()) return true;
  return false;
}
