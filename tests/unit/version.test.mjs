// The version the settings panel shows is the project's version.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { APP_VERSION } from '../../page/js/version.js';

test('the page shows the version the build is made with', () => {
  const cmake = readFileSync(new URL('../../CMakeLists.txt', import.meta.url), 'utf8');
  const m = /project\(tockwheel VERSION ([0-9.]+)/.exec(cmake);
  assert.ok(m, 'CMakeLists.txt names the project version');
  assert.equal(APP_VERSION, m[1]);
});
