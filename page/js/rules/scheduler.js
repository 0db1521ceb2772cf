// The page's repeating work: named tasks, each with its period, run in a
// fixed order whatever order they register in. A feature registers its task
// here instead of starting an interval of its own, so that every timer of the
// page is listed in one place and none runs twice.
//
// Tasks that share a period share one interval (a "beat") and run one after
// the other in that order: the loop's four one-second tasks wake the page once
// a second, not four times, which is most of what the clock costs between
// flips.

/** The order in which the tasks run, whatever order they register in: the
 * wall-clock guard first, so that deadlines are moved back before anything
 * measures against them. Unlisted names run after these. */
const TASK_ORDER = Object.freeze(['guard', 'weather', 'pages', 'ticker', 'idle', 'dim']);

/** The registered tasks: { name, period, run }, in their order. */
const tasks = [];
/** One interval per period: period → its handle. */
const beats = new Map();
let started = false;

/** Registers `run` to be called every `period` ms under `name` (once: a name
 * already registered is refused). Runs from the next beat of its period when
 * the tasks already run. */
export function addTask(name, period, run) {
  if (tasks.some((t) => t.name === name)) throw new Error('task already registered: ' + name);
  tasks.push({ name, period, run });
  tasks.sort((a, b) => rank(a.name) - rank(b.name));
  if (started) startBeat(period);
}

function rank(name) {
  const i = TASK_ORDER.indexOf(name);
  return i < 0 ? TASK_ORDER.length : i;
}

/** Starts the interval of one period, unless it runs already. */
function startBeat(period) {
  if (beats.has(period)) return;
  beats.set(period, setInterval(() => runBeat(period), period));
}

/** Runs every task of one period, in order. A task that throws does not keep
 * the others from running; its error is still reported, as it would be from an
 * interval of its own. */
function runBeat(period) {
  for (const t of tasks) {
    if (t.period !== period) continue;
    try {
      t.run();
    } catch (err) {
      setTimeout(() => { throw err; }, 0);
    }
  }
}

/** Starts the beats of every registered task, in the tasks' order (once). */
export function startTasks() {
  if (started) return;
  started = true;
  for (const t of tasks) startBeat(t.period);
}

/** The tasks in their order, as [name, period] pairs. */
export function taskList() {
  return tasks.map((t) => [t.name, t.period]);
}
