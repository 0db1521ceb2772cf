// The arithmetic of screen protection, free of the DOM: the closed path the
// picture drifts along, one drift step, the pull-in after the window shrinks,
// the drift amplitude from its style value, and the black veil's opacity.

/** The closed drift path, in units of the amplitude (back to the first point at the end). */
export const DRIFT_PATH = Object.freeze([[-1, -0.6], [1, -1], [0.6, 1], [-1, 0.7]].map((p) => Object.freeze(p)));

/** The path's perimeter in units of the amplitude. */
export const PATH_LENGTH = DRIFT_PATH.reduce((sum, p, i) => {
  const q = DRIFT_PATH[(i + 1) % DRIFT_PATH.length];
  return sum + Math.hypot(q[0] - p[0], q[1] - p[1]);
}, 0);

/** A drift record: offsets in px from the centre and a phase in [0, 1). */
export function driftRecord(phase) {
  return { x: 0, y: 0, f: phase };
}

/** The path's point at phase f (its fractional part of the way round), in units. */
export function pathPoint(f) {
  let left = (f - Math.floor(f)) * PATH_LENGTH;
  for (let i = 0; i < DRIFT_PATH.length; i++) {
    const p = DRIFT_PATH[i];
    const q = DRIFT_PATH[(i + 1) % DRIFT_PATH.length];
    const len = Math.hypot(q[0] - p[0], q[1] - p[1]);
    if (left <= len || i === DRIFT_PATH.length - 1) {
      const t = Math.min(1, left / len);
      return [p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t];
    }
    left -= len;
  }
  return [DRIFT_PATH[0][0], DRIFT_PATH[0][1]];
}

/** The length of one drift step for an amplitude: a sixth of it, 4 to 8 px. */
export function driftStepPx(amp) {
  return Math.min(8, Math.max(4, Math.round(amp / 6)));
}

/** Moves a record one step along the path: straight toward its target by at
 * most one step; a record that has reached its target moves the target on
 * along the path first. Offsets stay whole px. */
export function driftStep(rec, amp) {
  if (!(amp > 0)) return;
  const step = driftStepPx(amp);
  let [tx, ty] = pathPoint(rec.f);
  tx *= amp;
  ty *= amp;
  if (Math.hypot(tx - rec.x, ty - rec.y) <= 1) {
    rec.f = (rec.f + step / (PATH_LENGTH * amp)) % 1;
    [tx, ty] = pathPoint(rec.f);
    tx *= amp;
    ty *= amp;
  }
  const dx = tx - rec.x;
  const dy = ty - rec.y;
  const dist = Math.hypot(dx, dy);
  const k = dist > step ? step / dist : 1;
  rec.x = Math.round(rec.x + dx * k) + 0;
  rec.y = Math.round(rec.y + dy * k) + 0;
}

/** Pulls a record's offsets within ± limit px; true when it moved. */
export function clampDrift(rec, limit) {
  const x = Math.min(limit, Math.max(-limit, rec.x));
  const y = Math.min(limit, Math.max(-limit, rec.y));
  const moved = x !== rec.x || y !== rec.y;
  rec.x = x;
  rec.y = y;
  return moved;
}

/** The amplitude in px: the style value (in vmin, e.g. "3.4vmin") of the
 * smaller side of a width × height window; 0 when the value is unusable. */
export function amplitudePx(value, width, height) {
  const n = parseFloat(String(value));
  if (!(n > 0) || !(width > 0) || !(height > 0)) return 0;
  return (n / 100) * Math.min(width, height);
}

/** Night hours: from 23:00 to 07:00. */
export function isNight(hour) {
  return hour >= 23 || hour < 7;
}

/** The veil's opacity: 1 − brightness × the strongest dimming in force (0.72
 * at night, 0.5 when idle); night and idle do not multiply. */
export function veilLevel(bright, night, idleDimmed, hour) {
  // The settings keep brightness in range; a value that is no number at all
  // must not black the clock out.
  const b = Number(bright);
  const f = (Number.isFinite(b) ? Math.min(100, Math.max(0, b)) : 100) / 100;
  let dim = 1;
  if (night && isNight(hour)) dim = Math.min(dim, 0.72);
  if (idleDimmed) dim = Math.min(dim, 0.5);
  return 1 - f * dim;
}
