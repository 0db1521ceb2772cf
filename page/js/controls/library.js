// The theme library: the dialog where the user picks how the clock looks
// (built-in themes and installed packs, each on a card with a miniature clock
// or a picture), and the page's end of the store road: a theme link opens the
// library on that theme's card, Install asks the host to download it, and the
// host's answer installs it or shows why it failed, on the card and in the
// status line. Pack text (names, ids) reaches the document only as text.

import { cssString, fitFace } from '../display/clock.js';
import { askFirst, askNow } from '../display/dialog.js';
import { favHeart, favSync, initFavourites, renderFavGrid } from '../features/favourites.js';
import { setPanel } from '../display/flip.js';
import { appPlatform, hostPost } from '../rules/host.js';
import { clearThemePackVisuals } from '../features/packs/pack_draw.js';
import { customThemes, errorText, forgetThemePack, installThemePackText, readPackAnswer, refusedThemePacks, themePackDelete, themePackStatus } from '../features/packs/pack_store.js';
import { commit, S } from '../state/settings.js';
import { EVENTS, emit, on } from '../rules/bus.js';
import { STORE_ID, STORE_THEMES, catalogueRow, storeBase, storeSiteUrl, storeThemeName } from '../rules/store_themes.js';
import { T } from '../state/texts.js';
import { builtinThemeKey, vintageLoaded, vintageTextures } from '../rules/themes.js';
import { THEME_BUILTINS, reviewMode } from '../state/theme_state.js';
import { $, setTextWithDetail } from '../rules/dom.js';
import { holdModal } from '../display/modal.js';
import { sheetRoom } from '../display/page_layout.js';
import { prankSync } from '../features/prank.js';
import { syncDropQuestion, syncFold, syncRender, syncSoon, syncTake } from '../features/sync.js';

/** The theme colour variables a miniature copies from its theme. */
export const THEME_MINI_VARS = Object.freeze(['--fg', '--shadow', '--rim', '--bg-1', '--bg-2', '--bg-3', '--top-1',
  '--top-2', '--top-3', '--bot-1', '--bot-2', '--bot-3', '--pin-1', '--pin-2', '--pin-3', '--edge-top', '--edge-bot']);
/** What the miniature reads from the style sheets beyond those: the vintage pictures. */
const MINI_EXTRA_VARS = Object.freeze(['--plates-small', '--wall', '--stain']);

/** The store id the last theme link handed over; "" when none. Cleared on close. */
export let linkedStoreThemeId = '';
/** Theme id to its miniature variables, read from the style sheets on first use,
 * and read again once the vintage pictures have joined the style sheets. */
export let themeMiniRules = null;
let miniRulesVintage = false;
/** Pack id to the object URL of its thumbnail ("" while it is made, or without a picture). */
const packThumbs = Object.create(null);
/** Pack id to the address of the picture its thumbnail is (being) made from:
 * a pack installed again with the same picture (the same address) keeps its
 * thumbnail, rather than a new address for the same thumbnail every time. */
const thumbPictures = Object.create(null);

/** The tab shown ("" right after opening). */
export let themeLibraryView = '';
/** Closes the library's hold on the page (see holdModal); null while closed. */
let releaseLibrary = null;
let cardSeq = 0;

/** The status line's state: its text (the page's own words), the detail that
 * came with it from outside (shown isolated after it), whether it reports a
 * failure, whether a download runs, and whether it arrived while the library
 * was hidden. */
const status = { text: '', detail: '', bad: false, busy: false, unseen: false };
/** The store id whose download the status line reports on, so that its card
 * shows the same progress or failure; "" when none. */
let statusFor = '';

function has(o, k) {
  return Object.prototype.hasOwnProperty.call(o, k);
}

function installed(id) {
  return has(customThemes, id);
}

function make(tag, cls, text) {
  const el = document.createElement(tag);
  if (cls) el.className = cls;
  if (text !== undefined) el.textContent = text;
  return el;
}

/** A CSS string holding s, whatever s contains. */

/** In review builds: a requested theme not yet installed (one at a time). */
let reviewPending = false;

/** The theme library is open. */
export function libraryOpen() {
  const dlg = $('themeLibrary');
  return !!dlg && !dlg.hidden;
}

// ---- names and pictures ---------------------------------------------------

/** The name shown for the current theme. */
export function currentThemeName() {
  const th = String(S.theme || '');
  if (th.startsWith('pack:') && installed(th.slice(5))) return customThemes[th.slice(5)].name;
  if (THEME_BUILTINS.includes(th)) return T(builtinThemeKey(th));
  const sel = $('oTheme');
  const opt = sel ? [...sel.options].find((o) => o.value === th) : null;
  if (opt) return opt.dataset.i18n ? T(opt.dataset.i18n) : opt.textContent;
  return T('oTheme.opt.classic');
}

/** Where a catalogue row's preview picture is loaded from. */
export function themePreviewUrl(entry) {
  if (!entry || !entry.preview) return '';
  return appPlatform() === 'browser' ? storeBase() + entry.preview : entry.preview;
}

// ---- the store road --------------------------------------------------------

/** The catalogue row for an id; for the linked id outside the catalogue, a
 * row made up from the id; else null. */
export function storeTheme(id) {
  const row = catalogueRow(id);
  if (row) return row;
  if (id && id === linkedStoreThemeId) {
    return { id, name: storeThemeName(id), collection: '', tone: '', description: '', preview: '', pack: '' };
  }
  return null;
}

/** The linked theme's row, unless there is none or it is installed already. */
export function linkedStoreTheme() {
  if (!linkedStoreThemeId || installed(linkedStoreThemeId)) return null;
  return storeTheme(linkedStoreThemeId);
}

/** The host hands over a theme link's id: open the library on its card. The
 * id is outside input and is used only when it is a store id. */
export function openStoreTheme(id) {
  linkedStoreThemeId = typeof id === 'string' && STORE_ID.test(id) && !THEME_BUILTINS.includes(id) ? id : '';
  openThemeLibrary(reviewMode() ? 'store' : 'installed');
  const card = document.querySelector('#themeLibrary .app-theme-card.linked');
  if (!card) return;
  card.scrollIntoView({ block: 'nearest' });
  const btn = card.querySelector('.app-theme-action');
  if (btn) btn.focus({ preventScroll: true });
}

/** Install on a store card: ask the host to download the theme; without a
 * host, fetch the pack from the store site. */
export function requestStoreTheme(id) {
  const entry = storeTheme(id);
  if (!entry) return;
  if (reviewMode()) {
    if (reviewPending) return;
    reviewPending = true;
    renderReviewBar();
  }
  statusFor = entry.id;
  themeLibraryStatus(T('themeLibrary.downloading'), false, true);
  if (hostPost({ type: 'install-theme', id: entry.id })) return;
  if (entry.pack) installThemePackUrl(storeBase() + entry.pack, entry.id).catch(() => {});
  else themeLibraryStatus(T('themeLibrary.downloadFailed'), true, false);
}

/** A review request has ended: installed (the library closes) or failed. */
export function endStoreReview(installedNow) {
  if (!reviewMode()) return;
  reviewPending = false;
  renderReviewBar();
  if (installedNow) closeThemeLibrary();
}

/** How long a pack download by the page may take. */
const PACK_FETCH_MS = 60000;

/** Fetches a pack (the host's saved download, or the store site without a
 * host), installs it as the current theme and reports in the status line.
 * Rejects with the failure after showing it. */
export async function installThemePackUrl(url, expectedId) {
  statusFor = expectedId || statusFor;
  themeLibraryStatus(T('themeLibrary.downloading'), false, true);
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(new Error('the download took too long')), PACK_FETCH_MS);
  try {
    const res = await fetch(url, { cache: 'no-store', credentials: 'omit', signal: abort.signal });
    const pack = await installThemePackText(await readPackAnswer(res), expectedId);
    if (statusFor === expectedId) statusFor = '';
    themeLibraryStatus(T('themePacks.installed') + ': ' + pack.name, false, false);
    renderThemeLibrary();
    return pack;
  } catch (e) {
    themeLibraryStatus(T('themePacks.bad'), true, false, errorText(e));
    throw e;
  } finally {
    clearTimeout(timer);
  }
}


/** Opens the store's web page in the browser. */
export function openThemeStoreSite() {
  const url = storeSiteUrl();
  if (!hostPost({ type: 'open-url', url })) window.open(url, '_blank', 'noopener');
}

// ---- the status line -------------------------------------------------------

/** Shows a message in the status line (empty clears it), with an optional
 * detail from outside after it: bad for failures, busy while a download runs.
 * A message that arrives while the library is hidden is kept for its next
 * opening. The card of the store theme concerned shows the same message. */
export function themeLibraryStatus(message, bad, busy, detail) {
  const text = message ? String(message) : '';
  status.text = text;
  status.detail = text && detail ? String(detail) : '';
  status.bad = !!text && !!bad;
  status.busy = !!text && !!busy;
  status.unseen = !!text && !libraryOpen();
  if (!text) statusFor = '';
  // A review request ends with the first outcome reported, whoever reports it.
  if (reviewPending && text && !status.busy) endStoreReview(!status.bad);
  const el = $('themeLibraryStatus');
  if (el) {
    setTextWithDetail(el, text, status.detail);
    el.classList.toggle('bad', status.bad);
    el.setAttribute('aria-busy', status.busy ? 'true' : 'false');
  }
  for (const card of document.querySelectorAll('#themeLibrary .app-theme-card[data-store]')) cardNote(card);
  echoStatus();
}

/** While a card on the tab shown repeats the status line, the line is kept
 * for screen readers only (it stays the live region): the eye meets the
 * message once, on the card it concerns. */
function echoStatus() {
  const el = $('themeLibraryStatus');
  if (el) el.classList.toggle('echoed', !!document.querySelector('#themeLibrary .theme-view:not([hidden]) .theme-card-note'));
}

/** Clears the status line unless a download runs; on opening, a message the
 * user has not seen yet stays once. */
export function settleThemeLibraryStatus(opening) {
  if (status.busy) return;
  if (opening && status.unseen) {
    status.unseen = false;
    return;
  }
  if (status.text) themeLibraryStatus('', false, false);
}

/** A store card's progress or failure line and its Install state. */
function cardNote(card) {
  const mine = !!status.text && card.dataset.store === statusFor;
  let note = card.querySelector('.theme-card-note');
  if (!mine) {
    if (note) note.remove();
    card.classList.remove('downloading', 'failed');
  } else {
    if (!note) {
      note = make('p', 'theme-card-note');
      // The status line is the live region; this line repeats it where the eye is.
      note.setAttribute('aria-hidden', 'true');
      card.querySelector('.app-theme-info').appendChild(note);
    }
    setTextWithDetail(note, status.text, status.detail);
    note.classList.toggle('bad', status.bad);
    card.classList.toggle('downloading', status.busy);
    card.classList.toggle('failed', status.bad);
  }
  const btn = card.querySelector('.app-theme-action');
  if (btn && !card.classList.contains('current')) {
    if (mine && status.busy) btn.setAttribute('aria-disabled', 'true');
    else btn.removeAttribute('aria-disabled');
  }
}

// ---- opening, closing, tabs -------------------------------------------------

/** Opens the library on a tab: by default "installed" while a pack is the
 * theme, else "mine". */
export function openThemeLibrary(view) {
  const dlg = $('themeLibrary');
  if (!dlg) return;
  vintageTextures();
  settleThemeLibraryStatus(true);
  themeLibraryView = '';
  renderThemeLibrary();
  setThemeLibraryView(view || (String(S.theme).startsWith('pack:') ? 'installed' : 'mine'));
  syncSoon();
  if (dlg.hidden && !releaseLibrary) releaseLibrary = holdModal(dlg);
  dlg.hidden = false;
  document.body.classList.add('library-open');
  // From 900 px the library is a side sheet: the picture takes the room left of it.
  sheetRoom('library', dlg);
  // A message that arrived while hidden has now been seen.
  status.unseen = false;
  syncFold();
  const tab = dlg.querySelector('.theme-tab.on');
  if (tab) tab.focus({ preventScroll: true });
}

/** Closes the library and gives the focus back to whoever opened it. */
export function closeThemeLibrary() {
  linkedStoreThemeId = '';
  syncDropQuestion();
  if (!status.busy) statusFor = '';
  const dlg = $('themeLibrary');
  if (!dlg) return;
  const wasOpen = !dlg.hidden;
  dlg.hidden = true;
  document.body.classList.remove('library-open');
  sheetRoom('library', null);
  const release = releaseLibrary;
  releaseLibrary = null;
  if (release) release(wasOpen);
}

/** Selects a tab; "store" only in review builds. */
export function setThemeLibraryView(view) {
  const dlg = $('themeLibrary');
  if (!dlg) return;
  let v = view === 'store' && !reviewMode() ? 'installed' : view;
  const tabs = [...dlg.querySelectorAll('.theme-tab[data-view]')];
  if (!tabs.some((t) => t.dataset.view === v && !t.hidden)) v = 'mine';
  if (themeLibraryView && themeLibraryView !== v) settleThemeLibraryStatus(false);
  themeLibraryView = v;
  dlg.dataset.view = v;
  for (const t of tabs) {
    const on = t.dataset.view === v;
    t.classList.toggle('on', on);
    t.setAttribute('aria-selected', on ? 'true' : 'false');
    t.tabIndex = on ? 0 : -1;
  }
  for (const sec of dlg.querySelectorAll('.theme-view[data-view]')) sec.hidden = sec.dataset.view !== v;
  echoStatus();
  syncFold();
}

/** Arrow keys move between the tabs, as in any tab list. */
function tabKeys(e) {
  const tabs = [...e.currentTarget.querySelectorAll('.theme-tab[data-view]')].filter((t) => !t.hidden);
  const at = tabs.indexOf(document.activeElement);
  if (at < 0) return;
  const rtl = getComputedStyle(e.currentTarget).direction === 'rtl';
  const step = { ArrowRight: rtl ? -1 : 1, ArrowLeft: rtl ? 1 : -1, Home: -at, End: tabs.length - 1 - at }[e.key];
  if (step === undefined) return;
  e.preventDefault();
  const next = tabs[(at + step + tabs.length) % tabs.length];
  setThemeLibraryView(next.dataset.view);
  next.focus({ preventScroll: true });
}

// ---- rendering -------------------------------------------------------------

/** Rebuilds every grid from the themes, the installed packs and the current theme. */
export function renderThemeLibrary() {
  const name = $('themeCurrentName');
  if (name) name.textContent = currentThemeName();
  const mine = $('themeBuiltinGrid');
  const inst = $('themeInstalledGrid');
  const store = $('themeStoreGrid');
  if (!mine || !inst) return;
  // The grids are rebuilt whole (the stored packs arrive while the library may
  // already be open on a linked card): the control that had the focus gets it
  // back on its new card, so that a keyboard user's next key still lands.
  const had = document.activeElement;
  const hadCard = had && had.closest ? had.closest('.app-theme-card') : null;
  const refocus = hadCard ? { grid: hadCard.parentElement && hadCard.parentElement.id, value: hadCard.dataset.value,
    cls: had.className } : null;
  mine.replaceChildren(...THEME_BUILTINS.map((id) => themeCard(T(builtinThemeKey(id)), '', id, '', false)));

  const cards = [];
  const linked = reviewMode() ? null : linkedStoreTheme();
  if (linked) {
    const c = themeCard(linked.name, '', 'pack:' + linked.id, themePreviewUrl(linked), true);
    c.classList.add('linked');
    cards.push(c);
  }
  const ids = [...new Set([...Object.keys(customThemes), ...Object.keys(refusedThemePacks)])].sort();
  for (const id of ids) {
    if (installed(id)) {
      cards.push(themeCard(customThemes[id].name, T('themeLibrary.offline'), 'pack:' + id, '', false));
      continue;
    }
    // A stored pack that is not drawn says why; choosing it shows the plain
    // clock, and Remove deletes it. No miniature: that would decode it.
    const refused = refusedThemePacks[id];
    const card = themeCard(refused.name, T('themePacks.bad'), 'pack:' + id, '', false);
    card.classList.add('refused');
    setTextWithDetail(card.querySelector('.app-theme-desc'), T('themePacks.bad'), refused.reason);
    cards.push(card);
  }
  if (!ids.length) cards.push(make('p', 'theme-library-empty', T('themeLibrary.empty')));
  inst.replaceChildren(...cards);
  renderFavGrid(themeCard);

  if (store) {
    const rows = reviewMode() ? STORE_THEMES : [];
    store.replaceChildren(...rows.map((r) => {
      const c = themeCard(r.name, r.description, 'pack:' + r.id, themePreviewUrl(r), true);
      c.dataset.find = (r.name + ' ' + r.collection).toLowerCase();
      if (r.id === linkedStoreThemeId) c.classList.add('linked');
      return c;
    }));
    filterStoreGrid();
  }
  dropStaleThumbs();
  updateThemePackControls();
  renderReviewBar();
  echoStatus();
  const now = document.activeElement;
  if (refocus && !(now && now.closest && now.closest('.app-theme-card'))) {
    const grid = $(refocus.grid);
    const card = grid ? [...grid.children].find((c) => c.dataset && c.dataset.value === refocus.value) : null;
    const target = card && (refocus.cls ? card.getElementsByClassName(refocus.cls.split(' ')[0])[0] : card);
    if (target && typeof target.focus === 'function') target.focus({ preventScroll: true });
  }
}

/** Keeps the theme controls in step with the current theme: the Remove
 * button shows while a pack is the theme, the theme row shows its name, and
 * the favourites' controls and rotation follow. */
export function updateThemePackControls() {
  const rm = $('bThemeRemove');
  if (rm) rm.hidden = !String(S.theme).startsWith('pack:');
  const name = $('themeCurrentName');
  if (name) name.textContent = currentThemeName();
  syncRender();
  prankSync();
  favSync();
}

/** One card: a picture (preview, placeholder flap or miniature clock), the
 * name, a description and one action button. */
export function themeCard(name, description, value, preview, installable) {
  const card = make('article', 'app-theme-card');
  card.dataset.value = value;
  const current = S.theme === value;
  if (current) card.classList.add('current');
  const packId = value.startsWith('pack:') ? value.slice(5) : '';
  if (installable) card.dataset.store = packId;

  const pic = make('div', 'app-theme-preview');
  pic.setAttribute('aria-hidden', 'true');
  if (preview) pic.style.backgroundImage = 'url(' + cssString(preview) + ')';
  else if (installable) pic.classList.add('placeholder');
  else themeMini(pic, value);

  const info = make('div', 'app-theme-info');
  const title = make('strong', 'app-theme-name', name);
  title.id = 'themeCardName' + (++cardSeq);
  info.appendChild(title);
  if (description) info.appendChild(make('small', 'app-theme-desc', description));

  const isInstalled = installable && installed(packId);
  let label = 'themeLibrary.use';
  let badge = '';
  if (installable && reviewMode()) {
    // Review builds fetch the newest version of every store theme, installed or not.
    const btn = make('button', 'app-theme-action', 'Show latest on clock');
    btn.type = 'button';
    btn.addEventListener('click', () => requestStoreTheme(packId));
    info.appendChild(btn);
    btn.setAttribute('aria-describedby', title.id);
    const state = make('span', 'theme-card-state', current ? 'Current' : 'Preview');
    card.append(pic, info, state);
    cardNote(card);
    return card;
  }
  if (current) {
    label = 'themeLibrary.current';
    badge = '\u2713 ' + T('themeLibrary.current');
  } else if (installable && !isInstalled) {
    label = 'themeLibrary.install';
  } else if (installable) {
    badge = T('themeLibrary.installed');
  }
  const btn = make('button', 'app-theme-action', T(label));
  btn.type = 'button';
  if (current) btn.setAttribute('aria-disabled', 'true');
  if (!installable) {
    card.classList.add('has-fav');
    info.prepend(favHeart(value));
  }
  btn.addEventListener('click', () => cardPress(card, btn, value, installable, packId));
  info.appendChild(btn);
  for (const b of info.querySelectorAll('button')) b.setAttribute('aria-describedby', title.id);

  const state = make('span', 'theme-card-state', badge);
  state.hidden = !badge;
  card.append(pic, info, state);
  if (!installable && !current) {
    card.classList.add('pick');
    card.addEventListener('click', (e) => {
      if (!e.target.closest('button')) btn.click();
    });
  }
  if (installable) cardNote(card);
  return card;
}

/** A press of a card's action button. */
function cardPress(card, btn, value, installable, packId) {
  if (btn.getAttribute('aria-disabled') === 'true') return;
  if (installable && !installed(packId)) {
    requestStoreTheme(packId);
    return;
  }
  const grid = card.parentElement;
  const hadFocus = card.contains(document.activeElement);
  S.theme = value;
  S.favAt = Date.now();
  commit();
  emit(EVENTS.trackTheme, 'library');
  renderThemeLibrary();
  if (reviewMode()) {
    closeThemeLibrary();
    return;
  }
  if (!hadFocus || !grid) return;
  const again = [...grid.querySelectorAll('.app-theme-card')].find((c) => c.dataset.value === value);
  const next = again && again.querySelector('.app-theme-action');
  if (next) next.focus({ preventScroll: true });
}

// ---- miniature clocks -------------------------------------------------------

/** Theme id to its miniature variables, from the :root rule (classic) and the
 * rules for exactly one body[data-theme] value. */
function miniRules() {
  if (themeMiniRules && miniRulesVintage === vintageLoaded) return themeMiniRules;
  miniRulesVintage = vintageLoaded;
  const out = Object.create(null);
  const names = THEME_MINI_VARS.concat(MINI_EXTRA_VARS);
  try {
    for (const sheet of document.styleSheets) {
      let rules;
      try { rules = sheet.cssRules; } catch (e) { continue; }
      for (const r of rules) {
        const sel = r.selectorText;
        if (!sel) continue;
        const m = sel === ':root' ? [sel, 'classic'] : /^body\[data-theme="([a-z0-9-]+)"\]$/.exec(sel);
        if (!m) continue;
        const o = out[m[1]] || (out[m[1]] = Object.create(null));
        for (const n of names) {
          const v = r.style.getPropertyValue(n).trim();
          if (v) o[n] = v;
        }
      }
    }
  } catch (e) {
    // The miniatures fall back to what could be read.
  }
  themeMiniRules = out;
  return out;
}

/** The miniature's variables for a theme value; null when it draws nothing. */
function miniVars(value) {
  if (value.startsWith('pack:')) {
    const id = value.slice(5);
    if (!installed(id)) return null;
    const p = customThemes[id].palette || {};
    const pair = (a, i) => (Array.isArray(a) ? a[i] : undefined);
    return {
      '--fg': p.ink, '--shadow': p.shadow, '--bg-1': p.page, '--bg-2': p.page, '--bg-3': p.page,
      '--top-1': pair(p.card, 0), '--top-2': pair(p.card, 1), '--top-3': pair(p.card, 1),
      '--bot-1': pair(p.cardBottom, 0), '--bot-2': pair(p.cardBottom, 1), '--bot-3': pair(p.cardBottom, 1),
      '--pin-1': pair(p.hinge, 0), '--pin-2': pair(p.hinge, 1), '--pin-3': pair(p.hinge, 1),
      '--edge-top': p.gloss, '--edge-bot': p.stripCellInset, '--rim': p.stripCellInset,
    };
  }
  if (!THEME_BUILTINS.includes(value)) return null;
  const rules = miniRules();
  const own = rules[value] || {};
  const classic = rules.classic || {};
  const out = {};
  for (const n of THEME_MINI_VARS) out[n] = own[n] || classic[n];
  if (value === 'vintage') {
    const body = document.body.style;
    for (const n of MINI_EXTRA_VARS) if (!body.getPropertyValue(n) && own[n]) out[n] = own[n];
  }
  return out;
}

/** Draws a miniature clock (10:28) into a card's picture area. */
export function themeMini(visual, value) {
  const vars = miniVars(value);
  if (!vars) return;
  for (const [n, v] of Object.entries(vars)) if (typeof v === 'string' && v) visual.style.setProperty(n, v);
  const fs = fitFace.scale > 0 ? 0.96 * fitFace.scale : 0.851;
  visual.style.setProperty('--tm-fs', fs.toFixed(3));
  visual.style.setProperty('--tm-lh', (1 / fs).toFixed(4));
  visual.classList.add('tm-room');
  const vintage = value === 'vintage';
  let pack = null;
  if (vintage) visual.classList.add('tm-vintage');
  if (value.startsWith('pack:')) {
    pack = customThemes[value.slice(5)];
    visual.classList.add('tm-pack');
    visual.dataset.pack = pack.id;
    const thumb = packThumb(pack);
    if (thumb) visual.style.setProperty('--tm-thumb', 'url(' + cssString(thumb) + ')');
  }
  const clock = make('div', 'tm-clock');
  const digits = ['1', '0', '2', '8'];
  let group = null;
  digits.forEach((d, n) => {
    if (n % 2 === 0) group = clock.appendChild(make('div', 'tm-group'));
    const card = group.appendChild(make('div', 'tm-card'));
    if (vintage) {
      const tile = (5 * n) % 6;
      const at = (k) => [((k % 6) * 20) + '%', k >= 6 ? '100%' : '0%'];
      const [ux, uy] = at(2 * tile);
      const [lx, ly] = at(2 * tile + 1);
      card.style.setProperty('--tm-top-x', ux);
      card.style.setProperty('--tm-top-y', uy);
      card.style.setProperty('--tm-bot-x', lx);
      card.style.setProperty('--tm-bot-y', ly);
      card.style.setProperty('--tm-ink-x', (23 * n) % 100 + '%');
      card.style.setProperty('--tm-ink-y', (41 * n) % 100 + '%');
    }
    const own = pack && pack.palette && Array.isArray(pack.palette.cards) ? pack.palette.cards[n] : null;
    if (own) {
      const set = (k, v) => { if (typeof v === 'string') card.style.setProperty(k, v); };
      set('--fg', own.ink);
      set('--top-1', own.card && own.card[0]);
      set('--top-2', own.card && own.card[1]);
      set('--top-3', own.card && own.card[1]);
      set('--bot-1', own.cardBottom && own.cardBottom[0]);
      set('--bot-2', own.cardBottom && own.cardBottom[1]);
      set('--bot-3', own.cardBottom && own.cardBottom[1]);
    }
    for (const half of ['tm-top', 'tm-bot']) {
      const h = card.appendChild(make('div', 'tm-half ' + half));
      setPanel(h.appendChild(make('span')), d);
    }
    card.appendChild(make('div', 'tm-seam'));
  });
  visual.appendChild(clock);
}

/** Shows a pack's new thumbnail ("" for the plain room) on its miniatures and
 * gives back the one it replaces, which nothing shows any more. */
function setPackThumb(id, url) {
  const old = has(packThumbs, id) ? packThumbs[id] : '';
  packThumbs[id] = url;
  for (const el of document.querySelectorAll('#themeLibrary .tm-pack')) {
    if (el.dataset.pack !== id) continue;
    if (url) el.style.setProperty('--tm-thumb', 'url(' + cssString(url) + ')');
    else el.style.removeProperty('--tm-thumb');
  }
  if (old && old !== url) URL.revokeObjectURL(old);
}

/** Gives back the thumbnails of packs no longer installed, once the grids
 * that showed them have been rebuilt without them. */
function dropStaleThumbs() {
  for (const id of Object.keys(packThumbs)) {
    if (installed(id)) continue;
    if (packThumbs[id]) URL.revokeObjectURL(packThumbs[id]);
    delete packThumbs[id];
    delete thumbPictures[id];
  }
}

/** The thumbnail of a pack's scene picture, made once per pack id and scene
 * picture address (at most 480 px wide, WebP); "" until it is ready. While a
 * re-installed pack's new thumbnail is made, the earlier one stays shown. */
function packThumb(pack) {
  const id = pack.id;
  const layers = Array.isArray(pack.layers) ? pack.layers.slice() : [];
  layers.sort((a, b) => ((b.role === 'scene') - (a.role === 'scene')) || ((a.z || 0) - (b.z || 0)));
  const found = layers[0] && pack.assets ? pack.assets[layers[0].src] : '';
  const src = typeof found === 'string' ? found : '';
  const shown = has(packThumbs, id) ? packThumbs[id] : '';
  if (has(packThumbs, id) && thumbPictures[id] === src) return shown;
  packThumbs[id] = shown;
  thumbPictures[id] = src;
  // A newer pack of the id with another picture, or its removal, makes this
  // thumbnail unwanted.
  const wanted = () => thumbPictures[id] === src;
  if (!src) {
    setPackThumb(id, '');
    return '';
  }
  const img = new Image();
  img.onerror = () => { if (wanted()) setPackThumb(id, ''); };
  img.onload = () => {
    if (!wanted()) return;
    try {
      const w = Math.min(480, img.naturalWidth || 480);
      const h = Math.max(1, Math.round(img.naturalWidth ? w * img.naturalHeight / img.naturalWidth : w));
      const canvas = document.createElement('canvas');
      canvas.width = w;
      canvas.height = h;
      const ctx = canvas.getContext('2d');
      ctx.imageSmoothingEnabled = true;
      ctx.imageSmoothingQuality = 'high';
      ctx.drawImage(img, 0, 0, w, h);
      canvas.toBlob((blob) => {
        if (!wanted()) return;
        setPackThumb(id, blob ? URL.createObjectURL(blob) : '');
      }, 'image/webp', 0.84);
    } catch (e) {
      // The plain room.
      setPackThumb(id, '');
    }
  };
  img.src = src;
  return shown;
}

// ---- removing the current pack ----------------------------------------------

/** How many removed ids the skip list keeps. */
const LINK_SKIP_MAX = 500;

/** Remove: asks, then deletes the current pack and goes back to classic. */
export async function removeCurrentPack() {
  const th = String(S.theme);
  if (!th.startsWith('pack:')) return;
  const id = th.slice(5);
  const name = installed(id) ? customThemes[id].name : has(refusedThemePacks, id) ? refusedThemePacks[id].name : id;
  const yes = await askFirst(T('themePacks.confirm'), T('themePacks.removeBtn'));
  if (!yes || S.theme !== th) return;
  try {
    await themePackDelete(id);
  } catch (e) {
    themePackStatus(T('themePacks.removeFailed'), true, errorText(e));
    return;
  }
  forgetThemePack(id);
  delete refusedThemePacks[id];
  const sel = $('oTheme');
  if (sel) for (const o of [...sel.options]) if (o.value === th) o.remove();
  if (Array.isArray(S.favs)) S.favs = S.favs.filter((f) => f !== th);
  const skip = Array.isArray(S.linkSkip) ? S.linkSkip.filter((x) => typeof x === 'string') : [];
  if (!skip.includes(id)) skip.push(id);
  S.linkSkip = skip.slice(-LINK_SKIP_MAX);
  clearThemePackVisuals();
  S.theme = 'classic';
  commit();
  themePackStatus(T('themePacks.removed') + ': ' + name, false);
  renderThemeLibrary();
}

// ---- review builds -------------------------------------------------------------

/** Shows the store cards whose name or collection holds the search text, and the count. */
function filterStoreGrid() {
  const grid = $('themeStoreGrid');
  if (!grid) return;
  const input = $('themeStoreSearch');
  const q = input ? input.value.trim().toLowerCase() : '';
  const cards = [...grid.querySelectorAll('.app-theme-card')];
  let shown = 0;
  for (const c of cards) {
    c.hidden = !!q && !String(c.dataset.find || '').includes(q);
    if (!c.hidden) shown++;
  }
  const count = $('themeStoreCount');
  if (count) count.textContent = shown + ' of ' + cards.length + ' themes';
}

/** The catalogue theme before (-1) or after (+1) the current one, wrapping. */
function reviewStep(step) {
  const n = STORE_THEMES.length;
  if (!n) return;
  const th = String(S.theme);
  const at = th.startsWith('pack:') ? STORE_THEMES.findIndex((r) => r.id === th.slice(5)) : -1;
  const next = at < 0 ? (step > 0 ? 0 : n - 1) : (at + step + n) % n;
  requestStoreTheme(STORE_THEMES[next].id);
}

/** Refreshes the review bar: the current theme's name and whether a request runs. */
function renderReviewBar() {
  const bar = $('themeReviewBar');
  if (!bar) return;
  bar.querySelector('.theme-review-name').textContent = currentThemeName();
  for (const b of bar.querySelectorAll('.theme-review-step')) b.disabled = reviewPending;
  bar.classList.toggle('busy', reviewPending);
}

/** Review builds: the store tab, its heading and search, and the bar at the bottom. */
function initReview() {
  if (!reviewMode()) return;
  const view = $('themeViewStore');
  if (view) {
    const head = view.querySelector('h3');
    if (head) {
      head.removeAttribute('data-i18n');
      head.textContent = 'All local themes';
    }
    const search = make('input', 'theme-store-search');
    search.id = 'themeStoreSearch';
    search.type = 'search';
    search.placeholder = 'Search themes';
    search.setAttribute('aria-label', 'Search themes');
    search.addEventListener('input', filterStoreGrid);
    const count = make('p', 'theme-store-count');
    count.id = 'themeStoreCount';
    count.setAttribute('aria-live', 'polite');
    view.insertBefore(count, $('themeStoreGrid'));
    view.insertBefore(search, count);
  }
  const bar = make('nav', 'theme-review-bar');
  bar.id = 'themeReviewBar';
  bar.setAttribute('aria-label', 'Theme review controls');
  const button = (text, cls, fn) => {
    const b = make('button', cls, text);
    b.type = 'button';
    b.addEventListener('click', fn);
    return b;
  };
  bar.append(make('span', 'theme-review-name'),
    button('\u2190 Previous', 'theme-review-step', () => reviewStep(-1)),
    button('All themes', 'theme-review-all', () => openThemeLibrary('store')),
    button('Next \u2192', 'theme-review-step', () => reviewStep(1)));
  document.body.appendChild(bar);
  renderReviewBar();
  setTimeout(() => openThemeLibrary('store'), REVIEW_OPEN_MS);
}

/** Review builds open the store tab this long after start. */
const REVIEW_OPEN_MS = 500;

// ---- wiring ------------------------------------------------------------------

/** Outside clicks close the library and go no further. */
function libraryOutsideClick(e) {
  const dlg = $('themeLibrary');
  if (!dlg || dlg.hidden || askNow) return;
  const path = e.composedPath();
  const ask = $('ask');
  if (path.includes(dlg) || (ask && path.includes(ask))) return;
  e.stopImmediatePropagation();
  e.preventDefault();
  closeThemeLibrary();
}

/** Escape closes the library (unless the confirmation dialog has the keys). */
function libraryKeys(e) {
  if (e.key !== 'Escape' || askNow || !libraryOpen()) return;
  e.preventDefault();
  closeThemeLibrary();
}

/** Start-up: the library's buttons, tabs and outside clicks. */
export function initThemeLibrary() {
  const bind = (id, fn) => {
    const el = $(id);
    if (el) el.addEventListener('click', fn);
  };
  bind('bThemeLibrary', () => openThemeLibrary());
  bind('bThemeLibraryClose', () => closeThemeLibrary());
  bind('bThemeStoreSite', () => openThemeStoreSite());
  bind('bThemeRemove', () => { removeCurrentPack(); });
  const dlg = $('themeLibrary');
  if (dlg) {
    for (const t of dlg.querySelectorAll('.theme-tab[data-view]')) t.addEventListener('click', () => setThemeLibraryView(t.dataset.view));
    const row = dlg.querySelector('.theme-tabs');
    if (row) row.addEventListener('keydown', tabKeys);
    const storeTab = $('themeTabStore');
    if (storeTab) storeTab.hidden = !reviewMode();
  }
  initFavourites();
  initReview();
  on(EVENTS.packsChanged, () => renderThemeLibrary());
  document.addEventListener('click', libraryOutsideClick, true);
  document.addEventListener('keydown', libraryKeys);
}

// What the features below ask of the library. Listening from the start (not
// from initThemeLibrary) keeps their calls working before the library's
// set-up, as the direct calls did; each call goes through the name, so that
// the function in force at the time is the one called.
on(EVENTS.libraryRender, () => renderThemeLibrary());
on(EVENTS.libraryOpen, (view) => openThemeLibrary(view));
on(EVENTS.libraryStatus, (message, bad, busy) => themeLibraryStatus(message, bad, busy));
on(EVENTS.themeShown, () => updateThemePackControls());

// ---- the host's answers to "install-theme" --------------------------------------------

/** The host's answer to "install-theme": the pack is saved at url. */
export function tockWheelThemeDownloadReady(id, url) {
  // A waiting library-sync job takes the answer first.
  if (syncTake(id, url)) return Promise.resolve(null);
  // A failed installation rejects unhandled on purpose: it is shown in the
  // library and also reaches the page's report of unhandled rejections.
  return installThemePackUrl(url, id).then((pack) => {
    emit(EVENTS.statsInstalled, pack, 'link');
    return pack;
  });
}

/** The words the host puts before every reason for a failed download. */
const HOST_FAILED = /^\s*Theme download failed:\s*/;

/** The host's answer to "install-theme" when the download failed. The host's
 * message is English: the page says in its own words that the download
 * failed, and adds the host's reason after them as an isolated detail. */
export function tockWheelThemeDownloadFailed(message, id) {
  // A waiting library-sync job for this id takes the failure first.
  if (syncTake(id, '')) return;
  const reason = typeof message === 'string' ? message.replace(HOST_FAILED, '').trim() : '';
  themeLibraryStatus(T('themeLibrary.downloadFailed'), true, false, reason);
}
