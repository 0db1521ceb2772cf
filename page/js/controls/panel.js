// The settings panel: search with the language picker, five tabs with their
// rows, the action bar. Every control writes its field of S and commits it
// through commit() at once; the rows that depend on others are switched off
// with their reason (applyDeps); the panel opens from the gear and closes on
// Escape or a click outside. The Phrases tab holds the list editor
// (list_editor.js). The texts and values it shows are worked out in
// panel_rules.js and panel_texts.js.

import { currentAlert, missedCount } from '../state/alert_state.js';
import { applyLayout, sheetRoom } from '../display/page_layout.js';
import { $, setClass } from '../rules/dom.js';
import { panelIsOpen } from '../state/panel_state.js';
import { applyPages, boardText, page, setBoard } from '../display/board.js';
import { applyFace, fillFaces, fitFace, narrowDigits } from '../display/clock.js';
import { countOn } from '../state/countdown_state.js';
import { askFirst } from '../display/dialog.js';
import { START_JITTER, setDigit, startLater } from '../display/flip.js';
import { appPlatform } from '../rules/host.js';
import { langFindWords, syncLang } from './language.js';
import { boardLang } from '../state/layouts.js';
import { closeListMenu, listNeeded, listRefresh, listSearchWords } from './list_editor.js';
import { customGroups, groupOn } from '../state/lines.js';
import { restart } from '../display/loop.js';
import { markStripTime, turning } from '../state/page_state.js';
import { render } from '../display/schedule.js';
import { primeThemeScareAudio } from '../features/packs/scare_sound.js';
import { normaliseSettings } from '../state/settings_init.js';
import { commit, KEY, resetRecord, S } from '../state/settings.js';
import { clack, setVolume } from '../display/sound.js';
import { dateLine, setStrip, strip, stripFromTop, stripJump, stripPool, stripShown, stripText, tickerHas } from '../display/strip.js';
import { T, Tn, lfill } from '../state/texts.js';
import { findHit, findQuery, findWords, percent, timerValue } from '../rules/panel_rules.js';
import { aliasWords, brightReadout, dateOrderWhy } from '../state/panel_texts.js';
import { APP_VERSION } from '../rules/version.js';
import { flipNow } from './hud.js';
import { currentThemeName } from './library.js';
import { citySync, initCityBox } from './city_box.js';
import { wx, wxLine, wxSwitched, wxUnits } from '../features/weather.js';
import { EVENTS, emit, on } from '../rules/bus.js';
import { updNoticed } from '../features/update.js';
import { addApplier } from '../state/appliers.js';

/** Where the last shown tab is kept. */
/** Where the last tab is remembered. A function, not a constant: the modules
 * import each other in a ring, and this one may be evaluated before the
 * settings module has defined KEY. */
function paneKey() {
  return KEY + '.pane';
}
const PANES = Object.freeze(['clock', 'board', 'list', 'flip', 'screen']);
/** The control cell's width, and what a select may widen it to. */
const CTL_W = 172;
const CTL_CAP = 236;

function panelEl() {
  return $('panel');
}

function missing(id) {
  console.warn('slatedeck: no control #' + id);
}

/** The row of a key. */
function rowOf(key) {
  const p = panelEl();
  return p ? p.querySelector('.row[data-k="' + key + '"]') : null;
}

// ---- controls and fields ----------------------------------------------------

/** Switches, selects and sliders with the field each one shows; the value as
 * the control holds it. */
const FIELDS = Object.freeze([
  ['o24', 'check', () => S.h24], ['oIndic', 'check', () => S.indic], ['oSec', 'check', () => S.seconds],
  ['oColon', 'value', () => S.colon], ['oStats', 'check', () => S.stats], ['oUpdAuto', 'check', () => S.updAuto],
  ['oPages', 'value', () => S.pages], ['oTicker', 'check', () => S.ticker], ['oShowDate', 'check', () => S.stripDate],
  ['oShowPhrases', 'check', () => S.stripPhrases], ['oWeather', 'check', () => S.weather],
  ['oUnits', 'value', () => (S.tempF ? 'F' : 'C')], ['oDateOrder', 'value', () => S.dateOrder],
  ['oStripEvery', 'value', () => S.stripEvery], ['oBoardEvery', 'value', () => S.boardEvery],
  ['oBoardHold', 'value', () => S.boardHold], ['oBoardSize', 'value', () => S.boardSize],
  ['oRefresh', 'value', () => S.flipAll], ['oDrumClock', 'value', () => S.drumClock], ['oDrum', 'value', () => S.drum],
  ['oSound', 'check', () => S.sound], ['oVolume', 'value', () => S.volume], ['oTheme', 'value', () => S.theme],
  ['oUiTheme', 'value', () => S.uiTheme], ['oBright', 'value', () => S.bright], ['oAwake', 'check', () => S.awake],
  ['oIdle', 'check', () => S.idle], ['oProtect', 'check', () => S.protect],
]);

/** Writes every setting into its control (after the record's normalisations).
 * A box being typed in keeps its text. */
export function sync() {
  normaliseSettings();
  for (const [id, how, get] of FIELDS) {
    const el = $(id);
    if (!el) { missing(id); continue; }
    const v = get();
    if (how === 'check') { if (el.checked !== !!v) el.checked = !!v; }
    else if (el.value !== String(v)) el.value = String(v);
  }
  const face = $('oFace');
  if (face) { if (face.querySelector('option[value="' + cssEscape(S.face) + '"]')) face.value = S.face; else face.value = 'auto'; }
  const minutes = $('oTimerMin');
  if (!minutes) missing('oTimerMin');
  else if (document.activeElement !== minutes && minutes.value !== String(S.timerMin)) minutes.value = String(S.timerMin);
  if (!$('oCity')) missing('oCity');
  else citySync();
  themeName();
  syncLang();
}

function cssEscape(s) {
  return typeof CSS !== 'undefined' && CSS.escape ? CSS.escape(String(s)) : String(s).replace(/["\\]/g, '\\$&');
}

/** The theme button shows the current theme's name. */
function themeName() {
  const sel = $('oTheme');
  const name = $('themeCurrentName');
  if (!sel || !name) return;
  const text = currentThemeName();
  if (name.textContent !== text) name.textContent = text;
}

/** Wires a control to a field: a switch on its change event, a number or
 * text control on its input event; then commit(), then `after`, then the
 * change is counted in the usage statistics. */
export function bind(id, key, kind, after) {
  const el = $(id);
  if (!el) { missing(id); return; }
  const ev = kind === 'check' ? 'change' : 'input';
  el.addEventListener(ev, () => {
    if (kind === 'check') S[key] = el.checked;
    else if (kind === 'num') S[key] = Number(el.value);
    else S[key] = el.value;
    commit();
    if (after) after(el);
    emit(EVENTS.statsSetting, key);
  });
}

/** The minutes box takes a typed number at once when it is already a whole
 * number of minutes the timer can run; anything else ("2.5", "0", "120")
 * waits for the box to be left, where it is rounded and kept in range, so
 * that no stored record ever holds minutes the next start would not take. */
function bindTimer() {
  const el = $('oTimerMin');
  if (!el) { missing('oTimerMin'); return; }
  el.addEventListener('input', () => {
    const n = Number(el.value);
    if (el.value.trim() !== '' && Number.isInteger(n) && n >= 1 && n <= 99) { S.timerMin = n; commit(); emit(EVENTS.statsSetting, 'timerMin'); }
  });
  el.addEventListener('change', () => {
    S.timerMin = timerValue(el.value);
    el.value = String(S.timerMin);
    commit();
    emit(EVENTS.statsSetting, 'timerMin');
  });
}

/** The clock is drawn again at once, without flipping. */
function redraw() {
  render(new Date(), false, false);
}

function wireControls() {
  bind('o24', 'h24', 'check', () => {
    S.h24Chosen = true;
    commit();
    narrowDigits();
    applyLayout();
    fitFace();
    redraw();
  });
  bind('oIndic', 'indic', 'check', redraw);
  bind('oSec', 'seconds', 'check', () => restart(false));
  bindTimer();
  bind('oColon', 'colon', 'str');
  // Switched off: nothing queued is sent and the installation id is forgotten.
  bind('oStats', 'stats', 'check', () => { if (!S.stats) emit(EVENTS.statsStop); });
  bind('oUpdAuto', 'updAuto', 'check');
  bind('oPages', 'pages', 'str', applyPages);
  bind('oTicker', 'ticker', 'check', () => tickerChanged());
  bind('oShowDate', 'stripDate', 'check', () => tickerChanged('date'));
  bind('oShowPhrases', 'stripPhrases', 'check', () => tickerChanged('phrases'));
  bind('oWeather', 'weather', 'check', () => {
    if (S.weather) emit(EVENTS.track, 'weather_turned_on');
    wxSwitched();
  });
  initCityBox();
  const units = $('oUnits');
  if (units) units.addEventListener('input', () => { S.tempF = units.value === 'F'; commit(); emit(EVENTS.statsSetting, 'tempF'); wxUnits(); });
  else missing('oUnits');
  bind('oDateOrder', 'dateOrder', 'str', () => setStrip(stripText(new Date()), true));
  bind('oStripEvery', 'stripEvery', 'num', () => markStripTime());
  bind('oBoardEvery', 'boardEvery', 'num');
  bind('oBoardHold', 'boardHold', 'num');
  bind('oBoardSize', 'boardSize', 'num');
  bind('oRefresh', 'flipAll', 'str', redraw);
  bind('oDrumClock', 'drumClock', 'str', redraw);
  bind('oDrum', 'drum', 'str', () => { redraw(); rollPreview(); });
  // Sound on prepares the drawn pack's scare sounds; off, commit() releases them with the rest.
  // Both preview the sound with one click (none while sound is off).
  bind('oSound', 'sound', 'check', () => { if (S.sound) primeThemeScareAudio(); clack(); });
  bind('oVolume', 'volume', 'num', () => { setVolume(); clack(); });
  bind('oTheme', 'theme', 'str');
  bind('oUiTheme', 'uiTheme', 'str');
  bind('oBright', 'bright', 'num');
  bind('oFace', 'face', 'str', () => { applyFace(); fitFace(); redraw(); });
  bind('oAwake', 'awake', 'check');
  bind('oIdle', 'idle', 'check');
  bind('oProtect', 'protect', 'check');
  const reset = $('oReset');
  if (reset) reset.addEventListener('click', () => resetSettings(askFirst));
  else missing('oReset');
  const flip = $('bFlipNow');
  if (flip) flip.addEventListener('click', (ev) => { ev.stopPropagation(); flipNow(); });
  for (const sel of panelEl().querySelectorAll('select')) sel.addEventListener('change', () => { if (panelIsOpen()) fitControls(); });
}

// ---- ticker refresh and roll preview ------------------------------------------

/** After a change of what the ticker shows: its interval restarts; the
 * changed item shows at once, or the shown text stays while still allowed,
 * or the ticker starts again at its first item. */
export function tickerChanged(kind) {
  markStripTime();
  if (currentAlert()) return;
  // A ticker with nothing left to show is emptied, so that it starts afresh
  // at its first item when it has something again.
  if (!tickerHas()) { setStrip(stripText(new Date()), false); return; }
  if (kind && stripJump(kind)) return;
  if (missedCount() === 0 && stripAllows(stripShown, new Date())) return;
  stripFromTop();
}

/** Whether the text on the strip may stay: today's date while the date is
 * on, a line of the ticker's pool while phrases are on, the weather text or
 * the current weather line while the weather is on. */
export function stripAllows(text, now) {
  if (text === '') return false;
  if (S.stripDate && text === dateLine(now)) return true;
  if (S.stripPhrases && stripPool().includes(text)) return true;
  if (S.weather && wx.text !== '' && (text === wx.text || text === wxLine())) return true;
  return false;
}

/** After a change of the board's roll length: the new roll is shown once. */
export function rollPreview() {
  if (document.hidden || turning) return;
  if (page === 'board') {
    if (!currentAlert()) setBoard(boardText(), true);
    return;
  }
  if (stripShown === '') return;
  for (const m of strip) {
    const face = m.val;
    if (face === null || face === undefined) continue;
    const delay = S.random ? Math.floor(Math.random() * (START_JITTER + 1)) : 0;
    const run = () => setDigit(m, face, true, true);
    if (delay > 0) startLater(m, run, delay);
    else run();
  }
}

// ---- dependencies -------------------------------------------------------------

/** Switches a row off with its reason, or on again. A quiet row keeps its
 * hint and shows the reason only while searching. */
export function dep(key, live, why, quiet) {
  const row = rowOf(key);
  if (!row) return;
  const off = !live;
  const silent = off && !!quiet;
  setClass(row, 'off', off);
  setClass(row, 'quiet', silent);
  if (row.inert !== off) row.inert = off;
  if (off) row.setAttribute('aria-disabled', 'true');
  else row.removeAttribute('aria-disabled');
  const hint = row.querySelector('.rhint');
  if (!hint) return;
  let whyEl = row.querySelector('.rwhy');
  if (off && !silent) {
    if (hint.hasAttribute('data-i18n')) { hint.setAttribute('data-i18n-live', hint.getAttribute('data-i18n')); hint.removeAttribute('data-i18n'); }
    else if (row.hintKept === undefined) row.hintKept = hint.textContent;
    if (hint.textContent !== why) hint.textContent = why;
    setClass(hint, 'why', true);
  } else {
    restoreHint(row, hint);
  }
  if (silent) {
    if (!whyEl) { whyEl = document.createElement('span'); whyEl.className = 'rwhy'; row.querySelector('.rt').appendChild(whyEl); }
    if (whyEl.textContent !== why) whyEl.textContent = why;
  } else if (whyEl) {
    whyEl.remove();
  }
}

function restoreHint(row, hint) {
  if (!hint.classList.contains('why')) return;
  hint.classList.remove('why');
  const key = hint.getAttribute('data-i18n-live');
  if (key) {
    hint.removeAttribute('data-i18n-live');
    hint.setAttribute('data-i18n', key);
    hint.textContent = T(key);
  } else {
    hint.textContent = row.hintKept === undefined ? '' : row.hintKept;
    row.hintKept = undefined;
  }
}

/** A row's hint, where it follows the value (only while the row is live). */
function setHint(key, textKey) {
  const row = rowOf(key);
  if (!row || row.classList.contains('off')) return;
  const hint = row.querySelector('.rhint');
  if (!hint) return;
  if (hint.getAttribute('data-i18n') !== textKey) hint.setAttribute('data-i18n', textKey);
  const text = T(textKey);
  if (hint.textContent !== text) hint.textContent = text;
}

/** A readout's text. */
export function setReadout(id, text) {
  const el = $(id);
  if (el && el.textContent !== text) el.textContent = text;
}

/** How many things the ticker takes turns with (phrases count two when at
 * least two short ones exist). */
function tickerThings() {
  let n = 0;
  if (S.stripPhrases) n += Math.min(2, stripPool().length);
  if (S.stripDate) n += 1;
  if (S.weather) n += 1;
  return n;
}

// The countdown asks for this as its state changes; listening from the start
// (not from initPanel) answers it before the panel's set-up, as the direct call did.
on(EVENTS.panelDeps, () => applyDeps());

/** Switches every dependent row on or off and refreshes the value-dependent hints. */
export function applyDeps() {
  if (!panelEl()) return;
  const L = boardLang();
  const tickerOff = T('dep.tickerOff');
  for (const k of ['oShowDate', 'oShowPhrases', 'oWeather', 'oCity', 'oUnits']) dep(k, S.ticker, tickerOff, true);
  const dw = dateOrderWhy(L);
  dep('oDateOrder', dw === null, dw ? dw.why : '', dw ? dw.quiet : false);
  const things = tickerThings();
  dep('oStripEvery', S.ticker && things >= 2, S.ticker ? T('dep.bothStrips') : tickerOff, !S.ticker);
  const auto = S.pages === 'auto';
  dep('oBoardEvery', auto, T('dep.autoPages'), false);
  dep('oBoardHold', auto, T('dep.autoPages'), false);
  dep('oBoardSize', S.pages !== 'clock', T('dep.boardHidden'), false);
  const clockShown = S.pages !== 'board';
  for (const k of ['o24', 'oSec', 'oColon']) dep(k, clockShown, T('dep.clockHidden'), false);
  dep('oTimerMin', clockShown || countOn(), T('dep.clockHidden'), false);
  dep('oVolume', S.sound, T('dep.clickOn'), false);
  const anim = S.flipAll !== 'off';
  dep('oDrumClock', anim, T('dep.noAnim'), false);
  dep('oDrum', anim, T('dep.noAnim'), false);

  const indicRow = rowOf('oIndic');
  if (indicRow) indicRow.hidden = !(L && L.indic);

  // Phrases on, but nothing of them can reach the ticker.
  const phrasesRow = rowOf('oShowPhrases');
  if (phrasesRow && !phrasesRow.classList.contains('off')) {
    const hint = phrasesRow.querySelector('.rhint');
    const none = S.stripPhrases && stripPool().length === 0 && !groupOn('@built') && !customGroups().some((g) => g.lines.length && groupOn(g.name === null ? '@none' : g.name));
    const text = none ? T('list.noneOn') : '';
    if (hint.textContent !== text) hint.textContent = text;
    setClass(phrasesRow, 'warn', none);
  }

  const protect = rowOf('oProtect');
  if (protect) {
    setClass(protect, 'warn', !S.protect);
    setHint('oProtect', S.protect ? 'oProtect.hint' : 'oProtect.warn');
  }
  setHint('oRefresh', { off: 'oRefresh.hint.off', changed: 'oRefresh.hint.changed', always: 'oRefresh.hint.always' }[S.flipAll] || 'oRefresh.hint');
  setHint('oDrumClock', S.drumClock === 'single' ? 'oDrumClock.hint.single' : 'oDrumClock.hint');
  setHint('oDrum', S.drum === 'full' ? 'oDrum.hint.full' : 'oDrum.hint');

  setReadout('oBrightOut', brightReadout(S.bright, new Date().getHours()));
  setReadout('oVolumeOut', percent(S.volume));
  hostRows();
}

/** Rows that depend on the host kind. */
function hostRows() {
  const k = appPlatform();
  const desk = k === 'linux' || k === 'windows' || k === 'mac';
  const awake = rowOf('oAwake');
  if (awake) {
    awake.hidden = !desk;
    setHint('oAwake', 'oAwake.hint.desk');
  }
  const face = rowOf('oFace');
  if (face) setHint('oFace', k === 'ios' ? 'oFace.hintDevice' : 'oFace.hint');
  const about = $('aboutName');
  const name = 'Tockwheel ' + APP_VERSION;
  if (about && about.textContent !== name) about.textContent = name;
}

// ---- tabs -----------------------------------------------------------------------

/** Shows one tab's pane and remembers it. */
export function showPane(name) {
  const p = panelEl();
  if (!p) return;
  const want = PANES.includes(name) ? name : 'clock';
  for (const tab of p.querySelectorAll('.tab')) {
    const on = tab.dataset.pane === want;
    setClass(tab, 'on', on);
    if (on) tab.setAttribute('aria-current', 'true');
    else tab.removeAttribute('aria-current');
  }
  for (const pane of p.querySelectorAll('.pane')) pane.hidden = pane.dataset.pane !== want;
  try { localStorage.setItem(paneKey(), want); } catch (e) { /* the tab is only remembered when storage works */ }
  if (want === 'list') listNeeded();
}

function storedPane() {
  try { return localStorage.getItem(paneKey()); } catch (e) { return null; }
}

function currentPane() {
  const tab = panelEl().querySelector('.tab.on');
  return tab ? tab.dataset.pane : 'clock';
}

// ---- search ---------------------------------------------------------------------

/** The words a row is found by, cached until the language changes. */
function findText(row) {
  if (typeof row.findText === 'string') return row.findText;
  const pane = row.closest('.pane');
  const k = row.dataset.k;
  let heading = '';
  for (let el = row.previousElementSibling; el; el = el.previousElementSibling) {
    if (el.tagName === 'H4') { heading = el.textContent; break; }
  }
  let alias = k === 'oLang' ? langFindWords() : aliasWords(k);
  if (k === 'oPhrasesEditor') alias += ' ' + listSearchWords();
  row.findText = findWords([row.textContent, pane ? T(pane.dataset.tab) : '', heading, k, alias]);
  return row.findText;
}

/** Runs the search for the text in the search box. */
export function runFind() {
  const box = $('oFind');
  const p = panelEl();
  if (!box || !p) return;
  const q = findQuery(box.value);
  const searching = q !== '';
  setClass(document.body, 'searching', searching);
  let shown = 0;
  for (const row of p.querySelectorAll('.pane .row')) {
    if (!searching) {
      setClass(row, 'nomatch', false);
      row.removeAttribute('data-tabname');
      continue;
    }
    if (row.hidden) continue;
    const hit = findHit(findText(row), q);
    setClass(row, 'nomatch', !hit);
    if (hit) {
      shown++;
      const pane = row.closest('.pane');
      const name = pane ? T(pane.dataset.tab) : '';
      row.setAttribute('data-tabname', name);
      tabLabel(row, name);
    } else {
      row.removeAttribute('data-tabname');
    }
  }
  const none = $('noMatch');
  if (none) none.hidden = !(searching && shown === 0);
  if (!searching) showPane(currentPane());
  findHold();
}

/** The tab's name in a line of its own above a found row's title (shown only
 * while searching); read out already by the tab, so hidden from assistive tech. */
function tabLabel(row, name) {
  const rt = row.querySelector('.rt');
  if (!rt) return;
  let label = rt.querySelector(':scope > .rtab');
  if (!label) {
    label = document.createElement('span');
    label.className = 'rtab';
    label.setAttribute('aria-hidden', 'true');
    rt.prepend(label);
  }
  if (label.textContent !== name) label.textContent = name;
}

/** Clears the search. */
function clearFind() {
  const box = $('oFind');
  if (!box || box.value === '') return false;
  box.value = '';
  runFind();
  return true;
}

/** While searching with the panel open, the panel keeps the height it has
 * without a search. */
export function findHold() {
  const p = panelEl();
  if (!p) return;
  const body = document.body;
  if (!panelIsOpen() || !body.classList.contains('searching')) {
    p.style.removeProperty('height');
    return;
  }
  p.style.removeProperty('height');
  const none = $('noMatch');
  const noneHidden = none ? none.hidden : true;
  if (none) none.hidden = true;
  body.classList.remove('searching');
  const h = p.getBoundingClientRect().height;
  body.classList.add('searching');
  if (none) none.hidden = noneHidden;
  p.style.height = Math.round(h) + 'px';
}

// ---- fitting --------------------------------------------------------------------

let measureCtx = null;

/** The width of a text in an element's font. */
function textWidth(el, text) {
  if (!measureCtx) measureCtx = document.createElement('canvas').getContext('2d');
  const cs = getComputedStyle(el);
  measureCtx.font = `${cs.fontStyle} ${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
  return measureCtx.measureText(text).width;
}

/** Narrows the tab bar step by step until its tabs fit. */
export function fitTabs() {
  if (!panelIsOpen()) return;
  const bar = $('tabs');
  if (!bar) return;
  bar.classList.remove('tight', 'tighter', 'wrap');
  for (const step of ['tight', 'tighter', 'wrap']) {
    if (bar.scrollWidth - bar.clientWidth <= 1) break;
    bar.classList.add(step);
  }
}

/** Widens a select's cell to its chosen text, or puts the control below its
 * title when even the cap is too narrow. */
export function fitControls() {
  const p = panelEl();
  if (!panelIsOpen() || !p) return;
  fitLangPicker();
  const cap = Math.round(Math.min(CTL_CAP, p.clientWidth * 0.56));
  for (const row of p.querySelectorAll('.pane .row')) {
    const cell = row.querySelector('.ctl');
    if (!cell) continue;
    const kids = cell.children;
    let need = 0;
    if (kids.length === 1 && kids[0].tagName === 'SELECT') {
      const sel = kids[0];
      const opt = sel.selectedOptions[0];
      if (!opt || !sel.getClientRects().length && !row.classList.contains('wide')) continue;
      const cs = getComputedStyle(sel);
      need = textWidth(sel, opt.textContent) + parseFloat(cs.paddingLeft) + parseFloat(cs.paddingRight) + 24;
    } else if (row.dataset.k === 'oTheme') {
      const btn = $('bThemeLibrary');
      if (!btn) continue;
      const cs = getComputedStyle(btn);
      const texts = [...btn.children].map((c) => textWidth(c, c.textContent));
      need = Math.max(0, ...texts) + parseFloat(cs.paddingLeft) + parseFloat(cs.paddingRight) + 24;
    } else {
      continue;
    }
    if (need <= CTL_W) { cell.style.removeProperty('--ctl-w'); setClass(row, 'wide', false); }
    else if (need <= cap) { cell.style.setProperty('--ctl-w', Math.ceil(need) + 'px'); setClass(row, 'wide', false); }
    else { cell.style.removeProperty('--ctl-w'); setClass(row, 'wide', true); }
  }
}

/** The language picker as wide as the name it shows (its borders and a pixel of slack
 * added), so that "Bahasa Indonesia" is whole and a short name leaves the search box
 * the room for its example; the style sheet caps it at a share of the bar. */
function fitLangPicker() {
  const sel = $('oLang');
  const opt = sel && sel.selectedOptions[0];
  if (!opt || !sel.getClientRects().length) return;
  const cs = getComputedStyle(sel);
  const need = textWidth(sel, opt.textContent) + parseFloat(cs.paddingLeft) + parseFloat(cs.paddingRight)
    + parseFloat(cs.borderLeftWidth) + parseFloat(cs.borderRightWidth) + 2;
  sel.style.width = Math.ceil(need) + 'px';
}

// ---- opening and closing ----------------------------------------------------------

/** Opens or closes the panel. */
export function panelOpen(on) {
  const p = panelEl();
  if (!p) return;
  if (on) {
    fillFaces(true);
  } else {
    closeListMenu(false);
    if (p.contains(document.activeElement)) document.activeElement.blur();
  }
  setClass(p, 'open', on);
  setClass(document.body, 'panel-open', on);
  p.inert = !on;
  p.setAttribute('aria-hidden', on ? 'false' : 'true');
  const gear = $('gear');
  if (gear) gear.setAttribute('aria-expanded', on ? 'true' : 'false');
  if (on) {
    sync();
    fittedLang = S.lang;
    fitTabs();
    fitControls();
    if (currentPane() === 'list') listNeeded();
    updNoticed();
  }
  // On wide windows the picture takes the room left of the open panel.
  sheetRoom('panel', on ? p : null);
  findHold();
}

/** Focus for a panel opened from the keyboard: the chosen tab, or the search
 * box while the tabs are hidden. */
export function panelFocus() {
  const p = panelEl();
  if (!p) return;
  const tab = p.querySelector('.tab.on');
  const target = document.body.classList.contains('searching') || !tab ? $('oFind') : tab;
  if (target) target.focus({ preventScroll: true });
}

function gearClick(ev) {
  ev.stopPropagation();
  const open = !panelIsOpen();
  panelOpen(open);
  // A click from the keyboard (Enter or space) has no pointer position.
  if (open && ev.detail === 0) panelFocus();
}

/** Escape for the panel, wherever the focus is (the keyboard handler calls
 * it once menus, forms and the dialog have had the key): clears the search,
 * else closes the panel and, when the focus was inside, gives it to the gear.
 * True when it did either. */
export function panelEscape() {
  if (!panelIsOpen()) return false;
  if (clearFind()) return true;
  const gear = $('gear');
  const inside = panelEl().contains(document.activeElement) || document.activeElement === gear;
  panelOpen(false);
  if (inside && gear) gear.focus({ preventScroll: true });
  return true;
}

/** A click outside the panel acknowledges an alert, and closes the panel
 * unless it was on the gear or inside the theme library or the dialog. */
function outsideClick(ev) {
  const p = panelEl();
  if (!p) return;
  // The path as it was when the click began: a control inside the panel may
  // have been rebuilt (and so left the document) by its own click handler.
  const path = ev.composedPath();
  // The alert a click outside acknowledges is the HUD's page-wide click
  // handling's to acknowledge, once.
  if (path.includes(p)) return;
  if (!panelIsOpen()) return;
  for (const id of ['gear', 'themeLibrary', 'ask']) {
    const el = $(id);
    if (el && path.includes(el)) return;
  }
  panelOpen(false);
}

/** Jump rows, shown while searching. */
function wireJumps() {
  const lang = rowOf('oLang');
  if (lang) lang.addEventListener('click', () => { clearFind(); const sel = $('oLang'); if (sel) sel.focus(); });
  const list = rowOf('oPhrasesEditor');
  if (list) {
    list.addEventListener('click', () => {
      clearFind();
      showPane('list');
      const b = $('bNewReminder');
      if (b) b.focus();
    });
  }
}

/** Wires the panel (start-up). */
export function initPanel() {
  // The weather's text came or went: the ticker follows.
  on(EVENTS.tickerChanged, (kind) => tickerChanged(kind));
  const p = panelEl();
  if (!p) { missing('panel'); return; }
  p.inert = true;
  const hint = $('oPhrasesEditor-h');
  if (hint) hint.textContent = [T('list.newReminder'), T('list.newPhrase'), T('attr.cat')].join(' · ');
  wireControls();
  wireJumps();
  for (const tab of p.querySelectorAll('.tab')) {
    tab.addEventListener('click', () => {
      showPane(tab.dataset.pane);
      if (tab.dataset.pane === 'board') applyDeps();
      fitControls();
    });
  }
  const box = $('oFind');
  if (box) box.addEventListener('input', runFind);
  else missing('oFind');
  const gear = $('gear');
  if (gear) {
    gear.addEventListener('click', gearClick);
  } else {
    missing('gear');
  }
  document.addEventListener('click', outsideClick);
  window.addEventListener('resize', () => {
    fitTabs();
    fitControls();
    findHold();
  });
  showPane(storedPane() || 'clock');
}

/** After every applyAll(): controls, dependent rows, the list. Texts are
 * applied in between by applyLang(). */
export function panelAfterTexts() {
  const hint = $('oPhrasesEditor-h');
  if (hint) {
    const text = [T('list.newReminder'), T('list.newPhrase'), T('attr.cat')].join(' · ');
    if (hint.textContent !== text) hint.textContent = text;
  }
  applyDeps();
  listRefresh();
  // The texts change with the language only; measuring on every change would
  // force a layout of the whole panel for nothing. A select's own change,
  // opening and resizing fit it as well.
  if (panelIsOpen() && fittedLang !== S.lang) {
    fittedLang = S.lang;
    fitTabs();
    fitControls();
    findHold();
  }
}

/** The language the panel was last fitted in. */
let fittedLang = null;

/** The Reset button: after `confirm(message, action)` resolves true, every
 * setting goes back to its default (the user's lines, theme, favourites,
 * sync key, statistics id and update state included; stored theme packs and
 * the last settings tab stay), is applied and saved, and the clock is drawn
 * anew. Resolves to whether the reset happened. */
export async function resetSettings(confirm) {
  const lines = String(S.custom || '').split('\n').filter((l) => l.trim() !== '').length;
  let message = T('reset.ask');
  if (lines > 0) message += '\n\n' + lfill(Tn('reset.lines', lines), { n: lines });
  const ok = await confirm(message, T('misc.114'));
  if (!ok) return false;
  resetRecord();
  commit();
  render(new Date(), false, false);
  return true;
}

// The panel's steps of applying the settings: its controls follow the record,
// and after the texts, its rows that depend on them.
addApplier('panel', () => sync());
addApplier('panelRows', () => panelAfterTexts());
