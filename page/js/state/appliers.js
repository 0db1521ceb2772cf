// The applier registry: applying the settings record to the page is a fixed
// order of named steps, and each part adds its own function at its step
// instead of one module calling every part by name. applyAll() (apply.js)
// runs the steps in this order with one context object that the steps share
// (the board language, whether the language or the digits changed, whether
// the board was rebuilt).

/** The steps, in the order applyAll() runs them. */
export const APPLY_STEPS = Object.freeze([
  'guards',     // derived and retired values
  'theme',      // the theme id (ctx.theme) on the body
  'pack',       // the installed theme pack drawn or cleared
  'themeLight', // light flags from the drawn theme's colours
  'awake',      // keep-awake
  'face',       // drift, face, strip presence, case, separators
  'language',   // the board language; a new one brings its 12/24-hour default
  'cells',      // cells and fonts of the language, strip scale, face fit
  'board',      // board width
  'strip',      // strip width and drums
  'rotation',   // strip and board start their rotation afresh when needed
  'layout',     // module heights, board size, the veil
  'panel',      // the panel's controls follow the record
  'texts',      // the interface texts
  'panelRows',  // the panel's rows that depend on texts and settings
  'hud',        // the HUD
  'last',       // after everything else (the update line)
]);

/** Per step: its functions, in the order they were added. */
const appliers = new Map(APPLY_STEPS.map((step) => [step, []]));

/** Adds a function to run at the named step of every applyAll(); it gets the
 * run's shared context. */
export function addApplier(step, fn) {
  if (!appliers.has(step)) throw new Error('unknown apply step: ' + step);
  appliers.get(step).push(fn);
}

/** Runs every step in order, each step's functions in the order they were
 * added, with one shared context; returns the context. */
export function runAppliers(ctx = {}) {
  for (const step of APPLY_STEPS) for (const fn of appliers.get(step)) fn(ctx);
  return ctx;
}
