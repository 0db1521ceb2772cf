/* Built-in colour themes. The style sheet paints them from the body's data-theme;
   here are their ids, their text keys, and the vintage theme's picture loading. */

import { base64Bytes } from './base64.js';

/** The built-in theme ids, in the order the theme select lists them. */
export const BUILTIN_THEMES = Object.freeze(['classic', 'paper', 'vintage', 'amber', 'green', 'pink', 'rose', 'blue']);

/** Text key of a built-in theme's name (blue's key was renamed once). */
export function builtinThemeKey(id) {
  return 'oTheme.opt.' + (id === 'blue' ? 'blue2' : id);
}

/** Whether the vintage pictures have been taken out of their template. */
export let vintageLoaded = false;
/** Whether every vintage picture has been decoded (or has failed to). */
export let vintageDecoded = false;
/** Settles once every vintage picture has been decoded; null before the first load. */
let vintageReady = null;
/** The decoded pictures, kept so that the style sheet finds them decoded. */
const vintageImages = [];

/** Loads the vintage theme's pictures once: moves the style rule out of its template
    into the head, with the pictures as Blob URLs where the page can make them.
    Returns a promise that settles when the pictures are decoded: until then the
    clock's characters, masked by one of them, would not show. */
export function vintageTextures() {
  if (vintageReady) return vintageReady;
  vintageLoaded = true;
  const tpl = document.getElementById('vintageTextures');
  const style = tpl ? (tpl.content || tpl).querySelector('style') : null;
  if (tpl) tpl.remove();
  let urls = [];
  if (style) {
    urls = vintagePicturesAsBlobs(style.textContent);
    document.head.appendChild(style);
  }
  vintageReady = Promise.all(urls.map(decodePicture)).then(() => { vintageDecoded = true; });
  return vintageReady;
}

/** Decodes one picture; settles either way (a picture that fails stays out of the look). */
function decodePicture(url) {
  if (typeof Image !== 'function') return Promise.resolve();
  const img = new Image();
  img.src = url;
  vintageImages.push(img);
  return typeof img.decode === 'function' ? img.decode().catch(() => {}) : Promise.resolve();
}

/** For every --name:url("data:<type>;base64,<data>") in `css`, sets --name on the body
    to a Blob URL of the same picture (decoded once, rather than on every use of the
    long text). A picture that fails is skipped; the rule's data URL stays beneath.
    Returns the addresses of the pictures in use. */
function vintagePicturesAsBlobs(css) {
  const re = /(--[A-Za-z0-9_-]+)\s*:\s*url\(\s*"data:([^;,"]+);base64,([A-Za-z0-9+/=\s]*)"\s*\)/g;
  const blobs = typeof Blob === 'function' && typeof URL !== 'undefined' && typeof URL.createObjectURL === 'function';
  const urls = [];
  for (const m of String(css).matchAll(re)) {
    const data = 'data:' + m[2] + ';base64,' + m[3].replace(/\s+/g, '');
    if (!blobs) {
      urls.push(data);
      continue;
    }
    try {
      const url = URL.createObjectURL(new Blob([base64Bytes(m[3].replace(/\s+/g, ''))], { type: m[2] }));
      document.body.style.setProperty(m[1], 'url("' + url + '")');
      urls.push(url);
    } catch (e) {
      /* the data URL of the style rule stays in use for this picture */
      urls.push(data);
    }
  }
  return urls;
}
