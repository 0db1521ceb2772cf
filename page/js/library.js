// Theme library (stand-in until the library module lands): only the names the
// pack storage calls.

/** Shows a message in the library's status line; bad marks a failure, busy a
 * download that runs. */
export function themeLibraryStatus(message, bad, busy) {
  const el = document.getElementById('themeLibraryStatus');
  if (!el) return;
  el.textContent = message;
  el.classList.toggle('bad', !!bad);
  el.classList.toggle('busy', !!busy);
}

/** Rebuilds the library's grids (nothing to rebuild without the library). */
export function renderThemeLibrary() {}
