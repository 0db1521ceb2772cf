// The clock's digit style: Western digits, or Devanagari where the board
// language offers them and the user asked for them. No DOM here.

import { boardLang } from './layouts.js';
import { S } from './settings.js';

const DEVA = '\u0966\u0967\u0968\u0969\u096a\u096b\u096c\u096d\u096e\u096f';

/** Devanagari digits are on and the board language offers them. */
export function indic() {
  if (!S || !S.indic) return false;
  const L = boardLang();
  return !!(L && L.indic);
}

/** Text with its ASCII digits turned into Devanagari digits when asked. */
export function num(s) {
  const t = String(s);
  if (!indic()) return t;
  return t.replace(/[0-9]/g, (d) => DEVA[d.charCodeAt(0) - 48]);
}
