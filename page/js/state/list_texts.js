// Texts the list editor shows for reminders, with no DOM: the time in the
// clock's 12- or 24-hour form with the language's word for the half of the
// day, the days a reminder rings on, and the sentence that sums a reminder up.

import { boardLang } from './layouts.js';
import { pad2 } from './plans.js';
import { S } from './settings.js';
import { T } from './texts.js';
import { daysSaid, remDaysNorm, workdayRange, workdaysIso } from './weekdays.js';

/** A reminder's time as a row shows it: HH:MM, or h:MM with the half of the day. */
export function timeParts(hour, minute) {
  if (S.h24) return { main: pad2(hour) + ':' + pad2(minute), half: '' };
  const h = hour % 12 || 12;
  let half = '';
  try { half = boardLang().ampm(hour); } catch (e) { half = ''; }
  if (!half) half = hour < 12 ? 'AM' : 'PM';
  return { main: h + ':' + pad2(minute), half };
}

/** A reminder's time as one text: "07:05", or "7:05 AM" with the half of the day. */
export function timeText(hour, minute) {
  const t = timeParts(hour, minute);
  return t.half ? t.main + ' ' + t.half : t.main;
}

/** True when the days are exactly the workdays of the week. */
export function isWorkdays(days) {
  const wd = workdaysIso();
  return days !== 'once' && days.length === wd.length && days.every((d, i) => d === wd[i]);
}

/** The days of a reminder as its row says them. */
export function daysText(days) {
  const d = remDaysNorm(days);
  if (d === 'once') return T('list.once');
  if (d.length === 7) return T('list.daily');
  if (isWorkdays(d)) return T('list.weekdays') + ' · ' + workdayRange();
  return daysSaid(d, true);
}

/** `text` with its first letter made a capital, as a sentence in language
 * `lang` starts: the language's own upper case ("i" is "İ" in Turkish), except
 * that a Greek capital keeps its accent at the start of a sentence, where the
 * language's upper case drops it. Scripts without case are left as they are. */
export function sentenceStart(text, lang) {
  const [first] = text;
  if (first === undefined || !/\p{Ll}/u.test(first)) return text;
  let up;
  try { up = lang === 'el' ? first.toUpperCase() : first.toLocaleUpperCase(lang); } catch (e) { up = first.toUpperCase(); }
  return up + text.slice(first.length);
}

/** The sentence that sums up a reminder being written: its template and the
 * values of its placeholders ({time}, {words}, and {days} unless every day or
 * once). A sentence that starts with the days starts with a capital. */
export function reminderSummary(days, hour, minute, words) {
  const vals = { time: timeText(hour, minute), words };
  let tpl;
  if (days === 'once') tpl = T('list.sumOnce');
  else if (days.length === 7) tpl = T('list.sumDaily');
  else if (isWorkdays(days)) { tpl = T('list.sumWeekdays'); vals.days = workdayRange(); }
  else { tpl = T('list.sumDays'); vals.days = daysSaid(days, false); }
  if (vals.days !== undefined && tpl.startsWith('{days}')) vals.days = sentenceStart(vals.days, S.lang);
  return { tpl, vals };
}
