// Scares of theme packs. This file holds only what the prank remote reads and
// calls until the scares themselves arrive: no scare is ever armed here, so
// the remote stays unavailable.

/** The armed scare ({ id, config, assets, setIndex }), or null. */
export let packScare = null;

/** Runs the armed scare now; true when it started. Nothing is armed here. */
export function runThemePackScareNow() {
  return false;
}
