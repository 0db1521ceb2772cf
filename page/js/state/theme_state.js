// What several parts know about themes without the library dialog: the
// built-in theme ids and whether this is a review build. Favourites, sync,
// statistics and the update notice read them here.

import { BUILTIN_THEMES } from '../rules/themes.js';

/** The built-in theme ids in display order. */
export const THEME_BUILTINS = BUILTIN_THEMES;

/** The review build's mode (never set by the desktop host): the store tab
 * lists the whole catalogue and a bar steps through it. Other features that
 * must stay quiet in review builds read this. */
export function reviewMode() {
  return window.TOCKWHEEL_PREVIEW_REVIEW === true;
}
