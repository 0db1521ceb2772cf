// Scares: a pack with a scare shows, at random intervals, a short timed
// sequence of its pictures in the overlay `themeScare`. Each mode is a fixed
// list of named phases whose durations come from the pack; the overlay's
// class names the phase and the style sheet (scare.css) does the motion;
// each phase may start a sound (scare_sound.js).
//
// This module owns the armed scare, its timers and the overlay's state. Every
// timer is kept in one list and made under a generation number: clearing
// raises the number, so a callback of an earlier arming does nothing even if
// it was already on its way. A run that falls due while nobody can see it (the
// page hidden) or the user asks for less motion is moved on, never run unseen.

import { reducedMotion } from '../../display/flip.js';
import { appliedPackId, cssUrl, numberOr, pictureOf } from './pack_draw.js';
import {
  markThemeScareTimelineDue, primeThemeScareAudio, stopThemeScareAudio, themePackScareSound, themeScareAudioKey,
  themeScareTimeline,
} from './scare_sound.js';

/** The armed scare { id, config, assets, setIndex }, or null. */
export let packScare = null;
/** Pending timers of the scare. */
let packScareTimers = [];
/** Raised by every clear: callbacks made under an older number do nothing. */
let packScareGeneration = 0;
/** Raised by every phase step: a timer made for a phase does nothing once a
 * later step has begun. A page that stalls (a busy main thread, a screenshot)
 * fires its late timers together, and a timer of an ended phase must not
 * bring that phase's picture or sub-phase back over the next one. */
let packScareStep = 0;
/** True while a run is in progress. */
export let packScareRunning = false;
/** The overlay and its picture (looked up when a scare is armed). */
let packScareRoot = null;
let packScareImage = null;

/** The modes and, per mode, the phase durations the style sheet reads:
 * variable name and the pack field it comes from. */
const SCARE_MODES = Object.freeze(['apparition', 'rise', 'lightning', 'doll', 'scarecrow', 'procession', 'portrait',
  'pumpkin', 'swamp', 'catacomb']);
const SCARE_PHASE_VARS = Object.freeze({
  rise: [['--scare-rise-ms', 'riseMs'], ['--scare-sink-ms', 'sinkMs']],
  lightning: [['--scare-lightning-far-ms', 'flashMs'], ['--scare-lightning-near-ms', 'revealMs'],
    ['--scare-lightning-close-ms', 'attackMs'], ['--scare-lightning-empty-ms', 'returnPauseMs']],
  doll: [['--scare-doll-wake-ms', 'flashMs'], ['--scare-doll-stare-ms', 'pauseMs'], ['--scare-doll-turn-ms', 'revealMs'],
    ['--scare-doll-hold-ms', 'secondPauseMs'], ['--scare-doll-reset-ms', 'returnPauseMs']],
  scarecrow: [['--scare-scarecrow-turn-ms', 'revealMs'], ['--scare-scarecrow-hold-ms', 'secondPauseMs'],
    ['--scare-scarecrow-flock-ms', 'attackMs'], ['--scare-scarecrow-reset-ms', 'returnPauseMs']],
  procession: [['--scare-procession-stop-ms', 'revealMs'], ['--scare-procession-turn-ms', 'attackMs'],
    ['--scare-procession-gaze-ms', 'secondPauseMs'], ['--scare-procession-haunt-ms', 'returnPauseMs']],
  portrait: [['--scare-portrait-blink-ms', 'flashMs'], ['--scare-portrait-smile-ms', 'revealMs'],
    ['--scare-portrait-hold-ms', 'secondPauseMs'], ['--scare-portrait-crack-ms', 'attackMs'],
    ['--scare-portrait-reset-ms', 'returnPauseMs']],
  pumpkin: [['--scare-pumpkin-breathe-ms', 'flashMs'], ['--scare-pumpkin-wake-ms', 'revealMs'],
    ['--scare-pumpkin-hold-ms', 'secondPauseMs'], ['--scare-pumpkin-gape-ms', 'attackMs'],
    ['--scare-pumpkin-reset-ms', 'returnPauseMs']],
  swamp: [['--scare-swamp-press-ms', 'flashMs'], ['--scare-swamp-hold-ms', 'pauseMs'], ['--scare-swamp-slide-ms', 'revealMs'],
    ['--scare-swamp-stain-ms', 'secondPauseMs'], ['--scare-swamp-fade-ms', 'attackMs']],
  catacomb: [['--scare-watcher-eyes-ms', 'flashMs'], ['--scare-watcher-stare-ms', 'pauseMs'],
    ['--scare-watcher-enter-ms', 'revealMs'], ['--scare-watcher-cross-ms', 'secondPauseMs'],
    ['--scare-watcher-exit-ms', 'attackMs'], ['--scare-watcher-fade-ms', 'returnPauseMs']],
});
/** Picture roles by their place in motionSrcs. */
const SCARE_ROLES = Object.freeze({ blink: 0, reach: 1, awake: 2, lunge: 3 });
/** Figures that stay in the scene between runs, in their idle phase. */
const SCARE_IDLE = Object.freeze({ doll: 'doll-idle', portrait: 'portrait-idle', pumpkin: 'pumpkin-idle' });

/** Picture swaps inside a phase: fraction of its duration and the role shown. */
const SWAPS_STALK = Object.freeze([[0.10, 'reach'], [0.23, 'base'], [0.34, 'blink'], [0.39, 'base'], [0.54, 'reach'],
  [0.67, 'base'], [0.78, 'awake'], [0.83, 'base'], [0.91, 'reach']]);
const SWAPS_PEEK = Object.freeze([[0.14, 'awake'], [0.62, 'lunge']]);
const SWAPS_ATTACK = Object.freeze([[0.18, 'awake'], [0.48, 'reach'], [0.70, 'lunge']]);
const SWAPS_REVEAL = Object.freeze([[0.18, 'base'], [0.46, 'awake'], [0.76, 'reach']]);
/** The haunting figure stirs every 4.2 to 8.4 s for 190 ms. */
const HAUNT_MIN_MS = 4200;
const HAUNT_SPREAD_MS = 4200;
const HAUNT_BLINK_ODDS = 0.68;
const HAUNT_STIR_MS = 190;
/** A ghost outlives its fade by at most this much. */
const GHOST_GRACE_MS = 1200;

// ---- timers ------------------------------------------------------------------

/** A timer kept in the list (dropped from it when it fires) that does nothing
 * once the scare has been cleared since it was made. */
function themePackScareLater(fn, ms) {
  const generation = packScareGeneration;
  const t = setTimeout(() => {
    const i = packScareTimers.indexOf(t);
    if (i >= 0) packScareTimers.splice(i, 1);
    if (generation !== packScareGeneration) return;
    fn();
  }, Math.max(0, Math.round(ms)));
  packScareTimers.push(t);
  return t;
}

/** A timer of the phase step showing now: it does nothing once another step
 * has begun (or the scare has been cleared). */
function themePackScarePhaseLater(fn, ms) {
  const step = packScareStep;
  return themePackScareLater(() => {
    if (step === packScareStep) fn();
  }, ms);
}

function clearThemePackScareTimers() {
  for (const t of packScareTimers) clearTimeout(t);
  packScareTimers = [];
}

/** A delay drawn uniformly from a pair of seconds, in ms. */
export function themePackScareDelay(pair) {
  const lo = numberOr(Array.isArray(pair) ? pair[0] : NaN, 30);
  const hi = numberOr(Array.isArray(pair) ? pair[1] : NaN, lo);
  return (lo + Math.random() * (hi - lo)) * 1000;
}

/** Arms the next run after a delay drawn from the pair; a timeline clip of
 * the run that just ended stops here. */
export function scheduleThemePackScare(pair) {
  const timeline = themeScareTimeline();
  if (timeline && themeScareAudioKey === timeline) stopThemeScareAudio();
  themePackScareLater(() => runThemePackScare(), themePackScareDelay(pair));
}

// ---- arming and clearing -------------------------------------------------------

/** Whether one of the body's art-adjustment flags is on. */
function artFlag(name) {
  return document.body.dataset[name] === '1';
}

function modeOf(config) {
  return SCARE_MODES.includes(config && config.mode) ? config.mode : 'apparition';
}

function ms(n) {
  return Math.round(numberOr(n, 0)) + 'ms';
}

/** Arms the scare of a pack being drawn. */
export function armThemePackScare(pack) {
  clearThemePackScare();
  const root = document.getElementById('themeScare');
  const img = root && root.querySelector('img');
  if (!pack || !pack.scare || typeof pack.scare !== 'object' || !img) return;
  packScareRoot = root;
  packScareImage = img;
  const c = pack.scare;
  const mode = modeOf(c);
  packScare = { id: String(pack.id), config: c, assets: pack.assets || {}, setIndex: 0 };
  primeThemeScareAudio();

  // Base picture, and with the split-portrait flag its twin beside it.
  const base = pictureOf(pack, c.src);
  if (base) img.src = base;
  if (artFlag('packSplitPortrait')) {
    const twin = img.cloneNode(false);
    twin.classList.add('scare-twin');
    img.after(twin);
  }
  // Every other picture loaded now, so that a swap later shows at once.
  const ahead = [...(Array.isArray(c.motionSrcs) ? c.motionSrcs : []), c.alternateSrc,
    ...(Array.isArray(c.alternateMotionSrcs) ? c.alternateMotionSrcs : [])];
  packScare.preload = [];
  for (const name of ahead) {
    const src = pictureOf(pack, name);
    if (!src) continue;
    const im = new Image();
    im.decoding = 'async';
    im.src = src;
    packScare.preload.push(im);
  }

  const z = Array.isArray(c.z) ? c.z : [4, 4];
  const s = root.style;
  s.zIndex = String(Math.round(numberOr(z[0], 4)));
  root.dataset.mode = mode;
  root.dataset.set = '1';
  document.body.dataset.scareMode = mode;
  if (mode === 'swamp' && base) s.setProperty('--swamp-glass', cssUrl(base));
  const alternate = pictureOf(pack, c.alternateSrc);
  if (mode === 'portrait' && alternate) s.setProperty('--portrait-static-frame', cssUrl(alternate));
  themePackScareBehavior();

  const scale = Array.isArray(c.scale) ? c.scale : [1, 1];
  const offset = Array.isArray(c.offset) ? c.offset : [0, 0];
  s.setProperty('--scare-first-scale', String(numberOr(scale[0], 1)));
  s.setProperty('--scare-second-scale', String(numberOr(scale[1], 1)));
  s.setProperty('--scare-x', numberOr(offset[0], 0) + 'px');
  s.setProperty('--scare-y', numberOr(offset[1], 0) + 'px');
  s.setProperty('--scare-opacity', String(numberOr(c.opacity, 1)));
  if (mode === 'apparition' && scareMotion(c).length) {
    const attack = Array.isArray(c.attackScale) ? c.attackScale : [1, 1];
    const side = Array.isArray(c.sideOffset) ? c.sideOffset : [0, 0];
    s.setProperty('--scare-attack-from', String(numberOr(attack[0], 1)));
    s.setProperty('--scare-attack-to', String(numberOr(attack[1], 1)));
    s.setProperty('--scare-attack-ms', ms(c.attackMs));
    s.setProperty('--scare-flash-ms', ms(c.flashMs));
    s.setProperty('--scare-reveal-ms', ms(c.revealMs));
    s.setProperty('--scare-stalk-ms', ms(c.stalkMs));
    s.setProperty('--scare-stalk-scale', String(numberOr(c.stalkScale, 1)));
    s.setProperty('--scare-side-x', numberOr(side[0], 0) + 'px');
    s.setProperty('--scare-side-y', numberOr(side[1], 0) + 'px');
    s.setProperty('--scare-haunt-opacity', String(numberOr(c.hauntOpacity, 0.4)));
  }
  for (const [name, field] of SCARE_PHASE_VARS[mode] || []) s.setProperty(name, ms(c[field]));
  if (mode === 'rise') s.setProperty('--scare-twitch-ms', twitchMs(c) + 'ms');
  if (mode === 'procession') s.setProperty('--scare-haunt-opacity', String(numberOr(c.hauntOpacity, 0.3)));

  if (SCARE_IDLE[mode]) themePackScarePhase(SCARE_IDLE[mode], 'a', 'base');
  root.dataset.phase = 'waiting';
  scheduleThemePackScare(c.firstDelay);
}

/** Disarms the scare and empties the overlay. */
export function clearThemePackScare() {
  packScareGeneration += 1;
  packScareRunning = false;
  clearThemePackScareTimers();
  stopThemeScareAudio();
  packScare = null;
  const root = packScareRoot || document.getElementById('themeScare');
  if (root) {
    root.className = '';
    for (const a of ['data-phase', 'data-mode', 'data-set', 'data-behavior', 'style']) root.removeAttribute(a);
    for (const twin of root.querySelectorAll('.scare-twin')) twin.remove();
    const img = root.querySelector('img');
    if (img) img.removeAttribute('src');
  }
  for (const ghost of document.querySelectorAll('.scare-ghost')) ghost.remove();
  delete document.body.dataset.scareMode;
}

// ---- running -------------------------------------------------------------------

/** Starts one run now when allowed; true when it started. A run due while the
 * page is hidden or motion is reduced is postponed by one repeat delay. */
export function runThemePackScare() {
  if (!packScare || !packScareRoot || !packScareImage || !packScareRoot.isConnected) return false;
  if (packScare.id !== appliedPackId || packScareRunning) return false;
  const c = packScare.config;
  if (document.hidden || reducedMotion()) {
    scheduleThemePackScare(c.repeatDelay);
    return false;
  }
  packScareRunning = true;
  markThemeScareTimelineDue();
  const run = {
    apparition: runThemePackScareApparition, rise: runThemePackScareRise, lightning: runThemePackScareLightning,
    doll: runThemePackScareDoll, scarecrow: runThemePackScareScarecrow, procession: runThemePackScareProcession,
    portrait: runThemePackScarePortrait, pumpkin: runThemePackScarePumpkin, swamp: runThemePackScareSwamp,
    catacomb: runThemePackScareCatacomb,
  }[modeOf(c)];
  run(c);
  return true;
}

/** The remote's trigger: whatever is pending or running is dropped and a run
 * starts from its first phase. */
export function runThemePackScareNow() {
  clearThemePackScareTimers();
  packScareRunning = false;
  stopThemeScareAudio();
  return runThemePackScare();
}

/** The end of every run: waiting, and the next run scheduled. */
function themePackScareEnd() {
  if (packScareRoot) packScareRoot.dataset.phase = 'waiting';
  packScareRunning = false;
  scheduleThemePackScare(packScare.config.repeatDelay);
}

/** Runs a list of steps one after the other. A step is [name, level, role,
 * duration, extra]: the phase shows, `extra(duration)` runs (swaps, a ghost
 * before it when `extra.before`), and the next step follows after the
 * duration, or at once when it has none. `end` follows the last step. */
function themePackScareSteps(steps, end) {
  const next = (i) => {
    if (i >= steps.length) {
      end();
      return;
    }
    const [name, z, role, duration, extra] = steps[i];
    packScareStep += 1;
    if (extra && extra.before) extra.before();
    themePackScarePhase(name, z, role);
    if (extra && extra.during) extra.during(duration);
    if (duration === undefined) next(i + 1);
    else themePackScarePhaseLater(() => next(i + 1), numberOr(duration, 0));
  };
  next(0);
}

/** One phase: its picture, its stacking level, the overlay's class and phase
 * attribute, and its sound. The empty name is the gap between phases. */
function themePackScarePhase(name, z, role) {
  const root = packScareRoot;
  if (!root || !packScare) return;
  if (role) themePackScareImage(role);
  const levels = Array.isArray(packScare.config.z) ? packScare.config.z : [4, 4];
  root.style.zIndex = String(Math.round(numberOr(z === 'b' ? levels[1] : levels[0], 4)));
  const cls = name ? 'on ' + name : '';
  if (root.className !== cls) root.className = cls;
  root.dataset.phase = name || 'gap';
  themePackScareSound(name);
}

function scareMotion(c) {
  return Array.isArray(c.motionSrcs) ? c.motionSrcs : [];
}

/** Shows the picture of a role in the shown set (the base picture where the
 * role has none) on the picture and its twin. */
function themePackScareImage(role) {
  if (!packScare || !packScareImage) return;
  const c = packScare.config;
  const second = packScare.setIndex === 1 && c.alternateSrc !== undefined;
  const baseName = second ? c.alternateSrc : c.src;
  const motion = second ? (Array.isArray(c.alternateMotionSrcs) ? c.alternateMotionSrcs : []) : scareMotion(c);
  const name = role === 'base' ? baseName : motion[SCARE_ROLES[role]];
  const pack = { assets: packScare.assets };
  const src = pictureOf(pack, name) || pictureOf(pack, baseName);
  if (!src) return;
  for (const el of [packScareImage, ...packScareRoot.querySelectorAll('.scare-twin')]) {
    if (el.getAttribute('src') !== src) el.src = src;
  }
  if (modeOf(c) === 'portrait' && (packScare.setIndex === 1 || artFlag('packFramedPortrait'))) {
    packScareRoot.style.setProperty('--portrait-current-image', cssUrl(src));
  }
}

/** With a second portrait set, switches to the other one. */
function themePackScareNextSet() {
  if (!packScare || packScare.config.alternateSrc === undefined || !packScareRoot) return;
  packScare.setIndex = packScare.setIndex === 1 ? 0 : 1;
  packScareRoot.dataset.set = String(packScare.setIndex + 1);
  themePackScareBehavior();
  themePackScareImage('base');
}

/** "transform" while the second set shows and transforms in place, else
 * "attack"; written on the overlay and returned. */
function themePackScareBehavior() {
  const c = packScare.config;
  const b = packScare.setIndex === 1 && c.alternateBehavior === 'transform' ? 'transform' : 'attack';
  if (packScareRoot) packScareRoot.dataset.behavior = b;
  return b;
}

/** A copy of the picture laid exactly over it that fades out, so that the
 * previous pose melts into the next one. */
function themePackScareGhost(duration, easing) {
  const img = packScareImage;
  const root = packScareRoot;
  if (!img || !root || !img.getAttribute('src')) return;
  const box = img.getBoundingClientRect();
  if (!(box.width > 0)) return;
  const look = getComputedStyle(img);
  const ghost = document.createElement('img');
  ghost.className = 'scare-ghost';
  ghost.alt = '';
  ghost.draggable = false;
  ghost.src = img.getAttribute('src');
  const s = ghost.style;
  s.left = box.left + 'px';
  s.top = box.top + 'px';
  s.width = box.width + 'px';
  s.height = box.height + 'px';
  s.zIndex = root.style.zIndex;
  s.opacity = look.opacity;
  s.filter = look.filter;
  s.animation = `themeScareGhost ${Math.round(duration)}ms ${easing} forwards`;
  root.after(ghost);
  // A transformed stage moves fixed boxes with it: put the copy back where the picture is.
  const landed = ghost.getBoundingClientRect();
  if (landed.left !== box.left || landed.top !== box.top) {
    s.left = (2 * box.left - landed.left) + 'px';
    s.top = (2 * box.top - landed.top) + 'px';
  }
  const gone = () => ghost.remove();
  ghost.addEventListener('animationend', gone, { once: true });
  setTimeout(gone, duration + GHOST_GRACE_MS);
}

/** Picture swaps at fractions of a phase's duration. */
function themePackScareSwaps(swaps) {
  return (duration) => {
    for (const [at, role] of swaps) {
      themePackScarePhaseLater(() => themePackScareImage(role), Math.round(numberOr(duration, 0) * at));
    }
  };
}
const themePackScareMotion = themePackScareSwaps(SWAPS_STALK);
const themePackScareRevealMotion = themePackScareSwaps(SWAPS_REVEAL);
const themePackScareBurstPeek = themePackScareSwaps(SWAPS_PEEK);
const themePackScareBurstAttack = themePackScareSwaps(SWAPS_ATTACK);

/** The haunting figure stirs now and then, for as long as it haunts. */
function themePackScareHauntMotion() {
  themePackScarePhaseLater(() => {
    if (!packScareRoot || packScareRoot.dataset.phase !== 'haunt') return;
    themePackScareImage(Math.random() < HAUNT_BLINK_ODDS ? 'blink' : 'reach');
    themePackScarePhaseLater(() => {
      if (!packScareRoot || packScareRoot.dataset.phase !== 'haunt') return;
      themePackScareImage('base');
      themePackScareHauntMotion();
    }, HAUNT_STIR_MS);
  }, HAUNT_MIN_MS + Math.random() * HAUNT_SPREAD_MS);
}

// ---- the sequences -------------------------------------------------------------

function runThemePackScareApparition(c) {
  const motion = scareMotion(c);
  const four = motion.length >= 4;
  const steps = [
    ['peek', 'a', 'base', c.flashMs, four ? { during: themePackScareBurstPeek } : null],
    ['', 'a', 'base', c.pauseMs],
    ['reveal', 'b', four ? 'blink' : 'reach', c.revealMs, four ? { during: themePackScareRevealMotion } : null],
  ];
  if (!motion.length) {
    themePackScareSteps([...steps, ['', 'b', 'base']], themePackScareEnd);
    return;
  }
  steps.push(['', 'b', 'base', c.secondPauseMs],
    ['attack', 'a', four ? 'awake' : 'reach', c.attackMs, four ? { during: themePackScareBurstAttack } : null],
    ['', 'a', 'base', c.returnPauseMs],
    ['stalk', 'b', 'base', c.stalkMs, { during: themePackScareMotion }],
    ['haunt', 'b', 'base']);
  // The figure stays, haunting, while the next run is waited for.
  themePackScareSteps(steps, () => {
    packScareRunning = false;
    themePackScareHauntMotion();
    scheduleThemePackScare(c.repeatDelay);
  });
}

/** The twitch inside the grip: how long it lasts (ms). */
function twitchMs(c) {
  return Math.min(320, Math.round(numberOr(c.holdMs, 0) * 0.16));
}

function runThemePackScareRise(c) {
  const hold = numberOr(c.holdMs, 0);
  const twitch = {
    // Both belong to the grip: after a stall that ran into the sink, neither
    // brings the gripping hand back.
    during: () => {
      themePackScarePhaseLater(() => {
        themePackScarePhase('twitch', 'b', 'reach');
        themePackScarePhaseLater(() => themePackScarePhase('grip', 'b', 'blink'), twitchMs(c));
      }, Math.round(hold * 0.42));
    },
  };
  themePackScareSteps([
    ['rise', 'a', 'base', c.riseMs],
    ['grip', 'b', 'blink', hold, twitch],
    ['sink', 'a', 'base', c.sinkMs],
    ['', 'a', 'base'],
  ], themePackScareEnd);
}

function runThemePackScareLightning(c) {
  themePackScareSteps([
    ['lightning-far', 'a', 'base', c.flashMs],
    ['', 'a', 'base', c.pauseMs],
    ['lightning-near', 'b', 'blink', c.revealMs],
    ['', 'b', 'base', c.secondPauseMs],
    ['lightning-close', 'b', 'reach', c.attackMs],
    ['lightning-empty', 'a', 'base', c.returnPauseMs],
    ['', 'a', 'base'],
  ], themePackScareEnd);
}

function runThemePackScareDoll(c) {
  themePackScareSteps([
    ['doll-wake', 'b', 'blink', c.flashMs],
    ['doll-stare', 'b', 'blink', c.pauseMs],
    ['doll-turn', 'b', 'reach', c.revealMs],
    ['doll-hold', 'b', 'reach', c.secondPauseMs],
    ['doll-reset', 'a', 'base', c.returnPauseMs],
    ['doll-idle', 'a', 'base'],
  ], themePackScareEnd);
}

function runThemePackScareScarecrow(c) {
  themePackScareSteps([
    ['scarecrow-turn', 'a', 'blink', c.revealMs],
    ['scarecrow-hold', 'a', 'blink', c.secondPauseMs],
    ['scarecrow-flock', 'b', 'reach', c.attackMs],
    ['scarecrow-reset', 'a', 'base', c.returnPauseMs],
    ['', 'a', 'base'],
  ], themePackScareEnd);
}

function runThemePackScareProcession(c) {
  const ghost = { before: () => themePackScareGhost(220, 'ease-out') };
  themePackScareSteps([
    ['procession-stop', 'a', 'base', c.revealMs],
    ['procession-turn', 'b', 'blink', c.attackMs, ghost],
    ['procession-gaze', 'b', 'reach', c.secondPauseMs, ghost],
    ['procession-haunt', 'a', 'reach', c.returnPauseMs],
  ], () => {
    // The figures walk on: the overlay fades out where they stand.
    if (packScareRoot) packScareRoot.classList.add('procession-gone');
    themePackScareEnd();
  });
}

function runThemePackScarePortrait(c) {
  const steps = [
    ['portrait-blink', 'a', 'blink', c.flashMs],
    ['portrait-idle', 'a', 'base', c.pauseMs],
    ['portrait-smile', 'a', 'reach', c.revealMs],
    ['portrait-hold', 'a', 'reach', c.secondPauseMs],
  ];
  const nextSet = { before: themePackScareNextSet };
  if (themePackScareBehavior() === 'transform') {
    steps.push(['portrait-transform', 'a', 'awake', c.attackMs],
      ['portrait-reset', 'a', 'base', c.returnPauseMs],
      ['portrait-idle', 'a', 'base', undefined, nextSet]);
  } else if (artFlag('packSplitPortrait')) {
    steps.push(['portrait-crack', 'b', 'awake', c.attackMs],
      ['portrait-idle', 'a', 'base', undefined, nextSet]);
  } else {
    steps.push(['portrait-crack', 'b', 'awake', c.attackMs],
      ['portrait-depart', 'a', 'awake', c.returnPauseMs],
      ['portrait-enter', 'a', 'base', c.returnPauseMs, nextSet],
      ['portrait-idle', 'a', 'base']);
  }
  themePackScareSteps(steps, themePackScareEnd);
}

function runThemePackScarePumpkin(c) {
  themePackScareSteps([
    ['pumpkin-breathe', 'a', 'blink', c.flashMs],
    ['pumpkin-idle', 'a', 'base', c.pauseMs],
    ['pumpkin-wake', 'a', 'reach', c.revealMs],
    ['pumpkin-hold', 'a', 'reach', c.secondPauseMs],
    ['pumpkin-gape', 'b', 'awake', c.attackMs],
    ['pumpkin-reset', 'a', 'base', c.returnPauseMs, { before: () => themePackScareGhost(380, 'ease-in') }],
    ['pumpkin-idle', 'a', 'base'],
  ], themePackScareEnd);
}

function runThemePackScareSwamp(c) {
  themePackScareSteps([
    ['swamp-press', 'b', 'blink', c.flashMs],
    ['swamp-hold', 'b', 'blink', c.pauseMs],
    ['swamp-slide', 'b', 'reach', c.revealMs],
    ['swamp-stain', 'b', 'awake', c.secondPauseMs],
    ['swamp-fade', 'a', 'awake', c.attackMs],
    ['', 'a', 'base', c.returnPauseMs],
  ], themePackScareEnd);
}

function runThemePackScareCatacomb(c) {
  themePackScareSteps([
    ['watcher-eyes', 'a', 'base', c.flashMs],
    ['watcher-stare', 'a', 'base', c.pauseMs],
    ['watcher-enter', 'a', 'blink', c.revealMs],
    ['watcher-cross', 'b', 'reach', c.secondPauseMs],
    ['watcher-exit', 'b', 'awake', c.attackMs],
    ['watcher-fade', 'a', 'base', c.returnPauseMs],
    ['', 'a', 'base'],
  ], themePackScareEnd);
}
