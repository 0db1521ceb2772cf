// The store catalogue the page carries, the store id rule and names made from ids.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { STORE_ID, STORE_THEMES, catalogueRow, storeThemeName } from '../../page/js/rules/store_themes.js';

test('seven rows in five collections, each with its own preview picture of 720 x 386 WebP', () => {
  assert.equal(STORE_THEMES.length, 7);
  assert.equal(new Set(STORE_THEMES.map((r) => r.collection)).size, 5);
  assert.equal(new Set(STORE_THEMES.map((r) => r.id)).size, 7);
  for (const r of STORE_THEMES) {
    assert.ok(STORE_ID.test(r.id) && /^[a-z][a-z0-9-]{0,31}$/.test(r.id), r.id);
    for (const k of ['name', 'collection', 'tone', 'description']) assert.ok(typeof r[k] === 'string' && r[k].length > 0, r.id + ' ' + k);
    assert.equal(r.preview, `/store/assets/${r.id}.webp`);
    assert.match(r.pack, new RegExp(`^/themepack/packs/[a-z0-9-]+/${r.id}\\.sdpack$`));
    const webp = readFileSync(new URL('../../store' + r.preview.slice('/store'.length), import.meta.url));
    assert.equal(webp.toString('latin1', 0, 4) + webp.toString('latin1', 8, 12), 'RIFFWEBP', r.id);
    // VP8 lossy frame header: 14-bit width and height after the start code.
    assert.equal(webp.toString('latin1', 12, 16), 'VP8 ', r.id);
    assert.deepEqual([webp.readUInt16LE(26) & 0x3fff, webp.readUInt16LE(28) & 0x3fff], [720, 386], r.id);
    assert.ok(Object.isFrozen(r));
  }
  assert.equal(catalogueRow('harbour-night').name, 'Harbour at night');
  assert.equal(catalogueRow('nope'), null);
});

test('store ids: 1 to 64 characters, a lower-case letter or digit first, then letters, digits and hyphens', () => {
  const cases = [
    ['a', true], ['1abc', true], ['deep-sea', true], ['a'.repeat(64), true], ['a'.repeat(65), false], ['', false],
    ['-abc', false], ['Abc', false], ['a_b', false], ['a b', false], ['a/b', false], ['abc\n', false], ['constructor', true],
  ];
  for (const [id, ok] of cases) assert.equal(STORE_ID.test(id), ok, JSON.stringify(id));
});

test('a name made from an id: its hyphen-separated words with capital initials', () => {
  const cases = [['misty-moor', 'Misty Moor'], ['abc', 'Abc'], ['a--b-', 'A B'], ['3-peaks', '3 Peaks']];
  for (const [id, name] of cases) assert.equal(storeThemeName(id), name, id);
});
