// Stand-in until pack drawing lands: the names the theme library calls, doing
// the least that keeps the page consistent (nothing is drawn here).

/** Id of the pack drawn now; "" when none. */
export let appliedPackId = '';

/** Removes everything a drawn pack put on the page. */
export function clearThemePackVisuals() {
  appliedPackId = '';
}
