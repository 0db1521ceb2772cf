// A bare stand-in for the page's document, for tests of page modules that
// build a few elements or look one up on the way (the board's rows, the
// editor's list when lines change) but whose result is data, not markup:
// elements take children and styles and show nothing, and no element is found
// by id, so views that need their element leave off.
//
//   import { useBareDocument } from './bare_document.mjs';
//   beforeEach(() => useBareDocument());

/** An element that takes children, classes and styles and shows nothing. */
export function bareElement(tag = 'div') {
  const classes = new Set();
  return {
    tagName: String(tag).toUpperCase(), className: '', dataset: {}, children: [],
    style: { setProperty() {}, removeProperty() {}, getPropertyValue: () => '' },
    classList: {
      add: (...c) => c.forEach((x) => classes.add(x)), remove: (...c) => c.forEach((x) => classes.delete(x)),
      contains: (c) => classes.has(c), toggle: (c, on) => ((on ?? !classes.has(c)) ? classes.add(c) : classes.delete(c), classes.has(c)),
    },
    appendChild(c) { this.children.push(c); return c; },
    remove() {},
  };
}

/** Puts a bare document in place of the browser's; returns it. */
export function useBareDocument() {
  const doc = {
    createElement: bareElement,
    getElementById: () => null,
    querySelector: () => null,
    querySelectorAll: () => [],
    body: bareElement('body'),
    documentElement: bareElement('html'),
  };
  globalThis.document = doc;
  return doc;
}
