// Theme library (stand-in until the library module lands): only the names the
// pack storage and drawing call.

import { PACK_PREFIX } from './pack_format.js';
import { customThemes } from './pack_store.js';
import { S } from './settings.js';
import { T } from './texts.js';

const BUILTIN_NAMES = Object.freeze(['classic', 'paper', 'vintage', 'amber', 'green', 'pink', 'rose', 'blue']);

/** The name shown for the current theme: an installed pack's name, else the
 * built-in theme's translated name, else Classic's. */
export function currentThemeName() {
  const th = S.theme || 'classic';
  if (th.startsWith(PACK_PREFIX)) {
    const pack = customThemes[th.slice(PACK_PREFIX.length)];
    if (pack) return pack.name;
  } else if (BUILTIN_NAMES.includes(th)) {
    return T('oTheme.opt.' + (th === 'blue' ? 'blue2' : th));
  }
  return T('oTheme.opt.classic');
}

/** Shows a message in the library's status line; bad marks a failure, busy a
 * download that runs. */
export function themeLibraryStatus(message, bad, busy) {
  const el = document.getElementById('themeLibraryStatus');
  if (!el) return;
  el.textContent = message;
  el.classList.toggle('bad', !!bad);
  el.classList.toggle('busy', !!busy);
}

/** Rebuilds the library's grids (nothing to rebuild without the library). */
export function renderThemeLibrary() {}
