// The weather's texts as the strip shows them, with no DOM: the temperature in
// the page's digit style, and a condition's name with it, fitted to a strip of
// a given width in the interface language. The rules are weather_core.js's.

import { cellCount } from './cell_layout.js';
import { num } from './layouts.js';
import { uiLang, wxCase } from './texts.js';
import { wxFitIn, wxTemp } from '../rules/weather_core.js';

/** The temperature text for °C value `c`. */
export function wxTempText(c, fahrenheit) {
  return wxTemp(c, fahrenheit, num);
}

/** The weather text of a condition and a temperature text, fitted to a strip of `n` modules. */
export function wxFitFor(code, temp, n) {
  return wxFitIn(code, temp, { lang: uiLang(), room: n - 2, count: cellCount, upper: wxCase });
}
