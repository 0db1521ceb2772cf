// The page's repeating work: named tasks, each with its period, started in a
// fixed order whatever order they register in. A feature registers its task
// here instead of starting an interval of its own, so that every timer of the
// page is listed in one place and none runs twice.

/** The order in which the tasks start, whatever order they register in: the
 * wall-clock guard first, so that deadlines are moved back before anything
 * measures against them. Unlisted names start after these. */
const TASK_ORDER = Object.freeze(['guard', 'weather', 'pages', 'ticker', 'idle', 'dim']);

/** The registered tasks: { name, period, run, handle }. */
const tasks = [];
let started = false;

/** Registers `run` to be called every `period` ms under `name` (once: a name
 * already registered is refused). Starts at once when the tasks already run. */
export function addTask(name, period, run) {
  if (tasks.some((t) => t.name === name)) throw new Error('task already registered: ' + name);
  const task = { name, period, run, handle: null };
  tasks.push(task);
  tasks.sort((a, b) => rank(a.name) - rank(b.name));
  if (started) task.handle = setInterval(run, period);
}

function rank(name) {
  const i = TASK_ORDER.indexOf(name);
  return i < 0 ? TASK_ORDER.length : i;
}

/** Starts every registered task's interval, in the tasks' order (once). */
export function startTasks() {
  if (started) return;
  started = true;
  for (const t of tasks) t.handle = setInterval(t.run, t.period);
}

/** The tasks in their order, as [name, period] pairs. */
export function taskList() {
  return tasks.map((t) => [t.name, t.period]);
}
