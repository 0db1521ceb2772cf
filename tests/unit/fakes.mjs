// Stand-ins for the few browser globals the page's pure modules read: a
// localStorage kept in a Map (window.localStorage), navigator, and the
// settings record built from a given storage.
//
//   import { useStorage, useNavigator, loadSettings } from './fakes.mjs';
//   const S = loadSettings({ 'slatedeck.v32': { lang: 'pl' } });   // S as the page builds it at start-up

import * as settings from '../../page/js/state/settings.js';
import { initSettings } from '../../page/js/state/settings_init.js';

/** The key the page stores its settings record under. */
export const KEY = 'slatedeck.v32';

/** localStorage in memory: texts by key, in the order they were first set. */
export class FakeStorage {
  constructor(entries = {}) {
    this.map = new Map();
    for (const [k, v] of Object.entries(entries)) this.setItem(k, typeof v === 'string' ? v : JSON.stringify(v));
  }
  get length() { return this.map.size; }
  key(i) { return i >= 0 && i < this.map.size ? [...this.map.keys()][i] : null; }
  getItem(k) { return this.map.has(String(k)) ? this.map.get(String(k)) : null; }
  setItem(k, v) { this.map.set(String(k), String(v)); }
  removeItem(k) { this.map.delete(String(k)); }
  clear() { this.map.clear(); }
  /** Everything stored, as { key: text }. */
  dump() { return Object.fromEntries(this.map); }
}

/** Puts a window whose localStorage holds `entries` (texts as they are,
 * anything else as JSON) in place of the browser's; returns the storage. */
export function useStorage(entries = {}) {
  const storage = new FakeStorage(entries);
  globalThis.window = { localStorage: storage };
  return storage;
}

/** Sets navigator (Node 20 has none) to `nav`, or removes it when nav is undefined. */
export function useNavigator(nav) {
  if (nav === undefined) delete globalThis.navigator;
  else Object.defineProperty(globalThis, 'navigator', { value: nav, configurable: true, writable: true });
}

/** Builds the settings record from a storage holding `entries`, as the page
 * does at start-up, and returns it (the module's live S). */
export function loadSettings(entries = {}) {
  useStorage(entries);
  initSettings();
  return settings.S;
}
