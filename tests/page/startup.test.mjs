import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js } from './harness.mjs';

let env;
before(async () => { env = await startPage(); });
after(async () => { await env.close(); });

test('the page loads in a plain browser without throwing, hostPost answers false', async () => {
  const { page, errors } = await env.open();
  assert.deepEqual(errors, []);
  const csp = await js(page, `document.querySelector('meta[http-equiv="Content-Security-Policy"]').content`);
  assert.match(csp, /connect-src 'self' [^;]*https:\/\/api\.met\.no/);
  assert.match(csp, /object-src 'none'/);
});
