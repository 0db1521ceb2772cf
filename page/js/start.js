// The page's start-up, in its documented order. Every other module only
// declares; this one runs each area's set-up once. A step of an area the page
// does not carry yet is a comment naming it, in its place.

import { initReminders } from './features/alerts.js';
import { applyAll, applyChange, firstApplication, initLayoutProbes } from './controls/apply.js';
import { initAwake } from './display/awake.js';
import { buildBoard, initBoard } from './display/board.js';
import { buildClock } from './display/clock.js';
import { initCountdown } from './features/countdown.js';
import { initDialog } from './display/dialog.js';
import { initFitProbes } from './display/fit.js';
import { firstRun, initHint } from './controls/hint.js';
import { initHud } from './controls/hud.js';
import { initEscapeAnswer, initKeys } from './controls/keys.js';
import { initLangPicker, sortLangs } from './controls/language.js';
import { initListEditor } from './controls/list_editor.js';
import { initThemeLibrary } from './controls/library.js';
import { startTimers, tick } from './display/loop.js';
import { initPackDraw } from './features/packs/pack_draw.js';
import { initPackRest } from './features/packs/pack_rest.js';
import { initThemeDrop, restoreThemePacks } from './features/packs/pack_store.js';
import { initPrank } from './features/prank.js';
import { initProtect } from './display/protect.js';
import { initPanel } from './controls/panel.js';
import { initScareSound } from './features/packs/scare_sound.js';
import { initSettings } from './state/settings_init.js';
import { initSound, measurePans, prepareSound } from './display/sound.js';
import { appLaunched, initStats } from './features/stats.js';
import { buildStrip, initStrip } from './display/strip.js';
import { publishSurface } from './surface.js';
import { initSync, syncStart } from './features/sync.js';
import { EVENTS, on } from './rules/bus.js';
import { favLaunch } from './features/favourites.js';
import { initTexts } from './state/texts.js';
import { initCities, initWeather } from './features/weather.js';
import { initUpdate } from './features/update.js';

/** The launch is counted, and the update check first runs, this long after load. */
const LAUNCH_MS = 4000;

/** The steps that run while the document loads, up to the first full
 * application of the settings. */
function startUp() {
  // The settings exist, repaired and migrated, before anything reads them.
  initSettings();
  // A committed change is applied (the settings store it), and stored packs
  // read back apply the settings again.
  on(EVENTS.settingsChanged, () => applyChange());
  on(EVENTS.settingsReapply, () => applyAll());

  // Update check: its buttons and its hourly consideration.
  initUpdate();
  // Usage statistics: error and visibility handlers (the host's flush call is
  // published with the surface).
  initStats();
  // Theme packs: catalogue, pack layers and scares, scare sounds.
  initPackDraw();
  initScareSound();
  // Prank remote; theme library; the host's store callbacks; library sync.
  initPrank();
  publishSurface();
  initSync();

  // The text table (a language without one falls back to English); the city
  // list, read on first use.
  initTexts();
  initCities();

  // Drift and reduced motion; flap sounds.
  initProtect();
  initSound();

  // The display: the clock, the ticker strip (26 modules), the board (16 columns).
  buildClock();
  buildStrip(26);
  buildBoard(16);

  // Reminders: their visibility handling (the notification queue stays idle here).
  initReminders();
  // Countdown timer: its click and key listeners, visibility handling, the
  // clock's tag and the HUD chip.
  initCountdown();

  // The repeating timers (with the weather's, and its first request when
  // on); the board's click; pack rest on visibility.
  initWeather();
  startTimers();
  initBoard();
  initPackRest();

  // Settings panel and list editor.
  initPanel();
  initListEditor();
  // Theme controls, favourites, the stored packs asked for; once they are
  // back, the launch's favourite theme, then library sync.
  on(EVENTS.packsRestored, () => { favLaunch(); syncStart(); });
  restoreThemePacks();
  initThemeLibrary();
  // Language picker.
  sortLangs();
  initLangPicker();
  // Remaining bindings of the panel, "Flip now" and the clock; the strip's click.
  initStrip();

  // HUD and window controls (with the visibility handling of board, strip
  // and clock), the dialog, the hint's button.
  initHud();
  // Escape's answer to the host sees the key before the dialog takes it.
  initEscapeAnswer();
  initDialog();
  initHint();
  // The pack-file drop target.
  initThemeDrop();
  // Keyboard shortcuts; keep-awake follows visibility.
  initKeys();
  initAwake();

  // Resize, orientation and safe-area probes.
  initLayoutProbes();
  initFitProbes();

  // First full application, after every control and listener is in place.
  firstApplication();

  // The time loop starts on the first frame, after the first render.
  requestAnimationFrame(firstFrame);

  // 4 s after load: the launch counted, the update check.
  setTimeout(appLaunched, LAUNCH_MS);
}

/** The first animation frame: the tick loop, then the first-run hint. */
function firstFrame() {
  // Stereo positions of the modules for the flap sounds.
  measurePans();
  tick();
  firstRun();
  // With sound on, the flap sounds are made ready while the page is idle.
  prepareSound();
}

startUp();
