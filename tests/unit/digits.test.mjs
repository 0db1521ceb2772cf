// The clock's digit style without a browser: Devanagari digits only where the
// board language offers them and the user asked for them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { indic, num } from '../../page/js/state/layouts.js';
import * as settings from '../../page/js/state/settings.js';
import { loadSettings } from './fakes.mjs';

test('Devanagari digits only where the board language offers them and they are switched on', () => {
  assert.equal(settings.S, null);
  assert.deepEqual([indic(), num(12)], [false, '12'], 'before the settings exist');
  const S = loadSettings({});
  // [language, switched on, indic(), num("12:30")]
  const cases = [
    ['hi', true, true, '\u0967\u0968:\u0969\u0966'],
    ['hi', false, false, '12:30'],
    ['de', true, false, '12:30'],
    ['mr', true, false, '12:30'],
    ['xx', true, false, '12:30'],
  ];
  for (const [lang, on, want, text] of cases) {
    Object.assign(S, { lang, indic: on });
    assert.deepEqual([indic(), num('12:30')], [want, text], `${lang} ${on ? 'on' : 'off'}`);
  }
  S.lang = 'hi';
  S.indic = true;
  assert.equal(num('0123456789 AM'), '\u0966\u0967\u0968\u0969\u096a\u096b\u096c\u096d\u096e\u096f AM', 'only ASCII digits change');
});
