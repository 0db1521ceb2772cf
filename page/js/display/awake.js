// The request to the host to keep the screen awake while the clock is on
// screen: the host hears true when the page is visible with keep-awake on,
// and false when the page is hidden or keep-awake is switched off. Only a
// change is sent; a post that no host took is tried again next time.

import { appPlatform, hostPost } from '../rules/host.js';
import { S } from '../state/settings.js';

/** The state last sent to the host: null before the first send. */
let awakeSent = null;

/** The page runs in a desktop host. */
export function deskApp() {
  const kind = appPlatform();
  return kind === 'windows' || kind === 'mac' || kind === 'linux';
}

/** Sends the keep-awake state when it changed (after every settings change
 * and every change of the page's visibility). */
export function applyAwake() {
  // Outside desktop hosts a handheld browser would hold its own screen wake
  // lock here; this page runs only in desktop hosts and plain browsers.
  if (!deskApp()) return;
  const want = !!S.awake && !document.hidden;
  if (want === awakeSent) return;
  if (hostPost({ type: 'awake', on: want })) awakeSent = want;
}

/** Start-up: the state follows the page's visibility. */
export function initAwake() {
  document.addEventListener('visibilitychange', applyAwake);
}
