// The page's test interface: the internal names that tests may reach on
// window in the test build (`node tools/pack.mjs --door`, packPage({ door: true })),
// by module (its path under page/js). `read` names can be read; `write` names
// can also be replaced, so that a test wraps a function or stubs a value.
//
// Nothing else is on window: a test that reaches an unlisted name gets a
// ReferenceError (or undefined through window.name), never some stale value.
// The packer refuses a module or a name listed here that the page does not
// declare, and a constant listed under write, so the list cannot outlive the
// page; the page's own surface (surface.js) is on window anyway and is not
// listed.
//
// The list lives with the tests, not with the page's sources, because only the
// test builds read it: the page tests (tests/page) and the real-window tests,
// whose test-hooks build packs the page with this same door (tests/integration
// evaluate scripts such as "S.lang", "panelOpen(true)" or "idleAt = ..." in the
// real web view), and the page benchmarks (bench/page), which time the page's
// own functions.
//
// Before listing a name, prefer what behaviour shows: the stored record in
// localStorage rather than S, a click or key rather than an internal function,
// the page's own events and DOM rather than its state; tables and data that
// need no DOM are imported from the page's modules into the test itself.

export const DOOR = {
  'rules/themes.js': { read: ['vintageDecoded', 'vintagePicturesAsBlobs', 'vintageTextures'] },
  'state/alert_state.js': { read: ['currentAlert'], write: ['missed'] },
  'state/countdown_state.js': { read: ['alarm', 'count'] },
  'state/layouts.js': { read: ['BOARD', 'boardDrum', 'boardLang', 'drumSig', 'indic', 'langPool', 'num'] },
  'state/lines.js': { read: ['listModel', 'phrasePool'] },
  'state/page_state.js': { read: ['markBoardTime', 'markStripTime'], write: ['boardAt', 'stripAt', 'turning'] },
  'state/panel_state.js': { read: ['panelIsOpen'] },
  'state/plans.js': { read: ['flapMs'] },
  'state/settings_init.js': { write: ['initSettings'] },
  'state/settings.js': { read: ['commit', 'defaultsCopy', 'S'] },
  'state/texts.js': { read: ['T'], write: ['initTexts'] },
  'display/awake.js': { write: ['initAwake'] },
  'display/board_grid.js': { read: ['board', 'BOARD_N', 'boardPool'] },
  'display/board.js': { read: ['applyPages', 'boardCellDrums', 'boardCells', 'boardCharDrum', 'boardDropOff',
    'boardShown', 'boardText', 'goTo', 'page', 'rowLead', 'setBoard'], write: ['applyMask', 'boardIdx',
    'boardOverride', 'buildBoard', 'buildMask', 'initBoard'] },
  'display/chime.js': { read: ['timerChime'] },
  'display/clock.js': { read: ['D', 'digits', 'faceChoices', 'narrowDigits', 'pmCard'], write: ['buildClock',
    'fitFace'] },
  'display/dialog.js': { read: ['askDone', 'askFirst', 'askNow'], write: ['initDialog'] },
  'display/drumfit.js': { read: ['fitDrums', 'refitDrums'] },
  'display/fit.js': { read: ['boardSizeSig', 'DRAWN_CACHE', 'fitBoardPanels', 'fitPanels', 'INK_CACHE', 'inkWide',
    'measurePanel', 'panelStrings', 'safeWidth', 'sizeBoardWordCells', 'sizeWordCells', 'WIDTH_CACHE'],
    write: ['initFitProbes'] },
  'display/flip.js': { read: ['drumOf', 'newDigit', 'setDigit', 'setPanel', 'snapDigit', 'wearAt'],
    write: ['boardCellsDealt', 'INK_X', 'runFlaps'] },
  'display/loop.js': { write: ['restart', 'startTimers', 'tick'] },
  'display/protect.js': { read: ['amplitude', 'applyDim', 'awayLong', 'boardDrift', 'clockDrift', 'driftOn',
    'idleSetBack', 'stageDrift', 'wake'], write: ['checkAt', 'idleAt', 'initProtect', 'placeDrift'] },
  'display/schedule.js': { read: ['clockPlans', 'timeModules'], write: ['refreshBoard', 'render'] },
  'display/sound.js': { read: ['actx', 'audio', 'clack', 'clips', 'master', 'playing', 'samples', 'tick_sound'],
    write: ['failures', 'givenUp', 'initSound', 'measurePans'] },
  'display/strip.js': { read: ['advanceStrip', 'cellDrums', 'cellsFor', 'dateLine', 'dayLine', 'fillDateOrder',
    'missedLine', 'resetStripRotation', 'setStrip', 'strip', 'stripJump', 'stripKinds', 'stripLines', 'stripPool',
    'stripShown', 'stripText', 'tickerHas', 'tickerShown'], write: ['buildStrip', 'initStrip', 'phraseIdx', 'STRIP_N',
    'stripIdx'] },
  'features/alerts.js': { read: ['ackAlert', 'remSyncAlert', 'startAlert'], write: ['initReminders'] },
  'features/countdown.js': { read: ['countPause', 'countStart', 'countStop', 'fillTimerMins'], write: ['countEnd',
    'initCountdown'] },
  'features/favourites.js': { read: ['favLaunch', 'favLaunched', 'favPick'] },
  'features/packs/pack_draw.js': { write: ['appliedPackId', 'clearThemePackVisuals', 'initPackDraw'] },
  'features/packs/pack_rest.js': { write: ['initPackRest'] },
  'features/packs/pack_store.js': { read: ['customThemes', 'installThemePackFile', 'installThemePackText', 'refusedThemePacks',
    'readPackText', 'restoreThemePacks', 'themePackAll'], write: ['initThemeDrop', 'themePackDelete'] },
  'features/packs/scare_sound.js': { read: ['playThemeScareClip', 'themeScareAudioCache', 'themeScareAudioCurrent',
    'themeScareAudioKey', 'themeScareDecoded'], write: ['initScareSound'] },
  'features/packs/scare.js': { read: ['clearThemePackScareTimers', 'packScareRunning', 'packScareTimers'],
    write: ['packScare', 'runThemePackScareNow', 'themePackScarePhase'] },
  'features/phrases.js': { read: ['setHidden', 'writeRows'] },
  'features/prank.js': { read: ['prank', 'prankOff', 'prankOn', 'prankPaint', 'prankShow', 'prankSync', 'room'],
    write: ['initPrank'] },
  'features/stats.js': { read: ['queue', 'statsInstalled', 'statsPossible', 'track', 'trackTheme'],
    write: ['appLaunched', 'initStats'] },
  'features/sync.js': { read: ['busy', 'readAt', 'ready', 'syncBegin', 'syncKeep', 'syncSoon', 'syncTake', 'wait'],
    write: ['initSync'] },
  'features/update.js': { write: ['initUpdate'] },
  'features/weather.js': { read: ['wx', 'wxFetch', 'wxMoved', 'wxSwitched'], write: ['initCities', 'initWeather'] },
  'controls/apply.js': { read: ['firstDrawn'], write: ['applyAll', 'firstApplication', 'initLayoutProbes'] },
  'controls/hint.js': { read: ['hintDismiss'], write: ['firstRun', 'initHint'] },
  'controls/hud.js': { read: ['dragFrom', 'setWindowMode'], write: ['initHud'] },
  'controls/keys.js': { write: ['initEscapeAnswer', 'initKeys'] },
  'controls/language.js': { write: ['initLangPicker'] },
  'controls/library.js': { read: ['closeThemeLibrary', 'libraryOpen', 'linkedStoreThemeId', 'openThemeLibrary',
    'renderThemeLibrary', 'requestStoreTheme', 'setThemeLibraryView'], write: ['initThemeLibrary',
    'themeLibraryStatus'] },
  'controls/list_editor.js': { read: ['boardHolds', 'closeForm', 'deletePhrase', 'formOpen', 'moveLine', 'openForm',
    'rowNext', 'rowQueue', 'rowTurnAsked', 'setGroupOn'], write: ['initListEditor'] },
  'controls/panel.js': { read: ['panelOpen', 'resetSettings', 'runFind', 'showPane'], write: ['initPanel'] },
};
