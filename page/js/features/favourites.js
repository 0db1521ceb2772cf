// Favourite themes: the hearts on the library's cards, the favourites tab
// (its grid, Shuffle and the rotation select), the HUD's previous and next
// arrows, and the rotation that changes the theme every few minutes, daily or
// at each start. Rotation acts 300 ms before a minute boundary, so that the
// new look is already in place when the clock flips to the new minute; it owns
// its one timer and re-aims it whenever the settings are applied.

import { turning } from '../state/page_state.js';
import { THEME_BUILTINS, reviewMode } from '../state/theme_state.js';
import { customThemes } from './packs/pack_store.js';
import { $ } from '../rules/dom.js';
import { prank } from './prank.js';
import { addTask } from '../rules/scheduler.js';
import { commit, S, save } from '../state/settings.js';
import { EVENTS, emit } from '../rules/bus.js';
import { T } from '../state/texts.js';
import { builtinThemeKey } from '../rules/themes.js';
import { SVG_NS } from './packs/pack_draw.js';

/** The rotation choices: minutes between changes, "off", or "open" (one pick per start). */
export const FAV_EVERY = Object.freeze(['off', '5', '10', '30', '60', '1440', 'open']);
/** How long before a minute boundary the rotation looks (ms). */
export const FAV_LEAD = 300;
/** The shortest wait the rotation timer is armed for; a boundary closer than
 * this is left for the next minute's. */
const FAV_MIN_WAIT = 100;
/** Slack for a change that falls due just after the coming boundary (ms). */
const FAV_SLACK = 1000;
/** How often the watch over the rotation timer runs (ms). */
const FAV_WATCH_MS = 1000;

/** The pending rotation check, and the wall-clock time it aims at. */
let favTimer = null;
let favAim = 0;
/** The start-up pick has run. */
let favLaunched = false;
/** Favourites still to be drawn by Shuffle and rotation, so that each is shown
 * once before any repeats. Lives for the page's lifetime, never saved. */
let favBag = [];
/** Wall clock minus the monotonic clock at the last watch, to see the wall clock set back. */
let favSkew = Date.now() - performance.now();

const HEART = 'M12 20.3 4.6 13a4.6 4.6 0 0 1 6.5-6.5l.9.9.9-.9a4.6 4.6 0 0 1 6.5 6.5Z';

function svg(paths) {
  const s = document.createElementNS(SVG_NS, 'svg');
  s.setAttribute('viewBox', '0 0 24 24');
  s.setAttribute('aria-hidden', 'true');
  for (const d of paths) {
    const p = document.createElementNS(SVG_NS, 'path');
    p.setAttribute('d', d);
    s.appendChild(p);
  }
  return s;
}

function libraryShown() {
  const dlg = $('themeLibrary');
  return !!dlg && !dlg.hidden;
}

/** S.favs as an array and S.favEvery as one of the seven choices. */
export function favTidy() {
  if (!Array.isArray(S.favs)) S.favs = [];
  if (!FAV_EVERY.includes(S.favEvery)) S.favEvery = 'off';
}

/** The favourites in display order: built-ins in their order, then installed
 * packs by id. A stored value naming nothing installed stays stored but is not
 * listed (a pack's shows up once the stored packs have been restored). */
export function favList() {
  const favs = Array.isArray(S.favs) ? S.favs : [];
  const out = THEME_BUILTINS.filter((id) => favs.includes(id));
  for (const id of Object.keys(customThemes).sort()) if (favs.includes('pack:' + id)) out.push('pack:' + id);
  return out;
}

/** The name a favourite is shown by. */
export function favName(value) {
  const v = String(value);
  if (v.startsWith('pack:')) {
    const pack = Object.prototype.hasOwnProperty.call(customThemes, v.slice(5)) ? customThemes[v.slice(5)] : null;
    return pack ? pack.name : v;
  }
  return THEME_BUILTINS.includes(v) ? T(builtinThemeKey(v)) : v;
}

function isFav(value) {
  return Array.isArray(S.favs) && S.favs.includes(value);
}

/** The heart of a card: marks or unmarks its theme; the press stays off the card. */
export function favHeart(value) {
  const b = document.createElement('button');
  b.type = 'button';
  const on = isFav(value);
  b.className = on ? 'fav-heart on' : 'fav-heart';
  b.dataset.fav = value;
  const name = T(on ? 'fav.remove' : 'fav.add');
  b.title = name;
  b.setAttribute('aria-label', name);
  b.appendChild(svg([HEART]));
  b.addEventListener('click', (e) => {
    e.stopPropagation();
    favToggle(value);
  });
  return b;
}

/** A heart's press: the theme joins or leaves the favourites. A keyboard user
 * stays on the heart of that theme, or lands on the tab when it is gone. */
export function favToggle(value) {
  favTidy();
  const hadFocus = !!(document.activeElement && document.activeElement.classList &&
    document.activeElement.classList.contains('fav-heart'));
  S.favs = isFav(value) ? S.favs.filter((f) => f !== value) : S.favs.concat([value]);
  save();
  emit(EVENTS.track, 'favorites_changed', { count: S.favs.length });
  emit(EVENTS.libraryRender);
  if (!hadFocus) return;
  const view = document.querySelector('#themeLibrary .theme-view:not([hidden])');
  const heart = view ? [...view.querySelectorAll('.fav-heart')].find((h) => h.dataset.fav === value) : null;
  const target = heart || document.querySelector('#themeLibrary .theme-tab.on');
  if (target) target.focus({ preventScroll: true });
}

/** Fills the favourites tab's grid (the library's render calls this, with
 * its card maker: card(name, description, value, preview, installable)). */
export function renderFavGrid(card) {
  const grid = $('themeFavGrid');
  if (!grid) return;
  const list = favList();
  if (!list.length) {
    const p = document.createElement('p');
    p.className = 'theme-library-empty';
    p.textContent = T('fav.empty');
    grid.replaceChildren(p);
    return;
  }
  grid.replaceChildren(...list.map((v) => card(favName(v), '', v, '', false)));
}

/** The favourite before (-1) or after (+1) the current theme, wrapping; the
 * first or last when the theme is no favourite; "" with fewer than two. */
export function favStep(step) {
  const list = favList();
  if (list.length < 2) return '';
  const at = list.indexOf(S.theme);
  if (at < 0) return step > 0 ? list[0] : list[list.length - 1];
  return list[(at + step + list.length) % list.length];
}

/** A random favourite other than the current theme, from the bag; "" with fewer than two. */
export function favPick() {
  const list = favList();
  if (list.length < 2) return '';
  favBag = favBag.filter((v) => list.includes(v) && v !== S.theme);
  if (!favBag.length) {
    favBag = list.filter((v) => v !== S.theme);
    for (let i = favBag.length - 1; i > 0; i--) {
      const j = Math.floor(Math.random() * (i + 1));
      [favBag[i], favBag[j]] = [favBag[j], favBag[i]];
    }
  }
  return favBag.shift() || '';
}

/** Makes a favourite the theme; `how` names the cause ("arrows", "shuffle",
 * "favorites-rotation") for the usage statistics. True when the theme changed. */
export function favApply(value, how = 'favorites-rotation') {
  if (!value || value === S.theme) return false;
  S.theme = value;
  S.favAt = Date.now();
  commit();
  emit(EVENTS.trackTheme, how);
  if (libraryShown()) emit(EVENTS.libraryRender);
  return true;
}

// ---- rotation ----------------------------------------------------------------

/** Minutes between rotations: 0 for "off" and "open". */
function favMinutes() {
  const n = parseInt(S.favEvery, 10);
  return n > 0 ? n : 0;
}

function favActive() {
  return !reviewMode() && favMinutes() > 0 && favList().length >= 2;
}

function favCancel() {
  if (favTimer) clearTimeout(favTimer);
  favTimer = null;
}

/** Arms the rotation timer for 300 ms before the next minute boundary (the one
 * after, when that is under 100 ms away); cancels it when rotation is not active. */
export function favArm() {
  if (!favActive()) {
    favCancel();
    return;
  }
  if (favTimer) return;
  const now = Date.now();
  let wait = 60000 - (now % 60000) - FAV_LEAD;
  if (wait < FAV_MIN_WAIT) wait += 60000;
  favAim = now + wait;
  favTimer = setTimeout(favCheck, wait);
}

/** The check before a minute boundary: the next favourite when the interval
 * ends by the coming boundary (with a second to spare) and nothing else has the
 * screen; then the next check. Checks that cannot act are skipped, not queued. */
export function favCheck() {
  favCancel();
  const now = Date.now();
  const due = Number(S.favAt) + favMinutes() * 60000;
  if (favActive() && !document.hidden && !turning && !libraryShown() && !prank.on && now + FAV_LEAD + FAV_SLACK >= due) {
    favApply(favPick(), 'favorites-rotation');
  }
  favArm();
}

/** Every second: the wall clock set back moves the interval's start back with
 * it, and a timer whose aim no longer fits the wall clock (set either way, or
 * the machine slept) is aimed again. */
function favWatch() {
  const skew = Date.now() - performance.now();
  const back = favSkew - skew;
  favSkew = skew;
  if (back >= 1000 && Number(S.favAt) > 0) {
    S.favAt = Math.max(0, Number(S.favAt) - back);
    save();
  }
  if (!favTimer) return;
  const left = favAim - Date.now();
  if (left > 60000 || left < -FAV_SLACK) {
    favCancel();
    favArm();
  }
}

/** The pick at start (once per page), after the stored packs are known. */
export function favLaunch() {
  if (favLaunched) return;
  favLaunched = true;
  favTidy();
  if (!reviewMode() && S.favEvery === 'open') favApply(favPick(), 'favorites-rotation');
}

// ---- controls ------------------------------------------------------------------

/** Brings every favourites control up to date and re-aims the rotation. */
export function favSync() {
  favTidy();
  const enough = favList().length >= 2;
  const group = $('hudFav');
  if (group) {
    if (group.hidden === enough) group.hidden = !enough;
    for (const [id, step, key] of [['bHudFavPrev', -1, 'fav.prev'], ['bHudFavNext', 1, 'fav.next']]) {
      const b = $(id);
      if (!b) continue;
      const text = T(key);
      const next = favStep(step);
      const tip = next ? text + ' \u00b7 ' + favName(next) : text;
      if (b.getAttribute('aria-label') !== text) b.setAttribute('aria-label', text);
      if (b.title !== tip) b.title = tip;
    }
  }
  const shuffle = $('bFavShuffle');
  if (shuffle) shuffle.disabled = !enough;
  const every = $('oFavEvery');
  if (every) {
    every.disabled = !enough;
    if (every.value !== S.favEvery) every.value = S.favEvery;
  }
  const hint = $('favHint');
  if (hint) hint.hidden = enough;
  favArm();
}

/** The HUD's two arrows, right after the full-screen button in the HUD's
 * right-to-left order (so left of the reminder button when it shows). */
function makeHudArrows() {
  const full = $('bHudFull');
  if (!full || $('hudFav')) return;
  const group = document.createElement('div');
  group.id = 'hudFav';
  group.className = 'hud-fav';
  group.setAttribute('role', 'group');
  group.hidden = true;
  for (const [id, step, d] of [['bHudFavPrev', -1, 'm14.5 6-6 6 6 6'], ['bHudFavNext', 1, 'm9.5 6 6 6-6 6']]) {
    const b = document.createElement('button');
    b.type = 'button';
    b.id = id;
    b.className = 'hudb';
    b.appendChild(svg([d]));
    b.addEventListener('click', (e) => {
      e.stopPropagation();
      favApply(favStep(step), 'arrows');
    });
    group.appendChild(b);
  }
  const rem = $('bHudRem');
  full.parentElement.insertBefore(group, rem && rem.parentElement === full.parentElement ? rem : full);
}

/** Start-up: the HUD's arrows, Shuffle, the rotation select, the rotation's
 * watch; then one refresh. */
export function initFavourites() {
  makeHudArrows();
  const shuffle = $('bFavShuffle');
  if (shuffle) shuffle.addEventListener('click', () => favApply(favPick(), 'shuffle'));
  const every = $('oFavEvery');
  if (every) {
    every.addEventListener('change', () => {
      S.favEvery = every.value;
      S.favAt = Date.now();
      favTidy();
      save();
      emit(EVENTS.statsSetting, 'favEvery');
      favSync();
    });
  }
  addTask('fav', FAV_WATCH_MS, favWatch);
  favSync();
}
