// Data the page carries in inert text blocks (flap sounds and the like),
// parsed only when first read: most of it is never needed in a session, and
// parsing megabytes at load would delay the first frame.

/**
 * Defines window[name] so that its first read takes the text of the element
 * with id `id`, parses as JSON the part between the first "=" and the last
 * ";" (`empty` when that fails or the element is missing), removes the element
 * and puts the plain value in the property's place.
 */
export function embeddedData(name, id, empty) {
  Object.defineProperty(window, name, {
    configurable: true,
    enumerable: false,
    get() {
      let value = empty;
      const el = document.getElementById(id);
      if (el) {
        const text = el.textContent || '';
        const from = text.indexOf('=');
        const to = text.lastIndexOf(';');
        if (from >= 0 && to > from) {
          try { value = JSON.parse(text.slice(from + 1, to)); } catch (e) { value = empty; }
        }
        el.remove();
      }
      Object.defineProperty(window, name, { configurable: true, enumerable: false, writable: true, value });
      return value;
    },
  });
}
