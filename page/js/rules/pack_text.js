// Reading a pack's JSON text without ever holding the page up for long. A pack
// text may hold 16 MiB, and the platform's JSON.parse takes it in one piece:
// hundreds of milliseconds for a large valid pack, tens of seconds for a
// hostile one of a million nested brackets or a palette of 700,000 keys, and
// the clock stands still meanwhile. So the text is read in two passes that can
// both be cut into slices (the caller lets the page run between them):
//
// - packTextScanner: one pass over the text, aware of strings and their
//   escapes, that refuses nesting deeper than PACK_MAX_DEPTH, more than
//   PACK_MAX_VALUES values and over-long bare tokens before anything is built;
// - packTextParser: builds the value exactly as JSON.parse would (own
//   "__proto__" keys, the last of duplicate keys, lone surrogates), refusing
//   what JSON.parse refuses with "invalid JSON".
//
// Both take step(limit), which works through about `limit` characters and
// returns true once done (or throws). No DOM here.

/** The deepest nesting of objects and arrays a pack text may have. */
export const PACK_MAX_DEPTH = 64;
/** The most values (objects, arrays, strings, numbers, literals; keys are not
 * values) a pack text may hold. */
export const PACK_MAX_VALUES = 100000;
/** The longest bare token (a number or literal): no pack field needs more,
 * and a number of millions of digits takes as long to convert as a deep text. */
export const PACK_MAX_TOKEN = 256;
export const PACK_STRUCTURE_ERROR = 'invalid pack structure';
export const PACK_JSON_ERROR = 'invalid JSON';

const CH_QUOTE = 34;
const CH_BACKSLASH = 92;
const OPEN_OBJECT = 1;
const OPEN_ARRAY = 2;

function packStructureError() {
  throw new Error(PACK_STRUCTURE_ERROR);
}

function packJsonError() {
  throw new Error(PACK_JSON_ERROR);
}

/** Looks for the quote that ends the string whose opening quote is at
 * seek.open, from seek.from on, for about `limit` characters. Returns its
 * index; -1 when the limit ran out first (seek.from then says where to go
 * on); -2 when the text ends inside the string. A quote counts as escaped
 * when an odd run of backslashes stands right before it. */
function seekStringEnd(text, seek, limit) {
  const stop = seek.from + limit;
  for (;;) {
    const q = text.indexOf('"', seek.from);
    if (q < 0) return -2;
    let k = q - 1;
    while (k > seek.open && text.charCodeAt(k) === CH_BACKSLASH) k--;
    if ((q - 1 - k) % 2 === 0) return q;
    seek.from = q + 1;
    if (seek.from >= stop) return -1;
  }
}

/** The structure check, one pass over text in slices: step(limit) scans
 * about `limit` more characters and returns true at the end of the text.
 * Throws "invalid pack structure" for nesting deeper than PACK_MAX_DEPTH,
 * more than PACK_MAX_VALUES values or a bare token over PACK_MAX_TOKEN
 * characters. Broken JSON is left to the parser: the counts stay exact over
 * every prefix that is still valid JSON, and the parser stops at the first
 * character that is not. */
export function packTextScanner(text) {
  const kinds = new Uint8Array(PACK_MAX_DEPTH + 1);
  const n = text.length;
  let i = 0;
  let depth = 0;
  let values = 0;
  let keyNext = false; // in an object, where the next string is a key
  let tokenStart = -1; // where the bare token being read began, or -1
  let seek = null; // the string being passed over

  const value = () => {
    if (++values > PACK_MAX_VALUES) packStructureError();
  };

  return {
    get values() { return values; },
    step(limit) {
      const stop = Math.min(n, i + limit);
      while (i < n && (i < stop || seek)) {
        if (seek) {
          const end = seekStringEnd(text, seek, Math.max(1, stop - seek.from));
          if (end === -1) {
            i = seek.from;
            return false;
          }
          seek = null;
          i = end < 0 ? n : end + 1;
          continue;
        }
        const c = text.charCodeAt(i);
        if (c === CH_QUOTE) {
          tokenStart = -1;
          if (!keyNext) value();
          keyNext = false;
          seek = { open: i, from: i + 1 };
          continue;
        }
        if (c === 123 || c === 91) { // { [
          tokenStart = -1;
          value();
          if (++depth > PACK_MAX_DEPTH) packStructureError();
          kinds[depth] = c === 123 ? OPEN_OBJECT : OPEN_ARRAY;
          keyNext = c === 123;
        } else if (c === 125 || c === 93) { // } ]
          tokenStart = -1;
          if (depth > 0) depth--;
          keyNext = false;
        } else if (c === 44) { // ,
          tokenStart = -1;
          keyNext = depth > 0 && kinds[depth] === OPEN_OBJECT;
        } else if (c === 58 || c === 32 || c === 9 || c === 10 || c === 13) { // : and white space
          tokenStart = -1;
          keyNext = false;
        } else if (tokenStart < 0) {
          tokenStart = i;
          keyNext = false;
          value();
        } else if (i - tokenStart >= PACK_MAX_TOKEN) {
          packStructureError();
        }
        i++;
      }
      return i >= n;
    },
  };
}

/** The whole structure check at once (for small texts and tests); returns
 * the number of values. */
export function scanPackText(text) {
  const scanner = packTextScanner(text);
  while (!scanner.step(1 << 20));
  return scanner.values;
}

const JSON_SPACE = /[ \t\n\r]*/y;
const JSON_NUMBER = /-?(?:0|[1-9][0-9]*)(?:\.[0-9]+)?(?:[eE][+-]?[0-9]+)?/y;
/** A character that does not stand for itself inside a JSON string. */
const JSON_ESCAPED = /[\\\u0000-\u001f]/;
/** The fewest characters of a string decoded at once (more than one escape). */
const JSON_MIN_PIECE = 4096;

// What the parser expects next.
const WANT_VALUE = 0;
const WANT_VALUE_OR_CLOSE = 1; // right after "["
const WANT_KEY_OR_CLOSE = 2; // right after "{"
const WANT_KEY = 3;
const WANT_COLON = 4;
const WANT_AFTER = 5; // after a value: "," or the close of its container, or the end
const WANT_NOTHING = 6;

/** A JSON parser in slices: step(limit) reads about `limit` more characters
 * (a long string in pieces) and returns true when the value is complete;
 * `value` then holds it. Throws "invalid JSON" where JSON.parse would throw. */
export function packTextParser(text) {
  const n = text.length;
  const stack = []; // open containers: { kind, value, key }
  let i = 0;
  let expect = WANT_VALUE;
  let result;
  let work = 0; // characters looked at so far, for the slices
  // The string being read: where it starts, the search for its end, its end
  // once found, what is decoded so far (while not all plain text), whether it
  // is all plain text so far, and whether it is a key.
  let str = null;

  const place = (v) => {
    expect = WANT_AFTER;
    if (stack.length === 0) {
      result = v;
      return;
    }
    const top = stack[stack.length - 1];
    if (top.kind === OPEN_ARRAY) {
      top.value.push(v);
    } else if (top.key === '__proto__') {
      // JSON.parse makes an own property of it; an assignment would set the prototype.
      Object.defineProperty(top.value, '__proto__', { value: v, writable: true, enumerable: true, configurable: true });
    } else {
      top.value[top.key] = v;
    }
  };

  const open = (kind) => {
    stack.push({ kind, value: kind === OPEN_ARRAY ? [] : {}, key: '' });
    expect = kind === OPEN_ARRAY ? WANT_VALUE_OR_CLOSE : WANT_KEY_OR_CLOSE;
  };

  const close = () => {
    place(stack.pop().value);
  };

  /** Reads about `limit` more characters of the open string: first the
   * search for its end, then its decoding in pieces; once it has ended it is
   * placed (or becomes the key). */
  const readString = (limit) => {
    if (str.end < 0) {
      const from = str.seek.from;
      const end = seekStringEnd(text, str.seek, Math.max(1, limit));
      if (end === -2) packJsonError();
      if (end === -1) {
        work += str.seek.from - from;
        return;
      }
      work += end + 1 - from;
      str.end = end;
      return;
    }
    let end = Math.min(str.end, i + Math.max(limit, JSON_MIN_PIECE));
    let piece = text.slice(i, end);
    if (!JSON_ESCAPED.test(piece)) {
      if (!str.plain) str.text += piece;
    } else {
      if (str.plain) {
        str.plain = false;
        str.text = text.slice(str.start, i);
      }
      if (end < str.end) {
        // Never cut inside an escape: an escape is at most six characters, so
        // only a backslash among the last six can open one that the cut would
        // split; it opens one when the run of backslashes it ends is odd.
        let b = -1;
        for (let k = end - 1; k >= end - 6 && k >= i; k--) {
          if (text.charCodeAt(k) === CH_BACKSLASH) { b = k; break; }
        }
        if (b >= 0) {
          let r = b;
          while (r > i && text.charCodeAt(r - 1) === CH_BACKSLASH) r--;
          if ((b - r) % 2 === 0) {
            end = b;
            piece = text.slice(i, end);
          }
        }
      }
      try {
        // Joined as it goes: one join of thousands of pieces at the end would
        // hold the page as long as the decoding itself.
        str.text += JSON.parse('"' + piece + '"');
      } catch (e) {
        packJsonError();
      }
    }
    work += Math.max(1, end - i);
    i = end;
    if (i < str.end) return;
    const v = str.plain ? text.slice(str.start, str.end) : str.text;
    const isKey = str.key;
    str = null;
    i++; // the closing quote
    if (isKey) {
      stack[stack.length - 1].key = v;
      expect = WANT_COLON;
    } else {
      place(v);
    }
  };

  const startString = (isKey) => {
    str = { start: i + 1, seek: { open: i, from: i + 1 }, end: -1, text: '', plain: true, key: isKey };
    i++;
  };

  const bare = () => {
    const c = text.charCodeAt(i);
    if (c === 116 && text.startsWith('true', i)) { i += 4; return true; }
    if (c === 102 && text.startsWith('false', i)) { i += 5; return false; }
    if (c === 110 && text.startsWith('null', i)) { i += 4; return null; }
    JSON_NUMBER.lastIndex = i;
    const m = JSON_NUMBER.exec(text);
    if (!m) packJsonError();
    i += m[0].length;
    return Number(m[0]);
  };

  return {
    get value() { return result; },
    step(limit) {
      if (expect === WANT_NOTHING) return true;
      const stop = work + limit;
      while (work < stop) {
        if (str) {
          readString(stop - work);
          continue;
        }
        const from = i;
        JSON_SPACE.lastIndex = i;
        JSON_SPACE.exec(text);
        i = JSON_SPACE.lastIndex;
        if (i >= n) {
          if (expect !== WANT_AFTER || stack.length) packJsonError();
          expect = WANT_NOTHING;
          return true;
        }
        const c = text.charCodeAt(i);
        switch (expect) {
          case WANT_VALUE_OR_CLOSE:
            if (c === 93) { i++; close(); break; }
          // falls through: a value
          case WANT_VALUE:
            if (c === CH_QUOTE) startString(false);
            else if (c === 123) { i++; open(OPEN_OBJECT); } else if (c === 91) { i++; open(OPEN_ARRAY); } else place(bare());
            break;
          case WANT_KEY_OR_CLOSE:
            if (c === 125) { i++; close(); break; }
          // falls through: a key
          case WANT_KEY:
            if (c !== CH_QUOTE) packJsonError();
            startString(true);
            break;
          case WANT_COLON:
            if (c !== 58) packJsonError();
            i++;
            expect = WANT_VALUE;
            break;
          case WANT_AFTER: {
            if (!stack.length) packJsonError(); // something after the value
            const top = stack[stack.length - 1];
            if (c === 44) { i++; expect = top.kind === OPEN_ARRAY ? WANT_VALUE : WANT_KEY; break; }
            if ((c === 93 && top.kind === OPEN_ARRAY) || (c === 125 && top.kind === OPEN_OBJECT)) { i++; close(); break; }
            packJsonError();
          }
          // falls through: never reached
          default:
            packJsonError();
        }
        work += i - from;
      }
      return false;
    },
  };
}

/** The whole parse at once (for small texts and tests). */
export function parsePackText(text) {
  const parser = packTextParser(text);
  while (!parser.step(1 << 20));
  return parser.value;
}
