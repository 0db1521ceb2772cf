// Texts the list editor shows for reminders, with no DOM: the time in the
// clock's 12- or 24-hour form with the language's word for the half of the
// day, and the days a reminder rings on.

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
