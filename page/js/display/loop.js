// The page's time loop: one self-re-arming tick aimed 12 ms past each minute
// (or second), and the repeating tasks that keep deadlines honest when the
// wall clock is set back and turn pages, rotate the ticker and track idleness.
// Each tick also sets the dimming for its time.

import { currentAlert } from '../state/alert_state.js';
import { applyPages, boardText, goTo, page, setBoard } from './board.js';
import { boardAt, setBoardAt, setStripAt, stripAt, turning } from '../state/page_state.js';
import { count, countHeld, countOn, countdownRunning } from '../state/countdown_state.js';
import { hhmm, pad2 } from '../state/plans.js';
import { IDLE_UI_MS, applyDim, driftSteady, driftTick, idleAt, idleSetBack } from './protect.js';
import { render, timeModules } from './schedule.js';
import { addTask, startTasks } from '../rules/scheduler.js';
import { S } from '../state/settings.js';
import { advanceStrip, dayLine, setStrip, stripShown, stripText, tickerHas } from './strip.js';

const TICK_LATE_MS = 12;
const GUARD_MS = 1000;

/** The pending tick. */
let timer = null;
/** restart() has drawn the clock for the tick it runs at once: that tick draws no more. */
let drawn = false;
/** Wall clock minus the page's monotonic clock, at the last guard run. */
let wallSkew = Date.now() - performance.now();
/** The text last written for screen readers. */
let saidLast = '';

// What the features hang on the loop, each in the order it was added: the
// loop runs them without knowing the features.
/** (back ms): the wall clock was set back; move the deadlines with it. */
const setBackHooks = [];
/** (): before the pages step; one that returns true has the display this second. */
const pagesHooks = [];
/** (): every second with the idle step. */
const idleHooks = [];
/** (): the running countdown reached zero. */
const countdownDueHooks = [];

/** Adds a hook run when the wall clock was set back by a second or more. */
export function onWallSetBack(fn) {
  setBackHooks.push(fn);
}

/** Adds a hook run every second before the page mode and page turns; when it
 * returns true the rest of that step waits for the next second. */
export function onPagesStep(fn) {
  pagesHooks.push(fn);
}

/** Adds a hook run every second after the idle state and the drift's check. */
export function onIdleStep(fn) {
  idleHooks.push(fn);
}

/** Adds a hook run when the tick finds the running countdown at zero. */
export function onCountdownDue(fn) {
  countdownDueHooks.push(fn);
}

/** One turn of the loop: announce, draw, re-arm. */
export function tick() {
  if (timer) { clearTimeout(timer); timer = null; }
  const now = new Date();
  announce(now);
  if (!drawn && !turning && page === 'clock') draw(now, !document.hidden);
  drawn = false;
  driftSteady(now);
  applyDim(now);
  if (countdownRunning() && !(Number(count.end) - now.getTime() > 0)) {
    for (const fn of countdownDueHooks) fn();
    return;
  }
  // While hidden the countdown's own wake timer ends it; the clock rests.
  if (document.hidden && countOn()) return;
  armTick(now);
}

/** Arms the next tick without drawing now: 12 ms past the next countdown
 * second while it runs, else past the next second or minute. */
export function armTick(now = new Date()) {
  if (timer) { clearTimeout(timer); timer = null; }
  if (countdownRunning()) {
    let over = (Number(count.end) - now.getTime()) % 1000;
    if (over <= 0) over += 1000;
    timer = setTimeout(tick, over + TICK_LATE_MS);
    return;
  }
  const period = S.seconds ? 1000 : 60000;
  const elapsed = S.seconds ? now.getMilliseconds() : now.getSeconds() * 1000 + now.getMilliseconds();
  timer = setTimeout(tick, period - elapsed + TICK_LATE_MS);
}

/** Drops the pending tick (the page hidden while a countdown is on). */
export function stopTick() {
  if (timer) { clearTimeout(timer); timer = null; }
}

/** Draws the clock for `now`; on the clock page at second 0 of the minute the
 * setting names, the whole clock flips. */
function draw(now, animate) {
  const whole = !turning && page === 'clock' && now.getSeconds() === 0 &&
    (S.flipAll === 'always' || (S.flipAll === 'hour' && now.getMinutes() === 0));
  render(now, animate, whole);
}

/** Draws the clock now and runs the loop afresh. The clock is drawn once: a
 * second draw would restart the modules still waiting for their turn in the
 * ripple, and they would land with the column before them. */
export function restart(animate) {
  if (timer) { clearTimeout(timer); timer = null; }
  const now = new Date();
  draw(now, !!animate);
  applyDim(now);
  drawn = true;
  try { tick(); } finally { drawn = false; }
}

/** Writes the time for screen readers when it changed. */
function announce(now) {
  let h = now.getHours();
  let text;
  if (S.h24) {
    text = h + ':' + pad2(now.getMinutes());
  } else {
    const pm = h >= 12;
    h = h % 12 || 12;
    text = h + ':' + pad2(now.getMinutes()) + (pm ? ' PM' : ' AM');
  }
  if (text === saidLast) return;
  saidLast = text;
  const say = document.getElementById('say');
  if (say) say.textContent = text;
}

/** The time as the four time modules should show it. */
function faceNow() {
  return hhmm(new Date());
}

/** Moves every wall-clock deadline back when the wall clock was set back by
 * a second or more. A set-forward needs nothing: deadlines simply fall due. */
function wallSetBack() {
  const skew = Date.now() - performance.now();
  const back = wallSkew - skew;
  wallSkew = skew;
  if (back < 1000) return 0;
  setStripAt(stripAt - back);
  setBoardAt(boardAt - back);
  idleSetBack(back);
  if (countdownRunning()) count.end -= back;
  for (const fn of setBackHooks) fn(back);
  return back;
}

/** Every second: the set-back guard, then repair a face that fell behind. */
function guardTick() {
  wallSetBack();
  if (document.hidden || turning || page !== 'clock' || countOn()) return;
  const mods = timeModules();
  if (!mods[0]) return;
  for (const m of mods) if (m.val === null || m.t || m.st) return;
  if (mods.map((m) => m.val).join('') !== faceNow()) restart(true);
}

/** Every second: the page mode, the date roll-over and page turns. */
function pagesTick() {
  if (document.hidden || turning) return;
  for (const fn of pagesHooks) if (fn()) return;
  const now = new Date();
  const ms = now.getTime();
  if (S.pages !== 'auto') applyPages();

  // The date switched off while on the strip, or rolled over at midnight. A
  // date line is never empty: an empty strip needs neither check.
  if (stripShown !== '') {
    const today = dayLine(now);
    if (!S.stripDate && stripShown === today) setStrip(stripText(now), true);
    else if (S.stripDate && stripShown !== today &&
      stripShown === dayLine(new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1, 12))) {
      setStrip(stripText(now), true);
    }
  }

  if (S.pages === 'board' && page === 'board' && !turning) {
    if (ms - boardAt >= S.boardEvery * 1000) {
      setBoardAt(ms);
      setBoard(boardText(), true);
    }
  }
  if (S.pages !== 'auto') return;
  if (countHeld()) {
    setBoardAt(ms);
    if (page === 'board') goTo('clock');
    return;
  }
  const idle = (ms - boardAt) / 1000;
  if (page === 'clock' && idle >= S.boardEvery) {
    setBoardAt(ms);
    goTo('board');
  } else if (page === 'board' && idle >= S.boardHold) {
    setBoardAt(ms);
    goTo('clock');
  }
}

/** Every second: move the ticker on once its time has come. */
function tickerTick() {
  if (document.hidden || turning || page === 'board' || currentAlert()) return;
  if (!tickerHas()) return;
  const ms = Date.now();
  if (ms - stripAt >= S.stripEvery * 1000) {
    setStripAt(ms);
    advanceStrip(true);
  }
}

/** Every second: idle state of the pointer and controls; the drift's check
 * for a stalled page; the theme pack's rest. */
function idleTick() {
  const idle = Date.now() - idleAt > IDLE_UI_MS;
  if (idle !== document.body.classList.contains('idle')) document.body.classList.toggle('idle', idle);
  driftTick();
  for (const fn of idleHooks) fn();
}

/** Registers the loop's repeating tasks and starts them (the weather and the
 * dimming tasks register with their features and take their places in the
 * scheduler's order). */
export function startTimers() {
  addTask('guard', GUARD_MS, guardTick);
  addTask('pages', GUARD_MS, pagesTick);
  addTask('ticker', GUARD_MS, tickerTick);
  addTask('idle', GUARD_MS, idleTick);
  startTasks();
}
