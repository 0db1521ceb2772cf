// The page's start-up, in its documented order. Every other module only
// declares; this one runs each area's set-up once. A step of an area the page
// does not carry yet is a comment naming it, in its place.

import { applyAll, initLayoutProbes } from './apply.js';
import { applyPages, boardText, buildBoard, initBoard, setBoard } from './board.js';
import { buildClock, fitFace } from './clock.js';
import { initFitProbes } from './fit.js';
import { initLangPicker, sortLangs } from './language.js';
import { startTimers, tick } from './loop.js';
import { initProtect } from './protect.js';
import { render } from './schedule.js';
import { initSettings } from './settings.js';
import { initSound, measurePans } from './sound.js';
import { buildStrip, initStrip, setStrip, stripText } from './strip.js';
import { publishSurface } from './surface.js';
import { initTexts } from './texts.js';

/** The steps that run while the document loads, up to the first full
 * application of the settings. */
function startUp() {
  // The settings exist, repaired and migrated, before anything reads them.
  initSettings();

  // Update check: its buttons, the reload marker, the queue of the early receiver.
  // Usage statistics: error and visibility handlers, the host's flush call.
  // Theme packs: catalogue, pack layers and scares, scare sounds.
  // Prank remote; theme library; the host's store callbacks; library sync.
  publishSurface();

  // The text table (a language without one falls back to English).
  initTexts();

  // Drift and reduced motion; flap sounds.
  initProtect();
  initSound();

  // The display: the clock, the ticker strip (26 modules), the board (16 columns).
  buildClock();
  buildStrip(26);
  buildBoard(16);

  // Reminders: their visibility handling and the notification queue.
  // Countdown timer: its controls, the clock's tag and the HUD chip.

  // The repeating timers; the board's click; pack rest on visibility.
  startTimers();
  initBoard();

  // Settings panel and list editor.
  // Theme controls, favourites, the stored packs asked for.
  // Language picker.
  sortLangs();
  initLangPicker();
  // Remaining bindings of the panel, "Flip now" and the clock; the strip's click.
  initStrip();

  // HUD and window controls, dialogs, the pack drop target, keys, visibility handlers.

  // Resize, orientation and safe-area probes.
  initLayoutProbes();
  initFitProbes();

  // First full application, after every control and listener is in place.
  applyAll();
  const now = new Date();
  render(now, false, false);
  setStrip(stripText(now), false);
  setBoard(boardText(), false);
  applyPages();
  fitFace();
  if (document.fonts && document.fonts.ready) document.fonts.ready.then(() => fitFace(), () => {});
  setTimeout(fitFace, 400);

  // The time loop starts on the first frame, after the first render.
  requestAnimationFrame(firstFrame);

  // 4 s after load: the launch counted, the update check.
}

/** The first animation frame: the tick loop (then the first-run hint). */
function firstFrame() {
  // Stereo positions of the modules for the flap sounds.
  measurePans();
  tick();
  // The first-run hint.
}

startUp();
