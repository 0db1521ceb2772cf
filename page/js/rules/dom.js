// The small DOM helpers every part of the page uses: an element by its id, a
// class switched on or off only when it differs (a toggle that changes nothing
// would still count as a mutation for observers and style recalculation), and
// a text with an outside detail kept in its own direction, and which keys
// press the focused control. None of them listens for events or moves the focus.

/** The element with this id, or null. */
export function $(id) {
  return document.getElementById(id);
}

/** Whether the key pressed would press the focused control (Return or Space):
 * a key that acknowledges an alert keeps only these from their browser action,
 * so that Tab still moves the focus. */
export function pressesFocused(ev) {
  return ev.key === 'Enter' || ev.key === ' ';
}

/** Puts the class on the element when `on` is truthy, takes it off otherwise. */
export function setClass(el, name, on) {
  if (el.classList.contains(name) !== !!on) el.classList.toggle(name, !!on);
}

/** Sets the element's text to the page's own words followed by a detail that
 * came from outside in English (the host's or the browser's reason for a
 * failure). The detail is isolated left to right, so that a right-to-left
 * interface neither reorders its words nor moves its full stop. */
export function setTextWithDetail(el, text, detail) {
  el.textContent = text;
  if (!detail) return;
  const iso = document.createElement('bdi');
  iso.dir = 'ltr';
  iso.textContent = detail;
  if (text && !/\s$/.test(text)) el.append(' ');
  el.append(iso);
}
