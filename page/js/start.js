'use strict';
// The page's start-up, in its documented order. Every other script file only
// declares; this one runs each area's set-up once. Set-up steps of areas the
// page does not carry yet are called only when their function exists.

/** The steps that run while the document loads, up to the first full
 * application of the settings. */
function startUp() {
  // The settings exist before anything reads them.
  initSettings();

  // Update check, statistics, theme packs and the host's callbacks.
  typeof initUpdate === 'function' && initUpdate();
  typeof initStats === 'function' && initStats();
  typeof initPacks === 'function' && initPacks();
  typeof initPrank === 'function' && initPrank();
  typeof initLibrary === 'function' && initLibrary();
  typeof initSync === 'function' && initSync();

  // The text table (a language without one falls back to English).
  typeof initTexts === 'function' && initTexts();

  // Drift, reduced motion and flap sounds.
  typeof initDrift === 'function' && initDrift();
  typeof initSound === 'function' && initSound();

  // The display: the clock, the ticker strip (26 modules), the board (16 columns).
  buildClock();
  typeof buildStrip === 'function' && buildStrip(26);
  typeof buildBoard === 'function' && buildBoard(16);

  // Reminders and the countdown.
  typeof initReminders === 'function' && initReminders();
  typeof initTimer === 'function' && initTimer();

  // The repeating timers; the board's click handler; pack rest.
  startTimers();
  typeof initBoard === 'function' && initBoard();
  typeof initPackRest === 'function' && initPackRest();

  // Settings panel, theme controls, language picker, remaining bindings.
  typeof initPanel === 'function' && initPanel();
  typeof initThemeControls === 'function' && initThemeControls();
  typeof sortLangs === 'function' && sortLangs();
  typeof initLangPicker === 'function' && initLangPicker();
  typeof initBindings === 'function' && initBindings();
  typeof initStrip === 'function' && initStrip();

  // HUD and window controls, dialogs, keys, visibility handlers.
  typeof initHud === 'function' && initHud();
  typeof initKeys === 'function' && initKeys();
  typeof initVisibility === 'function' && initVisibility();

  // Resize, orientation and safe-area probes.
  initLayoutProbes();
  typeof initFitProbes === 'function' && initFitProbes();

  // First full application, after every control and listener is in place.
  applyAll();
  const now = new Date();
  render(now, false, false);
  if (typeof setStrip === 'function' && typeof stripText === 'function') setStrip(stripText(now), false);
  if (typeof setBoard === 'function' && typeof boardText === 'function') setBoard(boardText(), false);
  typeof applyPages === 'function' && applyPages();
  fitFace();
  if (document.fonts && document.fonts.ready) document.fonts.ready.then(() => fitFace(), () => {});
  setTimeout(fitFace, 400);

  // The time loop starts on the first frame, after the first render.
  requestAnimationFrame(firstFrame);

  // 4 s after load the launch is counted and the update check runs.
  setTimeout(() => { typeof appLaunched === 'function' && appLaunched(); }, 4000);
}

/** The first animation frame: stereo positions, the tick loop, the hint. */
function firstFrame() {
  typeof measurePans === 'function' && measurePans();
  tick();
  typeof firstRun === 'function' && firstRun();
}

startUp();
