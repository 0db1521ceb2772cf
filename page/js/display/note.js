// Notes that float over the window for a few seconds (a sync's news, a refused
// drop): shown in the interface language's direction, then faded and hidden.
// Each note element owns one timer; showing it again starts its time anew. The
// style sheet's class float-note gives them their one look.

import { RTL } from '../rules/langs.js';
import { uiLang } from '../state/texts.js';

/** How long a note stays, and its fade (the style sheet's transition). */
export const NOTE_SHOW_MS = 6000;
export const NOTE_FADE_MS = 700;

const timers = new WeakMap();

/** Shows a note whose text the caller has set, for NOTE_SHOW_MS. */
export function showNote(note) {
  const lang = uiLang();
  note.lang = lang;
  note.dir = RTL.has(lang) ? 'rtl' : 'ltr';
  note.classList.remove('go');
  note.hidden = false;
  clearTimeout(timers.get(note));
  timers.set(note, setTimeout(() => {
    note.classList.add('go');
    timers.set(note, setTimeout(() => {
      note.hidden = true;
      note.classList.remove('go');
      timers.delete(note);
    }, NOTE_FADE_MS));
  }, NOTE_SHOW_MS));
}
