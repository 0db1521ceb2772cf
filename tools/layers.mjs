#!/usr/bin/env node
// The page's modules stand in layers, one folder each, lowest first:
//
//   rules/ (1)  state/ (2)  display/ (3)  features/ (4)  controls/ (5)  and the
//   folder itself (6: the entry and the surface that wires everything together).
//
// A module imports only from its own layer or lower ones, so a lower layer can
// be read, tested and changed without the ones above it. Small import cycles
// (a module and its close helpers) are tolerated; a cycle of more modules than
// that knots a whole area together and is refused.
//
//   node tools/layers.mjs [dir]      (dir defaults to page/js)
//
// prints the upward imports and the large cycles and exits 1 if there are any.
// The packer runs the same check before it bundles (see assertLayered).

import { readFileSync, readdirSync, existsSync, statSync } from 'node:fs';
import { dirname, join, resolve, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

// The parser comes from the project's npm packages; in a fresh clone they are not there until
// `npm ci` (or scripts/deps) has run, and a bare "cannot find package" would not say so.
const [acorn, walk] = await Promise.all([import('acorn'), import('acorn-walk')]).catch((e) => {
  if (e?.code !== 'ERR_MODULE_NOT_FOUND') throw e;
  process.stderr.write('layers: the npm packages are not installed; run `npm ci` (or scripts/deps) in the project root first\n');
  process.exit(2);
});

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');

/** The layer folders, lowest first; a module directly in the folder is above them all. */
export const LAYERS = ['rules', 'state', 'display', 'features', 'controls'];
export const TOP_LAYER = LAYERS.length + 1;
export const MAX_CYCLE = 4;

/** Every .js file under dir, as paths relative to it with "/" separators, sorted. */
export function jsFiles(dir, sub = '') {
  const out = [];
  for (const entry of readdirSync(join(dir, sub), { withFileTypes: true })) {
    const rel = sub ? `${sub}/${entry.name}` : entry.name;
    if (entry.isDirectory()) out.push(...jsFiles(dir, rel));
    else if (entry.isFile() && entry.name.endsWith('.js')) out.push(rel);
  }
  return out.sort();
}

/** A module's syntax tree; a syntax error names the module. */
export function parseModule(source, path = 'module') {
  try {
    return acorn.parse(source, { ecmaVersion: 'latest', sourceType: 'module' });
  } catch (e) {
    throw new Error(`${path}: ${e.message}`);
  }
}

/** The literal specifiers a module imports or re-exports from, static or dynamic. */
function specifiers(source, path) {
  const ast = parseModule(source, path);
  const out = [];
  const literal = (n) => {
    if (!n) return;
    if (n.type === 'Literal' && typeof n.value === 'string') out.push(n.value);
    else if (n.type === 'TemplateLiteral' && n.expressions.length === 0) out.push(n.quasis[0].value.cooked);
  };
  walk.full(ast, (n) => {
    if (n.type === 'ImportDeclaration' || n.type === 'ExportAllDeclaration' ||
      (n.type === 'ExportNamedDeclaration' && n.source)) literal(n.source);
    else if (n.type === 'ImportExpression') literal(n.source);
  });
  return out;
}

/** The page's import graph: modules (paths relative to dir) and the edges
 * between them. Bare specifiers (packages) and files that are not modules
 * under dir (data, anything outside) are not part of it; a relative import of
 * a .js file under dir that does not exist is an error. */
export function importGraph(dir) {
  const base = resolve(dir);
  const modules = jsFiles(base);
  const known = new Set(modules);
  const seen = new Set();
  const edges = [];
  for (const from of modules) {
    const file = join(base, from);
    for (const specifier of specifiers(readFileSync(file, 'utf8'), from)) {
      if (!specifier.startsWith('./') && !specifier.startsWith('../')) continue;
      const target = resolve(dirname(file), specifier);
      const rel = relative(base, target).split(sep).join('/');
      if (rel.startsWith('../') || !rel.endsWith('.js')) continue;
      if (!known.has(rel)) throw new Error(`${from}: imports ${specifier}, which is not a module under ${dir}`);
      const key = `${from}\n${rel}`;
      if (seen.has(key)) continue;
      seen.add(key);
      edges.push({ from, to: rel });
    }
  }
  return { modules, edges };
}

/** The layer of a module from its folder (a path relative to the page's
 * folder); a module anywhere else has no layer and is an error. */
export function layerOf(path) {
  const parts = path.split(/[\\/]/);
  if (parts.length === 1) return TOP_LAYER;
  const i = LAYERS.indexOf(parts[0]);
  if (i < 0) throw new Error(`${path}: not in a layer folder (${LAYERS.join(', ')}, or the top)`);
  return i + 1;
}

/** The strongly connected components of the graph (Tarjan), each sorted. */
function components(modules, edges) {
  const next = new Map(modules.map((m) => [m, []]));
  for (const { from, to } of edges) next.get(from).push(to);
  const index = new Map();
  const low = new Map();
  const stack = [];
  const onStack = new Set();
  const out = [];
  let counter = 0;
  const visit = (v) => {
    index.set(v, counter);
    low.set(v, counter++);
    stack.push(v);
    onStack.add(v);
    for (const w of next.get(v)) {
      if (!index.has(w)) {
        visit(w);
        low.set(v, Math.min(low.get(v), low.get(w)));
      } else if (onStack.has(w)) {
        low.set(v, Math.min(low.get(v), index.get(w)));
      }
    }
    if (low.get(v) === index.get(v)) {
      const scc = [];
      let w;
      do { w = stack.pop(); onStack.delete(w); scc.push(w); } while (w !== v);
      out.push(scc.sort());
    }
  };
  for (const m of modules) if (!index.has(m)) visit(m);
  return out;
}

/** The check: upward imports, cycles of more than maxCycle modules, the size
 * of the largest cycle (0 if none) and how many modules stand in any cycle.
 * A module outside the layer folders throws, naming every such module. */
export function checkLayers(dir, { maxCycle = MAX_CYCLE } = {}) {
  const { modules, edges } = importGraph(dir);
  const unplaced = modules.filter((m) => { try { layerOf(m); return false; } catch { return true; } });
  if (unplaced.length) {
    throw new Error(`not in a layer folder (${LAYERS.join(', ')}, or the top): ${unplaced.join(', ')}`);
  }
  const upward = edges
    .map(({ from, to }) => ({ from, to, fromLayer: layerOf(from), toLayer: layerOf(to) }))
    .filter((e) => e.toLayer > e.fromLayer);
  const loops = components(modules, edges).filter((c) => c.length > 1);
  const cycles = loops.filter((c) => c.length > maxCycle)
    .sort((a, b) => b.length - a.length || a[0].localeCompare(b[0]));
  return {
    upward,
    cycles,
    largest: Math.max(0, ...loops.map((c) => c.length)),
    inCycles: loops.reduce((n, c) => n + c.length, 0),
  };
}

/** What is wrong, one line each; empty when the check passes. */
export function layerProblems({ upward, cycles }, { maxCycle = MAX_CYCLE } = {}) {
  return [
    ...upward.map((e) => `upward import: ${e.from} (layer ${e.fromLayer}) imports ${e.to} (layer ${e.toLayer})`),
    ...cycles.map((c) => `import cycle of ${c.length} modules (more than ${maxCycle}): ${c.join(', ')}`),
  ];
}

/** Whether dir has been put in layers yet: a page folder without a single
 * layer folder is still flat, and the check does not apply to it. */
export function isLayered(dir) {
  return LAYERS.some((name) => existsSync(join(dir, name)) && statSync(join(dir, name)).isDirectory());
}

/** Throws, listing every problem, when a layered dir breaks the layers. */
export function assertLayered(dir, options = {}) {
  if (!isLayered(dir)) return;
  const problems = layerProblems(checkLayers(dir, options), options);
  if (problems.length) throw new Error(`the page's modules break their layers:\n  ${problems.join('\n  ')}`);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const dir = resolve(process.argv[2] || join(ROOT, 'page/js'));
  try {
    const result = checkLayers(dir);
    const problems = layerProblems(result);
    for (const line of problems) process.stdout.write(`${line}\n`);
    process.stdout.write(`largest cycle: ${result.largest} modules; modules in cycles: ${result.inCycles}\n`);
    process.exit(problems.length ? 1 : 0);
  } catch (e) {
    process.stderr.write(`layers: ${e.message}\n`);
    process.exit(1);
  }
}
