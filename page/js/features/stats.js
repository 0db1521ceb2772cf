// Anonymous usage statistics: a small set of events queued in memory and sent
// in batches to the statistics service's batch interface. Nothing identifies
// the user but a random installation id, which is forgotten when statistics
// are switched off; error messages are cleaned before they are queued (see
// stats_event.js). This module owns the queue, the send timer, the one send
// in flight and the per-setting report timers.

import { EVENTS, on } from '../rules/bus.js';
import { appPlatform } from '../rules/host.js';
import { BOARD } from '../state/layouts.js';
import { reviewMode } from '../state/theme_state.js';
import { SERVICES, STATS_KEY } from '../rules/services.js';
import { S, save, saveFields } from '../state/settings.js';
import { cleanStatsError, retryAfterMs, screenClass, statsEvent, statsIdFrom, statsIdOk, statsTheme } from '../rules/stats_event.js';
import { updCheck } from './update.js';
import { APP_VERSION } from '../rules/version.js';

/** The first batch after a load leaves this long after the first event. */
export const STATS_FIRST = 10000;
/** Later batches leave at most this often. */
export const STATS_EVERY = 60000;
/** At most this many events wait; the oldest go first. */
export const STATS_KEEP = 100;
/** At most this many distinct error messages are reported per page load. */
export const STATS_ERRORS = 5;
/** A normal send gives up after this long. */
const STATS_ABORT_MS = 30000;
/** A send made while leaving may outlive the page only below this body size
 * (the browser's limit for requests kept alive past the page). */
const STATS_KEEPALIVE_MAX = 60000;
/** A settings field is reported this long after its last change. */
const STATS_SETTING_MS = 2000;

/** The events waiting to be sent, oldest first. */
let queue = [];
/** The send timer, or null. */
let sendTimer = null;
/** When the last send started (ms since the epoch); 0 before the first. */
let lastSend = 0;
/** No batch leaves before this time (ms since the epoch): the service asked
 * for a pause with Retry-After; 0 when it did not. */
let notBefore = 0;
/** The send in flight: its abort controller, or null. */
let inFlight = null;
/** Per settings field: its pending report's timer. */
const settingTimers = new Map();
/** The cleaned error messages reported since the page was loaded. */
const errorsSent = [];

/** Statistics can run at all: a project key is built in, no review build,
 * no automation, and fetch and the cryptographic random source exist. */
export function statsPossible() {
  try {
    return STATS_KEY !== '' && !reviewMode() && navigator.webdriver !== true &&
      typeof fetch === 'function' && !!(window.crypto && typeof crypto.getRandomValues === 'function');
  } catch (e) {
    return false;
  }
}

/** Statistics are possible and the user has them on. */
export function statsOn() {
  return statsPossible() && S.stats === true;
}

/** The installation id, made (and saved at once) when there is none of the right form. */
function statsId() {
  if (statsIdOk(S.statsId)) return S.statsId;
  S.statsId = statsIdFrom(crypto.getRandomValues(new Uint8Array(16)));
  saveFields({ statsId: S.statsId });
  return S.statsId;
}

/** Drops the oldest events beyond the cap. */
function statsTrim() {
  if (queue.length > STATS_KEEP) queue.splice(0, queue.length - STATS_KEEP);
}

/** Queues one event (when statistics are on) and arms the send timer. */
export function track(name, props) {
  if (!statsOn()) return;
  try {
    queue.push(statsEvent(name, props, { id: statsId(), version: APP_VERSION, platform: appPlatform() }, Date.now()));
    statsTrim();
  } catch (e) {
    return;
  }
  statsArm();
}

/** Arms the send timer: the first batch of a page load 10 s after, later ones
 * a minute after the last send started, and none before the pause the service
 * asked for has passed; never sooner than 1 s. */
function statsArm() {
  if (sendTimer !== null || queue.length === 0) return;
  const wait = Math.max(lastSend === 0 ? STATS_FIRST : lastSend + STATS_EVERY - Date.now(), notBefore - Date.now());
  sendTimer = setTimeout(() => {
    sendTimer = null;
    statsSend(false);
  }, Math.max(1000, wait));
}

/** The batch interface's address. */
function statsUrl() {
  return SERVICES.stats.replace(/\/+$/, '') + '/batch/';
}

/** Sends the whole queue as one batch. A send while leaving has no time limit
 * and is kept alive past the page when its body is small enough. Rate limits,
 * server errors and network failures put the batch back in front of the queue,
 * and a Retry-After with them pauses every send (see statsArm); any other
 * answer ends it. */
export function statsSend(leaving) {
  if (!statsOn()) { queue = []; return; }
  if (queue.length === 0 || inFlight !== null) return;
  // The service asked for a pause: nothing leaves before it ends, not even
  // while leaving (the events are statistics, not the user's data).
  if (Date.now() < notBefore) {
    if (!leaving) statsArm();
    return;
  }
  if (navigator.onLine === false) {
    lastSend = Date.now();
    statsArm();
    return;
  }
  const batch = queue;
  queue = [];
  lastSend = Date.now();
  const body = JSON.stringify({ api_key: STATS_KEY, historical_migration: false, batch });
  const abort = new AbortController();
  const mine = abort;
  inFlight = abort;
  const timer = leaving ? null : setTimeout(() => abort.abort(), STATS_ABORT_MS);
  const keep = (ok) => {
    if (!ok && statsOn()) {
      queue = batch.concat(queue);
      statsTrim();
    }
  };
  let request;
  try {
    request = fetch(statsUrl(), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body,
      cache: 'no-store',
      credentials: 'omit',
      keepalive: !!leaving && body.length < STATS_KEEPALIVE_MAX,
      signal: abort.signal,
    });
  } catch (e) {
    request = Promise.reject(e);
  }
  return request.then(
    (res) => {
      const refused = res.status === 429 || res.status >= 500;
      if (refused) {
        let pause = null;
        try { pause = retryAfterMs(res.headers.get('Retry-After'), Date.now()); } catch (e) { pause = null; }
        if (pause !== null) notBefore = Date.now() + pause;
      }
      keep(!refused);
    },
    () => keep(false),
  ).finally(() => {
    if (timer !== null) clearTimeout(timer);
    if (inFlight === mine) inFlight = null;
    statsArm();
  });
}

/** Switching statistics off: the queue, the timers and the send in flight go,
 * and the installation id is forgotten (a new one comes with the next event
 * after switching on again). */
export function statsStop() {
  queue = [];
  if (sendTimer !== null) clearTimeout(sendTimer);
  sendTimer = null;
  for (const t of settingTimers.values()) clearTimeout(t);
  settingTimers.clear();
  if (inFlight !== null) inFlight.abort();
  inFlight = null;
  S.statsId = '';
  save();
}

/** Reports a settings field 2 s after its last change (a run of changes counts once). */
export function statsSetting(key) {
  if (!statsOn()) return;
  clearTimeout(settingTimers.get(key));
  settingTimers.set(key, setTimeout(() => {
    settingTimers.delete(key);
    track('settings_changed', { key: String(key) });
  }, STATS_SETTING_MS));
}

/** Reports the theme now chosen, and how it was chosen. */
export function trackTheme(how) {
  if (!statsOn()) return;
  const t = statsTheme(S.theme);
  track('theme_changed', { theme: t.id, kind: t.kind, how });
}

/** Reports an installed pack and where it came from ("file", "link", "library-sync"). */
export function statsInstalled(pack, source) {
  if (!statsOn() || !pack || typeof pack.id !== 'string') return;
  track('theme_installed', { theme: statsTheme('pack:' + pack.id).id, source });
}

/** Reports the start: language, theme, clock mode and screen class. */
export function statsOpened() {
  if (!statsOn()) return;
  const t = statsTheme(S.theme);
  let size = '<1280';
  try { size = screenClass(screen.width, screen.height, window.devicePixelRatio); } catch (e) { /* no screen */ }
  track('app_opened', {
    lang: Object.prototype.hasOwnProperty.call(BOARD, S.lang) ? S.lang : 'en',
    theme: t.id,
    theme_kind: t.kind,
    clock: S.h24 ? '24h' : '12h',
    screen: size,
  });
}

/** 4 s after start: the launch is counted and the update check runs. */
export function appLaunched() {
  statsOpened();
  updCheck();
}

/** Reports an uncaught error once per message, at most five per page load. */
export function statsError(message) {
  if (!statsOn() || errorsSent.length >= STATS_ERRORS) return;
  const text = cleanStatsError(message);
  if (text === '' || errorsSent.includes(text)) return;
  errorsSent.push(text);
  track('page_error', { message: text });
}

/** The host's call on closing: whatever is queued leaves now. */
export function flushStats() {
  statsSend(true);
}

/** The reason of a rejected promise as a message. */
function rejectionText(reason) {
  if (reason !== null && typeof reason === 'object' && 'message' in reason) return reason.message;
  return reason;
}

/** Start-up: error and leaving handlers; the panel's row only where statistics can run. */
export function initStats() {
  // The rest of the page announces what it counts; the calls go through the
  // module's own names so that a replaced function is the one called.
  on(EVENTS.track, (name, props) => track(name, props));
  on(EVENTS.statsSetting, (key) => statsSetting(key));
  on(EVENTS.trackTheme, (how) => trackTheme(how));
  on(EVENTS.statsInstalled, (pack, source) => statsInstalled(pack, source));
  on(EVENTS.statsStop, () => statsStop());
  window.addEventListener('error', (ev) => statsError(ev.message));
  window.addEventListener('unhandledrejection', (ev) => statsError(rejectionText(ev.reason)));
  document.addEventListener('visibilitychange', () => { if (document.hidden) statsSend(true); });
  window.addEventListener('pagehide', () => statsSend(true));
  const row = document.querySelector('#panel .row[data-k="oStats"]');
  if (row) row.hidden = !statsPossible();
}
