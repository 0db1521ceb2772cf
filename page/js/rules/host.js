// The page's end of the channel to the host: JSON text posted to the "flip"
// script-message handler. Nothing is ever answered on this channel.

/** Posts msg as JSON text to the host. True when it was posted; false when
 * there is no host channel or posting threw (callers then fall back to what a
 * plain browser can do). */
export function hostPost(msg) {
  let text;
  try { text = JSON.stringify(msg); } catch (e) { return false; }
  try {
    const cw = window.chrome && window.chrome.webview;
    if (cw && typeof cw.postMessage === 'function') { cw.postMessage(text); return true; }
  } catch (e) { /* fall through to the next channel */ }
  try {
    const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.flip;
    if (h && typeof h.postMessage === 'function') { h.postMessage(text); return true; }
  } catch (e) { /* a throwing channel counts as none */ }
  return false;
}

/** The kind of host the page runs under. "linux" under the desktop host,
 * whose initialization script sets TOCKWHEEL_PLATFORM; the other kinds keep
 * the page's paths for other hosts inert here. */
export function appPlatform() {
  try {
    if (window.TOCKWHEEL_PLATFORM === 'linux') return 'linux';
    if (window.chrome && window.chrome.webview && typeof window.chrome.webview.postMessage === 'function') return 'windows';
    if (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.flip) {
      return window.TOCKWHEEL_PLATFORM === 'ios' ? 'ios' : 'mac';
    }
  } catch (e) { /* any error: a plain browser */ }
  return 'browser';
}
