/* The theme library: the name shown for the current theme. */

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
