// Summer time: the clock across the spring and autumn changes of 2026 in
// Berlin and New York. The faces just before and after each change and a
// minute later, every tick 12 ms past a minute of real time, one minute
// apart (none stuck for an hour, none doubled), no repair by the guard, the
// change itself not taken for a wall clock set back, and a reminder on the
// day ringing at its local time (once, where the autumn repeats its hour).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, clockFaces, js, STILL } from './harness.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

const MIN = 60000;

// Records the wall-clock time of every tick and every repair by the guard from now on.
function watchTicks(page) {
  return page.evaluate(() => {
    window.ticks = [];
    const t = window.tick;
    window.tick = function () { window.ticks.push(Date.now()); return t(); };
    window.restarts = 0;
    const r = window.restart;
    window.restart = function (a) { window.restarts++; return r(a); };
  });
}

/** What the clock shows and says, the reminder's alert, and the deadlines a set-back would move. */
const SHOWN = `({ faces: digits.slice(0, 4).map((m) => m.val).join(''), say: document.getElementById('say').textContent,
  alert: currentAlert() && currentAlert().text, boardAt, idleAt })`;

// `change` is the instant (UTC) of the change; before → after the local faces
// on either side of it; `rem` a reminder line due at the first minute after it.
// In autumn the repeated hour's first minute came once already, an hour
// before the change: the page is loaded just before that, so that the
// reminder rings then and must not ring again when the hour repeats.
const rows = [
  { name: 'Berlin, spring: 01:59 CET → 03:00 CEST', zone: 'Europe/Berlin', change: '2026-03-29T01:00:00Z',
    before: '0159', after: '0300', next: '0301', rem: '03:00 SPRING' },
  { name: 'Berlin, autumn: 02:59 CEST → 02:00 CET', zone: 'Europe/Berlin', change: '2026-10-25T01:00:00Z',
    before: '0259', after: '0200', next: '0201', rem: '02:00 AUTUMN', repeat: true },
  { name: 'New York, spring: 01:59 EST → 03:00 EDT', zone: 'America/New_York', change: '2026-03-08T07:00:00Z',
    before: '0159', after: '0300', next: '0301', rem: '03:00 SPRING' },
  { name: 'New York, autumn: 01:59 EDT → 01:00 EST', zone: 'America/New_York', change: '2026-11-01T06:00:00Z',
    before: '0159', after: '0100', next: '0101', rem: '01:00 AUTUMN', repeat: true },
];

for (const r of rows) {
  test(`summer time: ${r.name}`, async () => {
    const change = Date.parse(r.change);
    const text = r.rem.slice(6);
    const stored = { ...STILL, lang: 'en', seen: true, h24: true, h24Chosen: true, pages: 'clock', custom: r.rem };
    // Half a second into a second: the page's every-second tasks run then,
    // well away from the minute's tick 12 ms past it.
    const start = (r.repeat ? change - 60 * MIN - 30000 : change - 90000) + 500;
    const { page, errors } = await env.open({ time: start, zone: r.zone, stored });
    await page.clock.runFor(200);
    if (r.repeat) {
      // The first time round: the reminder rings at its minute.
      await page.clock.runFor(29000);
      assert.equal(await js(page, 'currentAlert()'), null, 'nothing due before the minute');
      await page.clock.runFor(1200);
      assert.equal(await js(page, 'currentAlert() && currentAlert().text'), text, 'rings the first time round');
      await js(page, 'ackAlert()');
      // On to the last minute and a half before the change.
      await page.clock.fastForward(change - 90000 + 500 - await js(page, 'Date.now()'));
      await page.clock.runFor(1500);
    }
    await watchTicks(page);
    const first = await js(page, SHOWN);

    // Just before the change.
    await page.clock.runFor(change - 30000 + 500 - await js(page, 'Date.now()'));
    let s = await js(page, SHOWN);
    assert.equal(s.faces, r.before, 'before');
    assert.equal(s.say, `${Number(r.before.slice(0, 2))}:${r.before.slice(2)}`);
    // A second before the change, nothing has rung.
    await page.clock.runFor(29000);
    assert.equal(await js(page, 'currentAlert()'), null);

    // Just after it.
    await page.clock.runFor(1100);
    s = await js(page, SHOWN);
    assert.equal(s.faces, r.after, 'after');
    assert.equal(s.say, `${Number(r.after.slice(0, 2))}:${r.after.slice(2)}`);
    if (r.repeat) assert.equal(s.alert, null, 'the repeated hour does not ring the reminder again');
    else assert.equal(s.alert, text, 'the reminder rings at its local time');

    // A minute later.
    await page.clock.runFor(MIN);
    s = await js(page, SHOWN);
    assert.equal(s.faces, r.next, 'the next minute');

    const ticks = await js(page, 'window.ticks');
    // (The tick armed before the recorder was installed, a minute before the change, is not counted.)
    assert.deepEqual(ticks.map((t) => new Date(t).toISOString()), [0, 1].map((k) => new Date(change + k * MIN + 12).toISOString()),
      'one tick 12 ms past each minute of real time');
    assert.equal(await js(page, 'window.restarts'), 0, 'the guard found every face right');
    // The change is not a wall clock set back: nothing kept in wall-clock time moved.
    assert.deepEqual([s.boardAt, s.idleAt], [first.boardAt, first.idleAt]);
    assert.deepEqual(errors, []);
  });
}
