// The weather on the ticker strip: where to ask for (a city of the carried
// list, or the device's position), asking the forecast service at most once
// every 15 minutes and at least once an hour as its Expires header allows,
// the temperature along the series each minute, and the strip's weather text.
// The rules themselves are weather_core.js's, the city lookup cities.js's and
// the texts weather_text.js's; this module holds the state and talks to the page.

import { currentAlert } from '../state/alert_state.js';
import { page } from '../display/board.js';
import { turning } from '../state/page_state.js';
import { embeddedData } from '../rules/embedded.js';
import { EVENTS, emit } from '../rules/bus.js';
import { render } from '../display/schedule.js';
import { onWallSetBack } from '../display/loop.js';
import { addTask } from '../rules/scheduler.js';
import { SERVICES } from '../rules/services.js';
import { dropBody, readJsonCapped } from '../rules/capped_body.js';
import { S } from '../state/settings.js';
import { STRIP_N, addTickerSource, setStrip, stripRoom, stripShown } from '../display/strip.js';
import { wxFitFor, wxTempText } from '../state/weather_text.js';
import { placeFor } from '../rules/cities.js';
import { WX_SOONEST, WX_LATEST, forecastUrl, wxAt, wxDue, wxCodes, wxSeries } from '../rules/weather_core.js';

/** The weather's task period. */
const WX_TICK_MS = 60000;
/** A forecast request gives up after this long. */
const WX_ABORT_MS = 20000;
/** The most the page reads of a forecast (a compact one is some tens of KiB). */
const WX_FORECAST_CAP = 2 * 1024 * 1024;
/** The device's position: how old it may be, and how long to wait for it. */
const GEO_MAX_AGE_MS = 3600000;
const GEO_WAIT_MS = 15000;

/** The weather state: last and next request times (ms), the series, the
 * current temperature and symbol, and the strip's text. */
export const wx = { at: 0, due: 0, series: null, c: null, sym: '', text: '' };
/** The weather item shows as soon as a text arrives (after a change of the
 * switch, the units or the location). */
let wxNext = false;
/** The number of the latest request: an answer to an older one is dropped,
 * so that a slow answer for the previous location never overwrites the new one. */
let wxSeq = 0;

/** The weather text of a condition and a temperature text, fitted to the strip. */
export function wxFit(code, temp) {
  return wxFitFor(code, temp, STRIP_N);
}

/** The strip's weather text now: the last one without a temperature. */
export function wxLine() {
  if (wx.c === null) return wx.text;
  return wxFit(wx.sym, wxTempText(wx.c, !!S.tempF));
}

/** Forgets the forecast and its text. */
function wxClear() {
  wx.series = null;
  wx.c = null;
  wx.sym = '';
  wx.text = '';
}

/** Where to ask for: a listed city's position; none for other text; else the
 * device's position, asked once (none when refused, unknown or too slow). */
export function wxWhere() {
  const place = placeFor(S.city);
  if (place !== 'device') return Promise.resolve(place);
  const geo = typeof navigator !== 'undefined' ? navigator.geolocation : null;
  if (!geo || typeof geo.getCurrentPosition !== 'function') return Promise.resolve(null);
  return new Promise((done) => {
    let settled = false;
    const end = (v) => { if (!settled) { settled = true; clearTimeout(guard); done(v); } };
    // The platform's own time limit does not count while a permission prompt
    // waits; ours does.
    const guard = setTimeout(() => end(null), GEO_WAIT_MS);
    try {
      geo.getCurrentPosition(
        (p) => end(p && p.coords && Number.isFinite(p.coords.latitude) && Number.isFinite(p.coords.longitude)
          ? { lat: p.coords.latitude, lon: p.coords.longitude } : null),
        () => end(null),
        { maximumAge: GEO_MAX_AGE_MS, timeout: GEO_WAIT_MS, enableHighAccuracy: false });
    } catch (e) {
      end(null);
    }
  });
}

/** Asks for the forecast when due, or at once when forced. Resolves when done. */
export async function wxFetch(force) {
  if (!S.weather) {
    wxSeq++;
    wxClear();
    wx.at = 0;
    wx.due = 0;
    return;
  }
  const now = Date.now();
  if (!force && now < wx.due) return;
  const seq = ++wxSeq;
  wx.at = now;
  wx.due = now + WX_SOONEST;
  const at = now;
  const where = await wxWhere();
  if (seq !== wxSeq) return;
  if (!where || typeof fetch !== 'function') {
    wxClear();
    wx.due = at + WX_LATEST;
    return;
  }
  const ctl = typeof AbortController === 'function' ? new AbortController() : null;
  const stop = ctl ? setTimeout(() => ctl.abort(), WX_ABORT_MS) : null;
  try {
    // The browser's HTTP cache may answer: the service asks clients to keep
    // its answers until they expire and to revalidate them after.
    const res = await fetch(forecastUrl(SERVICES.weather, where.lat, where.lon), {
      cache: 'default', credentials: 'omit', headers: { Accept: 'application/json' }, signal: ctl ? ctl.signal : undefined,
    });
    if (seq !== wxSeq) return;
    wx.due = wxDue(at, res.headers.get('expires'));
    if (!res.ok) {
      dropBody(res);
      throw new Error('status ' + res.status);
    }
    const series = wxSeries(await readJsonCapped(res, WX_FORECAST_CAP));
    if (seq !== wxSeq) return;
    if (!series.length) { wxClear(); return; }
    wx.series = series;
    const p = wxAt(series, Date.now());
    wxSay(p.c, p.sym);
  } catch (e) {
    if (seq === wxSeq) wxClear();
  } finally {
    if (stop) clearTimeout(stop);
  }
}

/** Reads the series for this minute and says what changed. */
export function wxNow() {
  if (!wx.series || !wx.text) return;
  const p = wxAt(wx.series, Date.now());
  if (!p) return;
  if (p.c !== wx.c || p.sym !== wx.sym) wxSay(p.c, p.sym);
}

/** Shows a new temperature and symbol (none clears the text). */
function wxSay(c, sym) {
  if (c === null || c === undefined || !Number.isFinite(c)) { wx.text = ''; return; }
  const before = wx.text;
  const beforeNow = wx.c === null ? before : wxLine();
  wx.c = c;
  wx.sym = sym || '';
  wx.text = wxLine();
  const onStrip = before !== '' && (stripShown === before || stripShown === beforeNow);
  if (onStrip && wx.text !== stripShown && !currentAlert() && !turning && page === 'clock' && !document.hidden) {
    setStrip(wx.text, true);
  }
  if (wx.text && document.body.classList.contains('nostrip')) stripRoom();
  if (wxNext && wx.text) {
    wxNext = false;
    emit(EVENTS.tickerChanged, 'weather');
  }
}

/** The weather switch changed: start afresh and show the weather when it comes. */
export function wxSwitched() {
  wxClear();
  wx.at = 0;
  render(new Date(), false, false);
  wxNext = !!S.weather;
  const done = wxFetch(true);
  emit(EVENTS.tickerChanged, 'weather');
  return done;
}

/** The degrees changed: the text in the new unit at once when a temperature
 * is known, else a new request whose answer shows next. */
export function wxUnits() {
  if (S.weather && wx.text && wx.c !== null) {
    wx.text = wxLine();
    emit(EVENTS.tickerChanged, 'weather');
    return Promise.resolve();
  }
  wxClear();
  wxNext = true;
  return wxFetch(true);
}

/** The location changed: a new request whose answer shows next. */
export function wxMoved() {
  wxClear();
  wx.at = 0;
  wxNext = true;
  return wxFetch(true);
}

/** The wall clock was set back by `ms`: the next request moves back with it. */
export function wxSetBack(ms) {
  if (wx.due) wx.due -= ms;
}

/** Every minute while the weather is on: ask when due, else follow the series. */
function weatherTick() {
  if (!S.weather) return;
  if (Date.now() >= wx.due) wxFetch(false);
  else wxNow();
}

/** Start-up: the city list is read lazily from its data block. */
export function initCities() {
  embeddedData('CITIES', 'dataCities', '');
}

/** Start-up: the weather's task, and the first request when the weather is on. */
export function initWeather() {
  onWallSetBack((ms) => wxSetBack(ms));
  // The ticker's third item: the weather once a text has come.
  addTickerSource({
    kind: 'weather',
    shown: () => !!S.weather && wx.text !== '',
    text: () => wxLine(),
    lines: () => (S.weather ? wxLines(wxCodes()) : []),
  });
  addTask('weather', WX_TICK_MS, weatherTick);
  if (S.weather) wxFetch(false);
}

/** Every text the weather could put on the strip (for the per-cell drums):
 * each whole temperature from -60 to 60 °C in the chosen unit, alone and
 * with each condition's fitted name. */
export function wxLines(codes) {
  const out = [];
  for (let c = -60; c <= 60; c++) {
    const t = wxTempText(c, !!S.tempF);
    out.push(t);
    for (const code of codes) out.push(wxFit(code, t));
  }
  return out;
}
