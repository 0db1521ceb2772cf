'use strict';
// The page's time loop: one self-re-arming tick aimed 12 ms past each minute
// (or second), and the repeating guards that keep deadlines honest when the
// wall clock is set back and turn pages, rotate the ticker and track idleness.

const TICK_LATE_MS = 12;
const IDLE_UI_MS = 2600;
const GUARD_MS = 1000;
const WEATHER_MS = 60000;
const DIM_MS = 5000;

/** The pending tick. */
let timer = null;
/** Wall-clock times of the last ticker change, page turn or board change,
 * and user input. */
let stripAt = Date.now();
let boardAt = Date.now();
let idleAt = Date.now();
/** Wall clock minus the page's monotonic clock, at the last guard run. */
let wallSkew = Date.now() - performance.now();
/** The text last written for screen readers. */
let saidLast = '';
/** The repeating intervals, once started. */
let loopIntervals = null;

/** The page shown ("clock" or "board") and whether a page turn runs. */
function shownPage() {
  return typeof page === 'string' ? page : 'clock';
}

function isTurning() {
  return typeof turning === 'boolean' ? turning : false;
}

/** An alert (a reminder's or the countdown's) is current. */
function alertCurrent() {
  return typeof currentAlert === 'function' && !!currentAlert();
}

/** One turn of the loop: announce, draw, dim, re-arm. */
function tick() {
  if (timer) { clearTimeout(timer); timer = null; }
  const now = new Date();
  announce(now);
  if (!isTurning() && shownPage() === 'clock') {
    const whole = now.getSeconds() === 0 &&
      (S.flipAll === 'always' || (S.flipAll === 'hour' && now.getMinutes() === 0));
    render(now, !document.hidden, whole);
  }
  if (typeof applyDim === 'function') applyDim(now);
  if (countdownRunning()) {
    const end = Number(count.end);
    if (!(end - now.getTime() > 0)) {
      if (typeof countEnd === 'function') countEnd();
      return;
    }
    let over = (end - now.getTime()) % 1000;
    if (over <= 0) over += 1000;
    timer = setTimeout(tick, over + TICK_LATE_MS);
    return;
  }
  const period = S.seconds ? 1000 : 60000;
  const elapsed = S.seconds ? now.getMilliseconds() : now.getSeconds() * 1000 + now.getMilliseconds();
  timer = setTimeout(tick, period - elapsed + TICK_LATE_MS);
}

/** Draws the clock now, applies dimming and runs the loop afresh. */
function restart(animate) {
  if (timer) { clearTimeout(timer); timer = null; }
  render(new Date(), !!animate, false);
  if (typeof applyDim === 'function') applyDim(new Date());
  tick();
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
  stripAt -= back;
  boardAt -= back;
  idleAt -= back;
  if (countdownRunning() && typeof count.end === 'number') count.end -= back;
  if (typeof wxSetBack === 'function') wxSetBack(back);
  if (typeof alertSetBack === 'function') alertSetBack(back);
  return back;
}

/** Every second: the set-back guard, then repair a face that fell behind. */
function guardTick() {
  wallSetBack();
  if (document.hidden || isTurning() || shownPage() !== 'clock' || countdownActive()) return;
  const mods = timeModules();
  if (!mods[0]) return;
  for (const m of mods) if (m.val === null || m.t || m.st) return;
  if (mods.map((m) => m.val).join('') !== faceNow()) restart(true);
}

/** Every minute: keep the weather fresh. */
function weatherTick() {
  if (!S.weather) return;
  if (typeof wxDue === 'function' && wxDue()) {
    if (typeof wxFetch === 'function') wxFetch(false);
  } else if (typeof wxNow === 'function') {
    wxNow();
  }
}

/** Every second: reminders, the page mode, the date roll-over and page turns. */
function pagesTick() {
  if (document.hidden || isTurning()) return;
  const now = new Date();
  const ms = now.getTime();
  if (typeof remCatchUp === 'function') remCatchUp();
  if (typeof runAlert === 'function' && runAlert()) return;
  if (S.pages !== 'auto' && typeof applyPages === 'function') applyPages();

  if (typeof stripShown === 'string' && typeof dateLine === 'function' && typeof setStrip === 'function' &&
      typeof stripText === 'function') {
    const today = dateLine(now);
    const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1, 12);
    if (!S.stripDate && stripShown === today) setStrip(stripText(now), true);
    else if (S.stripDate && stripShown === dateLine(yesterday) && stripShown !== today) {
      setStrip(stripText(now), true);
    }
  }

  if (S.pages === 'board' && shownPage() === 'board' && !isTurning()) {
    if (ms - boardAt >= S.boardEvery * 1000) {
      boardAt = ms;
      if (typeof setBoard === 'function' && typeof boardText === 'function') setBoard(boardText(), true);
    }
  }
  if (S.pages !== 'auto') return;
  if (countdownActive()) {
    boardAt = ms;
    if (shownPage() === 'board' && typeof goTo === 'function') goTo('clock');
    return;
  }
  const idle = (ms - boardAt) / 1000;
  if (shownPage() === 'clock' && idle >= S.boardEvery) {
    boardAt = ms;
    if (typeof goTo === 'function') goTo('board');
  } else if (shownPage() === 'board' && idle >= S.boardHold) {
    boardAt = ms;
    if (typeof goTo === 'function') goTo('clock');
  }
}

/** Every second: move the ticker on once its time has come. */
function tickerTick() {
  if (document.hidden || isTurning() || shownPage() === 'board' || alertCurrent()) return;
  if (typeof tickerHas !== 'function' || !tickerHas()) return;
  const ms = Date.now();
  if (ms - stripAt >= S.stripEvery * 1000) {
    stripAt = ms;
    if (typeof advanceStrip === 'function') advanceStrip(true);
  }
}

/** Every second: idle state of the pointer and controls, drift, pack rest. */
function idleTick() {
  const idle = Date.now() - idleAt > IDLE_UI_MS;
  if (idle !== document.body.classList.contains('idle')) document.body.classList.toggle('idle', idle);
  if (typeof driftTick === 'function') driftTick();
  if (typeof packRest === 'function') packRest();
}

/** Every five seconds while idle dimming is on. */
function dimTick() {
  if (S.idle && typeof applyDim === 'function') applyDim(new Date());
}

/** Starts the repeating timers, in the order guard, weather, pages, ticker,
 * idle, dimming; with weather on, one fetch starts at once. */
function startTimers() {
  if (loopIntervals) return;
  loopIntervals = [
    setInterval(guardTick, GUARD_MS),
    setInterval(weatherTick, WEATHER_MS),
    setInterval(pagesTick, GUARD_MS),
    setInterval(tickerTick, GUARD_MS),
    setInterval(idleTick, GUARD_MS),
    setInterval(dimTick, DIM_MS),
  ];
  if (S.weather && typeof wxFetch === 'function') wxFetch(false);
}
