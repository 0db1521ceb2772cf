// The page's frame for the window's shape: the heights of the clock's and the
// strip's modules in portrait and landscape, with the seconds group and the
// separators, in viewport lengths corrected for the safe-area insets (safe_area.js).

import { countOn } from '../state/countdown_state.js';
import { setClass } from '../rules/dom.js';
import { safeV } from '../rules/safe_area.js';
import { S } from '../state/settings.js';

export const PORTRAIT = typeof matchMedia === 'function' ? matchMedia('(orientation: portrait)') : null;

/** Sets a style variable on the root element (removed for an empty value). */
export function rootVar(name, value) {
  const st = document.documentElement.style;
  if (value === null || value === undefined || value === '') st.removeProperty(name);
  else st.setProperty(name, value);
}

/** Clock and strip module heights, separators and the seconds group. */
export function applyLayout() {
  const body = document.body;
  const housed = !!S.cabinet;
  const secs = !!S.seconds && !countOn();
  const bare = body.classList.contains('nostrip');
  const portrait = !!(PORTRAIT && PORTRAIT.matches);
  setClass(body, 'stack', portrait);
  const sep2 = document.getElementById('sep2');
  const gS = document.getElementById('gS');
  let dh;
  if (portrait) {
    const a = secs && bare ? '28vh' : secs ? '26vh' : bare ? '43vh' : '38vh';
    const b = housed ? '57.5vw' : '60vw';
    dh = `min(${a}, ${b})`;
    const r = housed && secs ? 'min(48vh, 16.8vw)' : secs ? 'min(48vh, 17.5vw)' : housed ? 'min(62vh, 24.5vw)' : 'min(62vh, 25.5vw)';
    rootVar('--sdh', safeV(`calc(${r} * .175 * var(--sdh-k))`));
    if (sep2) sep2.style.display = 'none';
  } else {
    rootVar('--sdh', null);
    if (secs) dh = bare ? `min(62vh, ${housed ? '18.0vw' : '18.7vw'})` : housed ? 'min(48vh, 16.8vw)' : 'min(48vh, 17.5vw)';
    else dh = bare ? `min(80vh, ${housed ? '27.4vw' : '28.5vw'})` : housed ? 'min(62vh, 24.5vw)' : 'min(62vh, 25.5vw)';
    if (sep2) sep2.style.display = secs ? '' : 'none';
  }
  if (gS) gS.style.display = secs ? '' : 'none';
  rootVar('--dh', safeV(dh));
}
