// The settings panel's plain rules, with no DOM and no settings: the search
// words of each row beyond its own texts, how a row's words and a query are
// compared, the timer box's value, the readouts' numbers, and the labels of
// the two date orders.

/** Search words of each row beyond its own texts. */
export const ALIAS = Object.freeze({
  oRefresh: 'flip turn refresh burn in every module hour minute היפוך turn every module only what changed no animation',
  oDrum: 'drum mode transition roll length board לוח normal roll short roll long roll',
  oDrumClock: 'drum mode transition roll length clock שעון normal roll short roll one flip',
  o24: '24 hour 24-hour 12 hour 12-hour format am pm',
  oSec: 'seconds',
  oColon: 'colon gap dots separator',
  oTicker: 'ticker strip bar date day weekday phrases quotes show hide',
  oShowDate: 'ticker strip date day weekday shows',
  oShowPhrases: 'ticker strip phrases quotes shows',
  oStripEvery: 'time on each ticker interval how long change rotate next line seconds strip every',
  oDateOrder: 'date order format us international',
  oPages: 'page pages board clock mode show clock and board clock only board only',
  oBoardEvery: 'time between boards interval how often full board minutes every',
  oBoardHold: 'how long the board stays duration full board seconds hold',
  oSound: 'sound audio click volume mute סאונד',
  oVolume: 'volume loudness sound audio סאונד',
  oBright: 'brightness bright dim light',
  oIdle: 'idle away dim idle dimming darken',
  oProtect: 'protect protection screen burn-in burnin oled drift shift pixel breathe breathing pulse refresh turn',
  oTheme: 'color colour theme palette amber green blue paper pink rose favorite favorites favourite favourites heart hearts '
    + 'preferito preferita ulubiony ulubiona מועדף מועדפת suosikki oblíbený oblíbená favorită αγαπημένο αγαπημένη ఇష్టమైనది '
    + 'பிடித்தது आवडती आवडते любима priljubljena obľúbený obľúbená mėgstamiausia mėgstamiausias ceanán favorita',
  oAwake: 'awake sleep wake lock screensaver tablet phone stand charging display computer',
  oFace: 'font typeface face letters',
  oUiTheme: 'menus panel theme dark light color colour dark mode light mode',
  oIndic: 'devanagari hindi digits numerals numbers',
  oCity: 'location place city town where weather gps coordinates',
  oUnits: 'units celsius fahrenheit degrees temperature',
  oBoardSize: 'board size big small large scale fill',
  oReset: 'reset defaults factory restore start over clear erase',
  oPrank: 'prank remote phone scare qr code halloween jump scare',
  oStats: 'statistics stats analytics telemetry usage data anonymous privacy tracking share',
  oPhrasesEditor: 'phrase phrases new phrase reminder reminders new reminder category categories group built in my phrases list editor',
  oAbout: 'about version update updates check new tockwheel',
  oUpdAuto: 'automatic updates auto update install updates upgrade new version',
});

/** A row's search words from its texts: one text, white space made single, lower case. */
export function findWords(parts) {
  return parts.join(' ').replace(/\s+/g, ' ').toLowerCase();
}

/** The search box's text as the words are searched for: trimmed, lower case
 * ("" searches nothing). */
export function findQuery(text) {
  return String(text).trim().toLowerCase();
}

/** True when a row with search words `words` is found by query `q` (from findQuery). */
export function findHit(words, q) {
  return words.includes(q);
}

/** The timer box: any number while typing; on leaving it, a whole number 1 to 99. */
export function timerValue(text) {
  const n = Math.round(Number(text));
  if (String(text).trim() === '' || !Number.isFinite(n)) return 1;
  return Math.min(99, Math.max(1, n));
}

/** A readout of a percentage setting. */
export function percent(n) {
  return n + '%';
}

/** The labels of the date-order choices: each order's line of the same day.
 * Where the two lines differ, the words both start with are dropped so that
 * the difference stands out (at least the last word stays); where they read
 * the same (a language that writes the date one way), each label is the whole
 * line: cut down to its last word it would be half a date. */
export function orderLabels(us, intl) {
  if (us === intl) return { us, intl };
  const a = us.split(' ');
  const b = intl.split(' ');
  let i = 0;
  while (i < a.length - 1 && i < b.length - 1 && a[i] === b[i]) i++;
  return { us: a.slice(i).join(' '), intl: b.slice(i).join(' ') };
}
