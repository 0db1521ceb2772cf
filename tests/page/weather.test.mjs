// The weather on the strip, against a loopback stand-in for the forecast
// service: when the page asks (and when it does not), what the strip shows,
// the series followed minute by minute, failures, the device's position, the
// location box and the degrees select.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js } from './harness.mjs';
import { STRIP_LAND } from '../../page/js/state/plans.js';
import { compactBody, startWeatherFake } from './weather_fake.mjs';

const MIN = 60000;
const START = '2026-03-02T12:00:00';
const T0 = new Date(START).getTime();

let env;
let fake;
let context;
/** The one page every open and reset of this file uses. */
let shared;
before(async () => {
  env = await startPage();
  fake = await startWeatherFake();
  // Every open of this file shares one browser context: the stand-in is routed
  // on it once, before any page asks for the weather.
  ({ context, page: shared } = await env.open({ stored: { weather: false } }));
  await fake.route(context);
});
after(async () => { await fake.close(); await env.close(); });
beforeEach(() => {
  fake.requests.length = 0;
  fake.answer = { points: [[T0, 10, 'cloudy'], [T0 + 60 * MIN, 12, 'rain']], expires: T0 + 30 * MIN };
});

/** Opens the page with the weather on (by default for Oslo); the stand-in answers. */
async function open(fields = {}, opts = {}) {
  return env.open({
    time: START, ...opts,
    stored: { lang: 'en', weather: true, city: 'Oslo, NO', stripPhrases: false, ...fields },
  });
}

/** Starts a test on the page the file's opens share, without loading it
 * again, as a load at START with these settings would: storage seeded and the
 * settings applied, the weather forgotten and asked for as the start-up does.
 * The page first runs two seconds up to START with the weather held off, so
 * that it takes the clock set back from the earlier test's time before the
 * new request's deadlines exist. */
async function reopen(fields = {}) {
  const row = await env.reset({ page: shared }, { time: T0 - 2000,
    stored: { lang: 'en', weather: true, city: 'Oslo, NO', stripPhrases: false, ...fields } });
  const { page } = row;
  await js(page, `(window.weatherOn = S.weather, S.weather = false, wxFetch(false), 0)`);
  await page.clock.runFor(2000);
  // The pointer counts as just moved, as on a fresh load: the controls show.
  await js(page, `(wake(), S.weather = window.weatherOn, S.weather && wxFetch(false), 0)`);
  return row;
}

/** Opens the settings panel on the tab that holds the weather's rows (a
 * panel left open by the test before stays open). */
async function weatherRows(page) {
  if (!await js(page, 'panelIsOpen()')) await page.click('#gear');
  await page.click('.tab[data-pane="board"]');
}

/** For tests that look only at when the page asks: the strip turns every 5
 * minutes instead of every 30 s and the board stays away, since each strip
 * step and page turn costs a heavy restyle over long simulated stretches and
 * neither moves a request. */
const QUIET = { stripEvery: 300, pages: 'clock' };

/** Waits until the page has a weather text. */
async function textCame(page) {
  await page.waitForFunction(() => wx.text !== '');
  return js(page, 'wx.text');
}

// The next tests work on the page the first one loaded (weather on, Oslo),
// through the page's own functions, without loading it again.
let loaded = null;
async function loadedPage() {
  const page = loaded ?? (await open()).page;
  // A test before may have left no weather: ask again (the stand-in's usual answer).
  if (await js(page, 'wx.text') === '') await js(page, 'wxFetch(true)');
  await textCame(page);
  return page;
}

test('at load the page asks once for the chosen city with three decimals, and the strip can show the weather', async () => {
  const { page, errors } = await open();
  loaded = page;
  await fake.requested(1);
  assert.equal(await textCame(page), 'CLOUDY 10°C');
  assert.equal(fake.requests.length, 1);
  assert.equal(fake.requests[0].url.split('?')[0], '/weatherapi/locationforecast/2.0/compact');
  assert.deepEqual(fake.requests[0].query, { lat: '59.913', lon: '10.746' });
  assert.deepEqual(await js(page, 'stripKinds()'), ['date', 'weather']);
  await js(page, `stripJump('weather')`);
  assert.equal(await js(page, 'stripShown'), 'CLOUDY 10°C');
  assert.deepEqual(errors, []);
});

test('failures leave no weather text until the next request, which follows the Expires header or an hour', async () => {
  const cases = [
    ['server error with Expires', { status: 500, expires: T0 + 20 * MIN }, 20],
    ['server error without Expires', { status: 503, expires: null }, 60],
    ['bad JSON', { body: '{"properties": ', expires: T0 + 5 * MIN }, 15],
    ['no usable temperature', { points: [[T0, null, 'rain']], expires: T0 + 30 * MIN }, 30],
    ['empty series', { points: [], expires: T0 + 30 * MIN }, 30],
    ['a forecast past 2 MiB', { body: JSON.stringify({ ...compactBody([[T0, 10, 'cloudy']]), pad: 'x'.repeat(2 * 1024 * 1024) }),
      expires: T0 + 30 * MIN }, 30],
    ['a temperature of 1e300 °C', { points: [[T0, 1e300, 'rain']], expires: T0 + 30 * MIN }, 30],
    ['a temperature above 70 °C', { points: [[T0, 70.5, 'rain']], expires: T0 + 30 * MIN }, 30],
    ['a temperature below -100 °C', { points: [[T0, -100.5, 'rain']], expires: T0 + 30 * MIN }, 30],
  ];
  const page = await loadedPage();
  for (const [name, answer, minutes] of cases) {
    fake.answer = answer;
    const r = await js(page, `wxFetch(true).then(() => ({ text: wx.text, series: wx.series, due: wx.due - wx.at, kinds: stripKinds() }))`);
    assert.equal(r.text, '', name);
    assert.equal(r.series, null, name);
    assert.equal(r.due, minutes * MIN, name);
    assert.deepEqual(r.kinds, ['date'], `${name}: the strip shows no weather item`);
  }
});

test('temperatures from -100 to 70 °C are shown; a point out of that range is passed over', async () => {
  const page = await loadedPage();
  const cases = [
    ['the lowest', [[T0, -100, 'cloudy']], 'CLOUDY -100°C'],
    ['the highest', [[T0, 70, 'cloudy']], 'CLOUDY 70°C'],
    ['a wild point after a good one', [[T0 - 60 * MIN, 9, 'cloudy'], [T0 + 60 * MIN, 1e300, 'rain']], 'CLOUDY 9°C'],
  ];
  for (const [name, points, text] of cases) {
    fake.answer = { points, expires: T0 + 30 * MIN };
    assert.equal(await js(page, `wxFetch(true).then(() => wx.text)`), text, name);
  }
});

test('an answer that never comes is given up after 20 seconds; a slow answer for an older location is dropped', async () => {
  const page = await loadedPage();
  fake.answer = { hold: true };
  const n = fake.requests.length;
  await js(page, `(window.slow = wxFetch(true), 0)`);
  await fake.requested(n + 1);
  await page.clock.runFor(20000);
  assert.deepEqual(await js(page, `window.slow.then(() => [wx.text, wx.due - wx.at])`), ['', 15 * MIN]);

  // A request for a new place supersedes the one still waiting.
  fake.answer = { hold: true };
  await js(page, `(window.old = wxFetch(true), 0)`);
  await fake.requested(n + 2);
  fake.answer = { points: [[T0, -2, 'snow']], expires: T0 + 30 * MIN };
  await js(page, `(S.city = 'Tokyo, JP', wxMoved())`);
  assert.equal(await js(page, 'wx.text'), 'SNOW -2°C');
  await page.clock.runFor(20000);
  await js(page, 'window.old');
  assert.equal(await js(page, 'wx.text'), 'SNOW -2°C', 'the abandoned request leaves the new text alone');
});

test('the Expires header sets the next request, kept between 15 and 60 minutes', async () => {
  // Each row loads the page: the minute the next request goes is the weather
  // task's, whose beat the load starts.
  for (const [expiresIn, nextAfter] of [[5 * MIN, 15], [3 * 60 * MIN, 60], [40 * MIN, 40]]) {
    fake.requests.length = 0;
    fake.answer.expires = T0 + expiresIn;
    const { page } = await open(QUIET);
    await textCame(page);
    await page.clock.runFor((nextAfter - 1) * MIN);
    assert.equal(await js(page, 'wx.at'), T0, `expires in ${expiresIn / MIN} min: no request before ${nextAfter} min`);
    assert.equal(fake.requests.length, 1);
    await page.clock.runFor(MIN);
    assert.equal(await js(page, 'wx.at'), T0 + nextAfter * MIN, `expires in ${expiresIn / MIN} min`);
    await fake.requested(2);
  }
});

test('between requests the temperature follows the series: 10 °C at 12:00 and 12 °C at 13:00 read 11 at 12:30', async () => {
  fake.answer.expires = T0 + 60 * MIN;
  // A load of its own: the minute the series is read again is the weather task's, whose beat the load starts.
  const { page } = await open({}, { time: '2026-03-02T12:30:00' });
  assert.equal(await textCame(page), 'CLOUDY 11°C');
  assert.equal(await js(page, 'wx.c'), 11);
  await js(page, `stripJump('weather')`);
  // 12:45 reads 11.5, which rounds to 12; the strip shows it within the minute.
  await page.clock.runFor(15 * MIN);
  assert.equal(await js(page, 'wx.text'), 'CLOUDY 12°C');
  assert.equal(await js(page, 'stripShown'), 'CLOUDY 12°C');
  assert.equal(fake.requests.length, 1, 'no request before the hour is up');
});

test('an empty location asks the device: allowed, denied and timed out', async (t) => {
  // Allowed: the device's position, to three decimals.
  await context.grantPermissions(['geolocation']);
  await context.setGeolocation({ latitude: 48.85661, longitude: 2.35222 });
  t.after(() => context.clearPermissions());
  // The three cases share the page the file has loaded.
  {
    const { page } = await reopen({ city: '' });
    await textCame(page);
    assert.deepEqual(fake.requests.at(-1).query, { lat: '48.857', lon: '2.352' });
  }
  // Denied: no request, the next try in an hour.
  await context.clearPermissions();
  {
    fake.requests.length = 0;
    const { page } = await reopen({ city: '' });
    const r = await js(page, `wxFetch(true).then(() => [wx.text, wx.due - wx.at])`);
    assert.deepEqual(r, ['', 60 * MIN]);
    assert.equal(fake.requests.length, 0);
  }
  // Timed out: a device that never answers is given 15 seconds. (The weather
  // is off at load, so nothing asks the device before it is made silent.)
  {
    fake.requests.length = 0;
    const { page } = await reopen({ city: '', weather: false });
    // The silent device stays with this case: the page is the next test's too.
    t.after(() => js(page, '(delete navigator.geolocation.getCurrentPosition, 0)'));
    await js(page, `(navigator.geolocation.getCurrentPosition = () => {}, S.weather = true, window.waiting = wxFetch(true), 0)`);
    await page.clock.runFor(14999);
    assert.equal(await js(page, 'wx.due - wx.at'), 15 * MIN, 'still waiting');
    await page.clock.runFor(1);
    assert.deepEqual(await js(page, `window.waiting.then(() => [wx.text, wx.due - wx.at])`), ['', 60 * MIN]);
    assert.equal(fake.requests.length, 0);
  }
});

// The tests from here on start on the shared page without loading it: what
// they check follows the settings and the controls, not the load.
test('a location that names no city asks nothing and says so', async () => {
  const { page } = await reopen();
  await textCame(page);
  const n = fake.requests.length;
  await weatherRows(page);
  await page.fill('#oCity', 'Atlantis');
  await page.press('#oCity', 'Enter');
  assert.equal(await js(page, 'S.city'), 'Atlantis');
  assert.equal(await js(page, `document.getElementById('cityNone').hidden`), false);
  assert.deepEqual(await js(page, '[wx.text, wx.due - wx.at]'), ['', 60 * MIN]);
  assert.equal(fake.requests.length, n);
});

// A location stored at an earlier start: each case loads the page anew.
test('a stored location: a label from before its city was renamed asks for that city; one that names no city says so in the panel', async () => {
  /** Loads the page with this stored location, until its first request has an answer or found no place to ask for. */
  const load = async (city) => {
    fake.requests.length = 0;
    const { page } = await open({ city });
    await page.waitForFunction(() => wx.text !== '' || (wx.at > 0 && wx.due - wx.at === 3600000));
    return page;
  };
  {
    const page = await load('Caloocan City, PH');
    assert.deepEqual(fake.requests.map((r) => r.query), [{ lat: '14.650', lon: '120.968' }]);
    assert.equal(await js(page, 'wx.text'), 'CLOUDY 10°C');
    await weatherRows(page);
    assert.equal(await page.inputValue('#oCity'), 'Caloocan City, PH');
    assert.equal(await js(page, `document.getElementById('cityNone').hidden`), true);
  }
  {
    const page = await load('Atlantis, XX');
    assert.equal(fake.requests.length, 0);
    assert.equal(await js(page, `document.getElementById('cityNone').hidden`), true, 'nothing is looked up before the panel opens');
    await weatherRows(page);
    assert.equal(await page.inputValue('#oCity'), 'Atlantis, XX');
    assert.equal(await page.isVisible('#cityNone'), true);
    assert.equal(await page.textContent('#cityNone'), 'No match. Try the Latin spelling, like Paris.');
    assert.equal(await js(page, 'S.city'), 'Atlantis, XX', 'the stored text stays as it is');
    // A location that names a city takes the line away.
    await js(page, `(S.city = 'Oslo, NO', commit(), 0)`);
    assert.equal(await js(page, `document.getElementById('cityNone').hidden`), true);
  }
});

test('the location box: suggestions in list order, by name or by another name, taken with the keys', async () => {
  const { page } = await reopen({ weather: false, city: '' });
  await weatherRows(page);
  const options = () => page.$$eval('#cityList li', (els) => els.map((e) => e.textContent));
  await page.fill('#oCity', 'córd');
  assert.deepEqual((await options()).slice(0, 2), ['Córdoba, AR', 'Córdoba, ES']);
  await page.fill('#oCity', '東京');
  assert.deepEqual(await options(), ['東京 · Tokyo, JP']);
  // Other spellings: an umlaut typed as ue, saint as st or sankt; a native name the sources lacked.
  for (const [typed, first] of [['muenchen', 'München · Munich, DE'], ['st petersb', 'Saint Petersburg, RU'],
    ['sankt-peterb', 'Sankt-Peterburg · Saint Petersburg, RU'], ['နေပြည်', 'နေပြည်တော် · Nay Pyi Taw, MM']]) {
    await page.fill('#oCity', typed);
    assert.equal((await options())[0], first, typed);
  }
  await page.fill('#oCity', 'x');
  assert.equal(await js(page, `document.getElementById('cityList').hidden`), true, 'one character opens nothing');
  await page.fill('#oCity', 'zzqq');
  assert.equal(await js(page, `document.getElementById('cityNone').hidden`), false);

  await page.fill('#oCity', 'Москв');
  await page.press('#oCity', 'ArrowUp');
  await page.press('#oCity', 'ArrowDown');
  const sel = await page.$eval('#cityList [aria-selected="true"]', (e) => e.textContent);
  assert.equal(sel, 'Москва · Moscow, RU', 'up from none goes to the last, down wraps to the first');
  await js(page, `(S.weather = true, 0)`);
  await page.press('#oCity', 'Enter');
  assert.equal(await js(page, 'S.city'), 'Moscow, RU');
  assert.equal(await page.inputValue('#oCity'), 'Moscow, RU');
  assert.equal(JSON.parse(await js(page, `localStorage.getItem('slatedeck.v32')`)).city, 'Moscow, RU');
  await fake.requested(1);
  assert.deepEqual(fake.requests.at(-1).query, { lat: '55.752', lon: '37.616' });
  // The new city's weather shows at once when it comes.
  await page.waitForFunction(() => stripShown === wx.text && wx.text !== '');
});

test('the weather switch asks at once and turns the strip to the weather when it comes', async () => {
  const { page } = await reopen({ weather: false, stripPhrases: true });
  assert.equal(fake.requests.length, 0, 'nothing is asked while the weather is off');
  await weatherRows(page);
  await page.click('#oWeather');
  await fake.requested(1);
  await page.waitForFunction(() => stripShown === 'CLOUDY 10°C');
  await page.click('#oWeather');
  assert.deepEqual(await js(page, '[S.weather, wx.text, wx.series, stripKinds().includes("weather")]'), [false, '', null, false]);
  assert.notEqual(await js(page, 'stripShown'), 'CLOUDY 10°C');
});

test('the degrees select rewrites a known temperature at once, without asking again', async () => {
  const { page } = await reopen();
  await textCame(page);
  await js(page, `stripJump('weather')`);
  await weatherRows(page);
  await page.selectOption('#oUnits', 'F');
  assert.equal(await js(page, 'S.tempF'), true);
  assert.equal(await js(page, 'stripShown'), 'CLOUDY 50°F');
  assert.equal(fake.requests.length, 1);
});

test('every weather text the strip can show is on its per-cell drums (Japanese)', async () => {
  const { page } = await reopen({ lang: 'ja' });
  await textCame(page);
  const r = await js(page, `(() => {
    const lines = stripLines();
    const faces = cellsFor(wx.text);
    return { has: lines.includes(wx.text), text: wx.text, onDrums: faces.every((f, j) => f === ' ' || strip[j].drum.includes(f) || arg.includes(f)) };
  })()`, STRIP_LAND);
  assert.equal(r.text, '曇り 10°C');
  assert.equal(r.has, true);
  assert.equal(r.onDrums, true);
});

