// The format of the user's lines, with no settings and no DOM: one phrase,
// category heading or reminder per line of one text. The views that read the
// settings (lines.js) and the drums that widen for what the user typed
// (layouts.js) both read the text through these.

/** A reminder line: optional "!", optional spaces, H:MM or HH:MM (0-23), spaces, the text. */
export const RE_REMINDER = /^(!?) *([01]?[0-9]|2[0-3]):([0-5][0-9]) +(.+)$/s;

/** A list setting as a list of texts (anything else counts as empty). */
export function listSetting(v) {
  return Array.isArray(v) ? v : [];
}

/** The lines of a stored text, whatever was stored (a carriage return before a line feed is dropped). */
export function textRows(custom) {
  return (custom === undefined || custom === null ? '' : String(custom)).split(/\r?\n/);
}

/** The category name of a heading line ("##", optional white space, a name
 * that starts with a non-space; white space around it dropped), or null.
 * Read by trimming, not by a pattern: a pattern with a lazy name before
 * trailing white space took time quadratic in a run of spaces inside the name. */
export function catName(row) {
  const t = String(row).trim();
  if (!t.startsWith('##')) return null;
  const name = t.slice(2).trim();
  return name === '' ? null : name;
}

/** Explicit embeddings and overrides (LRE, RLE, PDF, LRO, RLO). Inside a line
 * they make it show other letters than it holds ("\u202Eevil" shows "live"),
 * and nothing needs them: the page gives every line its direction itself. */
const RE_EMBEDDING = /[\u202a-\u202e]/;
const RE_EMBEDDINGS = new RegExp(RE_EMBEDDING.source, 'g');

/** A text without explicit embeddings and overrides; every other character stays. */
export function dropEmbeddings(s) {
  return String(s).replace(RE_EMBEDDINGS, '');
}

/** True when a text holds an explicit embedding or override. */
export function hasEmbeddings(s) {
  return typeof s === 'string' && RE_EMBEDDING.test(s);
}

/** Control characters to spaces, white space made single, trimmed. */
export function plainLine(s) {
  return String(s).replace(/[\u0000-\u001f]/g, ' ').replace(/\s+/g, ' ').trim();
}

/** The kind of one trimmed, non-empty line. */
function lineKind(line) {
  const cat = catName(line);
  if (cat !== null) return { line, cat };
  const rem = RE_REMINDER.exec(line);
  return rem ? { line, rem } : { line };
}

/** The last text read and its rows, and each line read lately with its kind:
 * an edit changes a line or two of a list that may hold thousands, and the
 * views read the list again after every edit, so only lines not seen before
 * are taken apart. */
let parsedText = null;
let parsedRows = [];
let rowsSeen = new Map();

/** The trimmed lines of a text with their kind: {line, cat} for headings,
 * {line, rem} for reminders (the pattern's match), {line} for phrases; empty
 * lines dropped. The rows are shared between callers: read them, never change them. */
export function parseRows(custom) {
  const text = custom === undefined || custom === null ? '' : String(custom);
  if (text === parsedText) return parsedRows;
  const out = [];
  const seen = new Map();
  for (const raw of textRows(text)) {
    const line = raw.trim();
    if (line === '') continue;
    let row = seen.get(line) || rowsSeen.get(line);
    if (!row) row = Object.freeze(lineKind(line));
    seen.set(line, row);
    out.push(row);
  }
  parsedText = text;
  parsedRows = Object.freeze(out);
  rowsSeen = seen;
  return parsedRows;
}

/** Trimmed lines that are switched on: reminders, and phrases of groups that
 * are on (`phraseOff` lists the groups that are off: category names, "@none"
 * for the lines before any heading). */
export function liveRowsOf(custom, hidden, phraseOff) {
  const off = listSetting(phraseOff);
  const hid = new Set(listSetting(hidden));
  const out = [];
  let on = !off.includes('@none');
  for (const r of parseRows(custom)) {
    if (r.cat !== undefined) { on = !off.includes(r.cat); continue; }
    if (hid.has(r.line)) continue;
    if (r.rem || on) out.push(r.line);
  }
  return out;
}
