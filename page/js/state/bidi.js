// Display order for single lines of mixed-direction text. Strip and board
// modules show one face per cell, so a line of Hebrew, Arabic or Urdu (or one
// that mixes them with Latin words and numbers) is put into display order
// before it is cut into cells: per character in letter languages, per word in
// word languages. This is a compact form of the Unicode bidirectional
// algorithm for one line without explicit embeddings, overrides or isolates;
// those controls are set aside like the other boundary neutrals.
//
// Classes, one letter each: L strong left-to-right, R strong right-to-left,
// A Arabic letter, E European number, N Arabic number, S European separator,
// T European terminator, C common separator, M non-spacing mark, B boundary
// neutral (set aside), W white space, O other neutral.

import { boardLang } from './layouts.js';

// BEGIN bidi classes (written by tools/gen_bidi_classes.mjs)
// From the Unicode Character Database 15.0 (UnicodeData.txt and
// extracted/DerivedBidiClass.txt of Debian's unicode-data package), copyright
// Unicode, Inc., under the Unicode License (https://www.unicode.org/license.txt);
// modified: Unicode classes folded into the page's twelve and stored as runs,
// "<first code unit in base 36><class>", each lasting up to the next.
const BIDI_RUNS =
  '0B9WeBsWxOzT12O17S18C19S1aC1cE1mC1nO1tL2jO2pL3fO3jB3pW3qB4gC4hO4iT4mO4qL4rO4tB4uO4wT4yE50O51L52O' +
  '55E56L57O5cL5zO60L6vO6wLjdOjfLjmOk0Lk2OkgLklOkuLkvOlcMogLokOomLouOovLp0Op2Lp3Op4Ls6Os7Lw3MwaL13e' +
  'O13fL13hO13jT13kR13lM14uR14vM14wR14xM14zR150M152R153M154R16oN16uO16wA16xT16zA170C171A172O174M17f' +
  'A18rM19cN19mT19nN19pA19sM19tA1cmM1ctN1cuO1cvM1d1A1d3M1d5O1d6M1daA1dcE1dmA1e9M1eaA1f4M1fvA1ieM1ip' +
  'A1j4R1kbM1kkR1kmO1kqR1ktM1kuR1liM1lmR1lnM1lwR1lxM1m0R1m1M1m6R1ndM1ngR1nkA1owN1oyA1p4M1pcA1qiM1r6' +
  'N1r7M1s3L1tmM1tnL1toM1tpL1ttM1u1L1u5M1u6L1u9M1ugL1uqM1usL1vlM1vmL1x8M1x9L1xdM1xhL1xpM1xqL1yaM1yc' +
  'L1yqT1ysL1yzT1z0L1z2M1z3L1z5M1z7L20sM20tL20xM20zL213M215L217M21aL21dM21eL228M22aL22dM22eL22pM22r' +
  'L24cM24dL24hM24mL24nM24pL24tM24uL25eM25gL25tT25uL262M268L269M26aL27wM27xL27zM280L281M285L28dM28e' +
  'L28lM28nL28yM290L29uM29vL2bkM2blL2bxM2byL2czO2d5T2d6O2d7L2dcM2ddL2dgM2dhL2f0M2f1L2f2M2f5L2faM2fd' +
  'L2feM2fiL2fpM2frL2g2M2g4L2goO2gvL2gxM2gyL2ikM2ilL2j0M2j2L2jmM2joL2kgM2kiL2m3M2m5L2m9M2mdL2mlM2mm' +
  'L2n6M2n8L2o1M2o2L2q2M2q3L2qaM2qdL2qeM2qfL2sxM2syL2t0M2t7L2tbT2tcL2tjM2trL2whM2wiL2wkM2wtL2x4M2xb' +
  'L2zcM2zeL305M306L307M308L309M30aO30eL31tM327L328M32dL32eM32gL32lM32wL32xM33xL346M347L371M375L376' +
  'M37cL37dM37fL37hM37jL388M38aL38eM38hL38xM391L39eM39fL39hM39jL39pM39qL3a5M3a6L3tpM3tsL3v4O3veL3y8' +
  'O3y9L4g0W4g1L4grO4gtL4k2M4k5L4kyM4l0L4luM4lwL4mqM4msL4okM4omL4onM4ouL4p2M4p3L4p5M4pgL4pnT4poL4pp' +
  'M4pqL4q8O4qiL4qoO4qzM4r2B4r3M4r4L4udM4ufL4vdM4veL4yoM4yrL4yvM4yxL4z6M4z7L4zdM4zgL4zkO4zlL4zoO4zq' +
  'L53yO54wL55jM55lL55nM55oL57aM57bL57cM57jL57kM57lL57mM57nL57pM57xL583M58dL58fM58gL59sM5anL5c0M5c4' +
  'L5dgM5dhL5diM5dnL5doM5dpL5duM5dvL5ezM5f8L5fkM5fmL5giM5gmL5goM5gqL5grM5guL5ieM5ifL5igM5iiL5ilM5im' +
  'L5inM5iqL5kcM5kkL5kmM5koL5owM5ozL5p0M5pdL5peM5plL5ppM5pqL5pwM5pxL5q0M5q2L5vkM5xcL69pO69qL69rO69u' +
  'L6a5O6a8L6alO6aoL6b1O6b4L6bhO6bjL6bkW6bvB6byL6bzR6c0O6coW6cqB6cvC6cwT6d1O6dgC6dhO6e7W6e8B6eoE6ep' +
  'L6esE6eyS6f0O6f3L6f4E6feS6fgO6fjL6g0T6hcM6i9L6ioO6iqL6irO6ivL6iwO6iyL6j8O6j9L6jaO6jdL6jiO6joL6jp' +
  'O6jqL6jrO6jsL6jtO6juL6jyT6jzL6kaO6kcL6kgO6klL6kqO6kuL6kwO6lcL6mhO6mkL6moO6qaS6qbT6qcO6yeL70bO711' +
  'L712O753L75sO763L76oO77sE78cL7aiO7n0L7n1O7wgL83kO8l0L8l2O8lyL8lzO8owL8v9O8vfL8vjM8vmL8vtO8w0L8zj' +
  'M8zkL928M934O95qL96oO97eL97fO99wL9a8O9g6L9gwO9h8L9hcW9hdO9hhL9hkO9i9L9iiM9imL9ioO9ipL9iuO9iwL9j1' +
  'O9j4L9llM9lnO9lpL9lsO9ltL9obO9ocL9tsO9usL9wdO9wfL9xsO9y8L9z0O9z3La0hOa0wLa18Oa1cLa5zOa63La8uOa8w' +
  'La9rOa9sLfcwOfeoLwi8OwjrLwstOwswLwvjMwvnOwvoMwvyOww0LwwuMwwwLwz4Mwz6LwzkOx0iLx3cOx3dLx6qMx6rLx6u' +
  'Mx6vLx6zMx70Lx7pMx7rLx7sOx7wMx7xLx88Tx8aLx9wOxa0Lxc4Mxc6LxcwMxdeLxdrMxdsLxeuMxf2LxfrMxg2LxhcMxhf' +
  'LxirMxisLxiuMxiyLxj0Mxj2Lxk5Mxk6Lxm1Mxm7Lxm9MxmbLxmdMxmfLxmrMxmsLxn0Mxn1LxocMxodLxpsMxptLxpuMxpx' +
  'LxpzMxq1Lxq6Mxq8Lxq9MxqaLxrgMxriLxrqMxrrLxuyOxv0LxydMxyeLxygMxyhLxylMxymL1dlpR1dlqM1dlrR1dm1S1dm' +
  '2R1dn4A1e0uO1e1cA1e4vO1e4wB1e5sA1e65O1e68M1e6oO1e6yL1e74M1e7kO1e8gC1e8hO1e8iC1e8jL1e8kO1e8lC1e8m' +
  'O1e8vT1e8wO1e8yS1e90O1e93L1e94O1e95T1e97O1e98L1e9cA1edbB1edcL1eddO1edfT1ediO1ednS1edoC1edpS1edqC' +
  '1edsE1ee2C1ee3O1ee9L1eezO1ef5L1efvO1eg6L1ejkT1ejmO1ejpT1ejrL1ejsO1ejzL1ek0B1ek9O1ekeB';
// END bidi classes

/** Class letters by number, as BIDI_TABLE stores them. */
const BIDI_LETTERS = 'LRAENSTCMBWO';

/** The class of every code unit, decoded once from BIDI_RUNS (64 KiB). */
const BIDI_TABLE = (function decodeBidiRuns(runs) {
  const table = new Uint8Array(0x10000);
  const re = /([0-9a-z]+)([A-Z])/g;
  let from = -1;
  let code = 0;
  let m;
  while ((m = re.exec(runs)) !== null) {
    const at = parseInt(m[1], 36);
    if (from >= 0) table.fill(code, from, at);
    from = at;
    code = BIDI_LETTERS.indexOf(m[2]);
  }
  if (from >= 0) table.fill(code, from);
  return table;
})(BIDI_RUNS);

/** Opening brackets and the closing bracket each is paired with. */
const BIDI_PAIRS = {
  '(': ')', '[': ']', '{': '}', '\u2045': '\u2046', '\u207D': '\u207E', '\u208D': '\u208E',
  '\u2329': '\u232A', '\u3008': '\u3009', '\u300A': '\u300B', '\u300C': '\u300D',
  '\u300E': '\u300F', '\u3010': '\u3011', '\u3014': '\u3015', '\uFF08': '\uFF09',
  '\uFF3B': '\uFF3D', '\uFF5B': '\uFF5D',
};
const BIDI_CLOSERS = Object.fromEntries(Object.entries(BIDI_PAIRS).map(([o, c]) => [c, o]));

/** Characters drawn as their mirror image inside right-to-left runs. */
const BIDI_MIRROR = (function mirrorTable(pairs) {
  const m = {};
  for (const p of pairs) { m[p[0]] = p[1]; m[p[1]] = p[0]; }
  return m;
})(['()', '<>', '[]', '{}', '\u00AB\u00BB', '\u2039\u203A', '\u2045\u2046', '\u207D\u207E',
  '\u208D\u208E', '\u2264\u2265', '\u2329\u232A', '\u3008\u3009', '\u300A\u300B', '\u300C\u300D',
  '\u300E\u300F', '\u3010\u3011', '\u3014\u3015', '\uFF08\uFF09', '\uFF1C\uFF1E', '\uFF3B\uFF3D',
  '\uFF5B\uFF5D']);

/** Text that needs the algorithm at all in a left-to-right line. */
const BIDI_RTL_CHARS = /[\u0590-\u08FF\u200F\uFB1D-\uFDFF\uFE70-\uFEFE]/;

/** Bracket pairing gives up at this depth, as the reference algorithm does. */
const BIDI_MAX_DEPTH = 63;

/** The class of the code unit at i (surrogate halves are L). */
export function bidiClass(text, i) {
  return BIDI_LETTERS[BIDI_TABLE[text.charCodeAt(i)]];
}

// Class numbers, in the order of BIDI_LETTERS.
const BC_L = 0, BC_R = 1, BC_A = 2, BC_E = 3, BC_N = 4, BC_S = 5, BC_T = 6, BC_C = 7,
  BC_M = 8, BC_B = 9, BC_W = 10, BC_O = 11;

/** Direction used when resolving neutrals: L, or R for R and both numbers;
 * -1 for anything else. */
function bidiStrong(t) {
  if (t === BC_L) return BC_L;
  if (t === BC_R || t === BC_E || t === BC_N) return BC_R;
  return -1;
}

/** One embedding level per code unit of a line whose paragraph level is 1
 * when rtl, else 0. */
export function bidiLevels(text, rtl) {
  text = String(text);
  const n = text.length;
  const p = rtl ? 1 : 0;
  const e = rtl ? BC_R : BC_L;
  const orig = new Uint8Array(n);
  for (let i = 0; i < n; i++) orig[i] = BIDI_TABLE[text.charCodeAt(i)];
  // A minus sign in front of a number stays with it.
  const cls = orig.slice();
  for (let i = 0; i + 1 < n; i++) {
    if (text.charCodeAt(i) === 0x2d && orig[i + 1] === BC_E &&
        (i === 0 || orig[i - 1] === BC_W || orig[i - 1] === BC_O || orig[i - 1] === BC_C)) cls[i] = BC_T;
  }
  // Boundary neutrals are set aside; the rest resolve in order.
  const at = new Uint32Array(n);
  let m = 0;
  for (let i = 0; i < n; i++) if (cls[i] !== BC_B) at[m++] = i;
  const t = new Uint8Array(m);
  for (let k = 0; k < m; k++) t[k] = cls[at[k]];

  // Marks take the type of what they follow.
  for (let k = 0; k < m; k++) if (t[k] === BC_M) t[k] = k ? t[k - 1] : e;

  // Numbers after an Arabic letter are Arabic numbers; Arabic letters are R.
  let last = e;
  for (let k = 0; k < m; k++) {
    const v = t[k];
    if (v === BC_L || v === BC_R || v === BC_A) last = v;
    else if (v === BC_E && last === BC_A) t[k] = BC_N;
  }
  for (let k = 0; k < m; k++) if (t[k] === BC_A) t[k] = BC_R;

  // One separator between two numbers joins them.
  for (let k = 1; k + 1 < m; k++) {
    const v = t[k];
    if ((v === BC_S || v === BC_C) && t[k - 1] === BC_E && t[k + 1] === BC_E) t[k] = BC_E;
    else if (v === BC_C && t[k - 1] === BC_N && t[k + 1] === BC_N) t[k] = BC_N;
  }

  // Terminators next to a number join it; other separators become neutral.
  for (let k = 0; k < m;) {
    if (t[k] !== BC_T) { k++; continue; }
    let j = k;
    while (j < m && t[j] === BC_T) j++;
    if ((k > 0 && t[k - 1] === BC_E) || (j < m && t[j] === BC_E)) t.fill(BC_E, k, j);
    k = j;
  }
  for (let k = 0; k < m; k++) if (t[k] === BC_S || t[k] === BC_T || t[k] === BC_C) t[k] = BC_O;

  // European numbers in a left-to-right context act as L.
  last = e;
  for (let k = 0; k < m; k++) {
    const v = t[k];
    if (v === BC_L || v === BC_R) last = v;
    else if (v === BC_E && last === BC_L) t[k] = BC_L;
  }

  bidiBrackets(text, at, m, t, cls, e);

  // Runs of neutrals take the direction around them when both sides agree.
  for (let k = 0; k < m;) {
    if (t[k] !== BC_O && t[k] !== BC_W) { k++; continue; }
    let j = k;
    while (j < m && (t[j] === BC_O || t[j] === BC_W)) j++;
    const before = k > 0 ? bidiStrong(t[k - 1]) : e;
    const after = j < m ? bidiStrong(t[j]) : e;
    t.fill(before >= 0 && before === after ? before : e, k, j);
    k = j;
  }

  const levels = new Array(n);
  let kk = 0;
  for (let i = 0; i < n; i++) {
    if (kk < m && at[kk] === i) {
      const v = t[kk++];
      if (p === 1) levels[i] = v === BC_R ? 1 : 2;
      else levels[i] = v === BC_R ? 1 : (v === BC_E || v === BC_N) ? 2 : 0;
    } else {
      levels[i] = i ? levels[i - 1] : p;
    }
  }
  for (let i = n - 1; i >= 0 && (orig[i] === BC_W || orig[i] === BC_B); i--) levels[i] = p;
  return levels;
}

/** Resolves paired brackets among the neutrals (t[k] is the type of the
 * character at at[k], for k below m). */
function bidiBrackets(text, at, m, t, cls, e) {
  let stack = null;
  let pairs = null;
  for (let k = 0; k < m; k++) {
    if (t[k] !== BC_O) continue;
    const ch = text[at[k]];
    if (BIDI_PAIRS[ch] !== undefined) {
      if (!stack) stack = [];
      if (stack.length === BIDI_MAX_DEPTH) break;
      stack.push(k);
    } else if (stack && BIDI_CLOSERS[ch] !== undefined) {
      const want = BIDI_CLOSERS[ch];
      for (let s = stack.length - 1; s >= 0; s--) {
        if (text[at[stack[s]]] === want) {
          (pairs || (pairs = [])).push([stack[s], k]);
          stack.length = s;
          break;
        }
      }
    }
  }
  if (!pairs) return;
  pairs.sort((a, b) => a[0] - b[0]);
  const other = e === BC_L ? BC_R : BC_L;
  for (const [open, close] of pairs) {
    let found = -1;
    for (let k = open + 1; k < close; k++) {
      const s = bidiStrong(t[k]);
      if (s === e) { found = e; break; }
      if (s >= 0) found = s;
    }
    if (found < 0) continue;
    let v = e;
    if (found !== e) {
      let before = e;
      for (let k = open - 1; k >= 0; k--) {
        const s = bidiStrong(t[k]);
        if (s >= 0) { before = s; break; }
      }
      v = before === other ? other : e;
    }
    for (const b of [open, close]) {
      t[b] = v;
      for (let k = b + 1; k < m && cls[at[k]] === BC_M; k++) t[k] = v;
    }
  }
}

/** The logical indices in display order, left to right: from the highest
 * level down to the lowest odd one, every run at that level or above is
 * reversed. */
export function bidiReorder(levels) {
  const n = levels.length;
  const order = Array.from({ length: n }, (_, i) => i);
  let high = 0;
  let lowOdd = Infinity;
  for (const l of levels) {
    if (l > high) high = l;
    if (l % 2 === 1 && l < lowOdd) lowOdd = l;
  }
  for (let lv = high; lv >= lowOdd; lv--) {
    for (let i = 0; i < n;) {
      if (levels[order[i]] < lv) { i++; continue; }
      let j = i;
      while (j < n && levels[order[j]] >= lv) j++;
      for (let a = i, b = j - 1; a < b; a++, b--) {
        const x = order[a];
        order[a] = order[b];
        order[b] = x;
      }
      i = j;
    }
  }
  return order;
}

/** Lines already put in display order. Drums are built from every text the
 * strip and board could show, again on every settings change, so the same few
 * thousand lines come back; the cache is dropped whole when it grows large. */
const BIDI_CACHE = new Map();
const BIDI_CACHE_MAX = 20000;

function bidiCached(key, make) {
  let v = BIDI_CACHE.get(key);
  if (v === undefined) {
    if (BIDI_CACHE.size >= BIDI_CACHE_MAX) BIDI_CACHE.clear();
    v = make();
    BIDI_CACHE.set(key, v);
  }
  return v;
}

/** The line in display order, characters at odd levels mirrored. */
export function bidiVisual(text, rtl) {
  text = String(text);
  if (!rtl && !BIDI_RTL_CHARS.test(text)) return text;
  return bidiCached((rtl ? 'v1' : 'v0') + text, () => {
    const levels = bidiLevels(text, rtl);
    let out = '';
    for (const i of bidiReorder(levels)) {
      const ch = text[i];
      out += levels[i] % 2 === 1 && BIDI_MIRROR[ch] !== undefined ? BIDI_MIRROR[ch] : ch;
    }
    return out;
  });
}

/** Whole words in display order (word languages put one word per module). */
export function bidiWords(words, rtl) {
  words = Array.from(words, String);
  const joined = words.join(' ');
  if (!rtl && !BIDI_RTL_CHARS.test(joined)) return words;
  const order = bidiCached((rtl ? 'w1' : 'w0') + words.join('\u0000'), () => {
    const levels = bidiLevels(joined, rtl);
    const tokens = [];
    const tokenLevels = [];
    let pos = 0;
    words.forEach((w, wi) => {
      // A word's level is that of its first strong character, else its lowest.
      let level = -1;
      let low = Infinity;
      for (let i = pos; i < pos + w.length; i++) {
        const c = BIDI_TABLE[joined.charCodeAt(i)];
        if (level < 0 && (c === BC_L || c === BC_R || c === BC_A)) level = levels[i];
        if (levels[i] < low) low = levels[i];
      }
      tokens.push(wi);
      tokenLevels.push(level >= 0 ? level : low === Infinity ? (rtl ? 1 : 0) : low);
      pos += w.length;
      if (wi < words.length - 1) {
        tokens.push(-1);
        tokenLevels.push(levels[pos]);
        pos += 1;
      }
    });
    return bidiReorder(tokenLevels).map((k) => tokens[k]).filter((k) => k >= 0);
  });
  return order.map((k) => words[k]);
}

/** Whether a line runs right to left: its first strong character decides,
 * else the board language. */
export function lineRTL(text) {
  text = String(text);
  for (let i = 0; i < text.length; i++) {
    const c = BIDI_TABLE[text.charCodeAt(i)];
    if (c === BC_L) return false;
    if (c === BC_R || c === BC_A) return true;
  }
  return !!boardLang().rtl;
}
