// The two DOM helpers every part of the page uses: an element by its id, and a
// class switched on or off only when it differs (a toggle that changes nothing
// would still count as a mutation for observers and style recalculation).

/** The element with this id, or null. */
export function $(id) {
  return document.getElementById(id);
}

/** Puts the class on the element when `on` is truthy, takes it off otherwise. */
export function setClass(el, name, on) {
  if (el.classList.contains(name) !== !!on) el.classList.toggle(name, !!on);
}
