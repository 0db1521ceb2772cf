// Answers of outside services are read up to a cap: the body is read as a
// stream and the read stops once past the cap; a declared length over the cap
// fails before any byte is read.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { AnswerTooLarge, readCapped, readJsonCapped, overCap } from '../../page/js/rules/capped_body.js';

/** A body of `chunks` (Uint8Arrays); `endless` repeats the last one for ever.
 * Counts the chunks handed out and whether the reader cancelled. */
function body(chunks, { endless = false, length = null } = {}) {
  const seen = { pulls: 0, cancelled: false };
  let i = 0;
  const stream = new ReadableStream({
    pull(ctl) {
      seen.pulls++;
      if (i < chunks.length) ctl.enqueue(chunks[i++]);
      else if (endless) ctl.enqueue(chunks[chunks.length - 1]);
      else ctl.close();
    },
    cancel() { seen.cancelled = true; },
  }, { highWaterMark: 0 });
  const headers = length === null ? {} : { 'content-length': String(length) };
  return { res: new Response(stream, { headers }), seen };
}

const bytes = (n, fill = 0x61) => new Uint8Array(n).fill(fill);

test('bodies up to the cap are read whole; one byte past it fails and stops the download', async () => {
  const cases = [
    // name, chunk sizes, cap, whole (true) or too large (false)
    ['empty', [], 16, true],
    ['under the cap', [5, 5], 16, true],
    ['exactly the cap', [8, 8], 16, true],
    ['one byte past it', [8, 9], 16, false],
    ['one chunk far past it', [1 << 20], 1024, false],
  ];
  for (const [name, sizes, cap, whole] of cases) {
    const { res, seen } = body(sizes.map((n) => bytes(n)));
    if (whole) {
      assert.equal(await readCapped(res, cap), 'a'.repeat(sizes.reduce((a, b) => a + b, 0)), name);
    } else {
      await assert.rejects(readCapped(res, cap), AnswerTooLarge, name);
      assert.equal(seen.cancelled, true, name + ': the read is cancelled');
    }
  }
});

test('an endless body is cut off just past the cap', async () => {
  const { res, seen } = body([bytes(1000)], { endless: true });
  await assert.rejects(readCapped(res, 64 * 1024), AnswerTooLarge);
  assert.equal(seen.cancelled, true);
  assert.ok(seen.pulls <= 67, 'read no further than the cap: ' + seen.pulls + ' chunks');
});

test('a declared length over the cap fails before the body is read; a false small one does not help', async () => {
  const big = body([bytes(10)], { length: 2048 });
  await assert.rejects(readCapped(big.res, 1024), AnswerTooLarge);
  assert.equal(big.seen.pulls, 0, 'no byte read');
  assert.equal(big.seen.cancelled, true);
  const lying = body([bytes(600), bytes(600)], { length: 10 });
  await assert.rejects(readCapped(lying.res, 1024), AnswerTooLarge);
  const fits = body([bytes(10)], { length: 10 });
  assert.equal(await readCapped(fits.res, 10), 'a'.repeat(10));
});

test('UTF-8 split between chunks decodes whole; JSON parses; bad JSON fails', async () => {
  const text = JSON.stringify({ city: 'Zürich', sym: '☁', far: '𝄞' });
  const all = new TextEncoder().encode(text);
  // Cut inside every multi-byte character.
  const chunks = [];
  for (let i = 0; i < all.length; i += 3) chunks.push(all.slice(i, i + 3));
  assert.deepEqual(await readJsonCapped(body(chunks).res, all.length), JSON.parse(text));
  await assert.rejects(readJsonCapped(body([new TextEncoder().encode('{"a":')]).res, 100), SyntaxError);
  await assert.rejects(readJsonCapped(body(chunks).res, all.length - 1), AnswerTooLarge);
  assert.equal(await readCapped(new Response(null), 10), '', 'no body');
});

test('a text already received is measured in UTF-8 bytes', () => {
  const cases = [
    ['', 0, false],
    ['a'.repeat(64), 64, false],
    ['a'.repeat(65), 64, true],
    ['é'.repeat(32), 64, false],
    ['é'.repeat(33), 64, true],
    ['☁'.repeat(21), 64, false],
    ['☁'.repeat(22), 64, true],
    ['𝄞'.repeat(16), 64, false],
    ['𝄞'.repeat(17), 64, true],
  ];
  for (const [text, cap, over] of cases) assert.equal(overCap(text, cap), over, JSON.stringify([text.slice(0, 3), text.length, cap]));
});
