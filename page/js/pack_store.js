// Stand-in until pack storage lands: installed packs are kept in memory only,
// checked just enough for the theme library's store road to run end to end.

import { change } from './apply.js';
import { installThemePackUrl, renderThemeLibrary, themeLibraryStatus } from './library.js';
import { S } from './settings.js';
import { T } from './texts.js';

/** Installed packs by id (no prototype, so no id can name an inherited key). */
export const customThemes = Object.create(null);

/** Enters a pack in customThemes and the hidden theme select. */
export function registerThemePack(pack) {
  customThemes[pack.id] = pack;
  const sel = document.getElementById('oTheme');
  if (!sel) return;
  let opt = [...sel.options].find((o) => o.value === 'pack:' + pack.id);
  if (!opt) {
    opt = document.createElement('option');
    opt.value = 'pack:' + pack.id;
    opt.dataset.pack = '1';
    sel.appendChild(opt);
  }
  opt.textContent = pack.name;
}

/** Installs one pack from its text; resolves with the registered pack. */
export async function installThemePackText(text, expectedId, quiet) {
  let pack;
  try { pack = JSON.parse(text); } catch (e) { throw new Error('invalid JSON'); }
  if (!pack || pack.format !== 'slatedeck-themepack/1' || typeof pack.id !== 'string' || !/^[a-z][a-z0-9-]{0,31}$/.test(pack.id) ||
    typeof pack.name !== 'string' || !pack.name) throw new Error('not a theme pack');
  if (expectedId && pack.id !== expectedId) throw new Error('the downloaded theme did not match the request');
  registerThemePack(pack);
  if (quiet) return pack;
  S.theme = 'pack:' + pack.id;
  change();
  themePackStatus(T('themePacks.installed') + ': ' + pack.name, false);
  renderThemeLibrary();
  return pack;
}

/** Deletes a stored pack. */
export async function themePackDelete(id) {
  delete customThemes[id];
}

/** The theme row's status line. */
export function themePackStatus(message, bad) {
  const el = document.getElementById('themePackStatus');
  if (!el) return;
  el.textContent = message || '';
  el.classList.toggle('bad', !!bad);
}

/** The host saved a store download: install it. */
export function tockWheelThemeDownloadReady(id, url) {
  return installThemePackUrl(url, id);
}

/** The host could not download a store theme. */
export function tockWheelThemeDownloadFailed(message, id) {
  themeLibraryStatus(message || T('themeLibrary.downloadFailed'), true, false);
}
