// Whether the settings panel is open, for the parts that behave differently
// while it is (the list editor, the update notice) without importing the panel.

import { $ } from '../rules/dom.js';

export function panelIsOpen() {
  const p = $('panel');
  return !!p && p.classList.contains('open');
}
