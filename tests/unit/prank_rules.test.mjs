// The prank remote's rules without a browser: back-off waits, the phone link,
// how fire-stream events become presses (every stream value is checked), and
// the QR symbol of the phone link, read back by a QR decoder.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import jsQR from 'jsqr';
import { claimTime, claimWait, fireEvent, newFireState, phoneLink, phoneSeen, qrSymbol, reconnectWait, roomUrl }
  from '../../page/js/rules/prank_rules.js';

test('reconnects wait 1, 2, 4, 8, 16 s, then 30 s; claim retries 2, 4, 8, 16 s, then 30 s', () => {
  assert.deepEqual([0, 1, 2, 3, 4, 5, 9].map(reconnectWait), [1000, 2000, 4000, 8000, 16000, 30000, 30000]);
  assert.deepEqual([0, 1, 2, 3, 4, 8].map(claimWait), [2000, 4000, 8000, 16000, 30000, 30000]);
});

test('the phone link carries the room code as fragment; room paths', () => {
  const code = 'c'.repeat(43);
  assert.equal(phoneLink('https://prank.tockwheel.example.com', code), 'https://prank.tockwheel.example.com/p/#' + code);
  assert.equal(roomUrl('https://r.example.com', code, 'fire'), 'https://r.example.com/pranks/' + code + '/fire.json');
  assert.equal(roomUrl('https://r.example.com/', code, ''), 'https://r.example.com/pranks/' + code + '.json');
});

const put = (path, data) => JSON.stringify({ path, data });
const NOW = 1_800_000_000_000;

test('fire events: a new server time is a press; snapshots, old, repeated and malformed ones are not', () => {
  // Baseline and offset known (the claim answered 1000 ms before now, clocks equal).
  const claimed = () => Object.assign(newFireState(), { baseline: NOW - 1000, offset: 0 });
  const cases = [
    ['a press after the claim', claimed(), [['put', put('/', { at: NOW - 10, delay: 0 })]], [{ at: NOW - 10, delay: 0 }]],
    ['a delayed press', claimed(), [['put', put('/', { at: NOW, delay: 5 })]], [{ at: NOW, delay: 5 }]],
    ['delay must be exactly 5', claimed(), [['put', put('/', { at: NOW, delay: '5' })]], [{ at: NOW, delay: 0 }]],
    ['a press stored before the claim', claimed(), [['put', put('/', { at: NOW - 5000 })]], [null]],
    ['the same time twice', claimed(), [['put', put('/', { at: NOW })], ['put', put('/', { at: NOW })]], [{ at: NOW, delay: 0 }, null]],
    ['patch of the at leaf', claimed(), [['put', put('/', null)], ['patch', put('/at', NOW)]], [null, { at: NOW, delay: 0 }]],
    ['put of the at leaf, then of delay', claimed(), [['put', put('/', null)], ['put', put('/delay', 5)], ['put', put('/at', NOW)]],
      [null, null, { at: NOW, delay: 5 }]],
    ['at as text', claimed(), [['put', put('/', { at: String(NOW) })]], [null]],
    ['not finite', claimed(), [['put', '{"path":"/","data":{"at":1e999}}']], [null]],
    ['not JSON', claimed(), [['put', '{nope']], [null]],
    ['no path', claimed(), [['put', JSON.stringify({ data: { at: NOW } })]], [null]],
    ['an array', claimed(), [['put', '[1,2]']], [null]],
    ['a keep-alive', claimed(), [['put', 'null']], [null]],
    ['other keys are dropped', claimed(), [['put', `{"path":"/","data":{"at":${NOW},"__proto__":{"delay":5},"x":1}}`]],
      [{ at: NOW, delay: 0 }]],
  ];
  for (const [name, state, events, want] of cases) {
    const got = events.map(([type, text]) => fireEvent(state, type, text, NOW));
    assert.deepEqual(got, want, name);
    assert.equal(Object.getPrototypeOf(state.node), Object.prototype, name);
  }
});

test('before the claim answered, the opening snapshot never fires; later presses do', () => {
  const s = newFireState();
  assert.equal(fireEvent(s, 'put', put('/', { at: NOW - 100000 }), NOW), null, 'the stored press of the opening snapshot');
  assert.deepEqual(fireEvent(s, 'put', put('/', { at: NOW - 50000 }), NOW), { at: NOW - 50000, delay: 0 });
});

test('a press more than 60 s behind the estimated server time is ignored', () => {
  // The server runs 10 s ahead of the page's clock.
  const s = Object.assign(newFireState(), { baseline: NOW - 200000, offset: 10000 });
  assert.equal(fireEvent(s, 'put', put('/', { at: NOW + 10000 - 60001 }), NOW), null);
  assert.deepEqual(fireEvent(s, 'put', put('/', { at: NOW + 10000 - 60000 }), NOW), { at: NOW - 50000, delay: 0 });
});

test('the claim answer and the phone node are type-checked', () => {
  assert.equal(claimTime({ at: 12345 }), 12345);
  for (const a of [null, {}, { at: '12345' }, { at: NaN }, [12345], 12345]) assert.equal(claimTime(a), null, JSON.stringify(a));
  assert.equal(phoneSeen(put('/', true)), true);
  assert.equal(phoneSeen(put('/', { opened: 1 })), true);
  for (const t of [put('/', null), JSON.stringify({ path: '/' }), 'nope', 'null']) assert.equal(phoneSeen(t), false, t);
});

/** Decodes a symbol drawn as pixels (4 per module, 4 modules of quiet zone). */
function decode(sym) {
  const scale = 4;
  const side = (sym.size + 8) * scale;
  const data = new Uint8ClampedArray(side * side * 4).fill(255);
  for (let y = 0; y < sym.size; y++) {
    for (let x = 0; x < sym.size; x++) {
      if (!sym.dark(x, y)) continue;
      for (let dy = 0; dy < scale; dy++) {
        for (let dx = 0; dx < scale; dx++) {
          const i = (((y + 4) * scale + dy) * side + (x + 4) * scale + dx) * 4;
          data[i] = data[i + 1] = data[i + 2] = 0;
        }
      }
    }
  }
  return jsQR(data, side, side);
}

test('the QR symbol holds the link in UTF-8 bytes, in the smallest version, boosted where it fits', () => {
  const link = phoneLink('https://prank.tockwheel.example.com', 'Ab3_-'.repeat(8) + 'xyz');
  const sym = qrSymbol(link);
  const read = decode(sym);
  assert.ok(read, 'decodes');
  assert.equal(read.data, link);
  // 79 bytes: version 5 at level M (84 bytes) is the smallest; Q and H hold too few there.
  assert.equal(sym.size, 37);
  // Text outside ASCII keeps its bytes.
  const wide = 'https://prank.example.com/p/#h\u00e9llo-\u4e16\u754c';
  assert.equal(decode(qrSymbol(wide)).data, wide);
  assert.deepEqual([...decode(qrSymbol(wide)).binaryData], [...new TextEncoder().encode(wide)]);
  // A short text takes a smaller version.
  const short = qrSymbol('https://a.example/p/#x');
  assert.equal(short.size, 25, 'version 2 at M');
  assert.equal(decode(short).data, 'https://a.example/p/#x');
});
