/* Built-in colour themes. The style sheet paints them from the body's data-theme;
   here are their ids, their text keys, and the vintage theme's picture loading. */

/** The built-in theme ids, in the order the theme select lists them. */
export const BUILTIN_THEMES = Object.freeze(['classic', 'paper', 'vintage', 'amber', 'green', 'pink', 'rose', 'blue']);

/** Text key of a built-in theme's name (blue's key was renamed once). */
export function builtinThemeKey(id) {
  return 'oTheme.opt.' + (id === 'blue' ? 'blue2' : id);
}

/** Whether the vintage pictures have been taken out of their template. */
export let vintageLoaded = false;

/** Loads the vintage theme's pictures once: moves the style rule out of its template
    into the head, with the pictures as Blob URLs where the page can make them. */
export function vintageTextures() {
  if (vintageLoaded) return;
  vintageLoaded = true;
  const tpl = document.getElementById('vintageTextures');
  if (!tpl) return;
  const style = (tpl.content || tpl).querySelector('style');
  tpl.remove();
  if (!style) return;
  vintagePicturesAsBlobs(style.textContent);
  document.head.appendChild(style);
}

/** For every --name:url("data:<type>;base64,<data>") in `css`, sets --name on the body
    to a Blob URL of the same picture (decoded once, rather than on every use of the
    long text). A picture that fails is skipped; the rule's data URL stays beneath. */
function vintagePicturesAsBlobs(css) {
  if (typeof Blob !== 'function' || typeof URL === 'undefined' || typeof URL.createObjectURL !== 'function') return;
  const re = /(--[A-Za-z0-9_-]+)\s*:\s*url\(\s*"data:([^;,"]+);base64,([A-Za-z0-9+/=\s]*)"\s*\)/g;
  for (const m of String(css).matchAll(re)) {
    try {
      const bin = atob(m[3].replace(/\s+/g, ''));
      const bytes = new Uint8Array(bin.length);
      for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
      const url = URL.createObjectURL(new Blob([bytes], { type: m[2] }));
      document.body.style.setProperty(m[1], 'url("' + url + '")');
    } catch (e) {
      /* the data URL of the style rule stays in use for this picture */
    }
  }
}
