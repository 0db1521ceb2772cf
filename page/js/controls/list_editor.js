// The phrase and reminder list editor on the panel's Phrases tab: reminders
// as rows with time, days and a switch; the user's phrases by category with
// folding, switches, drag and drop and a menu per row; the language's built-in
// phrases; inline forms; deletions with an 8-second undo. Every change goes
// through the list model and its writer (phrases.js, list_writing.js); the
// editor keeps only transient state. Whatever the user typed is only ever set
// as text.

import { boardDropOff } from '../display/board.js';
import { BOARD_ROWS, boardHoldsAt, boardMisfit, cellCount, wordLang } from '../state/cell_layout.js';
import { daysText, isWorkdays, reminderSummary, timeParts, timeText } from '../state/list_texts.js';
import { BOARD_N } from '../display/board_grid.js';
import { askFirst } from '../display/dialog.js';
import { refitDrums } from '../display/drumfit.js';
import { boardLang, drumSig } from '../state/layouts.js';
import { listSetting, RE_REMINDER } from '../rules/line_format.js';
import { catClean, dropAt, lineCount, moveInModel, phraseClean, reminderLine, reminderText } from '../rules/list_writing.js';
import { builtinLines, cleanLine, cleanLines, groupOn, isHidden, listModel } from '../state/lines.js';
import { panelIsOpen } from '../state/panel_state.js';
import { setHidden, setRested, writeModel, writeRows } from '../features/phrases.js';
import { S, save } from '../state/settings.js';
import { STRIP_N, stripFromTop, stripToPhrase, tickerHas } from '../display/strip.js';
import { T, Tn, lfill } from '../state/texts.js';
import { currentAlert } from '../state/alert_state.js';
import { lineRTL } from '../state/bidi.js';
import { ALL_DAYS, daysMeet, dayName, remDaysNorm, weekOrder, workdaysIso } from '../state/weekdays.js';
import { $ } from '../rules/dom.js';
import { EVENTS, emit, on } from '../rules/bus.js';
import { pad2 } from '../state/plans.js';

/** The most lines the list takes when adding (reminders and phrases). */
export const LIST_MAX = 60;
/** How long a deletion can be undone. */
const UNDO_MS = 8000;
/** The highlight of a line just added or moved. */
const HILITE_MS = 1600;
/** A field that refused a character shows the warning this long. */
const FULL_WARN_MS = 900;
/** Narrow windows get the menu as a sheet at the bottom of the panel. */
const SHEET_MAX_W = 560;


/** The open form, or null. */
let form = null;
/** Folded group keys (a category name, "@none", "@built"). */
const folded = new Set();
/** The button whose menu is open. */
let menuOpener = null;
/** A phrase waiting to move into the category being created: { gi, li, line }. */
let moveWaiting = null;
/** The line to highlight after the next rebuild. */
let hilite = null;
/** Built-in lines deleted during this page life. */
const deletedNow = new Set();
/** The toast's undo action and timer. */
let toastUndo = null;
let toastTimer = null;
/** Board forms and switched-off lines, worked out once per rebuild. */
let boardForms = new Map();
let hiddenNow = new Set();
/** The list needs a rebuild the next time it is seen; the state it last showed. */
let dirty = true;
let shownSig = '';
/** Rows drawn at once by a rebuild; a longer list (an older record may hold
 * thousands of lines) gets the rest drawn in turns of this many, in order, as
 * the pane is scrolled towards them, so that neither opening the tab nor an
 * edit holds the page up. */
const ROW_TURN = 120;
/** The next turn is drawn when the last row drawn comes this close below the pane's bottom. */
const ROW_AHEAD_PX = 600;
/** Rows still to draw, in order, and where the next one is. */
let rowQueue = [];
let rowNext = 0;
/** Rows drawn by the current rebuild, and the last of them. */
let rowsDrawn = 0;
let rowLast = null;
/** A rebuild leaves every row, card and group that shows the same as before
 * where it stands and only puts in what changed, so that an edit of a long
 * list costs the browser the rows it changed, not a new layout of all of
 * them. The rebuild's number marks each element it placed; the keyed
 * elements (rows, and the cards and groups holding rows) of the last rebuild
 * may be taken over by key, which says everything the element shows (a row's
 * place in the list is set anew on it each time); `keyedNow` gathers this
 * rebuild's for the next one. `shownLook`: what every row's look depends on
 * besides its key (language, clock style, board and ticker sizes); when it
 * changed, nothing is taken over. */
let build = 0;
let reusable = new Map();
let keyedNow = new Map();
let shownLook = '';
/** The containers this rebuild has placed into. */
let opened = [];
/** What the rebuild still gives back once the row is drawn: the focus (and
 * selection) of a control, and the highlight of a line. */
let keepAfter = null;
/** The pane whose scrolling draws the rows that wait, and the asked turn:
 * turns run through a message port, a turn of the event loop that timers do
 * not delay. */
let rowPane = null;
let rowPort = null;
let rowTurnAsked = false;


/** A new element with a class and text (text is always set as text). */
function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined && text !== null) e.textContent = String(text);
  return e;
}

function button(cls, text, fk) {
  const b = el('button', cls, text);
  b.type = 'button';
  if (fk) b.dataset.fk = fk;
  return b;
}

function switchBox(on, label, fk) {
  const b = document.createElement('input');
  b.type = 'checkbox';
  b.setAttribute('role', 'switch');
  b.checked = !!on;
  b.setAttribute('aria-label', label);
  if (fk) b.dataset.fk = fk;
  b.addEventListener('click', (ev) => ev.stopPropagation());
  return b;
}

/** The group key of a model group. */
function groupKey(g) {
  return g.name === null ? '@none' : g.name;
}

/** The editor's own view of "now visible": panel open on the Phrases tab. */
function listVisible() {
  const pane = document.querySelector('#panel .pane[data-pane="list"]');
  return panelIsOpen() && !!pane && !pane.hidden && !document.body.classList.contains('searching');
}

/** What the list shows depends on these; an unchanged state needs no rebuild. */
function listSig() {
  return JSON.stringify([S.custom, S.hidden, S.rested, S.phraseOff, S.remDays, S.lang, S.h24, STRIP_N, BOARD_N]);
}

/** After applyAll(): rebuild when what the list shows has changed. */
export function listRefresh() {
  if (!dirty && listSig() === shownSig) return;
  renderList();
}

/** The tab is being shown: bring a list that waited up to date. A long list
 * is drawn anew too, so that laying it out again comes in turns as well. */
export function listNeeded() {
  if (dirty || listSig() !== shownSig || rowsDrawn > ROW_TURN) renderList(true);
}

/** Search words of the list editor's jump row. */
export function listSearchWords() {
  return [T('list.newReminder'), T('list.newPhrase'), T('attr.cat'), T('list.reminders'), T('list.mine')].join(' ');
}

// ---- board fit ------------------------------------------------------------------

/** Whether a text fits on the board (boardHoldsAt at the board's width). */
export function boardHolds(text) {
  return boardHoldsAt(text, BOARD_N);
}

/** The board's capacity in cells. */
function boardCapacity() {
  return BOARD_ROWS * BOARD_N;
}

function say(text) {
  const s = $('listSay');
  if (!s) return;
  s.textContent = '';
  s.textContent = text;
}

/** A field's text fits when the board holds it and, when it ends in white
 * space, something could still follow that space: the board's form of a line
 * trims its end, so spaces past a full board would never show. */
function fieldFits(t) {
  if (!boardHolds(t)) return false;
  const core = t.replace(/\s+$/u, '');
  if (core === t || core === '') return true;
  const last = Array.from(core).pop();
  return boardHolds(core + ' ' + last);
}

/** The length of the start two texts share, not splitting a surrogate pair. */
function sharedStart(a, b) {
  let n = 0;
  while (n < a.length && n < b.length && a[n] === b[n]) n++;
  if (n > 0 && /[\ud800-\udbff]/.test(a[n - 1])) n--;
  return n;
}

/** Keeps a text field to what the board holds: of what an input put in (a
 * key or a paste), the longest start that fits stays, without white space at
 * the end of the field; the caret follows it and the field warns when
 * anything was left out. */
export function capToBoard(field) {
  const v = field.value;
  const back = typeof field.lastFit === 'string' ? field.lastFit : '';
  // A line stored longer than the board holds (typed elsewhere, or from an
  // older version) is not wiped by the first key: it may shrink freely.
  const shrinking = !boardHolds(back) && Array.from(v).length < Array.from(back).length;
  if (shrinking || fieldFits(v)) { field.lastFit = v; return true; }
  // What the input put in: the text between the start and the end it left as they were.
  const pre = sharedStart(v, back);
  let post = 0;
  while (post < v.length - pre && post < back.length - pre && v[v.length - 1 - post] === back[back.length - 1 - post]) post++;
  if (post > 0 && /[\udc00-\udfff]/.test(v[v.length - post])) post--;
  const head = v.slice(0, pre);
  const tail = v.slice(v.length - post);
  const added = Array.from(v.slice(pre, v.length - post));
  let next = back;
  let caret = pre;
  if (fieldFits(head + tail)) {
    // The fitting starts of the added text run from none up to some length.
    let lo = 0;
    let hi = added.length;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (fieldFits(head + added.slice(0, mid).join('') + tail)) lo = mid;
      else hi = mid - 1;
    }
    let keep = added.slice(0, lo).join('');
    if (tail === '') keep = keep.replace(/\s+$/u, '');
    next = head + keep + tail;
    caret = head.length + keep.length;
  }
  field.value = next;
  field.lastFit = next;
  try { field.setSelectionRange(caret, caret); } catch (e) { /* not a text field */ }
  say(T('list.full'));
  field.classList.add('full');
  clearTimeout(field.fullTimer);
  field.fullTimer = setTimeout(() => field.classList.remove('full'), FULL_WARN_MS);
  return false;
}

// ---- times and days -----------------------------------------------------------------

// ---- rebuilding ---------------------------------------------------------------------

/** What the look of every row depends on besides its own key. */
function lookSig() {
  return JSON.stringify([S.lang, S.h24, STRIP_N, BOARD_N]);
}

/** An element of the last rebuild under `key`, marked as this rebuild's
 * (its place in the list still to be set by the caller), or one made by `make`. */
function keyed(key, make) {
  const old = reusable.get(key);
  const e = old && old.length ? old.shift() : make();
  e.key = key;
  const mine = keyedNow.get(key);
  if (mine) mine.push(e);
  else keyedNow.set(key, [e]);
  return e;
}

/** A card or group that holds rows, kept from the last rebuild when it was there. */
function holder(key, tag, cls) {
  return openBox(keyed(key, () => el(tag, cls)));
}

/** This rebuild starts putting children into `box` from its start. */
function openBox(box) {
  box.fillBuild = build;
  box.fillAt = null;
  opened.push(box);
  return box;
}

/** Puts `node` into `box` after the child this rebuild put there last: left
 * where it stands when it is there already, else moved or put in. Children of
 * the last rebuild in its way that this one has not placed are taken out:
 * those without a key at once (nothing takes them over), keyed ones when
 * `node` stands further on in `box` (they were deleted or moved down; one
 * taken over later is put back then). A keyed one before a new node stays
 * for now, so that a row drawn anew does not move every row after it. */
function place(box, node) {
  if (box.fillBuild !== build) openBox(box);
  let at = box.fillAt ? box.fillAt.nextSibling : box.firstChild;
  const further = node.parentNode === box;
  while (at && at !== node && at.placedIn !== build && (further || !at.key)) {
    const next = at.nextSibling;
    at.remove();
    at = next;
  }
  if (at !== node) box.insertBefore(node, at);
  node.placedIn = build;
  box.fillAt = node;
  return node;
}

/** After a rebuild's first part: what the last rebuild had in the opened
 * containers past what this one placed goes (rows still waiting are put
 * after it in their turn), and its unused elements are let go. */
function closeBoxes() {
  for (const box of opened) {
    let at = box.fillAt ? box.fillAt.nextSibling : box.firstChild;
    while (at) {
      const next = at.nextSibling;
      if (at.placedIn !== build) at.remove();
      at = next;
    }
  }
  opened = [];
  reusable = new Map();
}

/** How many rows a rebuild draws at once: a turn, or as many as the list
 * showed before (taken over, or few made new) so that a long list scrolled
 * down keeps its rows and its place. */
let rowBudget = ROW_TURN;

/** Draws a row now, or after the rows waiting before it. `now`: it must be
 * there when the rebuild returns (an open form), so all before it are drawn too. */
function putRow(draw, now) {
  if (now) while (rowNext < rowQueue.length) drawQueued();
  if (now || (rowNext === rowQueue.length && rowsDrawn < rowBudget)) { rowLast = draw(); rowsDrawn++; return; }
  rowQueue.push(draw);
}

function drawQueued() {
  const draw = rowQueue[rowNext];
  rowQueue[rowNext++] = null;
  rowLast = draw();
  rowsDrawn++;
}

/** While rows wait: the next turn is drawn once the last row drawn is near
 * the pane's visible part, or above it (a place kept further down). */
function watchRows() {
  const pane = rowLast && rowLast.isConnected ? rowLast.closest('.panes') : null;
  if (rowNext >= rowQueue.length || !pane) return;
  if (rowPane !== pane) {
    if (rowPane) rowPane.removeEventListener('scroll', rowsOnScroll);
    pane.addEventListener('scroll', rowsOnScroll, { passive: true });
    rowPane = pane;
  }
  if (rowsNear()) askRowTurn();
}

function rowsNear() {
  return rowLast.getBoundingClientRect().top < rowPane.getBoundingClientRect().bottom + ROW_AHEAD_PX;
}

function rowsOnScroll() {
  if (rowNext < rowQueue.length && rowLast && rowLast.isConnected && rowsNear()) askRowTurn();
}

function askRowTurn() {
  if (rowTurnAsked) return;
  rowTurnAsked = true;
  if (!rowPort) {
    const ch = new MessageChannel();
    ch.port1.onmessage = rowTurn;
    rowPort = ch.port2;
  }
  rowPort.postMessage(0);
}

/** One turn of drawing the rows that waited. */
function rowTurn() {
  rowTurnAsked = false;
  if (rowNext >= rowQueue.length) return;
  // A list no longer seen waits for its next showing, which draws it anew.
  if (!listVisible()) { dirty = true; return; }
  const end = Math.min(rowQueue.length, rowNext + ROW_TURN);
  while (rowNext < end) drawQueued();
  giveBack();
  if (rowNext < rowQueue.length) { watchRows(); return; }
  rowQueue = [];
  rowNext = 0;
  const root = $('listEditor');
  if (root) root.style.removeProperty('min-height');
}

/** Gives the focus and the highlight back once their rows are drawn. */
function giveBack() {
  const root = $('listEditor');
  if (!root || !keepAfter) return;
  const k = keepAfter;
  if (k.fk) {
    const back = root.querySelector('[data-fk="' + cssEsc(k.fk) + '"]');
    if (back) {
      k.fk = null;
      back.focus({ preventScroll: true });
      if (k.start !== null && typeof back.setSelectionRange === 'function') {
        try { back.setSelectionRange(k.start, k.end); } catch (e) { /* not a text field */ }
      }
    }
  }
  if (k.line !== null) {
    const row = [...root.querySelectorAll('.lrow')].find((r) => r.lineText === k.line);
    if (row) {
      k.line = null;
      row.classList.add('hilite');
      setTimeout(() => row.classList.remove('hilite'), HILITE_MS);
      row.scrollIntoView({ block: 'nearest' });
    }
  }
  if (!k.fk && k.line === null) keepAfter = null;
}

/** Rebuilds the whole tab from the list model (only while it can be seen;
 * otherwise when it is next shown). `shown`: the tab has just come into
 * view, so there is no place in a long list to keep. */
export function renderList(shown) {
  const root = $('listEditor');
  if (!root) return;
  if (!listVisible()) { dirty = true; return; }
  dirty = false;
  shownSig = listSig();
  // A long list keeps its height while its rows are drawn again, so that the
  // place scrolled to stays (a list just shown has none, and is not measured).
  const hold = shown !== true && rowsDrawn > ROW_TURN ? root.offsetHeight : 0;
  rowBudget = shown === true ? ROW_TURN : Math.max(ROW_TURN, rowsDrawn);
  rowQueue = [];
  rowNext = 0;
  rowsDrawn = 0;
  rowLast = null;
  build++;
  const look = lookSig();
  reusable = look === shownLook ? keyedNow : new Map();
  keyedNow = new Map();
  shownLook = look;
  opened = [];
  openBox(root);

  // The focused field of an open form (or any control) and its selection.
  const active = document.activeElement;
  const keep = active && root.contains(active) && active.dataset.fk ? {
    fk: active.dataset.fk,
    start: typeof active.selectionStart === 'number' ? active.selectionStart : null,
    end: typeof active.selectionEnd === 'number' ? active.selectionEnd : null,
  } : null;

  const md = listModel();
  const all = md.groups.flatMap((g) => g.lines);
  const forms = cleanLines(all);
  boardForms = new Map(all.map((l, i) => [l, forms[i]]));
  hiddenNow = new Set(listSetting(S.hidden));

  const bar = el('div', 'lbar');
  const bRem = button('lbtn primary', '+ ' + T('list.newReminder'), 'bNewReminder');
  bRem.id = 'bNewReminder';
  bRem.addEventListener('click', () => openForm({ kind: 'reminder', idx: null }));
  const bPhr = button('lbtn', '+ ' + T('list.newPhrase'), 'bNewPhrase');
  bPhr.id = 'bNewPhrase';
  bPhr.addEventListener('click', () => openForm({ kind: 'phrase', gi: null, li: null, target: 0 }));
  bar.append(bRem, bPhr);
  place(root, bar);

  const remHead = el('h4', 'lhead');
  remHead.append(el('span', '', T('list.reminders')), el('span', 'lcount', md.reminders.length ? String(md.reminders.length) : ''));
  place(root, remHead);
  renderReminders(md, root);

  const builtins = builtinListed();
  const mineCount = md.groups.reduce((n, g) => n + g.lines.length, 0);
  const phrHead = el('h4', 'lhead');
  const total = mineCount + builtins.lines.length;
  const bCat = button('llink', T('attr.cat'), 'bNewCat');
  bCat.id = 'bNewCat';
  bCat.addEventListener('click', () => openForm({ kind: 'category', gi: null }));
  phrHead.append(el('span', '', T('oShowPhrases.title')), el('span', 'lcount', total ? String(total) : ''), bCat);
  place(root, phrHead);

  const anyOn = md.groups.some((g) => g.lines.length && groupOn(groupKey(g))) || (builtins.lines.length > 0 && groupOn('@built'));
  const noneOn = total > 0 && !anyOn;
  const cap = el('p', 'lcaption' + (noneOn ? ' warnText' : ''), noneOn ? T('list.noneOn') : T('list.caption'));
  place(root, cap);

  renderMine(md, mineCount, root);
  renderBuiltins(builtins, root);
  closeBoxes();

  if (hold && rowNext < rowQueue.length) root.style.minHeight = hold + 'px';
  else root.style.removeProperty('min-height');

  keepAfter = { fk: keep ? keep.fk : null, start: keep ? keep.start : null, end: keep ? keep.end : null, line: hilite };
  hilite = null;
  giveBack();
  watchRows();
}

function cssEsc(s) {
  return typeof CSS !== 'undefined' && CSS.escape ? CSS.escape(s) : String(s).replace(/["\\]/g, '\\$&');
}

// ---- reminders ------------------------------------------------------------------------

/** The reminder card, put into `parent`. */
function renderReminders(md, parent) {
  const card = place(parent, holder('card:rem', 'div', 'lcard'));
  if (form && form.kind === 'reminder' && form.idx === null) place(card, reminderForm(md));
  if (!md.reminders.length && !form) place(card, el('p', 'lempty', T('list.remEmpty')));
  if (!md.reminders.length && form && form.kind !== 'reminder') place(card, el('p', 'lempty', T('list.remEmpty')));
  md.reminders.forEach((r, i) => {
    if (form && form.kind === 'reminder' && form.idx === i) { putRow(() => place(card, reminderForm(md)), true); return; }
    putRow(() => place(card, reminderSlot(r, i)), hilite !== null && r.line === hilite);
  });
}

/** The row of reminder `r`, the `i`th by time: the last rebuild's when it
 * shows the same. */
function reminderSlot(r, i) {
  const off = hiddenNow.has(r.line);
  const row = keyed('rem\n' + r.line + '\n' + off + '\n' + daysText(r.days), () => reminderRow(r, off));
  row.remIdx = i;
  return row;
}

/** A reminder's row; its place (`remIdx`) is set by reminderSlot. */
function reminderRow(r, off) {
  const row = el('div', 'lrow rem' + (off ? ' isoff' : ''));
  row.tabIndex = 0;
  row.dataset.fk = 'rem:' + r.line;
  row.lineText = r.line;
  row.kind = 'reminder';
  row.setAttribute('role', 'group');
  const tp = timeParts(r.hour, r.minute);
  row.setAttribute('aria-label', timeText(r.hour, r.minute) + ' ' + r.text);
  // The time reads in its own direction ("7:30 AM", not "AM 7:30" in a
  // right-to-left panel), whichever way the words of the half of the day run.
  const time = el('span', 'ltime', tp.main);
  time.dir = 'auto';
  if (tp.half) time.appendChild(el('small', '', ' ' + tp.half));
  const main = el('div', 'lmain');
  const text = el('span', 'ltext', r.text);
  text.dir = 'auto';
  main.append(text, el('span', 'lsub', off ? T('list.off') : daysText(r.days)));
  const sw = switchBox(!off, r.text, 'sw:' + r.line);
  sw.addEventListener('change', () => setHidden(r.line, !sw.checked));
  const more = moreButton(r.line, timeText(r.hour, r.minute) + ' · ' + r.text);
  more.addEventListener('click', (ev) => { ev.stopPropagation(); openMenu(more, reminderMenu(r, row.remIdx)); });
  row.append(time, main, sw, more);
  row.addEventListener('click', () => openForm({ kind: 'reminder', idx: row.remIdx }));
  return row;
}

function moreButton(line, label) {
  const b = button('lmore', '⋯', 'more:' + line);
  b.setAttribute('aria-label', T('list.more') + ': ' + label);
  b.setAttribute('aria-haspopup', 'menu');
  b.setAttribute('aria-expanded', 'false');
  return b;
}

/** Field values of a new reminder: the next full hour, every day, no text. */
function newReminderState() {
  return { hour: (new Date().getHours() + 1) % 24, minute: 0, days: ALL_DAYS.slice(), text: '' };
}

function reminderForm(md) {
  const f = form;
  const wrap = el('div', 'lform remForm');
  wrap.setAttribute('role', 'group');
  wrap.setAttribute('aria-label', f.idx === null ? T('list.newReminder') : T('list.edit'));

  // Time.
  const time = el('div', 'ftime');
  time.dir = 'ltr';
  const hour = numField('fHour', T('list.hour'), () => (S.h24 ? f.hour : (f.hour % 12 || 12)), (v) => {
    if (S.h24) f.hour = ((v % 24) + 24) % 24;
    else f.hour = (((v % 12) + 12) % 12) + (f.hour >= 12 ? 12 : 0);
  }, (d) => { f.hour = (((f.hour + d) % 24) + 24) % 24; });
  const minute = numField('fMinute', T('list.minute'), () => f.minute, (v) => { f.minute = Math.min(59, Math.max(0, v)); },
    (d) => { f.minute = (((f.minute + d) % 60) + 60) % 60; });
  time.append(hour, el('span', 'fcolon', ':'), minute);
  if (!S.h24) {
    const L = boardLang();
    const words = [9, 15].map((h) => { try { return L.ampm(h) || (h < 12 ? 'AM' : 'PM'); } catch (e) { return h < 12 ? 'AM' : 'PM'; } });
    const am = button('lchip', words[0], 'fAm');
    const pm = button('lchip', words[1], 'fPm');
    am.setAttribute('aria-pressed', String(f.hour < 12));
    pm.setAttribute('aria-pressed', String(f.hour >= 12));
    am.addEventListener('click', () => { if (f.hour >= 12) f.hour -= 12; refreshForm(); });
    pm.addEventListener('click', () => { if (f.hour < 12) f.hour += 12; refreshForm(); });
    time.append(am, pm);
  }
  wrap.appendChild(time);

  // Days.
  const choices = el('div', 'fdays');
  choices.setAttribute('role', 'group');
  choices.setAttribute('aria-label', T('list.days'));
  const days = f.days;
  const isAll = days !== 'once' && days.length === 7;
  const isWd = isWorkdays(days);
  for (const [key, on, take] of [
    ['list.daily', isAll, () => ALL_DAYS.slice()],
    ['list.weekdays', isWd, () => workdaysIso()],
    ['list.once', days === 'once', () => 'once'],
  ]) {
    const b = button('lchip', T(key), 'fDays:' + key);
    b.setAttribute('aria-pressed', String(on));
    b.addEventListener('click', () => { f.days = take(); refreshForm(); });
    choices.appendChild(b);
  }
  wrap.appendChild(choices);
  const week = el('div', 'fweek');
  week.setAttribute('role', 'group');
  week.setAttribute('aria-label', T('list.days'));
  const order = weekOrder();
  const shorts = order.map((d) => dayName(d, 'short'));
  const narrows = order.map((d) => dayName(d, 'narrow'));
  const latinNarrow = narrows.every((n) => /^[A-Za-z.]+$/.test(n));
  const latinShort = shorts.some((s) => /\p{Script=Latin}/u.test(s));
  const useNarrow = shorts.some((s) => Array.from(s).length > 4) && !(latinNarrow && !latinShort);
  order.forEach((d, i) => {
    // Named by the long day name; the short one is only what shows.
    const b = button('lday', null, 'fDay:' + d);
    const seen = el('span', '', useNarrow ? narrows[i] : shorts[i]);
    seen.setAttribute('aria-hidden', 'true');
    b.append(seen, el('span', 'sr-only', dayName(d, 'long')));
    b.setAttribute('aria-pressed', String(days !== 'once' && days.includes(d)));
    b.addEventListener('click', () => { f.days = toggleDay(f.days, d); refreshForm(); });
    week.appendChild(b);
  });
  wrap.appendChild(week);

  // Text.
  const text = textField('fRemText', T('list.remPh'), f.text, (v) => { f.text = v; refreshForm(); });
  wrap.appendChild(text);

  // Summary and clash.
  const sum = el('p', 'fsum');
  // The words as they will be stored.
  const typed = reminderText(f.text);
  const words = typed === '' ? '…' : typed;
  const { tpl, vals } = reminderSummary(f.days, f.hour, f.minute, words);
  fillParts(sum, tpl, vals, true);
  const clash = md.reminders.some((r, i) => i !== f.idx && r.hour === f.hour && r.minute === f.minute && daysMeet(r.days, f.days));
  if (clash) sum.append(' ', el('span', 'warnText', T('list.clash')));
  wrap.appendChild(sum);

  // Buttons.
  const btns = el('div', 'fbtns');
  if (f.idx !== null) {
    const del = button('lbtn danger', T('list.delete'), 'fDelete');
    del.addEventListener('click', () => { const r = md.reminders[f.idx]; form = null; deleteReminder(r); });
    btns.appendChild(del);
  }
  const primary = button('lbtn primary', f.idx === null ? T('list.addReminder') : T('list.save'), 'fSave');
  primary.disabled = typed === '';
  primary.addEventListener('click', saveReminder);
  btns.append(cancelButton(), primary);
  wrap.appendChild(btns);
  wrap.primary = primary;
  return wrap;
}

/** Sets a template's text with its placeholders filled; every part is text.
 * Each value stands apart in the sentence with the direction of its own
 * first letter, so that the user's words and a time read as typed in a
 * sentence of the other direction ("BUY MILK!" is not "!BUY MILK" in a
 * right-to-left one). `bold`: {time} and {words} are set in bold. */
function fillParts(target, tpl, vals, bold) {
  const re = /\{([A-Za-z0-9_]+)\}/g;
  let at = 0;
  let m;
  while ((m = re.exec(tpl)) !== null) {
    if (m.index > at) target.append(tpl.slice(at, m.index));
    const v = Object.prototype.hasOwnProperty.call(vals, m[1]) ? vals[m[1]] : undefined;
    if (v === undefined) {
      target.append(m[0]);
    } else {
      const part = el(bold && (m[1] === 'time' || m[1] === 'words') ? 'b' : 'bdi', '', v);
      part.dir = 'auto';
      target.appendChild(part);
    }
    at = m.index + m[0].length;
  }
  if (at < tpl.length) target.append(tpl.slice(at));
}

/** Pressing a weekday: from every day, only that day; else toggles it; none left is "once". */
export function toggleDay(days, d) {
  if (days !== 'once' && days.length === 7) return [d];
  const set = days === 'once' ? [] : days.slice();
  const at = set.indexOf(d);
  if (at >= 0) set.splice(at, 1);
  else set.push(d);
  set.sort((a, b) => a - b);
  return set.length ? set : 'once';
}

/** An hour or minute field between small up and down buttons. */
function numField(fk, label, get, set, step) {
  const box = el('span', 'fnum');
  const up = button('fstep', '▴', null);
  const down = button('fstep', '▾', null);
  up.tabIndex = -1;
  down.tabIndex = -1;
  up.setAttribute('aria-hidden', 'true');
  down.setAttribute('aria-hidden', 'true');
  const input = document.createElement('input');
  input.type = 'text';
  input.inputMode = 'numeric';
  input.maxLength = 2;
  input.className = 'fnumIn';
  input.dataset.fk = fk;
  input.setAttribute('aria-label', label);
  input.value = pad2(get());
  input.addEventListener('focus', () => input.select());
  // A click would put the caret where the pointer is once the focus has
  // selected the text (WebKitGTK does), and two more digits could not go in:
  // a click on a field without the focus focuses and selects it instead.
  input.addEventListener('mousedown', (ev) => {
    if (ev.button !== 0 || document.activeElement === input) return;
    ev.preventDefault();
    input.focus({ preventScroll: true });
    input.select();
  });
  input.addEventListener('input', () => {
    const digits = input.value.replace(/[^0-9]/g, '');
    if (digits !== input.value) input.value = digits;
    if (digits === '') return;
    set(Number(digits));
    if (digits.length >= 2) refreshForm();
  });
  // A single digit is written out in two when the field is left; a field
  // already taken away by a redraw has nothing left to do.
  input.addEventListener('change', () => { if (input.isConnected) refreshForm(); });
  input.addEventListener('keydown', (ev) => {
    if (ev.key === 'ArrowUp' || ev.key === 'ArrowDown') {
      ev.preventDefault();
      step(ev.key === 'ArrowUp' ? 1 : -1);
      refreshForm();
    }
  });
  up.addEventListener('click', () => { step(1); refreshForm(); });
  down.addEventListener('click', () => { step(-1); refreshForm(); });
  box.append(up, input, down);
  return box;
}

/** A text field and its example: the example stands in the field, over it, while the
 * field is empty, and wraps onto a second line where one line is too narrow for it (a
 * placeholder cannot wrap, and a long language's example would be cut). The field keeps
 * the example as its placeholder, which names it and tells the style sheet when it is
 * empty, but draws it in no colour. */
function withExample(input, example) {
  input.placeholder = example;
  input.setAttribute('aria-label', example);
  const box = el('span', 'ffield');
  const shown = el('span', 'fexample', example);
  shown.setAttribute('aria-hidden', 'true');
  shown.dir = 'auto';
  box.append(input, shown);
  return box;
}

/** A text field kept to the board's capacity, with its example; Enter presses the
 * primary button. Returns the field's box. */
function textField(fk, placeholder, value, onInput) {
  const input = document.createElement('input');
  input.type = 'text';
  input.className = 'ftext';
  input.dataset.fk = fk;
  input.spellcheck = false;
  input.autocomplete = 'off';
  input.value = value;
  input.lastFit = value;
  input.dir = 'auto';
  input.addEventListener('input', () => {
    capToBoard(input);
    onInput(input.value);
  });
  return withExample(input, placeholder);
}

function cancelButton() {
  const b = button('lbtn', T('list.cancel'), 'fCancel');
  b.addEventListener('click', closeForm);
  return b;
}

/** A form redraw is under way: what it sets off meanwhile (a field losing
 * the focus reports its change) must not redraw the form it is replacing. */
let refreshing = false;

/** Redraws the open form after a change of its fields; the rows around it stay. */
function refreshForm() {
  if (refreshing) return;
  refreshing = true;
  try { redrawForm(); } finally { refreshing = false; }
}

function redrawForm() {
  const root = $('listEditor');
  const old = root && root.querySelector('.lform');
  if (!form || !old || !listVisible()) { renderList(); return; }
  const active = document.activeElement;
  const keep = active && old.contains(active) && active.dataset.fk ? {
    fk: active.dataset.fk,
    start: typeof active.selectionStart === 'number' ? active.selectionStart : null,
    end: typeof active.selectionEnd === 'number' ? active.selectionEnd : null,
  } : null;
  const md = listModel();
  const next = form.kind === 'reminder' ? reminderForm(md) : form.kind === 'phrase' ? phraseForm(md) : categoryForm(md);
  const box = old.parentNode;
  old.replaceWith(next);
  // The new form takes the old one's place in the rebuild too.
  next.placedIn = old.placedIn;
  if (box && box.fillAt === old) box.fillAt = next;
  if (keep) {
    const back = next.querySelector('[data-fk="' + cssEsc(keep.fk) + '"]');
    if (back) {
      back.focus({ preventScroll: true });
      if (keep.start !== null && typeof back.setSelectionRange === 'function') {
        try { back.setSelectionRange(keep.start, keep.end); } catch (e) { /* not a text field */ }
      }
    }
  }
}

// ---- my phrases -------------------------------------------------------------------------

/** My phrases, put into `parent`. */
function renderMine(md, count, parent) {
  const box = place(parent, holder('sec:mine', 'div', 'lsection'));
  const cats = md.groups.filter((g) => g.name !== null);
  const head = el('div', 'ghead mineHead');
  head.append(el('span', 'gname', T('list.mine')), el('span', 'lcount', count ? String(count) : ''));
  if (!cats.length && count > 0) {
    const sw = switchBox(groupOn('@none'), T('list.showBoard') + ': ' + T('list.mine'), 'gsw:@none');
    sw.addEventListener('change', () => setGroupOn('@none', sw.checked));
    head.appendChild(sw);
  }
  place(box, head);
  const card = place(box, holder('card:mine', 'div', 'lcard'));
  if (form && form.kind === 'category' && form.gi === null) place(card, categoryForm(md));
  if (form && form.kind === 'phrase' && form.gi === null) place(card, phraseForm(md));
  if (!count && !cats.length && !form) place(card, el('p', 'lempty', T('list.mineEmpty')));
  if (!cats.length) {
    md.groups[0].lines.forEach((line, li) => putRow(() => place(card, phraseSlot(md, 0, li, line)), slotHasForm(0, li, line)));
  } else {
    md.groups.forEach((g, gi) => {
      if (gi === 0) return;
      groupBlock(md, g, gi, card);
    });
    if (md.groups[0].lines.length) groupBlock(md, md.groups[0], 0, card);
  }
}

/** A row drawn with the rebuild whatever its place: the form editing a
 * phrase stands in its row's place, and a line just added or moved is shown. */
function slotHasForm(gi, li, line) {
  return (!!form && form.kind === 'phrase' && form.gi === gi && form.li === li) || (hilite !== null && line === hilite);
}

/** A phrase row (the last rebuild's when it shows the same), at its place
 * in the list; or the form editing it. */
function phraseSlot(md, gi, li, line) {
  if (form && form.kind === 'phrase' && form.gi === gi && form.li === li) return phraseForm(md);
  const off = hiddenNow.has(line);
  const board = boardForms.has(line) ? boardForms.get(line) : cleanLine(line);
  return phraseAt(keyed('phr\n' + line + '\n' + off + '\n' + board, () => phraseRow(line, off, board)), gi, li);
}

/** A group's head and rows, put into `card` in their turn: after the rows of
 * the groups before it. */
function groupBlock(md, g, gi, card) {
  const key = groupKey(g);
  const box = holder('box:' + key, 'div', 'lgroup');
  putRow(() => place(card, box), !!form && form.kind === 'category' && form.gi === gi);
  if (form && form.kind === 'category' && form.gi === gi) {
    place(box, categoryForm(md));
  } else {
    const head = el('div', 'ghead');
    head.groupIdx = gi;
    const isFolded = folded.has(key);
    const name = g.name === null ? T('list.noCat') : g.name;
    const fold = button('gfold', isFolded ? '▸' : '▾', 'fold:' + key);
    fold.setAttribute('aria-expanded', String(!isFolded));
    fold.setAttribute('aria-label', name);
    fold.addEventListener('click', () => toggleFold(key));
    head.appendChild(fold);
    if (g.name !== null) head.appendChild(el('span', 'gicon', '▭'));
    const nm = el('span', 'gname', name);
    nm.dir = 'auto';
    nm.addEventListener('click', () => toggleFold(key));
    head.append(nm, el('span', 'lcount', String(g.lines.length)));
    const sw = switchBox(groupOn(key), T('list.showBoard') + ': ' + name, 'gsw:' + key);
    sw.addEventListener('change', () => setGroupOn(key, sw.checked));
    head.appendChild(sw);
    if (g.name !== null) {
      const more = moreButton('cat:' + g.name, g.name);
      more.addEventListener('click', (ev) => { ev.stopPropagation(); openMenu(more, categoryMenu(g, gi)); });
      head.appendChild(more);
      head.menuFor = () => openMenu(more, categoryMenu(g, gi));
    }
    dropTarget(head, () => ({ gi, at: null }));
    place(box, head);
  }
  if (form && form.kind === 'phrase' && form.gi === null && form.target === gi && gi !== 0) { /* the new form stands at the top */ }
  if (!folded.has(key)) {
    if (!g.lines.length && g.name !== null) place(box, el('p', 'lempty', T('list.catEmpty')));
    g.lines.forEach((line, li) => putRow(() => place(box, phraseSlot(md, gi, li, line)), slotHasForm(gi, li, line)));
  }
  return box;
}

/** Sets a phrase row's place: line `li` of group `gi`. */
function phraseAt(row, gi, li) {
  row.groupIdx = gi;
  row.lineIdx = li;
  setFk(row, 'phr:' + gi + ':' + li);
  if (row.pill) setFk(row.pill, 'pill:' + gi + ':' + li);
  setFk(row.more, 'more:phr:' + gi + ':' + li);
  return row;
}

/** Sets a control's focus key, leaving a kept element untouched when it has it. */
function setFk(e, fk) {
  if (e.dataset.fk !== fk) e.dataset.fk = fk;
}

/** A phrase's row: what it shows is its line, whether it is switched off and
 * its board form; its place is read from the row (phraseAt), since a row is
 * kept while lines before it come and go. */
function phraseRow(line, off, board) {
  const row = el('div', 'lrow phrase' + (off ? ' isoff' : ''));
  row.tabIndex = 0;
  row.draggable = true;
  row.lineText = line;
  row.kind = 'phrase';
  row.setAttribute('role', 'group');
  row.setAttribute('aria-label', line);
  const grip = el('span', 'lgrip', '⠿');
  grip.setAttribute('aria-hidden', 'true');
  const text = el('span', 'ltext', line);
  text.dir = 'auto';
  text.title = line;
  row.append(grip, text);
  if (board === '') {
    row.classList.add('warn');
    row.title = line + T('list.englishOnly');
  }
  if (off) {
    const pill = button('lpill', T('list.hidden'), 'pill');
    pill.addEventListener('click', (ev) => { ev.stopPropagation(); setHidden(line, false); });
    row.appendChild(pill);
    row.pill = pill;
  } else if (board !== '' && cellCount(board) > STRIP_N) {
    if (boardHolds(line)) {
      const pill = el('span', 'lpill quiet', T('list.boardOnly'));
      pill.title = T('list.tooLongStrip1');
      row.appendChild(pill);
    } else {
      const pill = el('span', 'lpill warn', T('list.willCut'));
      pill.title = cutReason(board);
      row.appendChild(pill);
    }
  }
  const more = moreButton('phr', line);
  const menu = () => openMenu(more, phraseMenu(listModel(), row.groupIdx, row.lineIdx, line));
  more.addEventListener('click', (ev) => { ev.stopPropagation(); menu(); });
  row.appendChild(more);
  row.more = more;
  row.menuFor = menu;
  row.addEventListener('click', () => openForm({ kind: 'phrase', gi: row.groupIdx, li: row.lineIdx }));
  row.addEventListener('dragstart', (ev) => {
    ev.dataTransfer.setData('text/plain', row.groupIdx + ':' + row.lineIdx);
    ev.dataTransfer.effectAllowed = 'move';
  });
  dropTarget(row, () => ({ gi: row.groupIdx, at: row.lineIdx }));
  return row;
}

/** Why the board cuts the end of a line (its board form): more characters
 * (or words) than the board holds, a word longer than a row, or words that
 * wrap onto more rows than the board has. */
function cutReason(board) {
  const why = boardMisfit(board, BOARD_N);
  if (why === 'word') return T('list.wordTooLong');
  if (why === 'rows') return T('list.tooManyRows');
  const n = cellCount(board);
  return lfill(Tn(wordLang() ? 'list.tooManyWords' : 'list.tooLongBoard', n), { n, max: boardCapacity() });
}

/** Makes an element a drop target for dragged phrase rows. */
function dropTarget(target, where) {
  target.addEventListener('dragover', (ev) => {
    if (!ev.dataTransfer || ![...ev.dataTransfer.types].includes('text/plain')) return;
    ev.preventDefault();
    ev.dataTransfer.dropEffect = 'move';
    target.classList.add('dropmark');
  });
  target.addEventListener('dragleave', () => target.classList.remove('dropmark'));
  target.addEventListener('drop', (ev) => {
    ev.preventDefault();
    target.classList.remove('dropmark');
    const m = /^(\d+):(\d+)$/.exec(ev.dataTransfer.getData('text/plain') || '');
    if (!m) return;
    const src = { gi: Number(m[1]), li: Number(m[2]) };
    const dst = where();
    dropLine(src, dst);
  });
}

/** A drop: within one group a target after the source counts one less; a
 * drop on its own place does nothing. */
export function dropLine(src, dst) {
  const md = listModel();
  const g = md.groups[src.gi];
  if (!g || src.li >= g.lines.length) return;
  const at = dropAt(src, dst);
  if (at === undefined) return;
  moveLine(src.gi, src.li, g.lines[src.li], dst.gi, at);
}

/** Moves a phrase to position `at` of group `dst` (the end when null or past it). */
export function moveLine(srcGi, srcLi, line, dstGi, at) {
  const md = listModel();
  if (!moveInModel(md, srcGi, srcLi, line, dstGi, at)) return false;
  folded.delete(groupKey(md.groups[dstGi]));
  hilite = line;
  writeModel(md);
  return true;
}

function toggleFold(key) {
  if (folded.has(key)) folded.delete(key);
  else folded.add(key);
  renderList();
}

// ---- phrase form --------------------------------------------------------------------------

function phraseForm(md) {
  const f = form;
  const wrap = el('div', 'lform phraseForm');
  wrap.setAttribute('role', 'group');
  wrap.setAttribute('aria-label', f.gi === null ? T('list.newPhrase') : T('list.edit'));
  const text = textField('fPhrText', T('list.phrasePh'), f.text, (v) => { f.text = v; refreshForm(); });
  wrap.appendChild(text);

  const catLine = el('div', 'fcat');
  const lab = el('label', '', T('list.category'));
  const sel = document.createElement('select');
  sel.id = 'fCatSel';
  sel.dataset.fk = 'fCatSel';
  lab.htmlFor = 'fCatSel';
  const opt = (value, label) => { const o = el('option', '', label); o.value = value; sel.appendChild(o); };
  opt('0', T('list.noCat'));
  md.groups.forEach((g, gi) => { if (gi > 0) opt(String(gi), g.name); });
  opt('new', T('attr.cat') + '…');
  sel.value = f.cat;
  sel.addEventListener('change', () => {
    f.cat = sel.value;
    refreshForm();
    if (f.cat === 'new') { const n = $('fNewCat'); if (n) n.focus(); }
  });
  catLine.append(lab, sel);
  wrap.appendChild(catLine);
  if (f.cat === 'new') {
    const name = document.createElement('input');
    name.type = 'text';
    name.id = 'fNewCat';
    name.className = 'ftext';
    name.dataset.fk = 'fNewCat';
    name.value = f.newCat;
    name.lastFit = f.newCat;
    name.dir = 'auto';
    // A name is held to the board's capacity, as a phrase is.
    name.addEventListener('input', () => { capToBoard(name); f.newCat = name.value; refreshForm(); });
    wrap.appendChild(withExample(name, T('list.catPh')));
  }
  const rem = RE_REMINDER.exec(phraseClean(f.text));
  if (rem) {
    const note = el('p', 'fnote');
    note.append(el('span', 'ficon', '◷'), ' ');
    fillParts(note, T('list.isTime'), { time: timeText(Number(rem[2]), Number(rem[3])) }, false);
    wrap.appendChild(note);
  }
  const btns = el('div', 'fbtns');
  const label = rem ? T('list.addReminder') : f.gi !== null ? T('list.save') : T('attr.116');
  const primary = button('lbtn primary', label, 'fSave');
  primary.disabled = phraseClean(f.text) === '' || (f.cat === 'new' && catClean(f.newCat) === '');
  primary.addEventListener('click', savePhrase);
  btns.append(cancelButton(), primary);
  wrap.appendChild(btns);
  wrap.primary = primary;
  return wrap;
}

function savePhrase() {
  const f = form;
  if (!f || f.kind !== 'phrase') return;
  const text = phraseClean(f.text);
  if (text === '' || (f.cat === 'new' && catClean(f.newCat) === '')) return;
  const md = listModel();
  const adding = f.gi === null;
  if (adding && lineCount(md) >= LIST_MAX) { listToast(T('list.limit')); return; }
  let target;
  if (f.cat === 'new') {
    const name = catClean(f.newCat);
    target = md.groups.findIndex((g, gi) => gi > 0 && g.name === name);
    if (target < 0) { md.groups.push({ name, lines: [] }); target = md.groups.length - 1; }
  } else {
    target = Math.min(md.groups.length - 1, Math.max(0, Number(f.cat) || 0));
  }
  const rem = RE_REMINDER.exec(text);
  const old = adding ? null : md.groups[f.gi] && md.groups[f.gi].lines[f.li];
  if (!adding && old === undefined) { closeForm(); return; }
  if (!adding && !rem && target === f.gi) {
    md.groups[f.gi].lines[f.li] = text;
    if (old !== text && isHidden(old)) keepOff(old, text);
  } else {
    if (!adding) md.groups[f.gi].lines.splice(f.li, 1);
    if (rem) {
      md.reminders.push({ line: text, hour: Number(rem[2]), minute: Number(rem[3]), text: rem[4].trim(), days: ALL_DAYS.slice() });
    } else {
      md.groups[target].lines.push(text);
      folded.delete(groupKey(md.groups[target]));
    }
  }
  form = null;
  hilite = text;
  writeModel(md);
}

/** A switched-off line stays switched off under its new text. */
function keepOff(old, line) {
  S.hidden = listSetting(S.hidden).filter((x) => x !== old).concat([line]);
}

// ---- category form ----------------------------------------------------------------------

function categoryForm(md) {
  const f = form;
  const wrap = el('div', 'lform catForm');
  wrap.setAttribute('role', 'group');
  wrap.setAttribute('aria-label', f.gi === null ? T('attr.cat') : T('list.rename'));
  const row = el('div', 'fcatname');
  const icon = el('span', 'gicon', '▭');
  icon.setAttribute('aria-hidden', 'true');
  const name = document.createElement('input');
  name.type = 'text';
  name.className = 'ftext';
  name.dataset.fk = 'fCatName';
  name.value = f.name;
  name.lastFit = f.name;
  name.dir = 'auto';
  // A name is held to the board's capacity, as a phrase is.
  name.addEventListener('input', () => { capToBoard(name); f.name = name.value; f.note = ''; refreshForm(); });
  row.append(icon, withExample(name, T('list.catPh')));
  wrap.appendChild(row);
  // The note names the category that is already there: `note` holds its name.
  const note = el('p', 'fnote warnText');
  if (f.note) fillParts(note, T('list.dup'), { what: f.note }, false);
  note.setAttribute('role', 'status');
  wrap.appendChild(note);
  const btns = el('div', 'fbtns');
  const primary = button('lbtn primary', f.gi === null ? T('list.create') : T('list.rename'), 'fSave');
  primary.disabled = catClean(f.name) === '';
  primary.addEventListener('click', saveCategory);
  btns.append(cancelButton(), primary);
  wrap.appendChild(btns);
  wrap.primary = primary;
  void md;
  return wrap;
}

function saveCategory() {
  const f = form;
  if (!f || f.kind !== 'category') return;
  const name = catClean(f.name);
  if (name === '') return;
  const md = listModel();
  if (f.gi !== null) {
    const g = md.groups[f.gi];
    if (!g || g.name === null) { closeForm(); return; }
    if (md.groups.some((x, i) => i !== f.gi && x.name === name)) {
      f.note = name;
      refreshForm();
      return;
    }
    const old = g.name;
    g.name = name;
    if (listSetting(S.phraseOff).includes(old)) S.phraseOff = listSetting(S.phraseOff).map((k) => (k === old ? name : k));
    if (folded.delete(old)) folded.add(name);
    form = null;
    writeModel(md);
    return;
  }
  let gi = md.groups.findIndex((g, i) => i > 0 && g.name === name);
  if (gi < 0) { md.groups.push({ name, lines: [] }); gi = md.groups.length - 1; }
  folded.delete(name);
  form = null;
  const wait = moveWaiting;
  moveWaiting = null;
  if (wait) {
    const src = md.groups[wait.gi];
    if (src && src.lines[wait.li] === wait.line) {
      src.lines.splice(wait.li, 1);
      md.groups[gi].lines.push(wait.line);
      hilite = wait.line;
    }
  }
  writeModel(md);
}

// ---- reminder saving ----------------------------------------------------------------------

function saveReminder() {
  const f = form;
  if (!f || f.kind !== 'reminder') return;
  const text = reminderText(f.text);
  if (text === '') return;
  const md = listModel();
  const adding = f.idx === null;
  if (adding && lineCount(md) >= LIST_MAX) { listToast(T('list.limit')); return; }
  const line = reminderLine(f.hour, f.minute, text);
  if (!adding) {
    const old = md.reminders[f.idx];
    if (!old) { closeForm(); return; }
    md.reminders.splice(f.idx, 1);
    if (old.line !== line && isHidden(old.line)) keepOff(old.line, line);
    for (const fld of ['remDays', 'remRep']) if (S[fld] && typeof S[fld] === 'object') delete S[fld][old.line];
  }
  if (!S.remDays || typeof S.remDays !== 'object' || Array.isArray(S.remDays)) S.remDays = {};
  if (!S.remRep || typeof S.remRep !== 'object' || Array.isArray(S.remRep)) S.remRep = {};
  const days = f.days === 'once' ? 'once' : remDaysNorm(f.days);
  if (days === 'once' || days.length < 7) S.remDays[line] = days === 'once' ? 'once' : days.slice();
  else delete S.remDays[line];
  delete S.remRep[line];
  md.reminders.push({ line, hour: f.hour, minute: f.minute, text, days });
  form = null;
  hilite = line;
  writeModel(md);
}

// ---- forms: opening and closing -------------------------------------------------------------

/** Opens a form in place, scrolled into view, with its main field focused. `entry`
 * is the list entry the form is for: its kind ("reminder", "phrase" or "category")
 * and where it stands in the list (idx for a reminder, gi and li for a phrase, gi for
 * a category; null for a new one); a new phrase goes into the group `target`. */
export function openForm(entry) {
  closeListMenu(false);
  const md = listModel();
  if (entry.kind === 'reminder') {
    const r = entry.idx === null ? null : md.reminders[entry.idx];
    const base = r ? { hour: r.hour, minute: r.minute, days: remDaysNorm(r.days), text: r.text } : newReminderState();
    form = { kind: 'reminder', idx: r ? entry.idx : null, ...base };
  } else if (entry.kind === 'phrase') {
    const editing = entry.gi !== null && entry.gi !== undefined;
    const line = editing ? md.groups[entry.gi] && md.groups[entry.gi].lines[entry.li] : '';
    if (editing && line === undefined) return;
    const groupAt = editing ? entry.gi : (entry.target || 0);
    form = { kind: 'phrase', gi: editing ? entry.gi : null, li: editing ? entry.li : null, target: groupAt, text: editing ? line : '', cat: String(groupAt), newCat: '' };
  } else {
    const g = entry.gi === null ? null : md.groups[entry.gi];
    form = { kind: 'category', gi: g ? entry.gi : null, name: g ? g.name : '', note: '' };
  }
  renderList();
  const root = $('listEditor');
  const wrap = root && root.querySelector('.lform');
  if (!wrap) return;
  const main = wrap.querySelector(form.kind === 'reminder' ? '.ftext' : 'input.ftext');
  scrollFormIntoView(wrap, main && (main.closest('.ffield') || main));
  if (main) {
    main.focus({ preventScroll: true });
    if (form.kind !== 'reminder' && main.value !== '') main.select();
    else if (form.kind === 'reminder' && entry.idx !== null) main.select();
  }
}

/** Scrolls a form into view inside the pane, below the bar where it sticks, with its
 * section heading when both fit (two passes: the first may move the bar); a form taller
 * than the pane then shows at least `field` whole (the field that takes the typing,
 * with its example). */
function scrollFormIntoView(wrap, field) {
  const pane = wrap.closest('.panes');
  if (!pane) return;
  const band = () => {
    const box = pane.getBoundingClientRect();
    const bar = pane.querySelector('.lbar');
    const stuck = bar && getComputedStyle(bar).position === 'sticky';
    return [box.top + (stuck ? bar.getBoundingClientRect().height : 0) + 6, box.bottom - 6];
  };
  for (let pass = 0; pass < 2; pass++) {
    const [top, bottom] = band();
    const r = wrap.getBoundingClientRect();
    let head = wrap.closest('.lcard');
    head = head && head.previousElementSibling;
    const hr = head ? head.getBoundingClientRect() : null;
    const want = hr && r.bottom - hr.top <= bottom - top ? hr.top : r.top;
    if (want < top) pane.scrollTop -= top - want;
    else if (r.bottom > bottom) pane.scrollTop += Math.min(r.bottom - bottom, want - top);
  }
  if (!field) return;
  const [top, bottom] = band();
  const fr = field.getBoundingClientRect();
  if (fr.bottom > bottom) pane.scrollTop += Math.min(fr.bottom - bottom, fr.top - top);
}

export function closeForm() {
  form = null;
  renderList();
}

/** The open form's kind, or "" (for tests and the key handling). */
export function formOpen() {
  return form ? form.kind : '';
}

// ---- built-in phrases ---------------------------------------------------------------------

/** The language's built-in lines as the editor lists them. */
function builtinListed() {
  const seen = new Set();
  const lines = [];
  let deletedBefore = 0;
  const hidden = new Set(listSetting(S.hidden));
  const rested = new Set(listSetting(S.rested));
  for (const l of builtinLines()) {
    if (l === '' || seen.has(l)) continue;
    seen.add(l);
    if (hidden.has(l) && !rested.has(l)) {
      if (!deletedNow.has(l)) deletedBefore++;
      continue;
    }
    lines.push(l);
  }
  const now = [...deletedNow].filter((l) => seen.has(l) && hidden.has(l) && !rested.has(l));
  return { lines, now, deletedBefore };
}

/** The built-in phrases, put into `parent`. */
function renderBuiltins(b, parent) {
  const box = place(parent, holder('sec:built', 'div', 'lsection builtins'));
  box.hidden = !b.lines.length && !b.now.length && !b.deletedBefore;
  if (box.hidden) return;
  const head = el('div', 'ghead');
  const isFolded = folded.has('@built');
  const fold = button('gfold', isFolded ? '▸' : '▾', 'fold:@built');
  fold.setAttribute('aria-expanded', String(!isFolded));
  fold.setAttribute('aria-label', T('list.builtin'));
  fold.addEventListener('click', () => toggleFold('@built'));
  const nm = el('span', 'gname', T('list.builtin'));
  nm.addEventListener('click', () => toggleFold('@built'));
  const sw = switchBox(groupOn('@built'), T('list.showBoard') + ': ' + T('list.builtin'), 'gsw:@built');
  sw.addEventListener('change', () => setGroupOn('@built', sw.checked));
  head.append(fold, nm, el('span', 'lcount', String(b.lines.length)), sw);
  place(box, head);
  const card = place(box, holder('card:built', 'div', 'lcard'));
  card.hidden = isFolded && !b.now.length && !b.deletedBefore;
  if (!isFolded) {
    const restedNow = new Set(listSetting(S.rested));
    b.lines.forEach((line, i) => {
      const rested = restedNow.has(line);
      const row = place(card, keyed('bi\n' + line + '\n' + rested, () => builtinRow(line, rested)));
      setFk(row, 'bi:' + i);
      if (row.pill) setFk(row.pill, 'bipill:' + i);
    });
  }
  if (b.now.length) {
    const r = button('llink', lfill(Tn('list.deletedN', b.now.length), { n: b.now.length }) + ' · ' + T('list.restoreAll'), 'restoreNow');
    r.addEventListener('click', () => restoreBuiltins(b.now));
    place(card, r);
  }
  if (b.deletedBefore) {
    const deletedEarlier = lfill(Tn('list.deletedBefore', b.deletedBefore), { n: b.deletedBefore });
    const r = button('llink', deletedEarlier + ' · ' + T('list.restoreAll'), 'restoreBefore');
    r.addEventListener('click', async () => {
      const ok = await askFirst(deletedEarlier + '\n\n' + T('list.restoreAsk'), T('list.restoreAll'), true);
      if (!ok) return;
      const lines = builtinLines().filter((l) => isHidden(l) && !listSetting(S.rested).includes(l) && !deletedNow.has(l));
      restoreBuiltins(lines);
    });
    place(card, r);
  }
}

/** A built-in line's row; its place (`bi:` and the index) is set by the rebuild. */
function builtinRow(line, rested) {
  const row = el('div', 'lrow builtin' + (rested ? ' isoff' : ''));
  row.tabIndex = 0;
  row.lineText = line;
  row.kind = 'builtin';
  row.setAttribute('role', 'group');
  row.setAttribute('aria-label', line);
  const text = el('span', 'ltext', line);
  text.dir = 'auto';
  row.appendChild(text);
  if (rested) {
    const pill = button('lpill', T('list.hidden'), 'bipill');
    pill.addEventListener('click', (ev) => { ev.stopPropagation(); setRested(line, false); });
    row.appendChild(pill);
    row.pill = pill;
  }
  const more = moreButton('bi:' + line, line);
  more.addEventListener('click', (ev) => { ev.stopPropagation(); openMenu(more, builtinMenu(line, rested)); });
  row.menuFor = () => openMenu(more, builtinMenu(line, rested));
  row.appendChild(more);
  return row;
}

/** Brings deleted built-in lines back at once. */
function restoreBuiltins(lines) {
  const sig = drumSig();
  const back = new Set(lines);
  S.hidden = listSetting(S.hidden).filter((l) => !back.has(l));
  for (const l of lines) deletedNow.delete(l);
  save();
  renderList();
  refitDrums(sig);
  stripFromTop();
}

// ---- groups ---------------------------------------------------------------------------------

/** Switches a group of phrases on or off. */
export function setGroupOn(k, on) {
  const sig = drumSig();
  const off = listSetting(S.phraseOff).filter((x) => x !== k);
  if (!on) off.push(k);
  S.phraseOff = off;
  save();
  renderList();
  refitDrums(sig);
  boardDropOff();
  if (on && !currentAlert() && tickerHas()) {
    if (S.stripPhrases) {
      const first = k === '@built' ? builtinLines().map(cleanLine) : (listModel().groups.find((g) => groupKey(g) === k) || { lines: [] }).lines.map(cleanLine);
      for (const l of first) if (stripToPhrase(l)) return;
    }
  }
  emit(EVENTS.tickerChanged);
}


// ---- deleting with undo -------------------------------------------------------------------

function snapshot(fields) {
  const o = {};
  for (const f of fields) o[f] = JSON.parse(JSON.stringify(S[f] === undefined ? null : S[f]));
  return o;
}

function restore(snap) {
  const sig = drumSig();
  for (const f of Object.keys(snap)) S[f] = snap[f];
  writeRows(String(S.custom || '').split('\n'));
  refitDrums(sig);
}

/** Deletes a phrase (when it is still at its place), with undo. */
export function deletePhrase(gi, li, line) {
  const md = listModel();
  const g = md.groups[gi];
  if (!g || g.lines[li] !== line) return false;
  const snap = snapshot(['custom', 'hidden']);
  g.lines.splice(li, 1);
  if (!md.groups.some((x) => x.lines.includes(line))) S.hidden = listSetting(S.hidden).filter((x) => x !== line);
  writeModel(md);
  listToast(T('list.deletedOne'), () => restore(snap), { what: line });
  return true;
}

/** Deletes a reminder, with undo. */
export function deleteReminder(r) {
  if (!r) return false;
  const md = listModel();
  const at = md.reminders.findIndex((x) => x.line === r.line);
  if (at < 0) { renderList(); return false; }
  const snap = snapshot(['custom', 'hidden', 'remDays', 'remRep']);
  md.reminders.splice(at, 1);
  S.hidden = listSetting(S.hidden).filter((x) => x !== r.line);
  form = null;
  writeModel(md);
  listToast(T('list.deletedOne'), () => restore(snap), { what: timeText(r.hour, r.minute) + ' ' + r.text });
  return true;
}

/** Deletes a category: its phrases join those without one; with undo. */
export function deleteCategory(gi) {
  const md = listModel();
  const g = md.groups[gi];
  if (!g || g.name === null) return false;
  const snap = snapshot(['custom', 'phraseOff']);
  const had = g.lines.length > 0;
  md.groups[0].lines.push(...g.lines);
  md.groups.splice(gi, 1);
  S.phraseOff = listSetting(S.phraseOff).filter((k) => k !== g.name);
  writeModel(md);
  listToast(T(had ? 'list.catDeleted' : 'list.deletedOne'), () => restore(snap), { what: g.name });
  return true;
}

/** Deletes a built-in line for this language (switched off, not rested), with undo. */
export function deleteBuiltin(line) {
  deletedNow.add(line);
  S.rested = listSetting(S.rested).filter((x) => x !== line);
  setHidden(line, true);
  listToast(T('list.deletedOne'), () => {
    deletedNow.delete(line);
    setHidden(line, false);
  }, { what: line });
}

/** Shows the toast; with an undo action, its Undo button. With `vals`, the
 * text's placeholders are filled with them, each reading in its own
 * direction (the user's words as typed in a sentence of the other). */
export function listToast(text, undo, vals) {
  const t = $('listToast');
  if (!t) return;
  const line = $('listToastText');
  line.replaceChildren();
  if (vals) fillParts(line, text, vals, false);
  else line.textContent = text;
  const b = $('bListUndo');
  b.hidden = !undo;
  toastUndo = undo || null;
  t.hidden = false;
  clearTimeout(toastTimer);
  toastTimer = setTimeout(hideToast, UNDO_MS);
}

function hideToast() {
  clearTimeout(toastTimer);
  toastTimer = null;
  toastUndo = null;
  const t = $('listToast');
  if (t) t.hidden = true;
}

function undoNow() {
  const fn = toastUndo;
  hideToast();
  if (fn) fn();
}

// ---- menus ------------------------------------------------------------------------------------

function phraseMenu(md, gi, li, line) {
  const off = isHidden(line);
  return [
    { head: line },
    { label: T('list.edit'), run: () => openForm({ kind: 'phrase', gi, li }) },
    { label: T('list.moveTo') + ' ›', keep: true, run: (menu) => expandMove(menu, md, gi, li, line) },
    { label: off ? T('list.showBoard') : T('list.hideBoard'), run: () => setHidden(line, !off) },
    { sep: true },
    { label: T('list.delete'), danger: true, run: () => deletePhrase(gi, li, line) },
  ];
}

function builtinMenu(line, rested) {
  return [
    { head: T('list.builtin') },
    { label: rested ? T('list.showBoard') : T('list.hideBoard'), run: () => setRested(line, !rested) },
    { sep: true },
    { label: T('list.delete'), danger: true, run: () => deleteBuiltin(line) },
  ];
}

function categoryMenu(g, gi) {
  return [
    { head: g.name },
    { label: T('list.addHere'), run: () => { folded.delete(g.name); openForm({ kind: 'phrase', gi: null, target: gi }); } },
    { label: T('list.rename'), run: () => openForm({ kind: 'category', gi }) },
    { sep: true },
    { label: T('list.deleteCat'), danger: true, run: () => deleteCategory(gi) },
  ];
}

function reminderMenu(r, i) {
  return [
    { head: timeText(r.hour, r.minute) + ' · ' + r.text },
    { label: T('list.edit'), run: () => openForm({ kind: 'reminder', idx: i }) },
    { sep: true },
    { label: T('list.delete'), danger: true, run: () => deleteReminder(r) },
  ];
}

/** "Move to" opens in place into every group and "New category…". */
function expandMove(menu, md, gi, li, line) {
  const items = [{ head: line }];
  md.groups.forEach((g, i) => {
    if (i === 0 && md.groups.length === 1) { /* no categories: the nameless group still listed */ }
    items.push({
      label: (i === gi ? '✓ ' : '') + (g.name === null ? T('list.noCat') : g.name),
      run: () => { if (i !== gi) moveLine(gi, li, line, i, null); },
    });
  });
  items.push({ sep: true });
  items.push({ label: T('attr.cat') + '…', run: () => { moveWaiting = { gi, li, line }; openForm({ kind: 'category', gi: null }); } });
  fillMenu(menu, items);
  focusItem(menu, 0);
}

function fillMenu(menu, items) {
  menu.replaceChildren();
  for (const it of items) {
    if (it.head !== undefined) {
      const h = el('div', 'mhead', it.head);
      h.dir = 'auto';
      h.setAttribute('role', 'presentation');
      menu.appendChild(h);
    } else if (it.sep) {
      const s = el('div', 'msep');
      s.setAttribute('role', 'separator');
      menu.appendChild(s);
    } else {
      const b = button('mitem' + (it.danger ? ' danger' : ''), it.label, null);
      b.setAttribute('role', 'menuitem');
      b.tabIndex = -1;
      b.addEventListener('click', (ev) => {
        ev.stopPropagation();
        if (it.keep) { it.run(menu); return; }
        closeListMenu(false);
        it.run();
      });
      menu.appendChild(b);
    }
  }
}

function menuItems(menu) {
  return [...menu.querySelectorAll('.mitem')];
}

function focusItem(menu, i) {
  const items = menuItems(menu);
  if (!items.length) return;
  items[((i % items.length) + items.length) % items.length].focus({ preventScroll: true });
}

/** Opens the menu for an opener button. */
export function openMenu(opener, items) {
  closeListMenu(false);
  const menu = $('listMenu');
  const panel = $('panel');
  if (!menu || !panel) return;
  fillMenu(menu, items);
  menuOpener = opener;
  opener.setAttribute('aria-expanded', 'true');
  menu.setAttribute('aria-label', opener.getAttribute('aria-label') || '');
  menu.hidden = false;
  placeMenu(menu, opener, panel);
  focusItem(menu, 0);
}

function placeMenu(menu, opener, panel) {
  const scrim = $('listScrim');
  menu.classList.remove('sheet');
  menu.style.removeProperty('top');
  menu.style.removeProperty('left');
  if (innerWidth <= SHEET_MAX_W) {
    menu.classList.add('sheet');
    if (scrim) scrim.hidden = false;
    return;
  }
  const pr = panel.getBoundingClientRect();
  const or = opener.getBoundingClientRect();
  const mr = menu.getBoundingClientRect();
  const rtl = panel.getAttribute('dir') === 'rtl';
  let left = rtl ? or.left - pr.left : or.right - pr.left - mr.width;
  left = Math.min(pr.width - 8 - mr.width, Math.max(8, left));
  let top = or.bottom - pr.top + 4;
  if (top + mr.height > pr.height - 8) top = or.top - pr.top - 4 - mr.height;
  top = Math.max(8, top);
  menu.style.left = Math.round(left) + 'px';
  menu.style.top = Math.round(top) + 'px';
}

/** Closes the menu; with `focusBack`, the focus returns to its opener. */
export function closeListMenu(focusBack) {
  const menu = $('listMenu');
  const scrim = $('listScrim');
  if (scrim) scrim.hidden = true;
  if (!menu || menu.hidden) return;
  menu.hidden = true;
  menu.replaceChildren();
  const opener = menuOpener;
  menuOpener = null;
  if (opener) {
    opener.setAttribute('aria-expanded', 'false');
    if (focusBack && opener.isConnected) opener.focus({ preventScroll: true });
  }
}

function menuKeys(ev) {
  const menu = $('listMenu');
  if (!menu || menu.hidden) return;
  const items = menuItems(menu);
  const at = items.indexOf(document.activeElement);
  if (ev.key === 'Escape') { ev.preventDefault(); ev.stopPropagation(); closeListMenu(true); }
  else if (ev.key === 'Tab') { ev.preventDefault(); closeListMenu(true); }
  else if (ev.key === 'ArrowDown') { ev.preventDefault(); focusItem(menu, at + 1); }
  else if (ev.key === 'ArrowUp') { ev.preventDefault(); focusItem(menu, at < 0 ? -1 : at - 1); }
  else if (ev.key === 'Home') { ev.preventDefault(); focusItem(menu, 0); }
  else if (ev.key === 'End') { ev.preventDefault(); focusItem(menu, items.length - 1); }
}

// ---- keys and clicks on the tab ---------------------------------------------------------------

function rowOfEvent(ev) {
  const t = ev.target;
  return t instanceof Element ? t.closest('.lrow, .ghead') : null;
}

function listKeys(ev) {
  const root = $('listEditor');
  const t = ev.target;
  if (!(t instanceof Element)) return;
  const inForm = t.closest('.lform');
  if (inForm) {
    if (ev.key === 'Escape') { ev.preventDefault(); ev.stopPropagation(); closeForm(); return; }
    if (ev.key === 'Enter' && t.tagName === 'INPUT') {
      ev.preventDefault();
      const p = inForm.primary;
      if (p && !p.disabled) p.click();
    }
    return;
  }
  const row = t.closest('.lrow');
  if (!row || row !== t) {
    const head = t.closest('.ghead');
    if (head && head.menuFor && (ev.key === 'ContextMenu' || (ev.shiftKey && ev.key === 'F10'))) { ev.preventDefault(); head.menuFor(); }
    return;
  }
  if (ev.key === 'Delete' || ev.key === 'Backspace') {
    ev.preventDefault();
    if (row.kind === 'phrase') deletePhrase(row.groupIdx, row.lineIdx, row.lineText);
    else if (row.kind === 'reminder') deleteReminder(listModel().reminders[row.remIdx]);
    if (root) { const next = root.querySelector('.lrow'); if (next) next.focus({ preventScroll: true }); }
  } else if (ev.key === 'Enter') {
    ev.preventDefault();
    if (row.kind === 'phrase') openForm({ kind: 'phrase', gi: row.groupIdx, li: row.lineIdx });
    else if (row.kind === 'reminder') openForm({ kind: 'reminder', idx: row.remIdx });
  } else if (ev.key === 'ContextMenu' || (ev.shiftKey && ev.key === 'F10')) {
    ev.preventDefault();
    if (row.menuFor) row.menuFor();
    else { const more = row.querySelector('.lmore'); if (more) more.click(); }
  }
}

function listContextMenu(ev) {
  const row = rowOfEvent(ev);
  if (!row) return;
  const more = row.querySelector('.lmore');
  if (!more) return;
  ev.preventDefault();
  more.click();
}

/** Wires the editor (start-up, with the panel). */
export function initListEditor() {
  // Whoever writes the lines announces it; the list is drawn anew.
  on(EVENTS.listChanged, () => renderList());
  const root = $('listEditor');
  if (!root) return;
  root.addEventListener('keydown', listKeys);
  root.addEventListener('contextmenu', listContextMenu);
  const menu = $('listMenu');
  if (menu) {
    menu.addEventListener('keydown', menuKeys);
    menu.addEventListener('click', (ev) => ev.stopPropagation());
  }
  const scrim = $('listScrim');
  if (scrim) scrim.addEventListener('click', (ev) => { ev.stopPropagation(); closeListMenu(true); });
  document.addEventListener('click', (ev) => {
    const m = $('listMenu');
    if (m && !m.hidden && !(ev.target instanceof Node && m.contains(ev.target))) closeListMenu(false);
  }, true);
  const undo = $('bListUndo');
  if (undo) undo.addEventListener('click', (ev) => { ev.stopPropagation(); undoNow(); });
}
