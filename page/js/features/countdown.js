// The countdown timer: the clock itself counts down the minutes and seconds
// left. This module drives it (its state lives in countdown_state.js): the
// alarm (the two-note chime and "time is up" on the board, until a click or
// key acknowledges it), the wake timer that ends a countdown while the page is
// hidden, the panel's start and reset buttons, the small tag above the clock
// and the HUD chip. The time loop, the drawing, the page turns and the alerts
// read its state; nothing of it is saved (a reload ends it), only the chosen
// minutes are a setting.

import { clearAlert, startAlert } from './alerts.js';
import { timerChime } from '../display/chime.js';
import { currentAlert } from '../state/alert_state.js';
import { applyLayout } from '../display/page_layout.js';
import { page } from '../display/board.js';
import { turning } from '../state/page_state.js';
import { CASELESS, RTL } from '../rules/langs.js';
import { boardLang } from '../state/layouts.js';
import { armTick, onCountdownDue, restart, stopTick } from '../display/loop.js';
import { $, pressesFocused } from '../rules/dom.js';
import { pad2 } from '../state/plans.js';
import { onCountdownDrawn, render } from '../display/schedule.js';
import { S } from '../state/settings.js';
import { EVENTS, emit } from '../rules/bus.js';
import { T, lfill, uiLang } from '../state/texts.js';
import { SVG_NS } from './packs/pack_draw.js';
import { alarm, count, countLeft, countOn } from '../state/countdown_state.js';

/** How late after the end the wake timer of a hidden page fires (ms). */
const COUNT_WAKE_LATE_MS = 20;
/** How long the alert waits for a running page turn (ms). */
const TURN_RETRY_MS = 250;
const MIN_MINUTES = 1;
const MAX_MINUTES = 99;

/** Keys that, pressed alone, acknowledge nothing: the modifiers, and Tab, which
 * moves the focus and acknowledges no reminder either. */
const CALM_KEYS = new Set(['Tab', 'Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'CapsLock', 'NumLock',
  'ScrollLock', 'Fn']);
/** Where a click never acknowledges: the chrome (gear, HUD, panel) and the modal layers. */
const CLICK_CALM = '#chrome, #themeLibrary, #ask, #prank';

/** The wake timer that ends a countdown while the page is hidden. */
let countWakeTimer = null;
/** The tag above the clock and the HUD chip (made once at start-up). */
let tag = null;
let chip = null;

/** The chosen minutes as the countdown runs them: a whole number, 1 to 99. */
function countMinutes() {
  const n = Math.floor(Number(S.timerMin));
  return Number.isFinite(n) ? Math.min(MAX_MINUTES, Math.max(MIN_MINUTES, n)) : MIN_MINUTES;
}

function cancelWake() {
  clearTimeout(countWakeTimer);
  countWakeTimer = null;
}

// ---- the countdown's life ---------------------------------------------------

/** Starts the countdown, or resumes it with the paused seconds. */
export function countStart() {
  timerAlarmOff();
  const resuming = count.left > 0;
  if (!resuming) emit(EVENTS.track, 'timer_started', { minutes: Math.max(1, Math.trunc(S.timerMin)) });
  const ms = resuming ? count.left * 1000 : countMinutes() * 60000;
  count.end = Date.now() + ms;
  count.on = true;
  count.done = false;
  count.left = 0;
  applyLayout();
  countSync();
  restart(false);
}

/** Pauses with the seconds left. A countdown that has no whole second left
 * has reached zero: it ends instead of vanishing without its alarm. */
export function countPause() {
  if (!count.on) return;
  const left = countLeft();
  if (left <= 0) {
    countEnd();
    return;
  }
  count.left = left;
  count.on = false;
  countSync();
  render(new Date(), false, false);
}

/** Stops and forgets the countdown (running, paused or finished). */
export function countStop() {
  cancelWake();
  timerAlarmOff();
  count.on = false;
  count.done = false;
  count.left = 0;
  applyLayout();
  countSync();
  restart(false);
}

/** The countdown reached zero: the clock shows the zero state and the alarm
 * goes off. The time loop is not re-armed until it is acknowledged. */
export function countEnd() {
  cancelWake();
  count.on = false;
  count.done = true;
  count.left = 0;
  countSync();
  render(new Date(), !document.hidden, false);
  alarm.chime = true;
  timerChime();
  alarm.alert = true;
  if (!document.hidden) setTimeout(timerShow, 0);
}

/** Puts "time is up" on the board, once the page is visible and no turn runs. */
function timerShow() {
  if (!alarm.alert || document.hidden) return;
  if (!count.done) {
    alarm.alert = false;
    return;
  }
  if (turning) {
    setTimeout(timerShow, TURN_RETRY_MS);
    return;
  }
  alarm.alert = false;
  startAlert(boardUpper(T('timer.done')), 'auto', true);
}

/** The text upper-cased as the board language writes capitals. */
function boardUpper(text) {
  const loc = boardLang().locale;
  try {
    return loc ? text.toLocaleUpperCase(loc) : text.toUpperCase();
  } catch (e) {
    return text.toUpperCase();
  }
}

/** No chime or alert is due any more; the countdown's alert on display ends, as seen. */
function timerAlarmOff() {
  alarm.chime = false;
  alarm.alert = false;
  const a = currentAlert();
  if (a && a.timer) clearAlert(true);
}

/** The user acknowledges a finished countdown: it is reset and the clock
 * comes back, with a whole-clock flip when it is on screen. True when there
 * was a finished countdown. */
export function timerAck() {
  if (!count.done) return false;
  count.on = false;
  count.done = false;
  count.left = 0;
  // Clearing the alert also gives the board its next text, or turns back to the clock.
  timerAlarmOff();
  applyLayout();
  countSync();
  emit(EVENTS.panelDeps);
  if (page === 'clock' && !turning) {
    // The digits walk from zero to the time, all of them.
    const now = new Date();
    render(now, true, true);
    armTick(now);
  } else {
    restart(false);
  }
  return true;
}

// ---- acknowledging ----------------------------------------------------------

function insideOf(el, sel) {
  const node = el && el.nodeType === 1 ? el : el && el.parentElement;
  return !!(node && node.closest && node.closest(sel));
}

/** A field that takes typed text: text boxes, selects, text areas, editable content. */
function typesText(el) {
  if (!el || el.nodeType !== 1) return false;
  if (el.isContentEditable) return true;
  if (el.matches('select, textarea')) return true;
  return el.matches('input') && !/^(button|checkbox|radio|range|submit|reset|color|file|image)$/i.test(el.type);
}

function shownEl(id) {
  const el = document.getElementById(id);
  return !!el && !el.hidden;
}

/** A click anywhere but the chrome and the modal layers acknowledges; on the
 * strip or the board that click does nothing else. */
function countClick(ev) {
  if (!count.done || insideOf(ev.target, CLICK_CALM)) return;
  if (timerAck() && insideOf(ev.target, '#strip, #board')) ev.stopPropagation();
}

/** A key acknowledges, before the page's shortcuts see it (they still do). */
function countKey(ev) {
  if (!count.done || ev.repeat || ev.isComposing) return;
  if (ev.ctrlKey || ev.metaKey || ev.altKey || CALM_KEYS.has(ev.key)) return;
  if (shownEl('ask') || shownEl('prank') || shownEl('themeLibrary')) return;
  if (ev.key !== 'Escape' && (typesText(ev.target) || insideOf(ev.target, '#panel'))) return;
  // Return or Space that acknowledges does not also press the button that kept
  // the focus (the gear, once Escape has closed the panel), and Escape closes
  // nothing else; any other key keeps its browser action.
  if (timerAck() && (ev.key === 'Escape' || pressesFocused(ev))) ev.preventDefault();
}

// ---- the hidden page --------------------------------------------------------

function armWake(ms) {
  cancelWake();
  countWakeTimer = setTimeout(wakeUp, Math.max(0, ms));
}

/** The wake timer: ends the countdown once its time is up, else waits again
 * (timers of a hidden page and a sleeping machine run late or early). */
function wakeUp() {
  countWakeTimer = null;
  if (!count.on || !document.hidden) return;
  const rest = count.end - Date.now();
  if (rest > 0) armWake(rest + COUNT_WAKE_LATE_MS);
  else countEnd();
}

/** Hidden: the tick rests and the wake timer ends a running countdown.
 * Shown: a chime still due rings, an alert still due shows. */
function countVisibility() {
  cancelWake();
  if (document.hidden) {
    if (!countOn()) return;
    stopTick();
    if (count.on) armWake(count.end - Date.now() + COUNT_WAKE_LATE_MS);
    return;
  }
  if (alarm.chime) timerChime();
  if (alarm.alert) setTimeout(timerShow, 0);
}

// ---- controls, tag and chip -------------------------------------------------

/** The end time as the clock would show it: "09:05", or "9:05 AM" in 12-hour mode. */
function endClock() {
  const d = new Date(count.end);
  const h = d.getHours();
  const mm = pad2(d.getMinutes());
  if (S.h24) return pad2(h) + ':' + mm;
  const L = boardLang();
  let word = '';
  try {
    word = L && typeof L.ampm === 'function' ? String(L.ampm(h) || '') : '';
  } catch (e) {
    word = '';
  }
  return (h % 12 || 12) + ':' + mm + ' ' + (word || (h < 12 ? 'AM' : 'PM'));
}

/** Writes S.timerMin into the minutes box (not while it is being typed in). */
export function fillTimerMins() {
  const box = $('oTimerMin');
  if (box && document.activeElement !== box && box.value !== String(S.timerMin)) box.value = String(S.timerMin);
}

/** Refreshes the panel's timer controls, then the tag and the chip. */
export function countSync() {
  const on = countOn();
  const go = $('oTimerGo');
  if (go) {
    const key = count.on ? 'timer.pause' : count.left > 0 ? 'timer.resume' : 'timer.start';
    // The key stays in the markup, so that a language switch writes the right word.
    if (go.getAttribute('data-i18n') !== key) go.setAttribute('data-i18n', key);
    const text = T(key);
    if (go.textContent !== text) go.textContent = text;
  }
  const stop = $('oTimerStop');
  if (stop) stop.hidden = !on;
  for (const id of ['oTimerMin', 'oTimerUnit']) {
    const el = $(id);
    if (el) el.hidden = on;
  }
  timerMark(countLeft());
}

/** Refreshes the tag above the clock and the HUD chip for `t` seconds left. */
export function timerMark(t) {
  const on = countOn();
  if (tag) {
    if (on) {
      const state = count.done ? T('timer.done') : count.on ? lfill(T('timer.ends'), { time: endClock() }) : T('timer.paused');
      const lang = uiLang();
      const sig = lang + '\n' + state;
      if (tag.sig !== sig) {
        tag.sig = sig;
        tag.setAttribute('lang', lang);
        tag.setAttribute('dir', RTL.has(lang) ? 'rtl' : 'ltr');
        tag.classList.toggle('caseless', CASELESS.has(lang));
        const title = document.createElement('b');
        title.textContent = T('oTimer.title');
        tag.replaceChildren(title, document.createTextNode(' \u00b7 ' + state));
      }
    }
    if (tag.hidden === on) tag.hidden = !on;
  }
  if (chip) {
    const s = Math.max(0, Math.floor(Number(t) || 0));
    const text = Math.floor(s / 60) + ':' + pad2(s % 60);
    if (chip.text.textContent !== text) chip.text.textContent = text;
    const name = T('timer.stop');
    if (chip.getAttribute('aria-label') !== name) chip.setAttribute('aria-label', name);
    if (chip.title !== name) chip.title = name;
    if (chip.hidden !== !on) {
      const had = document.activeElement === chip;
      chip.hidden = !on;
      if (!on && had) focusGear();
    }
  }
}

function focusGear() {
  const gear = $('gear');
  if (gear) gear.focus({ preventScroll: true });
}


/** A line icon of the HUD's kind from path data. */
function icon(cls, paths) {
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('aria-hidden', 'true');
  svg.setAttribute('class', cls);
  for (const d of paths) {
    const p = document.createElementNS(SVG_NS, 'path');
    p.setAttribute('d', d);
    svg.appendChild(p);
  }
  return svg;
}

/** The tag above the clock, inside the clock element (once). */
function makeTag() {
  const clock = $('clock');
  if (!clock) return;
  tag = document.createElement('div');
  tag.id = 'timerTag';
  tag.hidden = true;
  tag.sig = '';
  clock.appendChild(tag);
}

/** The HUD chip (once): a stopwatch, the time left and a cross; a press stops the countdown. */
function makeChip() {
  const hud = $('hud');
  if (!hud) return;
  chip = document.createElement('button');
  chip.type = 'button';
  chip.id = 'bHudTimer';
  chip.className = 'hudb';
  chip.hidden = true;
  chip.setAttribute('data-i18n-aria-label', 'timer.stop');
  chip.setAttribute('data-i18n-title', 'timer.stop');
  chip.text = document.createElement('span');
  chip.text.className = 'left';
  chip.append(
    icon('watch', ['M12 21a7.5 7.5 0 1 0 0-15 7.5 7.5 0 0 0 0 15Z', 'M12 9.5v4l2.5 1.5', 'M10 2.8h4M12 2.8v3', 'm18.2 6.3 1.3-1.3']),
    chip.text,
    icon('cross', ['M7 7l10 10M17 7 7 17']),
  );
  // Far left of the HUD, first in the tab order too.
  hud.prepend(chip);
  chip.addEventListener('click', (ev) => {
    // The HUD's own handlers do not see it.
    ev.stopPropagation();
    countStop();
    emit(EVENTS.panelDeps);
    focusGear();
  });
}

/** The panel's start/pause/resume and reset buttons. */
function wireButtons() {
  const go = $('oTimerGo');
  if (go) {
    go.disabled = false;
    go.addEventListener('click', () => {
      if (count.on) countPause();
      else countStart();
    });
  }
  const stop = $('oTimerStop');
  if (stop) {
    stop.addEventListener('click', () => {
      countStop();
      emit(EVENTS.panelDeps);
    });
  }
}

/** Start-up: the click and key listeners, the visibility handling, the tag
 * and the chip, the panel's buttons. */
export function initCountdown() {
  onCountdownDue(() => countEnd());
  onCountdownDrawn((left) => timerMark(left));
  document.addEventListener('click', countClick, true);
  document.addEventListener('keydown', countKey, true);
  document.addEventListener('visibilitychange', countVisibility);
  makeTag();
  makeChip();
  wireButtons();
  fillTimerMins();
  countSync();
}
