// The update check: at most once a day the page reads a small version file
// on the maker's site (a fallback host when that fails) and, when a newer
// version than its own exists, puts a dot on the settings button and a line
// at the top of the panel that opens the version's download page in the
// browser or puts the version off. The About row's button checks at once and
// answers in a dialog. Nothing read from the file reaches the document as
// markup: the version is a checked version text set as text, the download
// page is only ever handed to the host's link opener, which opens the
// maker's own https pages and nothing else.

import { askFirst } from '../display/dialog.js';
import { appPlatform, hostPost } from '../rules/host.js';
import { reviewMode } from '../state/theme_state.js';
import { $ } from '../rules/dom.js';
import { addApplier } from '../state/appliers.js';
import { panelIsOpen } from '../state/panel_state.js';
import { addTask } from '../rules/scheduler.js';
import { SERVICES } from '../rules/services.js';
import { S, saveFields } from '../state/settings.js';
import { EVENTS, emit } from '../rules/bus.js';
import { T, lfill } from '../state/texts.js';
import { APP_VERSION, updUrlOk, versionEntry, versionNewer, webDomain } from '../rules/version.js';
import { dropBody, readJsonCapped } from '../rules/capped_body.js';

/** A check is made when this long has passed since the last one. */
export const UPDATE_EVERY = 86400000;
/** How often a check is considered. */
const UPDATE_CONSIDER_MS = 3600000;
/** A stored check time further ahead than this means the clock was set back. */
const UPDATE_AHEAD_MS = 60000;
/** A version file request gives up after this long. */
const UPDATE_FETCH_MS = 15000;
/** The most the page reads of a version file: it names a few short versions and addresses. */
const VERSION_CAP = 64 * 1024;
/** Where the version file lives on each host. */
const VERSION_PATH = '/api/version.json';

/** The version last counted as noticed in the open panel. */
let noticed = '';
/** A check by hand runs. */
let manualRunning = false;

/** An app-store build (never under the desktop host). */
export function appStoreBuild() {
  return window.TOCKWHEEL_CHANNEL === 'appstore';
}

/** The page is driven by automation. */
export function appAutomated() {
  try { return navigator.webdriver === true; } catch (e) { return false; }
}

/** The maker's web domain, which download pages must be on. */
function domain() {
  return webDomain(SERVICES.site);
}

/** The two addresses of the version file, in the order they are tried. */
function versionUrls() {
  return [SERVICES.update, SERVICES.updateFallback].map((base) => base.replace(/\/+$/, '') + VERSION_PATH);
}

/** Reads one address: the parsed JSON, or null for a failed status, a
 * network failure, the time-out, a body past the cap or one that is not JSON. */
async function readVersionFile(url) {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), UPDATE_FETCH_MS);
  try {
    const res = await fetch(url, { cache: 'no-store', credentials: 'omit', signal: abort.signal });
    if (!res.ok) {
      dropBody(res);
      return null;
    }
    return await readJsonCapped(res, VERSION_CAP);
  } catch (e) {
    return null;
  } finally {
    clearTimeout(timer);
  }
}

/** Fetches the version file (the fallback after any failure of the first)
 * and keeps what it names for this host kind. True when the check succeeded. */
export async function updFetch() {
  for (const url of versionUrls()) {
    const file = await readVersionFile(url);
    if (file === null) continue;
    // A readable file without a valid member for us is a failed check; the
    // other host would only be an older copy of the same file.
    const entry = versionEntry(file, appPlatform());
    if (entry === null) return false;
    const sha = entry.sha256.toLowerCase();
    const fileOk = updUrlOk(entry.file, domain()) && /^[0-9a-f]{64}$/.test(sha);
    S.updSeen = entry.version;
    S.updUrl = entry.url;
    S.updFile = fileOk ? entry.file : '';
    S.updSha = fileOk ? sha : '';
    saveFields({ updSeen: S.updSeen });
    saveFields({ updUrl: S.updUrl });
    saveFields({ updFile: S.updFile });
    saveFields({ updSha: S.updSha });
    updShow();
    return true;
  }
  return false;
}

/** Whether checks can run here at all. */
function checksAllowed() {
  return appPlatform() !== 'browser' && !appStoreBuild() && !appAutomated() && typeof fetch === 'function';
}

/** The scheduled check: made when a day has passed since the last one (or
 * the last one lies ahead, the clock having been set back). Failures are
 * silent; the attempt time is saved first, so the next try is a day later. */
export function updCheck() {
  if (!checksAllowed()) return;
  const now = Date.now();
  const at = Number(S.updAt) || 0;
  if (now - at >= UPDATE_EVERY || at > now + UPDATE_AHEAD_MS) {
    S.updAt = now;
    saveFields({ updAt: now });
    updFetch().catch(() => {});
  }
}

/** A newer version than ours is known, not put off, with an allowed download page. */
export function updPending() {
  return appPlatform() !== 'browser' && !appStoreBuild() && versionNewer(S.updSeen, APP_VERSION) &&
    (!S.updSkip || versionNewer(S.updSeen, S.updSkip)) && updUrlOk(S.updUrl, domain());
}

/** The dot on the settings button, the panel's update line and its text. */
export function updShow() {
  const on = updPending();
  const gear = $('gear');
  if (gear) gear.classList.toggle('upd', on);
  const line = $('updLine');
  if (line && line.hidden === on) line.hidden = !on;
  const text = $('updText');
  if (text) {
    const t = on ? lfill(T('upd.available'), { version: S.updSeen }) : '';
    if (text.textContent !== t) text.textContent = t;
  }
  if (panelIsOpen()) updNoticed();
}

/** Counts the update line as seen, once per version per page load. */
export function updNoticed() {
  if (!updPending() || noticed === S.updSeen) return;
  noticed = S.updSeen;
  emit(EVENTS.track, 'update_notice_shown', { version: S.updSeen });
}

/** Opens the pending version's download page through the host. */
function updOpen() {
  if (!updPending()) return;
  emit(EVENTS.track, 'update_download_clicked', { version: S.updSeen });
  hostPost({ type: 'open-url', url: S.updUrl });
}

/** Puts the shown version off until a newer one is read. */
function updLater(btn) {
  const hadFocus = document.activeElement === btn;
  S.updSkip = S.updSeen;
  saveFields({ updSkip: S.updSkip });
  updShow();
  if (hadFocus) {
    const find = $('oFind');
    if (find) find.focus({ preventScroll: true });
  }
}

/** The About row's button: checks now and answers in a dialog. */
export async function updCheckNow() {
  if (manualRunning) return;
  manualRunning = true;
  const btn = $('bUpdCheck');
  if (btn) btn.setAttribute('aria-busy', 'true');
  S.updAt = Date.now();
  saveFields({ updAt: S.updAt });
  let ok = false;
  try {
    ok = await updFetch();
  } catch (e) {
    ok = false;
  }
  if (btn) btn.removeAttribute('aria-busy');
  manualRunning = false;
  const newer = ok && versionNewer(S.updSeen, APP_VERSION);
  if (newer && S.updSkip) {
    S.updSkip = '';
    saveFields({ updSkip: '' });
    updShow();
  }
  if (newer && updPending()) {
    const yes = await askFirst(lfill(T('upd.available'), { version: S.updSeen }), T('upd.get'), true, T('attr.close'));
    if (yes) updOpen();
    return;
  }
  await askFirst(T(ok && !newer ? 'upd.current' : 'upd.failed'), '', false, T('upd.ok'));
}

/** Start-up: the line's buttons, the check-by-hand button where checks are
 * allowed, and the hourly consideration of a check. */
export function initUpdate() {
  // The update line follows every application of the settings.
  addApplier('last', () => updShow());
  const get = $('bUpdGet');
  if (get) get.addEventListener('click', (ev) => { ev.stopPropagation(); updOpen(); });
  const later = $('bUpdLater');
  if (later) later.addEventListener('click', (ev) => { ev.stopPropagation(); updLater(later); });
  const now = $('bUpdCheck');
  if (now) {
    const k = appPlatform();
    now.hidden = !(k !== 'browser' && k !== 'ios' && !appStoreBuild() && !appAutomated() && !reviewMode() &&
      typeof fetch === 'function');
    now.addEventListener('click', () => { updCheckNow(); });
  }
  addTask('update', UPDATE_CONSIDER_MS, updCheck);
}
