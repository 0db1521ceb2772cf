// Writing the user's lines, with no settings and no DOM: the canonical order a
// list model is written back in, the forms a typed phrase, category name or
// reminder is stored in, and moving a phrase within the model. The editor and
// the edits (list_editor.js, phrases.js) store what these give.

import { dropEmbeddings, listSetting } from './line_format.js';

/** Reminders sorted by time of day; ties keep their order (the sort is stable). */
export function sortByTime(rems) {
  return rems.slice().sort((a, b) => (a.hour * 60 + a.minute) - (b.hour * 60 + b.minute));
}

/** True for the group of the lines before any heading. */
function nameless(g) {
  return g.name === null || g.name === undefined || g.name === '';
}

/** The lines of a list model in canonical order: reminders by time, the
 * phrases without a category, then each category under its "## " heading. */
export function modelRows(md) {
  const rows = [];
  for (const r of sortByTime(listSetting(md && md.reminders))) rows.push(r.line);
  const groups = listSetting(md && md.groups);
  for (const g of groups) if (nameless(g)) rows.push(...listSetting(g.lines));
  for (const g of groups) {
    if (nameless(g)) continue;
    rows.push('## ' + g.name, ...listSetting(g.lines));
  }
  return rows;
}

/** Leading "#" characters and spaces go from a category name, and so do
 * explicit embeddings and overrides (dropEmbeddings), as from every line. */
export function catClean(name) {
  return dropEmbeddings(name).replace(/^[#\s]+/, '').trim();
}

/** A phrase's text as a line: without explicit embeddings and overrides,
 * trimmed, and a text starting with "##" loses its leading "#" characters,
 * since it would be read back as a category heading and the phrase would be
 * lost. (A text field holds no line breaks.) */
export function phraseClean(text) {
  const t = dropEmbeddings(text).trim();
  return /^##/.test(t) ? t.replace(/^[#\s]+/, '').trim() : t;
}

/** A reminder's typed text: control characters to spaces, without explicit
 * embeddings and overrides, trimmed. */
export function reminderText(text) {
  return dropEmbeddings(text).replace(/[\u0000-\u001f\u007f]/g, ' ').trim();
}

/** The line of a reminder at hour:minute: "HH:MM text". */
export function reminderLine(hour, minute, text) {
  const two = (n) => String(n).padStart(2, '0');
  return two(hour) + ':' + two(minute) + ' ' + text;
}

/** Lines counted against the limit: reminders and phrases of every group. */
export function lineCount(md) {
  return md.reminders.length + md.groups.reduce((n, g) => n + g.lines.length, 0);
}

/** Where a dragged phrase lands in its target group: within one group a
 * target after the source counts one less (null: the end); undefined for a
 * drop on its own place, which does nothing. */
export function dropAt(src, dst) {
  let at = dst.at;
  if (dst.gi === src.gi && at !== null) {
    if (at === src.li) return undefined;
    if (at > src.li) at -= 1;
  }
  return at;
}

/** Moves phrase `line` (at srcLi of group srcGi) to position `at` of group
 * dstGi in the model (the end when null or past it); false, and nothing
 * moved, when either group is missing or the line is not where it was said to be. */
export function moveInModel(md, srcGi, srcLi, line, dstGi, at) {
  const from = md.groups[srcGi];
  const to = md.groups[dstGi];
  if (!from || !to || from.lines[srcLi] !== line) return false;
  from.lines.splice(srcLi, 1);
  if (at === null || at === undefined || at >= to.lines.length) to.lines.push(line);
  else to.lines.splice(Math.max(0, at), 0, line);
  return true;
}
