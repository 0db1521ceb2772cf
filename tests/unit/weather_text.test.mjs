// The weather's lookups and texts as the page uses them, without a browser:
// the city a stored label or typed text names in the carried list, where the
// forecast is asked for a location, the temperature in the page's digit style
// and a condition's name fitted to the strip's width in the interface
// language. The list's own search and the rounding and fitting rules are
// tested in weather.test.mjs; the location box and the requests in the page
// (tests/page/weather.test.mjs).
import { test, before, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { cityList, findCity, placeFor } from '../../page/js/rules/cities.js';
import { cityLabel } from '../../page/js/rules/weather_core.js';
import { wxFitFor, wxTempText } from '../../page/js/state/weather_text.js';
import { loadSettings } from './fakes.mjs';

/** The carried list as the page's data block holds it: name, country, latitude, longitude, other names. */
const CITIES = ['Oslo\tNO\t59.913\t10.746\tOsloby', 'Córdoba\tAR\t-31.413\t-64.181\t', 'Córdoba\tES\t37.891\t-4.779\t',
  'Moscow\tRU\t55.752\t37.616\tМосква'].join('\n');

let S;
before(() => {
  loadSettings({});
  // The list is read from the page's data block once, on first use.
  globalThis.window.CITIES = CITIES;
  assert.equal(cityList().length, 4);
});
beforeEach(() => {
  S = loadSettings({});
  globalThis.window.CITIES = '';
});

test('a stored label or typed text finds its city in the carried list', async (t) => {
  const cases = [
    // text, label found (null: none)
    ['Oslo', 'Oslo, NO'], ['  oslo ', 'Oslo, NO'], ['Osloby', 'Oslo, NO'], ['Москва', 'Moscow, RU'],
    ['Córdoba', 'Córdoba, AR'], ['Córdoba, ES', 'Córdoba, ES'], ['Atlantis', null], ['', null],
  ];
  for (const [text, want] of cases) {
    await t.test(JSON.stringify(text), () => {
      const c = findCity(text);
      assert.equal(c ? cityLabel(c) : null, want);
    });
  }
  await t.test('the list parsed first stays while the page runs', () => assert.equal(cityList().length, 4));
});

test('where the forecast is asked: a listed city\'s position, nothing for a text naming no city, the device for none', async (t) => {
  const cases = [
    ['Moscow, RU', { lat: 55.752, lon: 37.616 }],
    [' córdoba, es ', { lat: 37.891, lon: -4.779 }],
    ['Atlantis', null],
    ['', 'device'],
    ['   ', 'device'],
    [undefined, 'device'],
  ];
  for (const [text, want] of cases) await t.test(JSON.stringify(text), () => assert.deepEqual(placeFor(text), want));
});

test('the temperature text takes the page\'s digit style, the minus and unit kept', () => {
  assert.equal(wxTempText(-12, false), '-12°C');
  assert.equal(wxTempText(10, true), '50°F');
  S.lang = 'hi';
  S.indic = true;
  assert.equal(wxTempText(-12, false), '-१२°C');
});

test('a condition\'s name fitted to the strip: the first that fits beside the temperature, else the temperature alone', async (t) => {
  const cases = [
    // name, language, strip width, condition, text
    ['a name too long gives way to the state name', 'en', 26, 'lightrainshowersandthunder_day', 'LIGHTNING, RAINY 5°C'],
    ['a name as it comes', 'en', 26, 'cloudy', 'CLOUDY 5°C'],
    ['words on a strip of seven', 'ar', 7, 'rain', 'ممطر 5°C'],
    ['no room beside the temperature', 'ar', 3, 'rain', '5°C'],
    ['a language without condition names', 'mt', 26, 'rain', '5°C'],
  ];
  for (const [name, lang, n, code, want] of cases) {
    await t.test(name, () => {
      S.lang = lang;
      assert.equal(wxFitFor(code, '5°C', n), want);
    });
  }
});
