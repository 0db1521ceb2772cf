// The carried city list and finding a place in it, with no DOM and no
// settings: the city a stored label or typed text names, and where the
// weather is asked for a location text. The search itself is weather_core.js's.

import { findCityIn, parseCities } from './weather_core.js';

/** The parsed list, read from its data block on first use. */
let cities = null;

/** The carried city list, parsed on first use. */
export function cityList() {
  if (cities === null) cities = parseCities(typeof window.CITIES === 'string' ? window.CITIES : '');
  return cities;
}

/** The city a text names (label, name or alias), or null. */
export function findCity(text) {
  return findCityIn(cityList(), text);
}

/** Where the weather is asked for a location text: a listed city's position
 * ({lat, lon}); null for a text that names no city (nothing is asked); the
 * string "device" for an empty text (the device's own position). */
export function placeFor(text) {
  const city = findCity(text);
  if (city) return { lat: city.lat, lon: city.lon };
  if (String(text || '').trim() !== '') return null;
  return 'device';
}
