// The places in applyAll() where a feature's own part of applying the
// settings runs. applyAll() keeps the one order of all the steps; a feature
// adds its function at its named place instead of being called by name.

/** The named places, in the order applyAll() reaches them. */
export const APPLY_STEPS = Object.freeze([
  // (theme id): after the body's theme is set, before its lightness is read.
  'theme',
  // (): last, after the panel, the texts and the HUD.
  'last',
]);

/** Per step: its functions, in the order they were added. */
const appliers = new Map(APPLY_STEPS.map((step) => [step, []]));

/** Adds a function to run at the named step of every applyAll(). */
export function addApplier(step, fn) {
  if (!appliers.has(step)) throw new Error('unknown apply step: ' + step);
  appliers.get(step).push(fn);
}

/** Runs the functions added at one step, with its arguments. */
export function runAppliers(step, ...args) {
  for (const fn of appliers.get(step)) fn(...args);
}
