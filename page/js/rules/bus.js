// Named events between the page's parts. A part lower down announces what
// happened; the parts above it that care listen. Every event name is listed
// here, so a misspelt one fails at once instead of passing unheard.

export const EVENTS = Object.freeze({
  // Usage statistics: (name, props), (settings key), (how the theme was
  // chosen), (pack, source), and statistics switched off.
  track: 'stats:track',
  statsSetting: 'stats:setting',
  trackTheme: 'stats:theme',
  statsInstalled: 'stats:installed',
  statsStop: 'stats:stop',
  // The stored theme packs changed (one installed, or all read back at start).
  packsChanged: 'packs:changed',
  // The stored packs were read back at start (or could not be): what waited
  // for them may run.
  packsRestored: 'packs:restored',
  // The user's lines were written: the editor's list shows them anew.
  listChanged: 'list:changed',
  // What the ticker may show changed (kind: 'weather', 'date', 'phrases' or
  // none): its interval restarts and the right item shows.
  tickerChanged: 'ticker:changed',
  // The alert up changed: (the alert, or null).
  alertChanged: 'alert:changed',
  // The settings were changed and committed: the page applies them (then they are stored).
  settingsChanged: 'settings:changed',
  // The settings are applied again without a change (stored packs read back).
  settingsReapply: 'settings:reapply',
  // The theme library's grids are rebuilt (favourites or sync changed what they show).
  libraryRender: 'library:render',
  // The theme library opens: (the tab, or none for the default one).
  libraryOpen: 'library:open',
  // A message for the theme library's status line: (message, bad, busy).
  libraryStatus: 'library:status',
  // The theme in use was drawn (or cleared): the theme controls follow it.
  themeShown: 'theme:shown',
  // What the panel's dependent rows depend on changed: they are switched anew.
  panelDeps: 'panel:deps',
});

const KNOWN = new Set(Object.values(EVENTS));
/** Per event name: its listeners, in the order they were added. */
const listeners = new Map();

function known(name) {
  if (!KNOWN.has(name)) throw new Error('unknown event: ' + name);
}

/** Adds a listener; returns a function that removes it. */
export function on(name, fn) {
  known(name);
  if (!listeners.has(name)) listeners.set(name, []);
  listeners.get(name).push(fn);
  return () => off(name, fn);
}

/** Removes a listener added with on(). */
export function off(name, fn) {
  known(name);
  const list = listeners.get(name);
  const i = list ? list.indexOf(fn) : -1;
  if (i >= 0) list.splice(i, 1);
}

/** Calls every listener of the event with the arguments, in the order they
 * were added (a listener removed meanwhile is still called this once). */
export function emit(name, ...args) {
  known(name);
  for (const fn of (listeners.get(name) || []).slice()) fn(...args);
}
