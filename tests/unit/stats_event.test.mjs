// What a usage event may carry: kept properties, cleaned error messages, the
// theme and screen descriptions, and the installation id's form.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  RETRY_AFTER_MAX, cleanStatsError, retryAfterMs, screenClass, statsEvent, statsIdFrom, statsIdOk, statsProps, statsTheme,
} from '../../page/js/rules/stats_event.js';

test('error messages lose paths, addresses and quoted texts', () => {
  const cases = [
    ['plain', 'TypeError: x is not a function', 'TypeError: x is not a function'],
    // A path from a root goes to the end of its line (or of its quotes): it may hold spaces.
    ['a file path', 'Failed to load /home/alice/Pictures/pack.sdpack now', 'Failed to load'],
    ['a path with spaces', 'cannot open /home/alice/Secret Plans.txt', 'cannot open'],
    ['a path in the home folder', 'read ~/My Files/diary 2026.txt failed', 'read'],
    ['a quoted path with spaces', 'cannot open "/home/alice/Secret Plans.txt" (denied)', 'cannot open "" (denied)'],
    ['a single-quoted path', "no such file '/home/alice/Bob Smith/x.txt' here", "no such file '' here"],
    ['a path with a quote in it', "open /home/alice/Bob's Files/x.txt failed", 'open'],
    ['a Windows path with spaces', 'cannot open C:\\Users\\Alice Smith\\My Documents\\x.txt', 'cannot open'],
    ['a Windows share', 'at \\\\server\\Alice Home\\notes.txt', 'at'],
    ['a path on the next line goes only to its line end', 'failed at /home/alice/a b\nTypeError: x', 'failed at TypeError: x'],
    ['a Windows path', 'cannot open C:\\Users\\alice\\x.txt', 'cannot open'],
    // A relative path whose folder names hold spaces begins with them and goes to the end of its line;
    // the message's own words before it stay.
    ['a relative path with spaces', 'load of My Documents/secret plan.txt failed', 'load of'],
    ['a relative Windows path with spaces', 'cannot read Bob Smith\\Notes 2026\\x.txt', 'cannot read'],
    ['a relative path at the start', 'My Documents/secret plan.txt could not be read', ''],
    ['a relative path after a sentence', 'Save failed. Backups 2026/May/x.json', 'Save failed.'],
    // Any other word holding a separator goes alone: the words after it are the message's.
    ['a relative path after an error name', 'TypeError: Documents/x.json is gone', 'TypeError: is gone'],
    ['a relative path of lower-case folders', 'could not save settings/backup.json now', 'could not save now'],
    ['a word with a slash at the start', 'Width/height must be positive', 'must be positive'],
    ['a capitalised word before a slashed word names no folder without a file name',
      'Invalid Width/height must be positive', 'Invalid must be positive'],
    ['a slashed word, then a path from the root', 'Width/height of /home/alice/My Pictures/x.png', 'of'],
    ['a separator standing alone is no root', 'Unexpected token / in JSON at position 0', 'Unexpected token in JSON at position 0'],
    ['capitalised words with no path stay', 'Cannot Read Properties of undefined', 'Cannot Read Properties of undefined'],
    // A slash between two short words is a word of the message; a longer pair, or more slashes, is a path.
    ['a slash between two short words stays', 'NotReadableError: The I/O read operation failed.',
      'NotReadableError: The I/O read operation failed.'],
    ['short words with capitals', 'Error preparing Blob/File data', 'Error preparing Blob/File data'],
    ['short words at the start', 'A/B test failed (and/or retried)', 'A/B test failed (and/or retried)'],
    ['short words, then a path', 'I/O error on /home/alice/x.txt', 'I/O error on'],
    ['a protocol and its version stay', 'HTTP/2 stream reset; The HTTP/1.1 answer was cut', 'HTTP/2 stream reset; The HTTP/1.1 answer was cut'],
    ['longer words joined by a slash are a path', 'cannot read Alice/Diary now', 'cannot read now'],
    ['three short words are a path', 'open Bob/Ann/tax failed', 'open failed'],
    // Percent-encoded paths and addresses go like plain ones.
    ['a percent-encoded path', 'open %2Fhome%2Falice%2FSecret%20Plans.txt failed', 'open'],
    ['a percent-encoded path in lower case, encoded twice', 'read %252fhome%252falice%252fx now', 'read'],
    ['a percent-encoded Windows path', 'at C%3A%5CUsers%5CAlice%20Smith', 'at'],
    ['a percent-encoded relative path', 'load of My%20Documents%2Fsecret.txt failed', 'load of failed'],
    ['a percent-encoded e-mail address', 'sent by alice%40example.com today', 'sent by today'],
    ['percent signs that encode no separator stay', 'loaded 50% of 2 files, %20 left', 'loaded 50% of 2 files, %20 left'],
    ['an address', 'fetch https://example.com/u/alice?token=1 failed', 'fetch failed'],
    ['a slashed word, then a file address to the end of its line', 'Width/height: cannot load file:///home/alice/My Files/x.txt now',
      'cannot load'],
    ['an e-mail address', 'sent by alice@example.com today', 'sent by today'],
    ['an e-mail address with a full-width at sign', 'sent by alice\uff20example.com today', 'sent by today'],
    ['an e-mail address with a small at sign', 'sent by alice\ufe6bexample.com today', 'sent by today'],
    ['an e-mail address with a percent-encoded full-width at sign', 'sent by alice%EF%BC%A0example.com today', 'sent by today'],
    ['an e-mail address with a percent-encoded small at sign', 'sent by alice%ef%b9%abexample.com today', 'sent by today'],
    // Addresses without a separator: a host with its port, IP addresses, a telephone number.
    ['a host with its port', 'connect to db.example.com:5432 refused', 'connect to refused'],
    ['localhost with its port', 'ECONNREFUSED localhost:8080 (retry)', 'ECONNREFUSED (retry)'],
    ['a host without a dot, with its port', 'connect to myserver:5432 refused', 'connect to refused'],
    ['an IP address', 'no route to 192.168.1.20, giving up', 'no route to giving up'],
    ['an IP address with its port', 'connect ECONNREFUSED 10.0.0.5:443', 'connect ECONNREFUSED'],
    ['IPv6 addresses', 'no answer from [fe80::1%eth0]:8080 or 2001:db8::7 or 2001:db8:0:0:1:0:0:1', 'no answer from or or'],
    ['a telephone number with blanks', 'could not call tel:+44 20 7946 0958 after 3 tries', 'could not call after 3 tries'],
    ['a telephone number in a link text', 'open <TEL:555-0100> failed', 'open failed'],
    // Hardware addresses: six or eight groups of two hexadecimal digits, by colons or by hyphens.
    ['a hardware address', 'Device 00:1a:2b:3c:4d:5e not found at 10:30:15 on 2026-03-02', 'Device not found at 10:30:15 on 2026-03-02'],
    ['hardware addresses with hyphens, in capitals, after a word', 'adapter 00-1A-2B-3C-4D-5E is down, MAC=00:1A:2B:3C:4D:5F.',
      'adapter is down,'],
    ['EUI-64 addresses', 'EUI-64 02-1a-2b-ff-fe-3c-4d-5e (02:1a:2b:ff:fe:3c:4d:5e) rejected', 'EUI-64 rejected'],
    // Times, version numbers, ratios and names with colons are words of the message.
    ['times, versions and ratios stay', 'at 10:30 and 23:59:59 version 1.2.3 (v2.0.10.4) failed 3:1, step 1.5',
      'at 10:30 and 23:59:59 version 1.2.3 (v2.0.10.4) failed 3:1, step 1.5'],
    ['a four-part version number after "version" stays', 'version 1.10.3.2 (Version: 2.0.0.1)', 'version 1.10.3.2 (Version: 2.0.0.1)'],
    ['an IP address after other words still goes', 'version 1.10.3.2 from 10.0.0.5, release 1.2.3.4', 'version 1.10.3.2 from release'],
    ['names with colons stay', 'std::bad_alloc in Map::get at hotel:5 or motel:', 'std::bad_alloc in Map::get at hotel:5 or motel:'],
    ['double quotes', 'Unexpected token "Alice Smith" in JSON', 'Unexpected token "" in JSON'],
    // Curly, angle, corner and back quotes are not how the engine quotes a name: whatever they hold goes.
    ['curly quotes', 'cannot open \u201cSecret Plans.txt\u201d or \u2018diary.txt\u2019 or \u201eTagebuch.txt\u201c',
      'cannot open \u201c\u201d or \u2018\u2019 or \u201e\u201c'],
    ['German and Swedish quotes', 'Datei \u201eAnna Schmidt.txt\u201c, \u201aBob\u2018 und filen \u201dHemlig plan.txt\u201d saknas',
      'Datei \u201e\u201c, \u201a\u2018 und filen \u201d\u201d saknas'],
    ['angle quotes', 'fichier \u00abplan secret.txt\u00bb, \u2039x.txt\u203a, Datei \u00bbgeheim.txt\u00ab',
      'fichier \u00ab\u00bb, \u2039\u203a, Datei \u00bb\u00ab'],
    ['corner quotes', '\u300c\u79d8\u5bc6.txt\u300d\u3092\u958b\u3051\u307e\u305b\u3093 \u300e\u65e5\u8a18\u300f',
      '\u300c\u300d\u3092\u958b\u3051\u307e\u305b\u3093 \u300e\u300f'],
    ['back quotes', 'cannot read `notes.txt` or `my notes 2026.txt`', 'cannot read `` or ``'],
    ['an apostrophe alone stays', 'the user\u2019s 2nd try, it\u2019s gone', 'the user\u2019s 2nd try, it\u2019s gone'],
    ['a short identifier in single quotes stays', "Cannot read properties of undefined (reading 'theme_id')",
      "Cannot read properties of undefined (reading 'theme_id')"],
    ['other single-quoted text goes', "Bad value 'my secret phrase' here", "Bad value '' here"],
    // An apostrophe inside a word neither opens nor closes a quoted text.
    ['a quoted name after a word with an apostrophe', "Couldn't open 'Alice Smith CV.pdf'", "Couldn't open ''"],
    ['a quoted name with an apostrophe in it', "can't find 'Bob's plan.txt' here", "can't find '' here"],
    ['an identifier after a word with an apostrophe stays', "Couldn't parse 'theme_id' in it's list",
      "Couldn't parse 'theme_id' in it's list"],
    ['a long identifier goes', `x '${'a'.repeat(41)}' y`, "x '' y"],
    ['white space folds', '  a \n\t b  ', 'a b'],
    ['missing', undefined, ''],
    ['null', null, ''],
    ['only a path', '/etc/passwd', ''],
  ];
  for (const [name, input, want] of cases) assert.equal(cleanStatsError(input), want, name);
  assert.equal(cleanStatsError('x'.repeat(300)).length, 120);
});

test('properties keep numbers, booleans and texts cut to 120 characters', () => {
  const p = statsProps({ n: 3, b: false, s: 'y'.repeat(200), o: { a: 1 }, a: [1], f: () => 1, u: undefined, z: null, nan: NaN });
  assert.deepEqual(p, { n: 3, b: false, s: 'y'.repeat(120) });
  assert.deepEqual(statsProps(null), {});
});

test('an event carries the installation id, version and host kind, and asks for no location and no profile', () => {
  const e = statsEvent('settings_changed', { key: 'bright', distinct_id: 'spoofed' },
    { id: '0f8fad5b-d9cb-469f-a165-70867728950e', version: '1.0.1', platform: 'linux' }, Date.UTC(2026, 2, 2, 10, 0, 0, 5));
  assert.deepEqual(e, {
    event: 'settings_changed',
    properties: {
      key: 'bright', distinct_id: '0f8fad5b-d9cb-469f-a165-70867728950e', app_version: '1.0.1', platform: 'linux',
      $geoip_disable: true, $process_person_profile: false,
    },
    timestamp: '2026-03-02T10:00:00.005Z',
  });
});

test('themes: store ids and built-in ids by name, anything else as "other"', () => {
  const cases = [
    ['classic', { kind: 'builtin', id: 'classic' }],
    ['amber', { kind: 'builtin', id: 'amber' }],
    ['premium', { kind: 'builtin', id: 'other' }],
    ['pack:neon-nights', { kind: 'pack', id: 'neon-nights' }],
    ['pack:Alice Smith', { kind: 'pack', id: 'other' }],
    ['pack:', { kind: 'pack', id: 'other' }],
    [undefined, { kind: 'builtin', id: 'other' }],
  ];
  for (const [v, want] of cases) assert.deepEqual(statsTheme(v), want, String(v));
});

test('screen classes by the larger side in device pixels', () => {
  const cases = [
    [1279, 720, 1, '<1280'], [1280, 720, 1, '1280-1919'], [720, 1280, 1, '1280-1919'], [1920, 1080, 1, '1920-2559'],
    [1280, 800, 2, '2560-3839'], [1920, 1080, 2, '3840+'], [1000, 600, undefined, '<1280'], [1000, 600, 1.5, '1280-1919'],
  ];
  for (const [w, h, r, want] of cases) assert.equal(screenClass(w, h, r), want, `${w}x${h}@${r}`);
});

test('installation ids are version 4 UUIDs', () => {
  const id = statsIdFrom(new Uint8Array(16).fill(0xff));
  assert.equal(id, 'ffffffff-ffff-4fff-bfff-ffffffffffff');
  assert.equal(statsIdFrom(new Uint8Array(16)), '00000000-0000-4000-8000-000000000000');
  assert.ok(statsIdOk(id));
  for (const bad of ['', 'FFFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFFFF', '00000000-0000-3000-8000-000000000000',
    '00000000-0000-4000-c000-000000000000', '00000000000040008000000000000000', null]) {
    assert.equal(statsIdOk(bad), false, String(bad));
  }
});

test('Retry-After: seconds or an HTTP date, capped at a day; anything else is no pause', () => {
  const now = Date.parse('2026-12-16T10:00:00Z');
  const cases = [
    ['seconds', '3600', 3600000],
    ['zero', '0', 0],
    ['spaces around', ' 120 ', 120000],
    ['more than a day', '999999', RETRY_AFTER_MAX],
    ['an HTTP date', 'Wed, 16 Dec 2026 10:30:00 GMT', 1800000],
    ['a date in the past', 'Wed, 16 Dec 2026 09:00:00 GMT', 0],
    ['a date a week ahead', 'Wed, 23 Dec 2026 10:00:00 GMT', RETRY_AFTER_MAX],
    ['negative', '-5', null],
    ['a fraction', '1.5', null],
    ['a bare number that is no date', '2026', 2026000],
    ['nonsense', 'soon', null],
    ['empty', '', null],
    ['missing', null, null],
  ];
  for (const [name, value, want] of cases) assert.equal(retryAfterMs(value, now), want, name);
});
