// Library sync: the clock follows the user's theme library on the maker's
// website. The page holds one link key (S.link); the document store keeps,
// under that key, the store ids of the library. The page reads that document
// at start, hourly and when the user comes back, and has the host download
// every listed theme not installed yet, one at a time; those packs install
// quietly and a short note says how many arrived. This module owns the read
// timer, the one install job, the connect wait and the sync box of the
// library's Installed tab.
//
// The key is a secret: it goes only into the document store's address, the
// connect page's address and the stored settings, never into the document's
// text (the box shows a four-digit check code of it), a log or an error.
// Every answer of the document store is outside input: only store ids that
// pass the store id rule reach the host.

import { hostPost, appPlatform } from '../rules/host.js';
import { THEME_BUILTINS, reviewMode } from '../state/theme_state.js';
import { customThemes, installThemePackText, readPackAnswer, refusedThemePacks } from './packs/pack_store.js';
import { $ } from '../rules/dom.js';
import { onWallSetBack } from '../display/loop.js';
import { showNote } from '../display/note.js';
import { SERVICES } from '../rules/services.js';
import { S, save } from '../state/settings.js';
import { EVENTS, emit } from '../rules/bus.js';
import { dropBody, readJsonCapped } from '../rules/capped_body.js';
import { connectUrl, countText, isLibraryDoc, isSyncKey, libraryDocUrl, libraryIds, randomKey, canMakeKeys,
  syncCode } from '../rules/sync_rules.js';
import { T, Tn, lfill, uiLang } from '../state/texts.js';

/** Least time between two reads. */
export const SYNC_GAP = 60000;
/** Regular read interval; also the delay while the page is hidden. */
export const SYNC_HOUR = 3600000;
/** A read started less than this ago makes a new trigger a no-op. */
export const SYNC_FRESH = 5000;
/** A document read is aborted after this. */
export const SYNC_READ = 30000;
/** How long one install job waits for the host's answer. */
export const SYNC_WAIT = 300000;
/** After connecting, a missing document is retried instead of disconnecting. */
export const SYNC_GRACE = 120000;
/** Connect-page poll interval and duration. */
export const SYNC_POLL = 2000;
export const SYNC_POLL_FOR = 600000;
/** The most the page reads of a library document. */
const SYNC_DOC_CAP = 1024 * 1024;
/** How long a quiet download of a saved pack may take. */
const SYNC_FETCH_MS = 60000;

/** The stored packs were restored (or their storage failed): reads may run. */
let ready = false;
/** A read runs; another is wanted when it ends (a key was set meanwhile). */
let busy = false;
let again = false;
/** When the last read started (null: forgotten). */
let lastStart = null;
/** The read timer and the time it is due. */
let readTimer = null;
let readAt = 0;
/** The one install job waiting for the host: { id, timer, done }. */
let job = null;
/** Ids whose job timed out; the host's later answer is still taken. */
const late = new Set();
/** A key offered by a deep link and not yet answered ("" when none). */
let question = '';
/** When the current key was connected (null: forgotten). */
let connectedAt = null;
/** When a read first found no document, with none found since (null: not missing). */
let missingSince = null;
/** The connect wait: { key, end, timer, busy }, or null. */
let wait = null;

// ---- conditions -------------------------------------------------------------------

/** Sync runs under a host, outside review builds. */
export function syncRuns() {
  return appPlatform() !== 'browser' && !reviewMode();
}

/** The connected key when it has the key syntax, else "". */
function syncKey() {
  return isSyncKey(S.link) ? S.link : '';
}

/** True when the user removed this store theme: sync never brings it back. */
export function syncSkipped(id) {
  return Array.isArray(S.linkSkip) && S.linkSkip.includes(id);
}

/** Whether the page holds a pack of this id: registered, or stored and
 * refused for its pictures. A refused one would be refused again however
 * often it was fetched; removing it lets it come again. */
function packHeld(id) {
  const own = (table) => Object.prototype.hasOwnProperty.call(table, id);
  return own(customThemes) || own(refusedThemePacks);
}

/** Focus without scrolling, only when the element has a layout box now. */
function focusIf(el) {
  if (el && el.getClientRects().length) el.focus({ preventScroll: true });
}

/** A GET of an outside address: no cache, no credentials, aborted after ms. */
async function getJson(url, ms) {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), ms);
  try {
    const res = await fetch(url, { cache: 'no-store', credentials: 'omit', signal: abort.signal });
    if (!res.ok) dropBody(res);
    return { status: res.status, ok: res.ok, doc: res.ok ? await readJsonCapped(res, SYNC_DOC_CAP) : null };
  } finally {
    clearTimeout(timer);
  }
}

// ---- reading ------------------------------------------------------------------------

/** Sets the read timer for `at`, unless one is already due at or before it. */
function syncArm(at) {
  if (readTimer !== null && readAt <= at) return;
  clearTimeout(readTimer);
  readAt = at;
  readTimer = setTimeout(onReadTimer, Math.max(0, at - Date.now()));
}

function cancelRead() {
  clearTimeout(readTimer);
  readTimer = null;
}

function onReadTimer() {
  readTimer = null;
  if (!syncRuns() || !syncKey()) return;
  if (document.hidden) syncArm(Date.now() + SYNC_HOUR);
  else if (busy) syncArm(Date.now() + SYNC_GAP);
  else syncRead();
}

/** Called once the stored packs were restored or their storage failed. */
export function syncStart() {
  ready = true;
  syncSoon();
}

/** A trigger (start, library opened, focus, page shown): read now, or soon,
 * but at most once a minute. */
export function syncSoon() {
  if (!ready || !syncRuns() || !syncKey()) return;
  const now = Date.now();
  if (lastStart !== null && now - lastStart < SYNC_FRESH) return;
  if (!busy && (lastStart === null || now - lastStart >= SYNC_GAP)) {
    syncRead();
    return;
  }
  syncArm(Math.max((lastStart === null ? now : lastStart) + SYNC_GAP, now + 1000));
}

/** Reads the library document and installs what is missing. */
async function syncRead() {
  const key = syncKey();
  if (!key || busy || !syncRuns() || typeof fetch !== 'function') return;
  busy = true;
  again = false;
  lastStart = Date.now();
  cancelRead();
  syncArm(lastStart + SYNC_HOUR);
  try {
    const answer = await getJson(libraryDocUrl(SERVICES.docStore, key), SYNC_READ);
    if (S.link !== key) return;
    if (answer.status === 404) {
      // One missing answer may be a passing fault of the store: the link goes
      // only when the document is still missing at least SYNC_GRACE later.
      const now = Date.now();
      if (missingSince === null) missingSince = now;
      if (now - missingSince >= SYNC_GRACE) {
        syncForget();
        syncNote(T('themeSync.gone'));
      } else if (connectedAt !== null && now - connectedAt < SYNC_GRACE) syncArm(now + SYNC_GAP);
      else syncArm(missingSince + SYNC_GRACE);
      return;
    }
    if (!answer.ok) return;
    missingSince = null;
    const ids = libraryIds(answer.doc, THEME_BUILTINS).filter((id) => !packHeld(id) && !syncSkipped(id));
    await installMissing(key, ids);
  } catch (e) {
    // Network errors, time-outs and bad answers change nothing: the next read tries again.
  } finally {
    busy = false;
    if (again) {
      again = false;
      syncRead();
    }
  }
}

// ---- installing --------------------------------------------------------------------

/** Installs the ids one after the other; then refreshes and tells how many arrived. */
async function installMissing(key, ids) {
  let count = 0;
  for (const id of ids) {
    if (S.link !== key) break;
    if (packHeld(id)) continue;
    if (await syncOne(id)) count++;
  }
  if (!count) return;
  refreshLibrary();
  syncNote(count === 1 ? T('themeSync.newOne') : lfill(Tn('themeSync.newMany', count), { n: countText(count, uiLang()) }));
}

/** One job: asks the host for the id and waits for its answer (at most
 * SYNC_WAIT). Resolves true when the pack was installed. */
function syncOne(id) {
  return new Promise((resolve) => {
    const j = { id, timer: null, done: resolve };
    j.timer = setTimeout(() => {
      if (job !== j) return;
      job = null;
      late.add(id);
      resolve(false);
    }, SYNC_WAIT);
    job = j;
    if (!hostPost({ type: 'install-theme', id })) {
      clearTimeout(j.timer);
      job = null;
      resolve(false);
    }
  });
}

/** Fetches the host's saved pack and installs it quietly. */
async function syncInstall(id, url) {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), SYNC_FETCH_MS);
  try {
    const res = await fetch(url, { cache: 'no-store', credentials: 'omit', signal: abort.signal });
    const pack = await installThemePackText(await readPackAnswer(res), id, true);
    emit(EVENTS.statsInstalled, pack, 'library-sync');
    return pack;
  } finally {
    clearTimeout(timer);
  }
}

/** The host's answer for an id (url "" when the download failed): true when
 * a sync job took it, and the library then does nothing more. */
export function syncTake(id, url) {
  const path = typeof url === 'string' ? url : '';
  if (job && job.id === id) {
    const j = job;
    job = null;
    clearTimeout(j.timer);
    if (!path) j.done(false);
    else syncInstall(id, path).then(() => j.done(true), () => j.done(false));
    return true;
  }
  if (late.has(id)) {
    late.delete(id);
    if (path) syncInstall(id, path).then(() => refreshLibrary(), () => {});
    return true;
  }
  return false;
}

/** Re-renders the library when it is open, keeping the focus on the same
 * card's heart or action button. */
function refreshLibrary() {
  const dlg = $('themeLibrary');
  if (!dlg || dlg.hidden) return;
  emit(EVENTS.libraryRender);
}

// ---- the note ------------------------------------------------------------------------

/** Tells the user something about sync: in the library's status line (unless
 * a download is reported there), and as a floating note while the library is closed. */
export function syncNote(text) {
  const line = $('themeLibraryStatus');
  if (!line || line.getAttribute('aria-busy') !== 'true') emit(EVENTS.libraryStatus, text, false, false);
  const dlg = $('themeLibrary');
  if (dlg && !dlg.hidden) return;
  const note = $('syncNote');
  if (!note) return;
  note.textContent = text;
  showNote(note);
}

// ---- connecting --------------------------------------------------------------------

/** Ends a running connect wait quietly. */
function endWait() {
  if (!wait) return;
  clearTimeout(wait.timer);
  wait = null;
}

/** "Connect to my library": a new key, the website's connect page in the
 * browser, and polls until the website has made the library document. */
export function syncBegin() {
  if (!syncRuns() || !canMakeKeys() || typeof fetch !== 'function') return;
  endWait();
  const key = randomKey();
  const url = connectUrl(SERVICES.site, key);
  if (!hostPost({ type: 'open-url', url })) window.open(url, '_blank', 'noopener');
  wait = { key, end: Date.now() + SYNC_POLL_FOR, timer: null, busy: false };
  syncRender();
  focusIf($('bThemeSyncNo'));
  wait.timer = setTimeout(syncPoll, SYNC_POLL);
}

/** One poll of the connect wait. */
function syncPoll() {
  const w = wait;
  if (!w) return;
  w.timer = null;
  if (Date.now() >= w.end) {
    wait = null;
    syncRender();
    focusIf($('bThemeSyncLib'));
    return;
  }
  // While hidden nothing is asked; the page's return starts the next poll.
  if (document.hidden || w.busy) return;
  w.busy = true;
  getJson(libraryDocUrl(SERVICES.docStore, w.key), SYNC_READ)
    .then((a) => a.ok && isLibraryDoc(a.doc), () => false)
    .then((ok) => {
      w.busy = false;
      if (wait !== w) return;
      if (ok) {
        syncKeep(w.key);
        syncRender();
        focusIf($('themeTabInstalled'));
      } else {
        w.timer = setTimeout(syncPoll, SYNC_POLL);
      }
    });
}

/** Connects with a key: stored, and read at once (or right after the running read). */
export function syncKeep(key) {
  if (!isSyncKey(key) || !syncRuns()) return;
  endWait();
  if (question === key) question = '';
  S.link = key;
  save();
  connectedAt = Date.now();
  missingSince = null;
  lastStart = null;
  if (!ready) return;
  if (busy) again = true;
  else syncRead();
}

/** Disconnects: the key is forgotten, no read is due. */
export function syncForget() {
  S.link = '';
  save();
  cancelRead();
  connectedAt = null;
  missingSince = null;
  syncRender();
}

/** The host's call for a library link tockwheel://link?k=<token>: opens the
 * library on the sync box, asking first unless the key is already connected. */
export function tockWheelLink(k) {
  if (!isSyncKey(k) || !syncRuns()) return;
  question = k === syncKey() ? '' : k;
  emit(EVENTS.libraryOpen, 'installed');
  const box = $('themeSync');
  if (box && !box.hidden) box.scrollIntoView({ block: 'nearest' });
  if (question) focusIf($('bThemeSyncNo'));
}

/** The library closed: a pending question is dropped. */
export function syncDropQuestion() {
  if (!question) return;
  question = '';
  syncRender();
}

// ---- the sync box --------------------------------------------------------------------

/** The box's state: "ask", "connected", "waiting" or "off". */
function boxState() {
  if (question) return 'ask';
  if (syncKey()) return 'connected';
  if (wait) return 'waiting';
  return 'off';
}

/** Writes the check-code sentence: the code isolated for direction, bold and spaced. */
function codeSentence(el, key) {
  const [before, after = ''] = T('themeSync.code').split('{code}');
  const code = document.createElement('bdi');
  code.className = 'theme-sync-code';
  code.textContent = syncCode(key);
  el.replaceChildren(document.createTextNode(before), code, document.createTextNode(after));
}

function setButton(id, key, shown) {
  const b = $(id);
  if (!b) return;
  b.hidden = !shown;
  if (shown && key) {
    const text = T(key);
    const label = b.querySelector('.theme-sync-label') || b;
    if (label.textContent !== text) label.textContent = text;
  }
}

/** Draws the sync box at the top of the Installed tab. */
export function syncRender() {
  const box = $('themeSync');
  if (!box) return;
  if (!syncRuns()) {
    box.hidden = true;
    return;
  }
  box.hidden = false;
  const ios = appPlatform() === 'ios';
  const state = boxState();
  box.dataset.state = state;
  box.classList.toggle('ask', state === 'ask' || state === 'waiting');
  box.classList.toggle('off', state === 'off');
  const site = $('themeSyncSite');
  if (site) {
    site.hidden = state !== 'off';
    site.textContent = T(ios ? 'themeSync.offDevice' : 'themeSync.off');
  }
  const text = $('themeSyncText');
  const connected = !!syncKey();
  if (text) {
    if (state === 'waiting') codeSentence(text, wait.key);
    else if (state === 'ask') text.textContent = T(connected ? 'themeSync.askSwitch' : ios ? 'themeSync.askDevice' : 'themeSync.ask');
    else text.textContent = T(state === 'connected' ? 'themeSync.on' : 'themeSync.none');
  }
  setButton('bThemeSyncLib', 'themeSync.connectLib', state === 'off');
  setButton('bThemeSyncGo', connected ? 'themeSync.switch' : 'themeSync.connect', state === 'ask');
  setButton('bThemeSyncNo', state === 'connected' ? 'themeSync.disconnect' : 'list.cancel', state !== 'off');
  syncFold();
}

/** Presses of the box's buttons. */
function onGo() {
  if (!question) return;
  syncKeep(question);
  question = '';
  syncRender();
  focusIf($('themeTabInstalled'));
}

function onNo() {
  const state = boxState();
  if (state === 'ask') {
    question = '';
    syncRender();
    focusIf($('themeTabInstalled'));
  } else if (state === 'waiting') {
    endWait();
    syncRender();
    focusIf($('bThemeSyncLib'));
  } else if (state === 'connected') {
    syncForget();
    focusIf($('bThemeSyncLib'));
  }
}

/** In low windows, a connected box that straddles the bottom of the sheet
 * is pulled up to fit, or pushed below the fold, so that it never shows cut. */
export function syncFold() {
  const box = $('themeSync');
  const sheet = $('themeLibrary');
  if (!box || !sheet) return;
  box.style.removeProperty('margin-top');
  if (box.hidden || sheet.hidden || box.dataset.state !== 'connected' || window.innerHeight > 500) return;
  if (sheet.scrollTop !== 0) return;
  const cs = getComputedStyle(sheet);
  const fold = sheet.getBoundingClientRect().bottom - (parseFloat(cs.borderBottomWidth) || 0) -
    (parseFloat(cs.paddingBottom) || 0);
  const r = box.getBoundingClientRect();
  if (!(r.top < fold && r.bottom > fold)) return;
  const gap = parseFloat(getComputedStyle(box).marginTop) || 0;
  const cut = r.bottom - fold;
  const margin = cut <= Math.min(10, gap - 4) ? gap - cut - 2 : gap + (fold - r.top) + 12;
  box.style.marginTop = margin + 'px';
}

/** The wall clock was set back by ms: the times kept move back with it. */
export function syncSetBack(ms) {
  if (lastStart !== null) lastStart -= ms;
  if (connectedAt !== null) connectedAt -= ms;
  if (missingSince !== null) missingSince -= ms;
  readAt -= ms;
  if (wait) wait.end -= ms;
}

// ---- start-up ------------------------------------------------------------------------

/** Start-up: the box's buttons, the floating note, the triggers (focus,
 * page shown) and the fold on resize. */
export function initSync() {
  onWallSetBack((ms) => syncSetBack(ms));
  const bind = (id, fn) => {
    const el = $(id);
    if (el) el.addEventListener('click', fn);
  };
  bind('bThemeSyncLib', () => syncBegin());
  bind('bThemeSyncGo', onGo);
  bind('bThemeSyncNo', onNo);
  if (!$('syncNote')) {
    const note = document.createElement('div');
    note.id = 'syncNote';
    note.className = 'float-note sync-note';
    note.setAttribute('role', 'status');
    note.setAttribute('aria-live', 'polite');
    note.hidden = true;
    document.body.appendChild(note);
  }
  window.addEventListener('focus', () => syncSoon());
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) return;
    syncSoon();
    if (wait && wait.timer === null && !wait.busy) syncPoll();
  });
  window.addEventListener('resize', () => syncFold());
}
