'use strict';
// Interface texts and languages: the text table STRINGS, the lookup T(key)
// with its fallbacks, placeholders (lfill), the right-to-left languages,
// translating the page's markup (applyLang) and the language picker with its
// way back.

/** The 43 interface languages in the order of the picker's markup, each with
 * its own name (the text of lang.opt.<code>, the same in every table). */
const LANG_NAMES = Object.freeze({
  en: 'English',
  zh: '简体中文',
  yue: '粵語',
  'zh-Hant': '繁體中文',
  ja: '日本語',
  ko: '한국어',
  de: 'Deutsch',
  it: 'Italiano',
  hu: 'Magyar',
  vi: 'Tiếng Việt',
  id: 'Bahasa Indonesia',
  sk: 'Slovenčina',
  sl: 'Slovenščina',
  ga: 'Gaeilge',
  hr: 'Hrvatski',
  cs: 'Čeština',
  pl: 'Polski',
  et: 'Eesti',
  fi: 'Suomi',
  da: 'Dansk',
  no: 'Norsk bokmål',
  sv: 'Svenska',
  lv: 'Latviešu',
  lt: 'Lietuvių',
  mt: 'Malti',
  nl: 'Nederlands',
  ta: 'தமிழ்',
  te: 'తెలుగు',
  tr: 'Türkçe',
  ro: 'Română',
  uk: 'Українська',
  el: 'Ελληνικά',
  bg: 'Български',
  ru: 'Русский',
  es: 'Español',
  pt: 'Português',
  fr: 'Français',
  ur: 'اردو',
  ar: 'العربية',
  he: 'עברית',
  bn: 'বাংলা',
  mr: 'मराठी',
  hi: 'हिन्दी',
});

/** English words under which the settings search finds each language. */
const LANG_EN = Object.freeze({
  en: 'english', zh: 'chinese simplified mandarin', yue: 'cantonese', 'zh-Hant': 'chinese traditional taiwanese',
  ja: 'japanese', ko: 'korean', de: 'german', it: 'italian', hu: 'hungarian', vi: 'vietnamese', id: 'indonesian',
  sk: 'slovak', sl: 'slovenian', ga: 'irish gaelic', hr: 'croatian', cs: 'czech', pl: 'polish', et: 'estonian',
  fi: 'finnish', da: 'danish', no: 'norwegian', sv: 'swedish', lv: 'latvian', lt: 'lithuanian', mt: 'maltese',
  nl: 'dutch', ta: 'tamil', te: 'telugu', tr: 'turkish', ro: 'romanian', uk: 'ukrainian', el: 'greek',
  bg: 'bulgarian', ru: 'russian', es: 'spanish', pt: 'portuguese', fr: 'french', ur: 'urdu', ar: 'arabic',
  he: 'hebrew', bn: 'bengali', mr: 'marathi', hi: 'hindi',
});

/** The interface languages written right to left. */
const RTL = new Set(['ur', 'he', 'ar']);

/** Keys that exist in the English table only. */
const STRINGS_EN_ONLY = Object.freeze(['themeLibrary.store', 'themeLibrary.storeCollection']);

/** The text tables by language code. English is the reference every other
 * table translates, with the same placeholders and the same leading and
 * trailing spaces; a key a table lacks falls back to English (see T). */
const STRINGS = withLangNames({
  en: {
    'lang.title': 'Language',
    'lang.hint': 'The language of this panel, and of the board where it has one',
    'misc.114': 'Reset',
    'reset.ask': 'Reset every setting?',
    'reset.lines': ' lines you wrote will be deleted.',
    'rem.missed': '{n} missed',
    'oFace.opt.auto': 'Default',
    'oAwake.hint.desk': 'While the clock is on screen, the computer does not sleep or lock',
    'oTheme.opt.classic': 'Classic',
    'oTheme.opt.paper': 'Paper',
    'oTheme.opt.vintage': 'Vintage',
    'oTheme.opt.amber': 'Amber',
    'oTheme.opt.green': 'Green',
    'oTheme.opt.pink': 'Pink',
    'oTheme.opt.rose': 'Rose',
    'oTheme.opt.blue2': 'Blue',
  },
  zh: {},
  yue: {},
  'zh-Hant': {},
  ja: {},
  ko: {},
  de: {},
  it: {},
  hu: {},
  vi: {},
  id: {},
  sk: {},
  sl: {},
  ga: {},
  hr: {},
  cs: {},
  pl: {},
  et: {},
  fi: {},
  da: {},
  no: {},
  sv: {},
  lv: {},
  lt: {},
  mt: {},
  nl: {},
  ta: {},
  te: {},
  tr: {},
  ro: {},
  uk: {},
  el: {},
  bg: {},
  ru: {},
  es: {},
  pt: {},
  fr: {},
  ur: {},
  ar: {},
  he: {},
  bn: {},
  mr: {},
  hi: {},
});

/** Adds every language's own name (lang.opt.<code>) to every table. */
function withLangNames(tables) {
  for (const code of Object.keys(tables)) {
    for (const [c, name] of Object.entries(LANG_NAMES)) tables[code]['lang.opt.' + c] = name;
  }
  return tables;
}

function textHas(o, k) {
  return o !== null && o !== undefined && Object.prototype.hasOwnProperty.call(o, k);
}

/** The interface language now (English before the settings exist). */
function uiLang() {
  return typeof S === 'object' && S && typeof S.lang === 'string' ? S.lang : 'en';
}

/** The text of key in the interface language; else English; else the key.
 * An empty text counts as present. */
function T(key) {
  const own = textHas(STRINGS, uiLang()) ? STRINGS[uiLang()] : null;
  if (textHas(own, key)) return own[key];
  if (textHas(STRINGS.en, key)) return STRINGS.en[key];
  return String(key);
}

/** s with each {name} replaced by o's value for it; a placeholder without a
 * value (missing, null or undefined) stays as it is. */
function lfill(s, o) {
  return String(s).replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name) => {
    const v = textHas(o, name) ? o[name] : undefined;
    return v === undefined || v === null ? whole : String(v);
  });
}

/** A language without a table falls back to English (once, at load). */
function initTexts() {
  if (typeof S === 'object' && S && !textHas(STRINGS, S.lang)) S.lang = 'en';
}

/** Elements that follow the interface language's direction, and those that
 * only take its lang attribute (their layout stays as it is). */
const LANG_DIR_IDS = Object.freeze(['panel', 'themeLibrary', 'hint']);
const LANG_ONLY_IDS = Object.freeze(['hud', 'say']);

/** Attributes naming a text key, and the attribute each one fills. */
const I18N_ATTRS = Object.freeze([
  ['data-i18n-title', 'title'],
  ['data-i18n-placeholder', 'placeholder'],
  ['data-i18n-aria-label', 'aria-label'],
]);

/** Translates the whole page for S.lang. */
function applyLang() {
  const lang = uiLang();
  for (const id of LANG_DIR_IDS) {
    const el = document.getElementById(id);
    if (!el) continue;
    el.setAttribute('lang', lang);
    el.setAttribute('dir', RTL.has(lang) ? 'rtl' : 'ltr');
  }
  for (const id of LANG_ONLY_IDS) {
    const el = document.getElementById(id);
    if (el) el.setAttribute('lang', lang);
  }
  for (const el of document.querySelectorAll('[data-i18n]')) {
    const text = T(el.getAttribute('data-i18n'));
    if (el.textContent !== text) el.textContent = text;
  }
  // Choices whose labels depend on the language.
  if (typeof fillTimerMins === 'function') fillTimerMins();
  if (typeof countSync === 'function') countSync();
  if (typeof fillFaces === 'function') fillFaces(false);
  if (typeof fillDateOrder === 'function') fillDateOrder();
  for (const [attr, target] of I18N_ATTRS) {
    for (const el of document.querySelectorAll('[' + attr + ']')) el.setAttribute(target, T(el.getAttribute(attr)));
  }
  // The settings search reads each row's words again in the new language.
  for (const row of document.querySelectorAll('[data-k]')) delete row.findText;
  if (typeof fitTabs === 'function') fitTabs();
  if (typeof fitControls === 'function') fitControls();
  if (typeof findHold === 'function') findHold();
}

/** The words the settings search finds the language row by: every table's
 * title of the row, then every language's English words. */
function langFindWords() {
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
function sortLangs() {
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
  const browser = typeof DEFAULTS === 'object' && DEFAULTS ? DEFAULTS.lang : 'en';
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
function syncLang() {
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
  change();
  if (typeof statsSetting === 'function') statsSetting('lang');
  applyLang();
  if (typeof renderList === 'function') renderList();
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
function initLangPicker() {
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
