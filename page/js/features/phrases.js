// Edits of the user's lines: writing them back in their canonical order,
// switching a line off or resting a built-in one, and bringing what shows the
// lines up to date afterwards (drums, board, ticker; the editor's list
// follows the list-changed event). The line format and the
// views of the lines are in lines.js, the canonical order in list_writing.js.

import { remLineOff, remSyncAlert } from './alerts.js';
import { boardDropOff } from '../display/board.js';
import { refitDrums } from '../display/drumfit.js';
import { drumSig } from '../state/layouts.js';
import { listSetting } from '../rules/line_format.js';
import { modelRows } from '../rules/list_writing.js';
import { EVENTS, emit } from '../rules/bus.js';
import { S, save } from '../state/settings.js';
import { stripFromTop } from '../display/strip.js';

/** Writes a list model back in canonical order (modelRows) and forgets the
 * days and repeats of reminders that are gone. */
export function writeModel(md) {
  const kept = new Set(listSetting(md && md.reminders).map((r) => r.line));
  for (const f of ['remDays', 'remRep']) {
    const map = S[f];
    if (!map || typeof map !== 'object' || Array.isArray(map)) continue;
    for (const k of Object.keys(map)) if (!kept.has(k)) delete map[k];
  }
  writeRows(modelRows(md));
}

/** Stores the lines as S.custom and brings everything that shows them up to date. */
export function writeRows(rows) {
  const sig = drumSig();
  S.custom = rows.join('\n');
  save();
  listChanged(sig);
  remSyncAlert();
  stripFromTop();
}

/** After a change of the list or of switched-off lines: the editor's list and
 * the drums (when the character set changed). */
function listChanged(sig) {
  emit(EVENTS.listChanged);
  refitDrums(sig);
}

/** Switches one line off (or on again). */
export function setHidden(l, off) {
  const line = String(l).trim();
  const sig = drumSig();
  const hidden = listSetting(S.hidden).filter((x) => x !== line);
  if (off) hidden.push(line);
  S.hidden = hidden;
  save();
  listChanged(sig);
  boardDropOff();
  if (off) remLineOff(line);
  remSyncAlert();
  stripFromTop();
}

/** Rests a built-in line (switched off but still listed), or wakes it. */
export function setRested(l, on) {
  const line = String(l).trim();
  const rested = listSetting(S.rested).filter((x) => x !== line);
  if (on) rested.push(line);
  S.rested = rested;
  setHidden(line, on);
}

