// Library sync's rules without a browser: the key syntax and the keys the page
// makes, the check code, and what is taken from a library document.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { SYNC_KEY, connectUrl, countText, isLibraryDoc, isSyncKey, libraryDocUrl, libraryIds, randomKey, syncCode }
  from '../../page/js/rules/sync_rules.js';

const BUILTINS = ['classic', 'paper', 'vintage', 'amber', 'green', 'pink', 'rose', 'blue'];

test('keys: 32 to 128 characters of the URL-safe alphabet; made keys are 43 random ones', () => {
  const cases = [
    ['a'.repeat(32), true], ['a'.repeat(31), false], ['Z9_-'.repeat(32), true], ['a'.repeat(129), false],
    ['a'.repeat(31) + '=', false], ['a'.repeat(31) + '/', false], ['a'.repeat(31) + '%', false],
    [' ' + 'a'.repeat(32), false], [42, false], [null, false],
  ];
  for (const [k, want] of cases) assert.equal(isSyncKey(k), want, String(k));
  const made = new Set();
  for (let i = 0; i < 50; i++) {
    const k = randomKey();
    assert.match(k, /^[A-Za-z0-9_-]{43}$/);
    assert.ok(SYNC_KEY.test(k));
    made.add(k);
  }
  assert.equal(made.size, 50, 'no two keys alike');
});

test('the check code reads the first three characters as a base-64 number, mod 10000', () => {
  for (const [key, code] of [['AAA' + 'x'.repeat(40), '0000'], ['___' + 'x'.repeat(40), '2143'],
    ['AAB' + 'x'.repeat(40), '0001'], ['ABA' + 'x'.repeat(40), '0064'], ['BAA' + 'x'.repeat(40), '4096'],
    ['CAA' + 'x'.repeat(40), '8192'], ['DAA' + 'x'.repeat(40), '2288']]) {
    assert.equal(syncCode(key), code, key.slice(0, 3));
  }
});

const doc = (values) => ({ name: 'projects/x/databases/(default)/documents/links/k', fields: { ids: { arrayValue: values } } });

test('a document gives its store ids in order, once each, without built-ins or anything else', () => {
  const cases = [
    ['listed ids in order', doc({ values: [{ stringValue: 'deep-sea' }, { stringValue: 'autumn-grove' }] }), ['deep-sea', 'autumn-grove']],
    ['repeats, built-ins and bad ids skipped', doc({ values: [{ stringValue: 'deep-sea' }, { stringValue: 'classic' },
      { stringValue: 'Deep-Sea' }, { stringValue: '-x' }, { stringValue: '../etc' }, { stringValue: 'a'.repeat(65) },
      { stringValue: 'deep-sea' }, { integerValue: '5' }, { stringValue: 7 }, null, 'snow-cabin', { stringValue: 'snow-cabin' }] }),
    ['deep-sea', 'snow-cabin']],
    ['an empty array', doc({}), []],
    ['no ids field', { fields: {} }, []],
    ['values not a list', doc({ values: { stringValue: 'deep-sea' } }), []],
    ['not a document', 'deep-sea', []],
    ['null', null, []],
    ['markup stays out', doc({ values: [{ stringValue: '<img src=x onerror=alert(1)>' }] }), []],
  ];
  for (const [name, d, want] of cases) assert.deepEqual(libraryIds(d, BUILTINS), want, name);
  const many = doc({ values: Array.from({ length: 600 }, (_, i) => ({ stringValue: 't' + i })) });
  const ids = libraryIds(many, BUILTINS);
  assert.equal(ids.length, 500, 'entries past the 500th are ignored');
  assert.equal(ids[499], 't499');
});

test('a library document is one with an ids array, empty or not', () => {
  assert.equal(isLibraryDoc(doc({})), true);
  assert.equal(isLibraryDoc(doc({ values: [] })), true);
  for (const d of [null, {}, { fields: { ids: {} } }, { fields: { ids: { arrayValue: [] } } }, { fields: { other: 1 } }]) {
    assert.equal(isLibraryDoc(d), false, JSON.stringify(d));
  }
});

test('addresses: the document of a key, the connect page carrying it, counts in Bengali digits', () => {
  const key = 'k'.repeat(43);
  assert.equal(libraryDocUrl('https://d.example.com/v1/projects/p/databases/(default)/documents/', key),
    'https://d.example.com/v1/projects/p/databases/(default)/documents/links/' + key);
  assert.equal(connectUrl('https://tockwheel.example.com', key), 'https://tockwheel.example.com/connect?k=' + key);
  assert.equal(countText(3, 'bn'), '\u09e9');
  assert.equal(countText(12, 'bn'), '\u09e7\u09e8');
  assert.equal(countText(12, 'en'), '12');
});
