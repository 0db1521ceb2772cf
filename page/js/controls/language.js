// The page's language in the markup: translating it (applyLang), the
// settings search words of the language row, and the language picker with its
// way back.

import { fillFaces } from '../display/clock.js';
import { countSync, fillTimerMins } from '../features/countdown.js';
import { CASELESS, LANG_EN, LANG_NAMES, RTL } from '../rules/langs.js';
import { commit, DEFAULTS, S } from '../state/settings.js';
import { EVENTS, emit } from '../rules/bus.js';
import { fillDateOrder } from '../display/strip.js';
import { STRINGS, T, textHas, uiLang } from '../state/texts.js';
import { addApplier } from '../state/appliers.js';

/** Elements that follow the interface language's direction and script (the class
 * "caseless" where it has no capitals), and those that only take its lang attribute
 * (their layout stays as it is). */
const LANG_DIR_IDS = Object.freeze(['panel', 'themeLibrary', 'hint']);
const LANG_ONLY_IDS = Object.freeze(['hud', 'say']);

/** Attributes naming a text key, and the attribute each one fills. */
const I18N_ATTRS = Object.freeze([
  ['data-i18n-title', 'title'],
  ['data-i18n-placeholder', 'placeholder'],
  ['data-i18n-aria-label', 'aria-label'],
]);

/** Translates the whole page for S.lang. */
export function applyLang() {
  const lang = uiLang();
  for (const id of LANG_DIR_IDS) {
    const el = document.getElementById(id);
    if (!el) continue;
    el.setAttribute('lang', lang);
    el.setAttribute('dir', RTL.has(lang) ? 'rtl' : 'ltr');
    el.classList.toggle('caseless', CASELESS.has(lang));
  }
  for (const id of LANG_ONLY_IDS) {
    const el = document.getElementById(id);
    if (el) el.setAttribute('lang', lang);
  }
  for (const el of document.querySelectorAll('[data-i18n]')) {
    const text = T(el.getAttribute('data-i18n'));
    if (el.textContent !== text) el.textContent = text;
  }
  // Choices whose labels depend on the language, and the timer's words.
  fillTimerMins();
  countSync();
  fillFaces(false);
  fillDateOrder();
  for (const [attr, target] of I18N_ATTRS) {
    for (const el of document.querySelectorAll('[' + attr + ']')) el.setAttribute(target, T(el.getAttribute(attr)));
  }
  // The settings search reads each row's words again in the new language.
  for (const row of document.querySelectorAll('[data-k]')) delete row.findText;
}

/** The words the settings search finds the language row by: every table's
 * title of the row, then every language's English words. */
export function langFindWords() {
  const titles = Object.keys(STRINGS).map((code) => (textHas(STRINGS[code], 'lang.title') ? STRINGS[code]['lang.title'] : ''));
  return [...new Set(titles.filter(Boolean))].concat(Object.values(LANG_EN)).join(' ').toLowerCase();
}

// ---- the language picker ---------------------------------------------------

/** Eight box-drawing strokes between the pinned languages and the rest. */
const LANG_SEPARATOR = '\u2500'.repeat(8);
/** How long the way back to the previous language is offered. */
const LANG_BACK_MS = 12000;

let langBackTimer = null;
let langBackTo = '';

function langSelect() {
  return document.getElementById('oLang');
}

/** Orders the picker's options once at load: the browser's language and
 * English first, a separator, then the rest by name in the browser's
 * collation (case and accents ignored). */
export function sortLangs() {
  const sel = langSelect();
  if (!sel) return;
  if (!sel.options.length) {
    for (const code of Object.keys(LANG_NAMES)) {
      const o = document.createElement('option');
      o.value = code;
      o.setAttribute('data-i18n', 'lang.opt.' + code);
      o.textContent = LANG_NAMES[code];
      sel.appendChild(o);
    }
  }
  const chosen = sel.value;
  const opts = [...sel.options].filter((o) => o.value);
  for (const o of [...sel.options]) if (!o.value) o.remove();
  let cmp;
  try {
    const coll = new Intl.Collator(undefined, { sensitivity: 'base' });
    cmp = (a, b) => coll.compare(a.textContent, b.textContent);
  } catch (e) {
    cmp = (a, b) => (a.textContent < b.textContent ? -1 : a.textContent > b.textContent ? 1 : 0);
  }
  opts.sort(cmp);
  const browser = DEFAULTS.lang;
  const pinned = [];
  for (const code of [browser, 'en']) {
    const o = opts.find((x) => x.value === code);
    if (o && !pinned.includes(o)) pinned.push(o);
  }
  const rest = opts.filter((o) => !pinned.includes(o));
  const order = pinned.slice();
  if (pinned.length && rest.length) {
    const sep = document.createElement('option');
    sep.disabled = true;
    sep.value = '';
    sep.textContent = LANG_SEPARATOR;
    order.push(sep);
  }
  for (const o of order.concat(rest)) sel.appendChild(o);
  if (chosen) sel.value = chosen;
}

/** Sets the picker to S.lang when it shows something else. */
export function syncLang() {
  const sel = langSelect();
  if (sel && sel.value !== uiLang()) sel.value = uiLang();
}

/** Keys that still work on the focused, closed picker; any other key would
 * switch the language by accident and is swallowed. */
function langKeyAllowed(ev) {
  if (ev.key === 'Tab' || ev.key === 'Escape' || ev.key === 'Enter' || ev.key === ' ' || ev.key === 'F4') return true;
  return ev.altKey && (ev.key === 'ArrowUp' || ev.key === 'ArrowDown');
}

function langKeyGuard(ev) {
  if (langKeyAllowed(ev)) return;
  ev.preventDefault();
  ev.stopPropagation();
}

/** Switches the interface language; unless silent, offers the way back. */
function pickLang(code, silent) {
  if (!code || code === uiLang()) return;
  const old = uiLang();
  S.lang = code;
  commit();
  emit(EVENTS.statsSetting, 'lang');
  applyLang();
  syncLang();
  if (silent) hideLangBack();
  else offerLangBack(old);
}

/** Shows the way back to old for 12 seconds (a new offer starts again). */
function offerLangBack(old) {
  const btn = document.getElementById('langBack');
  if (!btn) return;
  langBackTo = old;
  btn.textContent = '\u21B6 ' + T('lang.opt.' + old);
  btn.setAttribute('lang', old);
  btn.hidden = false;
  clearTimeout(langBackTimer);
  langBackTimer = setTimeout(hideLangBack, LANG_BACK_MS);
}

function hideLangBack() {
  clearTimeout(langBackTimer);
  langBackTimer = null;
  langBackTo = '';
  const btn = document.getElementById('langBack');
  if (btn) btn.hidden = true;
}

/** Wires the picker (ordered by sortLangs first) and its way back (start-up). */
export function initLangPicker() {
  const sel = langSelect();
  if (sel && !sel.langWired) {
    sel.langWired = true;
    sel.addEventListener('keydown', langKeyGuard);
    sel.addEventListener('change', () => pickLang(sel.value));
  }
  const back = document.getElementById('langBack');
  if (back && !back.langWired) {
    back.langWired = true;
    back.hidden = true;
    back.addEventListener('click', () => { if (langBackTo) pickLang(langBackTo, true); });
  }
  syncLang();
}

// The interface texts follow the language at every application of the settings.
addApplier('texts', () => applyLang());
