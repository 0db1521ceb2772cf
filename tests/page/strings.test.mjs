// Interface texts and languages in the packed page in Chromium: translating
// the markup, and the language picker with its way back. The text tables, T's
// fallbacks and placeholders are tested without a browser (tests/unit/texts.test.mjs).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPage, js, storedRecord, KEY } from './harness.mjs';
import { langFindWords } from '../../page/js/controls/language.js';

/** Pieces the texts act on beyond the page's own markup: texts with and
 * without a key, a field whose title, placeholder and name come from keys,
 * and the theme library and hint, which other areas of the page carry. */
const FIXTURE = `
  <span id="own" data-i18n="lang.opt.ar">x</span><span id="nokey" data-i18n="no.suchKey">x</span>
  <input id="probeField" data-i18n-placeholder="lang.hint" data-i18n-title="oFace.opt.auto" data-i18n-aria-label="reset.ask">
  <div id="themeLibrary"></div><div id="hint"></div>`;

let env;
let page;
before(async () => {
  env = await startPage();
  ({ page } = await env.open());
  await js(page, `document.body.insertAdjacentHTML('beforeend', arg)`, FIXTURE);
  await page.click('#gear');
});
after(async () => { await env.close(); });

/** Back to English with no way back on offer, as after a fresh start: English
 * chosen in the picker, and any way back offered left to lapse. */
async function reset() {
  if (await js(page, `document.getElementById('oLang').value`) !== 'en') await page.selectOption('#oLang', 'en');
  await page.clock.runFor(12100);
  assert.deepEqual(await js(page, `[S.lang, document.getElementById('langBack').hidden]`), ['en', true], 'reset');
}

test('applying a language sets direction and language where each belongs and translates every marked text', async () => {
  await js(page, `document.querySelector('[data-k]').findText = 'cached words'`);
  const read = () => js(page, `(() => {
    const a = (id, n) => document.getElementById(id).getAttribute(n);
    const f = document.getElementById('probeField');
    return { panel: [a('panel', 'lang'), a('panel', 'dir')], lib: [a('themeLibrary', 'lang'), a('themeLibrary', 'dir')],
      hint: [a('hint', 'lang'), a('hint', 'dir')], hud: [a('hud', 'lang'), a('hud', 'dir')], say: a('say', 'lang'),
      own: document.getElementById('own').textContent, nokey: document.getElementById('nokey').textContent,
      title: f.title, ph: f.placeholder, label: f.getAttribute('aria-label'),
      cached: document.querySelector('[data-k]').findText };
  })()`);
  await js(page, `(S.lang = 'ar', commit())`);
  assert.deepEqual(await read(), {
    panel: ['ar', 'rtl'], lib: ['ar', 'rtl'], hint: ['ar', 'rtl'], hud: ['ar', null], say: 'ar',
    own: 'العربية', nokey: 'no.suchKey', title: 'الافتراضي', ph: 'لغة هذه الإعدادات، ولغة اللوحة حيثما توفرت لها',
    label: 'هل تريد إعادة ضبط كل الإعدادات؟', cached: undefined,
  });
  await js(page, `(S.lang = 'de', commit())`);
  const de = await read();
  assert.deepEqual([de.panel, de.lib, de.hint, de.hud, de.say], [['de', 'ltr'], ['de', 'ltr'], ['de', 'ltr'], ['de', null], 'de']);
  await js(page, `(S.lang = 'en', commit())`);
});

test('the picker puts the browser language and English first, then a separator, then the rest by name', async () => {
  for (const [locale, pinned] of [['en-US', ['English']], ['de-DE', ['Deutsch', 'English']], ['he-IL', ['עברית', 'English']]]) {
    let p = page;
    // The shared page's picker may still show a language an earlier test applied (the stored
    // packs' read-back applies the settings again at a moment of its own).
    if (locale === 'en-US') await reset();
    if (locale !== 'en-US') {
      ({ page: p } = await env.open({ lang: locale, pause: false }));
      await js(p, `document.body.insertAdjacentHTML('beforeend', arg)`, FIXTURE);
    }
    const o = await js(p, `(() => {
      const opts = [...document.getElementById('oLang').options].map((x) => [x.value, x.textContent, x.disabled]);
      const coll = new Intl.Collator(undefined, { sensitivity: 'base' });
      return { opts, sorted: opts.slice(arg + 1).every((x, i, a) => i === 0 || coll.compare(a[i - 1][1], x[1]) <= 0),
        value: document.getElementById('oLang').value };
    })()`, pinned.length);
    const names = o.opts.map((x) => x[1]);
    assert.deepEqual(names.slice(0, pinned.length), pinned, locale);
    assert.deepEqual(o.opts[pinned.length], ['', '\u2500'.repeat(8), true], `${locale}: separator`);
    assert.equal(o.opts.length, 44, `${locale}: 43 languages and the separator`);
    assert.equal(new Set(o.opts.map((x) => x[0])).size, 44, `${locale}: each language once`);
    assert.ok(o.sorted, `${locale}: the rest in collation order`);
    // Accents are ignored: Čeština sorts as Cestina, Türkçe after Tiếng Việt.
    const at = (n) => names.indexOf(n);
    if (locale === 'de-DE') {
      assert.ok(at('Bahasa Indonesia') < at('Čeština') && at('Čeština') < at('Dansk'), names.join(' '));
      assert.ok(at('Suomi') < at('Tiếng Việt') && at('Tiếng Việt') < at('Türkçe'), names.join(' '));
    }
    assert.equal(o.value, locale.slice(0, 2), `${locale}: the picker shows the interface language`);
  }
});

test('letters and arrows on the focused picker do not switch the language', async () => {
  await reset();
  await page.focus('#oLang');
  for (const key of ['d', 'ArrowDown', 'ArrowUp', 'End', 'PageDown', 'Home']) {
    await page.keyboard.press(key);
    assert.deepEqual(await js(page, `[S.lang, document.getElementById('oLang').value]`), ['en', 'en'], key);
  }
  await page.keyboard.press('Tab');
  assert.notEqual(await js(page, `document.activeElement.id`), 'oLang', 'Tab still moves on');
});

test('choosing a language applies and stores it and offers the way back for 12 seconds', async () => {
  await reset();
  const state = () => js(page, `(() => { const b = document.getElementById('langBack');
    return { lang: S.lang, picker: document.getElementById('oLang').value, back: b.hidden ? null : b.textContent,
      dir: document.getElementById('panel').getAttribute('dir') }; })()`);
  await page.selectOption('#oLang', 'ar');
  assert.deepEqual(await state(), { lang: 'ar', picker: 'ar', back: '\u21B6 English', dir: 'rtl' });
  assert.equal((await storedRecord(page)).lang, 'ar');
  // The way back restores English and is not offered again.
  await page.click('#langBack');
  assert.deepEqual(await state(), { lang: 'en', picker: 'en', back: null, dir: 'ltr' });
  assert.equal((await storedRecord(page)).lang, 'en');
  await page.clock.runFor(13000);
  assert.equal((await state()).back, null);

  // A new offer starts the 12 seconds again and names the language just left.
  await page.selectOption('#oLang', 'de');
  await page.clock.runFor(8000);
  await page.selectOption('#oLang', 'he');
  assert.equal((await state()).back, '\u21B6 Deutsch');
  await page.clock.runFor(11900);
  assert.equal((await state()).back, '\u21B6 Deutsch', 'still offered 11.9 s after the second choice');
  await page.clock.runFor(200);
  assert.equal((await state()).back, null, 'gone after 12 s');
  assert.equal((await state()).lang, 'he');
});

test('the picker changing to no language or to the one shown changes nothing; it follows a language applied elsewhere', async () => {
  await reset();
  // With the stored record taken away, any commit would write it back.
  const r = await js(page, `(() => {
    localStorage.removeItem(arg);
    const sel = document.getElementById('oLang');
    for (const v of ['', 'en']) { sel.value = v; sel.dispatchEvent(new Event('change')); }
    return [localStorage.getItem(arg), document.getElementById('langBack').hidden, S.lang];
  })()`, KEY);
  assert.deepEqual(r, [null, true, 'en']);
  await js(page, `(S.lang = 'fi', commit())`);
  assert.equal(await js(page, `document.getElementById('oLang').value`), 'fi');
  await js(page, `(S.lang = 'en', commit())`);
});

test('the language row is found by every table\'s title and every English search word', async () => {
  // Plain logic over the text tables: run here.
  const words = langFindWords();
  for (const w of ['language', 'english', 'chinese simplified mandarin', 'irish gaelic', 'taiwanese', 'hebrew', 'hindi']) {
    assert.ok(words.includes(w), w);
  }
});
