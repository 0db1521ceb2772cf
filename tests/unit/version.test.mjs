// The version the settings panel shows is the project's version.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { APP_VERSION, updUrlOk, versionEntry, versionNewer, versionText, webDomain } from '../../page/js/rules/version.js';

test('the page shows the version the build is made with', () => {
  const cmake = readFileSync(new URL('../../CMakeLists.txt', import.meta.url), 'utf8');
  const m = /project\(tockwheel VERSION ([0-9.]+)/.exec(cmake);
  assert.ok(m, 'CMakeLists.txt names the project version');
  assert.equal(APP_VERSION, m[1]);
});

test('version order: parts compare as numbers over four places', () => {
  const cases = [
    ['1.0.10', '1.0.9', true],
    ['1.0.9', '1.0.10', false],
    ['1.0', '1.0.0', false],
    ['1.0.0', '1.0', false],
    ['1.0.0.1', '1.0', true],
    ['2', '1.99.99.99', true],
    [' 1.0.2 ', '1.0.1', true],
    ['1.0.2-beta', '1.0.1', false],
    ['1.0.2', '1.0.1-beta', false],
    ['1.0.0.0.1', '1.0', false],
    ['1234567.0', '1.0', false],
    ['1..2', '1.0', false],
    ['', '1.0', false],
    [102, '1.0', false],
  ];
  for (const [a, b, want] of cases) assert.equal(versionNewer(a, b), want, `${a} > ${b}`);
  assert.equal(versionText(' 1.2.3 '), '1.2.3');
  assert.equal(versionText('v1.2'), '');
});

test('download pages: https on the maker\'s domain or www., no port, no user, at most 2048 characters', () => {
  const domain = webDomain('https://tockwheel.example.com');
  assert.equal(domain, 'tockwheel.example.com');
  assert.equal(webDomain('https://www.tockwheel.example.com'), 'tockwheel.example.com');
  const cases = [
    ['https://tockwheel.example.com/download', true],
    ['https://www.tockwheel.example.com/download?v=1.0.2', true],
    ['http://tockwheel.example.com/download', false],
    ['https://tockwheel.example.com:8443/download', false],
    ['https://tockwheel.example.com:443/download', true], // the default port is no port
    ['https://evil.example.net/download', false],
    ['https://tockwheel.example.com.evil.example.net/', false],
    ['https://shop.tockwheel.example.com/', false],
    ['https://user:pw@tockwheel.example.com/', false],
    ['https://user@tockwheel.example.com/', false],
    ['javascript:alert(1)', false],
    ['', false],
    ['https://tockwheel.example.com/' + 'a'.repeat(2048), false],
    [null, false],
  ];
  for (const [u, want] of cases) assert.equal(updUrlOk(u, domain), want, String(u).slice(0, 80));
  assert.equal(updUrlOk('https://tockwheel.example.com/', ''), false);
});

test('the version file: the member for the host kind, or nothing when it is missing or invalid', () => {
  const file = { linux: { version: ' 1.0.3 ', url: ' https://tockwheel.example.com/get ', file: 'x', sha256: 'AB' },
    windows: { version: '9.9' } };
  assert.deepEqual(versionEntry(file, 'linux'),
    { version: '1.0.3', url: 'https://tockwheel.example.com/get', file: 'x', sha256: 'AB' });
  assert.deepEqual(versionEntry({ linux: { version: '1.0.3' } }, 'linux'), { version: '1.0.3', url: '', file: '', sha256: '' });
  for (const bad of [null, [], 'text', {}, { mac: { version: '2.0' } }, { linux: null }, { linux: { version: '1.0-rc1' } },
    { linux: { version: 103 } }, { linux: [] }, JSON.parse('{"__proto__": {"version": "2.0"}}')]) {
    assert.equal(versionEntry(bad, 'linux'), null, JSON.stringify(bad));
  }
});
