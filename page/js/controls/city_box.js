// The location box of the settings panel: a combo box over the carried city
// list. Typing offers the first 20 cities whose label or other name begins
// with the text (accents, case and bidirectional marks aside); a suggestion,
// or the cityTyped text when the box is left, becomes the weather's location.

import { commit, S } from '../state/settings.js';
import { panelIsOpen } from '../state/panel_state.js';
import { EVENTS, emit } from '../rules/bus.js';
import { wxMoved } from '../features/weather.js';
import { cityList, findCity } from '../rules/cities.js';
import { cityFold, suggestCities } from '../rules/weather_core.js';

/** How long the list stays after the box loses the focus (a press on a
 * suggestion lands first). */
const CITY_CLOSE_MS = 120;

let cityShown = [];
let cityActive = -1;
let cityCloseTimer = null;

function cityEls() {
  return { box: document.getElementById('oCity'), list: document.getElementById('cityList'), none: document.getElementById('cityNone') };
}

/** Shows or hides the no-match line. */
function cityNoMatch(on) {
  const { none } = cityEls();
  if (none && none.hidden === on) none.hidden = !on;
}

/** The last location text looked up, and whether it names no city: the panel
 * asks again on every application of the settings. */
let cityChecked = { text: null, unknown: false };

/** Whether a location text is not empty and names no city. */
function cityUnknown(text) {
  const v = String(text).trim();
  if (v === '') return false;
  if (cityChecked.text !== v) cityChecked = { text: v, unknown: !findCity(v) };
  return cityChecked.unknown;
}

function cityClose() {
  const { box, list } = cityEls();
  cityShown = [];
  cityActive = -1;
  if (list) { list.hidden = true; list.replaceChildren(); }
  if (box) { box.setAttribute('aria-expanded', 'false'); box.removeAttribute('aria-activedescendant'); }
}

/** Marks suggestion `i` as the highlighted one. */
function cityHighlight(i) {
  const { box, list } = cityEls();
  cityActive = i;
  if (!list) return;
  [...list.children].forEach((li, k) => li.setAttribute('aria-selected', k === i ? 'true' : 'false'));
  if (i >= 0 && list.children[i]) {
    box.setAttribute('aria-activedescendant', list.children[i].id);
    list.children[i].scrollIntoView({ block: 'nearest' });
  } else {
    box.removeAttribute('aria-activedescendant');
  }
}

/** Rebuilds the suggestions for the box's text. */
function cityInput() {
  const { box, list } = cityEls();
  const text = box.value;
  if (Array.from(cityFold(text)).length < 2) { cityClose(); cityNoMatch(false); return; }
  cityShown = suggestCities(cityList(), text, 20);
  cityActive = -1;
  cityNoMatch(cityShown.length === 0);
  if (!cityShown.length) { cityClose(); return; }
  const items = cityShown.map((s, i) => {
    const li = document.createElement('li');
    li.id = 'cityOpt' + i;
    li.setAttribute('role', 'option');
    li.setAttribute('aria-selected', 'false');
    li.textContent = s.text;
    // mousedown, not click: the box's blur must not close the list first.
    li.addEventListener('mousedown', (ev) => { ev.preventDefault(); cityTake(i); });
    return li;
  });
  list.replaceChildren(...items);
  list.hidden = false;
  box.setAttribute('aria-expanded', 'true');
}

/** Takes suggestion `i`: the city's label becomes the location. */
function cityTake(i) {
  const s = cityShown[i];
  if (!s) return;
  const { box } = cityEls();
  box.value = s.label;
  cityClose();
  cityNoMatch(false);
  cityCommit(s.label);
}

/** Stores a location and asks for its weather. */
function cityCommit(text) {
  const v = String(text).trim();
  if (v === S.city) return;
  S.city = v;
  commit();
  emit(EVENTS.statsSetting, 'city');
  wxMoved();
}

function cityKey(ev) {
  const n = cityShown.length;
  if (ev.key === 'ArrowDown' && n) {
    ev.preventDefault();
    cityHighlight(cityActive < 0 ? 0 : (cityActive + 1) % n);
  } else if (ev.key === 'ArrowUp' && n) {
    ev.preventDefault();
    cityHighlight(cityActive < 0 ? n - 1 : (cityActive - 1 + n) % n);
  } else if (ev.key === 'Enter') {
    if (cityActive >= 0 && n) { ev.preventDefault(); cityTake(cityActive); return; }
    cityTyped();
  } else if (ev.key === 'Escape') {
    if (n) { ev.preventDefault(); ev.stopPropagation(); }
    cityClose();
  }
}

/** The cityTyped text becomes the location; a text that names no city says so. */
function cityTyped() {
  const { box } = cityEls();
  cityNoMatch(cityUnknown(box.value));
  cityCommit(box.value);
}

/** Shows the stored location in the box, unless the box is being typed in;
 * while the panel is open, a stored location that names no city (one typed
 * before, or a city the list no longer has) says so as typed text does. */
export function citySync() {
  const { box } = cityEls();
  if (!box) return;
  if (document.activeElement === box) return;
  const v = String(S.city);
  if (box.value !== v) box.value = v;
  // Looking a text up reads the whole list: not while nobody can see the answer.
  if (panelIsOpen()) cityNoMatch(cityUnknown(v));
}

/** Wires the location box (with the panel's other controls). */
export function initCityBox() {
  const { box } = cityEls();
  if (!box) { console.warn('slatedeck: no control #oCity'); return; }
  box.addEventListener('input', cityInput);
  box.addEventListener('keydown', cityKey);
  box.addEventListener('change', cityTyped);
  box.addEventListener('focus', () => { clearTimeout(cityCloseTimer); });
  box.addEventListener('blur', () => {
    clearTimeout(cityCloseTimer);
    cityCloseTimer = setTimeout(cityClose, CITY_CLOSE_MS);
  });
}
