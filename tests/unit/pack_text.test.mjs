// Reading a pack's text without a browser: the structure check that refuses
// deep or crowded texts before anything is built, and the parser in slices
// that must build exactly what JSON.parse builds and refuse what it refuses.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  PACK_MAX_DEPTH, PACK_MAX_VALUES, packTextParser, packTextScanner, parsePackText, scanPackText,
} from '../../page/js/rules/pack_text.js';

const SAMPLES = resolve(dirname(fileURLToPath(import.meta.url)), '../fixtures/packs');
const REFUSED = { message: 'invalid pack structure' };

const deepArrays = (n) => '['.repeat(n) + ']'.repeat(n);
const deepObjects = (n) => '{"a":'.repeat(n - 1) + '{}' + '}'.repeat(n - 1);
/** An array of n - 1 numbers: n values with the array itself. */
const values = (n) => '[' + Array(n - 1).fill('7').join(',') + ']';
/** An object of n - 1 keys, each with one string: keys are not values. */
const palette = (n) => '{' + Array.from({ length: n - 1 }, (_, i) => `"k${i}":"#000000"`).join(',') + '}';

test('the structure check refuses deep and crowded texts, and only those', () => {
  const cases = [
    // [what, text, refused]
    ['64 levels of arrays', deepArrays(PACK_MAX_DEPTH), false],
    ['65 levels of arrays', deepArrays(PACK_MAX_DEPTH + 1), true],
    ['64 levels of objects', deepObjects(PACK_MAX_DEPTH), false],
    ['65 levels of objects', deepObjects(PACK_MAX_DEPTH + 1), true],
    ['a million open brackets', '['.repeat(1000000), true],
    ['exactly 100,000 values', values(PACK_MAX_VALUES), false],
    ['100,001 values', values(PACK_MAX_VALUES + 1), true],
    ['an object of 99,999 keys', palette(PACK_MAX_VALUES), false],
    ['an object of 100,000 keys', palette(PACK_MAX_VALUES + 1), true],
    ['100,001 literals', '[' + Array(PACK_MAX_VALUES).fill('null').join(',') + ']', true],
    ['brackets inside strings', JSON.stringify({ a: '['.repeat(200) + '{'.repeat(200) }), false],
    ['escaped quotes and brackets inside strings', '["\\"[[[", "\\\\", "\\\\\\"]]]{{{"]', false],
    ['brackets after an escaped backslash count', '["\\\\",' + deepArrays(PACK_MAX_DEPTH) + ']', true],
    ['many values inside one string', JSON.stringify(['1,'.repeat(200000)]), false],
    ['a number of 256 digits', '[' + '1'.repeat(256) + ']', false],
    ['a number of 257 digits', '[' + '1'.repeat(257) + ']', true],
  ];
  for (const [what, text, refused] of cases) {
    if (refused) assert.throws(() => scanPackText(text), REFUSED, what);
    else assert.doesNotThrow(() => scanPackText(text), what);
  }
  assert.equal(scanPackText(values(PACK_MAX_VALUES)), PACK_MAX_VALUES);
  assert.equal(scanPackText('{"a":[1,"x",{"b":null}],"c":true}'), 7);
});

test('the structure check gives the same answer in slices of any size', () => {
  const texts = [deepArrays(PACK_MAX_DEPTH + 1), '["\\\\\\"' + '['.repeat(100) + '", ' + deepArrays(PACK_MAX_DEPTH) + ']',
    values(PACK_MAX_VALUES + 1), JSON.stringify({ s: 'x\\"]'.repeat(5000) })];
  for (const text of texts) {
    const whole = (() => { try { return scanPackText(text); } catch (e) { return e.message; } })();
    for (const size of [1, 7, 4096]) {
      const scanner = packTextScanner(text);
      let got;
      try {
        while (!scanner.step(size));
        got = scanner.values;
      } catch (e) {
        got = e.message;
      }
      assert.equal(got, whole, `${text.slice(0, 30)} in steps of ${size}`);
    }
  }
});

test('every sample pack passes the structure check', () => {
  for (const name of readdirSync(SAMPLES).filter((n) => n.endsWith('.sdpack'))) {
    assert.doesNotThrow(() => scanPackText(readFileSync(join(SAMPLES, name), 'utf8')), name);
  }
});

test('the parser in slices builds what JSON.parse builds and refuses what it refuses', () => {
  const long = 'x'.repeat(5000) + '\\n' + 'y'.repeat(4090) + '\\u0041\\\\\\"' + 'z'.repeat(9000) + '\\ud83d\\ude00';
  const texts = [
    '1', ' -0 ', '1e5', '-1.25E-3', 'true', 'false', 'null', '"a"', '"\\u00e9\\/\\b\\f\\n\\r\\t"', '"\\ud83d"', '[]', '{}',
    '{"a":[1,{"b":null}],"c":"d"}', '{"a":1,"a":2,"b":3}', '{"__proto__":{"x":1}}', ' [ 1 , 2 ] ',
    // A long string cut into pieces at every distance from its escapes.
    ...Array.from({ length: 12 }, (_, k) => '"' + long.slice(k) + '"'),
    ...Array.from({ length: 8 }, (_, k) => '"' + 'q'.repeat(4090 + k) + '\\u0041\\t"'),
    // Refused.
    '', ' ', '01', '1.', '.5', '-', 'tru', 'truex', '"\\x"', '"a\nb"', '"\\u12"', '"abc', '[1,]', '[,1]', '{"a":1,}',
    '{"a" 1}', '{1:2}', '[1 2]', '[1]x', '{"a":1}}', '[[]]]', '[}', '\u00a01', '"' + 'q'.repeat(4093) + '\\u00G1"',
  ];
  for (const text of texts) {
    let want;
    try {
      want = JSON.parse(text);
    } catch (e) {
      want = 'invalid JSON';
    }
    for (const size of [1, 5, 1 << 20]) {
      let got;
      try {
        const parser = packTextParser(text);
        while (!parser.step(size));
        got = parser.value;
      } catch (e) {
        got = e.message;
      }
      assert.deepEqual(got, want, `${JSON.stringify(text.slice(0, 40))} in steps of ${size}`);
    }
  }
  const proto = parsePackText('{"__proto__":{"x":1}}');
  assert.equal(Object.getPrototypeOf(proto), Object.prototype);
  assert.deepEqual(Object.keys(proto), ['__proto__']);
});

test('every sample pack parses to what JSON.parse gives', () => {
  for (const name of readdirSync(SAMPLES).filter((n) => n.endsWith('.sdpack'))) {
    const text = readFileSync(join(SAMPLES, name), 'utf8');
    assert.deepEqual(parsePackText(text), JSON.parse(text), name);
  }
});
