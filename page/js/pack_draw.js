// Pack drawing (stand-in until the drawing module lands): only the names the
// pack storage calls, so that an install of the pack drawn now can clear it.

/** Id of the pack drawn now, "" when none. */
export let appliedPackId = '';

/** Removes everything a drawn pack put on the page. */
export function clearThemePackVisuals() {
  appliedPackId = '';
}
