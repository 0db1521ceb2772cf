// The page's outer surface: every name that the host or another program calls
// on window is put there here, and nowhere else. The host calls each only when
// the page has defined it (its call text tests the name first), so a name this
// page does not define yet is simply never called.

import { openStoreTheme, tockWheelThemeDownloadFailed, tockWheelThemeDownloadReady } from './controls/library.js';
import { tockWheelDroppedPack, tockWheelDroppedPackFailed, tockWheelPackDrag } from './features/packs/pack_store.js';
import { tockWheelLink } from './features/sync.js';
import { flushStats } from './features/stats.js';
import { hostWindowMode } from './controls/hud.js';

/** The functions published on window, by name. */
const SURFACE = Object.freeze({
  tockWheelOpenStoreTheme: openStoreTheme,
  tockWheelThemeDownloadReady,
  tockWheelThemeDownloadFailed,
  tockWheelLink,
  tockWheelFlushStats: flushStats,
  tockWheelDroppedPack,
  tockWheelDroppedPackFailed,
  tockWheelPackDrag,
  tockWheelWindowMode: hostWindowMode,
});

/** Puts the surface on window (start-up, before anything can call it). */
export function publishSurface() {
  for (const [name, fn] of Object.entries(SURFACE)) window[name] = fn;
}
