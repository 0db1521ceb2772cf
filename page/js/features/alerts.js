// The current alert and the missed count, and when reminders are due. At most
// one alert (a reminder's or the countdown's) takes the board for a minute and
// then the ticker strip until it is acknowledged; alerts that end unseen add
// to the missed count, which the ticker shows until acknowledged. Reminder
// minutes the page did not see (hidden, or the machine asleep) are caught up
// here, up to eight days back; while hidden a wake timer is armed for the next
// due minute. The strip, the board, the time loop and the HUD read this state.

import { boardShown, boardText, goTo, onTurnEnd, page, setBoard } from '../display/board.js';
import { timerChime } from '../display/chime.js';
import { alarm, countHeld } from '../state/countdown_state.js';
import { fitDrums, refitDrums } from '../display/drumfit.js';
import { boardLang, drumSig } from '../state/layouts.js';
import { listSetting } from '../rules/line_format.js';
import { listModel, reminders } from '../state/lines.js';
import { onPagesStep, onWallSetBack } from '../display/loop.js';
import { markBoardTime, markStripTime, turning } from '../state/page_state.js';
import { EVENTS, emit } from '../rules/bus.js';
import { alert, alertDrumText, currentAlert, missed, setAlert, onAcknowledge, setAlertDrumText, setMissed } from '../state/alert_state.js';
import { S, save } from '../state/settings.js';
import { setStrip, stripRoom, stripShown, stripText } from '../display/strip.js';

/** The minute an alert holds the board. */
export const REM_HOLD_MS = 60000;
/** How long an alert that was never shown stays showable. */
export const REM_LIFE_MS = 3600000;
/** The furthest a catch-up looks back and the wake timer looks ahead (8 days). */
export const REM_SPAN_MS = 691200000;
/** How late after its minute the wake timer fires. */
const WAKE_LATE_MS = 20;
const MINUTE = 60000;

/** Minutes whose reminder has fired today: "month/day hour:minute". */
const fired = new Set();
/** Reminder minutes have been examined up to this time (ms). */
let remUpTo = Date.now();
/** The wake timer, armed only while the page is hidden. */
let wakeTimer = null;
/** An alert was cleared while the board was turning in with its text: once
 * the turn ends, the board must not keep showing it. */
let clearedInTurn = false;
/** The minute last examined for due reminders and the settings that list
 * them then: looking again within that minute with the same list can find
 * nothing new, so the page's every-second look does no work. */
const looked = { minute: NaN, zone: NaN, custom: undefined, hidden: undefined, days: undefined };

/** The start of the minute holding `ms`. */
function minuteOf(ms) {
  const d = new Date(ms);
  d.setSeconds(0, 0);
  return d.getTime();
}

/** The fired-set key of a minute, and the part of it that names the day. */
function dayKey(d) {
  return d.getMonth() + '/' + d.getDate() + ' ';
}
function minuteKey(d) {
  return dayKey(d) + d.getHours() + ':' + d.getMinutes();
}

/** A reminder is due at the minute of `now`: its hour and minute, and one of its days (or once). */
export function remIsDue(r, now) {
  if (r.hour !== now.getHours() || r.minute !== now.getMinutes()) return false;
  if (r.days === 'once') return true;
  const iso = now.getDay() || 7;
  return Array.isArray(r.days) && r.days.includes(iso);
}

/** Raises an alert. `timer`: the countdown's; `raw`: the reminder's line; `at`:
 * the minute of a reminder caught up late, or 0 (shown at once when visible). */
export function startAlert(text, mode, timer, raw, at) {
  const now = Date.now();
  if (alert && alert.shows === 0) setMissed(missed + 1);
  setAlert({
    text: String(text),
    mode: mode || '',
    timer: !!timer,
    raw: raw === undefined ? null : raw,
    shows: 0,
    showUntil: 0,
    rang: false,
    due: at || minuteOf(now),
    endAt: (at || now) + REM_LIFE_MS,
  });
  remHud();
  if (!at && !document.hidden) showAlert();
}

/** An alert that was never shown can still be shown: the countdown's always,
 * a reminder's until its hour is over. */
function canShow(a) {
  return a.timer || a.shows > 0 || Date.now() <= a.endAt;
}

/** Puts the current alert on the display: the strip, or the board for a minute. */
function showAlert() {
  const a = alert;
  if (!a) return;
  if (alertDrumText !== a.text) {
    setAlertDrumText(a.text);
    fitDrums();
  }
  a.shows += 1;
  const onStrip = !a.timer && (S.pages === 'clock' || (countHeld() && S.pages !== 'board'));
  if (onStrip) {
    if (page === 'clock' && !turning) {
      stripRoom();
      setStrip(a.text, true);
    }
  } else {
    a.showUntil = Date.now() + REM_HOLD_MS;
    if (page === 'board' && !turning) setBoard(boardText(), true);
    else goTo('board');
  }
  if (!a.timer && !a.rang) ring(a);
}

/** Rings the chime for an alert (once); a chime that cannot sound now stays
 * due and rings when the page shows again. */
function ring(a) {
  a.rang = true;
  alarm.chime = true;
  timerChime();
}

/** One second of the current alert's life (the page-turn timer's first
 * step). True when that timer must do nothing else in this second. */
export function runAlert() {
  const a = alert;
  if (!a) return false;
  const now = Date.now();
  if (a.showUntil) {
    if (now < a.showUntil) return true;
    a.showUntil = 0;
    if (page === 'board' && S.pages !== 'board') {
      markBoardTime();
      goTo('clock');
    }
    return true;
  }
  if (a.shows === 0) {
    if (!canShow(a)) clearAlert(false);
    else showAlert();
    return true;
  }
  if (page === 'clock' && !turning && stripShown !== a.text) {
    stripRoom();
    setStrip(a.text, true);
  }
  return false;
}

/** Ends the current alert; without `seen` it counts as missed. */
export function clearAlert(seen) {
  const was = alert;
  if (!seen) setMissed(missed + 1);
  setAlert(null);
  remHud();
  if (alertDrumText !== '' || (!seen && boardLang().perCell)) {
    setAlertDrumText('');
    fitDrums();
  }
  markStripTime();
  // During a turn `page` is still the page it leaves: a turn to the board
  // that carries this alert's text lands first, then leaves it.
  if (was && turning && page === 'clock' && boardShown === was.text) clearedInTurn = true;
  if (was && page === 'board' && !turning && leaveAlertBoard()) return;
  stripRoom();
  setStrip(stripText(new Date()), true);
}

/** The board stands showing an alert that is gone: it shows what it would
 * without it, the clock again, or in mode "board" the next board text. True
 * when the page turns to the clock. */
function leaveAlertBoard() {
  markBoardTime();
  if (S.pages !== 'board') {
    goTo('clock');
    return true;
  }
  setBoard(boardText(), true);
  return false;
}

/** A turn has ended: a board that turned in with an alert cleared meanwhile leaves it at once. */
function afterTurn(target) {
  if (!clearedInTurn) return;
  clearedInTurn = false;
  if (target === 'board') leaveAlertBoard();
}

/** The user acknowledges: the alert, else the missed count. True when there
 * was something to acknowledge (a click that did it does nothing else). */
export function ackAlert() {
  if (alert) {
    clearAlert(true);
    return true;
  }
  if (missed > 0) {
    setMissed(0);
    markStripTime();
    stripRoom();
    setStrip(stripText(new Date()), true);
    return true;
  }
  return false;
}

/** A line without its old "!" mark and the spaces after it. */
function bare(line) {
  return String(line).trim().replace(/^! */, '');
}

/** After an edit of the list: the reminder alert on display follows its line,
 * and ends (as seen) when the line is gone. */
export function remSyncAlert() {
  // An edit may have put a reminder on the current minute (days changed in place, too).
  looked.minute = NaN;
  if (document.hidden) {
    remUpTo = Date.now();
    remArm();
  }
  if (!alert || alert.timer) return;
  const want = bare(alert.raw);
  const hit = listModel().reminders.find((r) => bare(r.line) === want);
  if (!hit) clearAlert(true);
  else alert.raw = hit.line;
}

/** The reminder of `line` was switched off: its alert on display ends, as seen. */
export function remLineOff(line) {
  if (alert && !alert.timer && String(alert.raw).trim() === String(line).trim()) clearAlert(true);
}

/** Fires the reminder due at the minute of `now` (once per minute a day); the
 * last due reminder in text order wins. `late`: a minute caught up afterwards. */
export function checkReminders(now, late) {
  const key = minuteKey(now);
  if (fired.has(key)) return;
  let hit = null;
  for (const r of reminders()) if (remIsDue(r, now)) hit = r;
  if (!hit) return;
  const day = dayKey(now);
  for (const k of [...fired]) if (!k.startsWith(day)) fired.delete(k);
  fired.add(key);
  startAlert(hit.text, '', false, hit.line, late ? minuteOf(now.getTime()) : 0);
  if (hit.days === 'once') {
    // A one-shot reminder that has rung shows as switched off.
    const sig = drumSig();
    S.hidden = listSetting(S.hidden).filter((l) => l !== hit.line).concat(hit.line);
    save();
    refitDrums(sig);
    // The list editor shows it switched off.
    emit(EVENTS.listChanged);
  }
}

/** Examines every reminder minute since the last look (at most 8 days back),
 * then the current one. `shown`: the page has just become visible. */
export function remCatchUp(shown) {
  const before = alert;
  const now = Date.now();
  const cur = minuteOf(now);
  let from = minuteOf(remUpTo) + MINUTE;
  if (from < cur - REM_SPAN_MS) from = cur - REM_SPAN_MS;
  remUpTo = now;
  // The zone counts too: a new time zone puts another local time on the same minute.
  const zone = new Date(now).getTimezoneOffset();
  if (from >= cur && looked.minute === cur && looked.zone === zone && looked.custom === S.custom &&
    looked.hidden === S.hidden && looked.days === S.remDays) return;
  looked.minute = cur;
  looked.zone = zone;
  looked.custom = S.custom;
  looked.hidden = S.hidden;
  looked.days = S.remDays;
  if (from < cur) {
    const rems = reminders();
    if (rems.length) {
      for (let t = from; t < cur; t += MINUTE) {
        const d = new Date(t);
        if (rems.some((r) => remIsDue(r, d))) checkReminders(d, true);
      }
    }
  }
  checkReminders(new Date(now), false);
  const a = alert;
  if ((document.hidden || shown) && a && a !== before && !a.timer && !a.rang && a.shows === 0 && canShow(a)) ring(a);
}

/** The next minute after the last look, within 8 days, at which a reminder is due; or 0. */
export function remNextAt() {
  const rems = reminders();
  if (!rems.length) return 0;
  const first = minuteOf(remUpTo) + MINUTE;
  for (let t = first; t < first + REM_SPAN_MS; t += MINUTE) {
    const d = new Date(t);
    if (rems.some((r) => remIsDue(r, d))) return t;
  }
  return 0;
}

/** Arms the wake timer for the next due minute, only while the page is hidden. */
export function remArm() {
  clearTimeout(wakeTimer);
  wakeTimer = null;
  if (!document.hidden) return;
  const at = remNextAt();
  if (!at) return;
  wakeTimer = setTimeout(() => {
    wakeTimer = null;
    if (!document.hidden) return;
    remCatchUp();
    remArm();
  }, Math.max(0, at + WAKE_LATE_MS - Date.now()));
}

/** Announces the alert now up (or none), for the HUD's dismiss button. */
export function remHud() {
  emit(EVENTS.alertChanged, alert);
}

/** The wall clock was set back by `back` ms: the alert's times move with it. */
export function alertsSetBack(back) {
  remUpTo -= back;
  if (!alert) return;
  if (alert.showUntil) alert.showUntil -= back;
  alert.due -= back;
  alert.endAt -= back;
}

/** Page visibility: hidden, catch up and arm the wake timer; shown, catch up
 * (ringing for what came due unseen). */
function remVisibility() {
  if (document.hidden) {
    remCatchUp();
    remArm();
  } else {
    clearTimeout(wakeTimer);
    wakeTimer = null;
    remCatchUp(true);
  }
}

/** Start-up: reminder timing follows the page's visibility; a page loaded
 * hidden arms its wake timer on the next turn. */
export function initReminders() {
  // Every second: reminders that fell due; an alert up has the display.
  onPagesStep(() => {
    remCatchUp();
    return !!currentAlert() && runAlert();
  });
  onWallSetBack((back) => alertsSetBack(back));
  onAcknowledge(() => ackAlert());
  onTurnEnd(afterTurn);
  document.addEventListener('visibilitychange', remVisibility);
  if (document.hidden) setTimeout(remArm, 0);
}
