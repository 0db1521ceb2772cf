// The page's repeating work without a browser: named tasks run in one fixed
// order whatever order they register in, each at its own period, tasks of one
// period on one interval, and a name is taken once. Time is node:test's mock
// clock.
import { test, mock, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';

let loads = 0;
/** A fresh copy of the scheduler, with no task registered and none started. */
function freshScheduler() {
  loads += 1;
  return import(`../../page/js/rules/scheduler.js?load=${loads}`);
}

/** The periods setInterval was asked for, in the order it was asked. */
let intervals;
beforeEach(() => {
  mock.timers.enable({ apis: ['setInterval', 'setTimeout'] });
  intervals = [];
  const mocked = globalThis.setInterval;
  globalThis.setInterval = (fn, ms) => { intervals.push(ms); return mocked(fn, ms); };
});
afterEach(() => { mock.timers.reset(); });

/** A task body that counts its runs and notes the order in which tasks ran. */
function counter(name, runs, order = []) {
  return () => { runs[name] = (runs[name] || 0) + 1; order.push(name); };
}

/** Periods of this test's own, different enough to tell the tasks apart. */
const PERIODS = { guard: 1000, weather: 600000, pages: 1000, ticker: 1000, idle: 5000, dim: 60000 };

test('tasks run in the order guard, weather, pages, ticker, idle, dim whatever order they register in', async () => {
  const { addTask, startTasks, taskList } = await freshScheduler();
  const runs = {};
  const order = [];
  for (const name of ['dim', 'ticker', 'later', 'idle', 'weather', 'guard', 'pages']) {
    addTask(name, PERIODS[name] || 2000, counter(name, runs, order));
  }
  assert.deepEqual(intervals, [], 'nothing runs before the start');
  assert.deepEqual(taskList(), [['guard', 1000], ['weather', 600000], ['pages', 1000], ['ticker', 1000], ['idle', 5000],
    ['dim', 60000], ['later', 2000]], 'names the order does not list come last');
  startTasks();
  assert.deepEqual(intervals, [1000, 600000, 5000, 60000, 2000], 'one interval per period, in the tasks\' order');
  startTasks();
  assert.equal(intervals.length, 5, 'a second start starts nothing twice');

  // Each runs at its own period; tasks of one period in their order.
  mock.timers.tick(999);
  assert.deepEqual(runs, {});
  mock.timers.tick(1);
  assert.deepEqual(order, ['guard', 'pages', 'ticker']);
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

test('a task registered after the start joins its period\'s beat, or starts one', async () => {
  const { addTask, startTasks, taskList } = await freshScheduler();
  const runs = {};
  const order = [];
  addTask('idle', 5000, counter('idle', runs, order));
  addTask('ticker', 1000, counter('ticker', runs, order));
  startTasks();
  mock.timers.tick(2000);
  addTask('guard', 1000, counter('guard', runs, order));
  addTask('dim', 60000, counter('dim', runs, order));
  assert.deepEqual(intervals, [1000, 5000, 60000], 'the one-second beat is shared, the minute gets its own');
  assert.deepEqual(taskList().map(([name]) => name), ['guard', 'ticker', 'idle', 'dim'], 'listed in the fixed order');
  order.length = 0;
  mock.timers.tick(1000);
  assert.deepEqual(order, ['guard', 'ticker'], 'the late guard runs first on the shared beat');
  mock.timers.tick(2000);
  assert.deepEqual(runs, { guard: 3, ticker: 5, idle: 1 });
});

test('a task that throws does not keep the rest of its beat from running', async () => {
  const { addTask, startTasks } = await freshScheduler();
  const runs = {};
  const thrown = [];
  addTask('guard', 1000, () => { throw new Error('guard broke'); });
  addTask('pages', 1000, counter('pages', runs));
  startTasks();
  // The error is thrown again from a timeout of its own, where the page's error
  // handling sees it; catch it there.
  const mocked = globalThis.setTimeout;
  globalThis.setTimeout = (fn, ms) => mocked(() => { try { fn(); } catch (e) { thrown.push(e.message); } }, ms);
  mock.timers.tick(1000);
  mock.timers.tick(0);
  globalThis.setTimeout = mocked;
  assert.deepEqual(runs, { pages: 1 });
  assert.deepEqual(thrown, ['guard broke']);
});
