// The page's end of the host channel without a browser: what hostPost sends
// and answers, and which host appPlatform reports, for a stand-in window.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { appPlatform, hostPost } from '../../page/js/rules/host.js';

afterEach(() => { delete globalThis.window; });

/** A handler that keeps what it is given. */
function recorder() {
  const posted = [];
  return { posted, postMessage: (m) => posted.push(m) };
}

test('a plain browser has no host: hostPost answers false and the platform is "browser"', () => {
  for (const win of [{}, { webkit: {} }, { webkit: { messageHandlers: {} } }, { chrome: {} }, { chrome: { webview: {} } }]) {
    globalThis.window = win;
    assert.equal(hostPost({ type: 'drag' }), false, JSON.stringify(win));
    assert.equal(appPlatform(), 'browser', JSON.stringify(win));
  }
});

test('under the desktop host JSON text goes to the "flip" handler and the platform is linux', () => {
  const flip = recorder();
  globalThis.window = { TOCKWHEEL_PLATFORM: 'linux', webkit: { messageHandlers: { flip } } };
  assert.equal(appPlatform(), 'linux');
  assert.equal(hostPost({ type: 'window-mode', mode: 'toggle' }), true);
  assert.deepEqual(flip.posted, ['{"type":"window-mode","mode":"toggle"}']);
});

test('the platform is told by the host\'s mark, else by the channel it offers', () => {
  const rows = [
    // [what, window, platform]
    ['the desktop host marks itself even before its channel exists', { TOCKWHEEL_PLATFORM: 'linux' }, 'linux'],
    ['a web view channel', { chrome: { webview: recorder() } }, 'windows'],
    ['a "flip" handler without a mark', { webkit: { messageHandlers: { flip: recorder() } } }, 'mac'],
    ['a "flip" handler marked ios', { TOCKWHEEL_PLATFORM: 'ios', webkit: { messageHandlers: { flip: recorder() } } }, 'ios'],
    ['another mark without a channel', { TOCKWHEEL_PLATFORM: 'ios' }, 'browser'],
  ];
  for (const [what, win, want] of rows) {
    globalThis.window = win;
    assert.equal(appPlatform(), want, what);
  }
  globalThis.window = {};
  Object.defineProperty(window, 'TOCKWHEEL_PLATFORM', { get() { throw new Error('denied'); } });
  assert.equal(appPlatform(), 'browser', 'a window that throws is a plain browser');
});

test('a web view channel is tried before the "flip" handler', () => {
  const webview = recorder();
  const flip = recorder();
  globalThis.window = { chrome: { webview }, webkit: { messageHandlers: { flip } } };
  assert.equal(hostPost({ type: 'drag' }), true);
  assert.deepEqual([webview.posted, flip.posted], [['{"type":"drag"}'], []]);
  // A channel that throws counts as none: the next one is tried.
  webview.postMessage = () => { throw new Error('gone'); };
  assert.equal(hostPost({ type: 'drag' }), true);
  assert.deepEqual(flip.posted, ['{"type":"drag"}']);
});

test('a handler that throws, or a message that cannot be written, is reported as not sent', () => {
  const flip = { postMessage: () => { throw new Error('gone'); } };
  globalThis.window = { TOCKWHEEL_PLATFORM: 'linux', webkit: { messageHandlers: { flip } } };
  assert.equal(hostPost({ type: 'drag' }), false);
  const ok = recorder();
  globalThis.window.webkit.messageHandlers.flip = ok;
  const cyclic = {};
  cyclic.self = cyclic;
  assert.equal(hostPost(cyclic), false);
  assert.equal(hostPost({ n: 1n }), false, 'a BigInt cannot be written as JSON');
  assert.deepEqual(ok.posted, [], 'nothing half-written reaches the host');
  delete globalThis.window;
  assert.equal(hostPost({ type: 'drag' }), false, 'no window at all');
});
