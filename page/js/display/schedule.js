// What every clock module shows and how it gets there: one flap for the
// ordinary minute, a walk through the drum (valid hours only) when the clock
// jumps or flips whole, and a start per module so that all land together, or
// column after column RIPPLE_STEP apart.

import { D, pmCard } from './clock.js';
import { countLeft, countOn } from '../state/countdown_state.js';
import { drumOf, setDigit, setTurnGroup, startLater, turnGroup } from './flip.js';
import { boardLang, num } from '../state/layouts.js';
import { CASELESS } from '../rules/langs.js';
import { MIN_SPIN, clockWalk, drumFaces, hhmm, hourOk, pad2 } from '../state/plans.js';
import { S } from '../state/settings.js';

const RIPPLE_STEP = 110;

/** The four time modules: hour tens, hour units, minute tens, minute units. */
export function timeModules() {
  return [D.h[0], D.h[1], D.m[0], D.m[1]];
}

/** The four time modules' plans for new values (null: no plan). */
function clockPlans(values, force, natural) {
  const mods = timeModules();
  const plans = [];
  for (let i = 0; i < 4; i++) {
    const m = mods[i];
    const a = m.val;
    const b = values[i];
    if (a === null || (m.want === b && a === b && !force)) { plans.push(null); continue; }
    if (natural || i === 0 || S.drumClock === 'single') { plans.push([b]); continue; }
    let ok = null;
    if (i === 1) {
      const tens = mods[0];
      const known = [tens.val, tens.want, values[0]].filter((x) => typeof x === 'string' && x !== '');
      ok = (o) => known.every((t) => hourOk(t, o));
    }
    const set = drumOf(m);
    let plan = clockWalk(set, a, b, ok, 0);
    if (force && a !== b && plan.length < MIN_SPIN) plan = clockWalk(set, a, b, ok, 1);
    plans.push(plan);
  }
  return plans;
}

/** Runs fn with a turn group open, then starts the group's modules so that
 * they land together, one column RIPPLE_STEP after another. */
function inTurn(fn) {
  if (turnGroup) { fn(); return; }
  const group = [];
  setTurnGroup(group);
  let failure = null;
  try { fn(); } catch (e) { failure = e; } finally { setTurnGroup(null); }
  if (group.length) startGroup(group);
  if (failure) throw failure;
}

function startGroup(group) {
  let longest = 0;
  for (const e of group) longest = Math.max(longest, e.span);
  let col = -1;
  group.forEach((e, i) => {
    if (i > 0 && e.m.pair && e.m.pair === group[i - 1].m) e.col = group[i - 1].col;
    else e.col = ++col;
  });
  const cols = col + 1;
  for (const e of group) {
    const slot = S.ripple === 'all' ? 0 : S.ripple === 'rtl' ? cols - 1 - e.col : e.col;
    const wait = Math.round(longest - e.span + slot * RIPPLE_STEP);
    if (wait <= 0) e.start();
    else startLater(e.m, e.start, wait);
  }
}

/** (seconds left): the clock was drawn for a countdown (its tag follows). */
const countdownDrawnHooks = [];

/** Adds a hook run each time the clock is drawn for a countdown. */
export function onCountdownDrawn(fn) {
  countdownDrawnHooks.push(fn);
}

/** Draws the clock for the time `now`. */
export function render(now, animate, force) {
  const t = now instanceof Date ? now : new Date(now === undefined ? Date.now() : now);
  const mods = timeModules();
  if (!mods[0]) return;
  const ampmEl = document.getElementById('ampm');

  if (countOn()) {
    const left = Math.max(0, Math.round(countLeft()));
    const vals = drumFaces(num(pad2(Math.min(99, Math.floor(left / 60))) + pad2(left % 60)));
    mods.forEach((m, i) => setDigit(m, vals[i], animate, false, 0, null, [vals[i]]));
    for (const fn of countdownDrawnHooks) fn(left);
    pmCard('');
    if (ampmEl) ampmEl.textContent = '';
    return;
  }

  let h = t.getHours();
  let word = '';
  if (!S.h24) {
    const L = boardLang();
    if (L && typeof L.ampm === 'function') word = String(L.ampm(h) || '');
    h = h % 12 || 12;
  }
  const vals = drumFaces(num(pad2(h) + pad2(t.getMinutes()) + pad2(t.getSeconds())));
  const list = S.seconds ? mods.concat(D.s) : mods;

  const was = mods.map((m) => (m.want === null || m.want === undefined ? '?' : m.want)).join('');
  const natural = !force && was === hhmm(new Date(t.getTime() - 60000));
  const plans = animate ? clockPlans(vals.slice(0, 4), force, natural) : [null, null, null, null];

  if (force && animate) {
    if (S.seconds) D.s.forEach((m, i) => setDigit(m, vals[4 + i], true, false));
    inTurn(() => mods.forEach((m, i) => setDigit(m, vals[i], true, true, 0, null, plans[i] || undefined)));
  } else {
    inTurn(() => list.forEach((m, i) => setDigit(m, vals[i], animate, false, 0, null, i < 4 ? plans[i] || undefined : undefined)));
  }

  const took = pmCard(word);
  if (ampmEl) {
    ampmEl.textContent = took ? '' : word;
    ampmEl.classList.toggle('caseless', CASELESS.has(boardLang().code));
  }
}

/** The user's request to flip the whole clock now. */
export function refreshBoard() {
  render(new Date(), true, true);
}
