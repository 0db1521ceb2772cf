// The page's repeating work without a browser: named tasks start in one fixed
// order whatever order they register in, each at its own period, and a name
// is taken once. Time is node:test's mock clock.
import { test, mock, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';

let loads = 0;
/** A fresh copy of the scheduler, with no task registered and none started. */
function freshScheduler() {
  loads += 1;
  return import(`../../page/js/scheduler.js?load=${loads}`);
}

/** The periods setInterval was asked for, in the order it was asked. */
let started;
beforeEach(() => {
  mock.timers.enable({ apis: ['setInterval'] });
  started = [];
  const mocked = globalThis.setInterval;
  globalThis.setInterval = (fn, ms) => { started.push(fn.taskName); return mocked(fn, ms); };
});
afterEach(() => { mock.timers.reset(); });

/** A task body that counts its runs and tells setInterval whose it is. */
function counter(name, runs) {
  const fn = () => { runs[name] = (runs[name] || 0) + 1; };
  fn.taskName = name;
  return fn;
}

/** Periods of this test's own, different enough to tell the tasks apart. */
const PERIODS = { guard: 1000, weather: 600000, pages: 1000, ticker: 1000, idle: 5000, dim: 60000 };

test('tasks start in the order guard, weather, pages, ticker, idle, dim whatever order they register in', async () => {
  const { addTask, startTasks, taskList } = await freshScheduler();
  const runs = {};
  for (const name of ['dim', 'ticker', 'later', 'idle', 'weather', 'guard', 'pages']) {
    addTask(name, PERIODS[name] || 2000, counter(name, runs));
  }
  assert.deepEqual(started, [], 'nothing runs before the start');
  assert.deepEqual(taskList(), [['guard', 1000], ['weather', 600000], ['pages', 1000], ['ticker', 1000], ['idle', 5000],
    ['dim', 60000], ['later', 2000]], 'names the order does not list come last');
  startTasks();
  assert.deepEqual(started, ['guard', 'weather', 'pages', 'ticker', 'idle', 'dim', 'later']);
  startTasks();
  assert.equal(started.length, 7, 'a second start starts nothing twice');

  // Each runs at its own period.
  mock.timers.tick(999);
  assert.deepEqual(runs, {});
  mock.timers.tick(1);
  assert.deepEqual(runs, { guard: 1, pages: 1, ticker: 1 });
  mock.timers.tick(59000);
  assert.deepEqual(runs, { guard: 60, pages: 60, ticker: 60, later: 30, idle: 12, dim: 1 });
  mock.timers.tick(540000);
  assert.deepEqual(runs, { guard: 600, pages: 600, ticker: 600, later: 300, idle: 120, dim: 10, weather: 1 });
});

test('a second registration of a name is refused and changes nothing', async () => {
  const { addTask, startTasks, taskList } = await freshScheduler();
  const runs = {};
  addTask('guard', 1000, counter('guard', runs));
  assert.throws(() => addTask('guard', 10, counter('guard', runs)), /already registered: guard/);
  assert.deepEqual(taskList(), [['guard', 1000]]);
  startTasks();
  mock.timers.tick(1000);
  assert.deepEqual(runs, { guard: 1 }, 'only the first registration runs');
});

test('a task registered after the start starts at once, at its period', async () => {
  const { addTask, startTasks, taskList } = await freshScheduler();
  const runs = {};
  addTask('idle', 5000, counter('idle', runs));
  startTasks();
  mock.timers.tick(2000);
  addTask('guard', 1000, counter('guard', runs));
  assert.deepEqual(started, ['idle', 'guard']);
  assert.deepEqual(taskList().map(([name]) => name), ['guard', 'idle'], 'listed in the fixed order');
  mock.timers.tick(3000);
  assert.deepEqual(runs, { guard: 3, idle: 1 });
});
