// What is wrong in the open settings panel, its list editor's forms and the theme
// library, in one language at the window's size: one expression over `arg` = { code,
// rows }, run in the page by the page tests (tests/page/panel_languages.test.mjs) and
// in the real window (tests/integration/test_small_windows_in_host.py), which joins
// its lines into the one line the host evaluates (so: no line comments below this head).
//
// It switches to the language `code` and answers a list of faults: a footer button or
// tab name outside the panel, cut or over another; a page that takes itself for full
// screen; the language picker's name or the search box's example cut; a tab of the
// panel with fewer than `rows` whole rows (from the top); an example in the list
// editor's fields not shown whole inside its field, or drawn twice, or a field with its
// example that no scrolling shows whole between what stays put above and below it; a tab name of the
// library outside it, cut or over another; a library tab with cards where no whole card
// can be seen below the head that stays.
(() => {
  const { code, rows: want } = arg;
  S.lang = code; commit();
  const out = [];
  const box = (el) => { const r = el.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
  const overlaps = (a, b) => a[0] < b[2] - 0.5 && b[0] < a[2] - 0.5 && a[1] < b[3] - 0.5 && b[1] < a[3] - 0.5;
  const inside = (a, b) => a[0] >= b[0] - 0.5 && a[1] >= b[1] - 0.5 && a[2] <= b[2] + 0.5 && a[3] <= b[3] + 0.5;
  const shown = (el) => el.getClientRects().length > 0;
  const ctx = document.createElement('canvas').getContext('2d');
  const textWidth = (el, text) => { const cs = getComputedStyle(el);
    ctx.font = cs.fontStyle + ' ' + cs.fontWeight + ' ' + cs.fontSize + ' ' + cs.fontFamily; return ctx.measureText(text).width; };
  const room = (el) => { const cs = getComputedStyle(el); return el.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight); };
  const name = (el) => el.id || el.dataset.pane || el.dataset.view || el.className;

  /* The footer buttons and the tab names: inside the panel's padding, whole, apart. */
  const p = document.getElementById('panel');
  const cs = getComputedStyle(p);
  const pb = box(p);
  const inner = [pb[0] + parseFloat(cs.paddingLeft), pb[1], pb[2] - parseFloat(cs.paddingRight), pb[3]];
  for (const els of [[...document.querySelectorAll('.pActions .btn')], [...document.querySelectorAll('#tabs .tab')]]) {
    const seen = els.filter(shown);
    seen.forEach((b, i) => {
      const bb = box(b);
      if (!inside(bb, inner)) out.push(name(b) + ' sticks out of the panel');
      if (b.scrollWidth > b.clientWidth + 1 || b.scrollHeight > b.clientHeight + 1) out.push(name(b) + ' text cut');
      for (const o of seen.slice(i + 1)) if (overlaps(bb, box(o))) out.push(name(b) + ' over ' + name(o));
    });
  }
  if (document.getElementById('bFull').textContent !== T('misc.113')) out.push('the page takes itself for full screen');

  /* The picker's name, less the room its drawn arrow takes; the search box's example. */
  const lang = document.getElementById('oLang');
  const langName = lang.selectedOptions[0].textContent;
  if (textWidth(lang, langName) > room(lang) + 0.5) out.push('the picker shows ' + JSON.stringify(langName) + ' cut');
  const find = document.getElementById('oFind');
  if (textWidth(find, find.placeholder) > room(find) + 0.5) out.push('the search example is cut');

  /* Every tab: its rows that show whole in the panes, from the top. */
  const panes = document.getElementById('panes');
  for (const tab of ['clock', 'board', 'list', 'flip', 'screen']) {
    document.querySelector('.tab[data-pane="' + tab + '"]').click();
    panes.scrollTop = 0;
    const pr = box(panes);
    const all = [...document.querySelectorAll('.pane:not([hidden]) :is(.row, #listEditor button)')]
      .filter((r) => shown(r) && r.getBoundingClientRect().height > 0);
    const whole = all.filter((r) => inside(box(r), pr));
    if (whole.length < want) out.push(tab + ': ' + whole.length + ' whole row(s), the next cut by '
      + Math.round(box(all[whole.length])[3] - pr[3]) + ' px');
  }

  /* The list editor's forms: each field's example, where it shows, whole inside its field,
     and the field with its example seen whole once scrolled up to whatever stays put in the
     pane above it (the sticky bar of "+ New" buttons, where it sticks), above whatever stays
     below it, inside the panes and the window. */
  document.querySelector('.tab[data-pane="list"]').click();
  const band = (target) => {
    const pr = box(panes);
    const stay = [...document.querySelectorAll('.pane:not([hidden]) *')].filter((el) =>
      shown(el) && !el.contains(target) && /^(sticky|fixed)$/.test(getComputedStyle(el).position));
    const edges = () => {
      const t = box(target);
      let top = pr[1]; let bottom = Math.min(pr[3], innerHeight);
      for (const el of stay) {
        const b = box(el);
        if (b[3] <= pr[1] || b[1] >= pr[3]) continue;
        if (b[1] + b[3] <= t[1] + t[3]) top = Math.max(top, b[3]); else bottom = Math.min(bottom, b[1]);
      }
      return [top, bottom];
    };
    for (let pass = 0; pass < 2; pass++) panes.scrollTop += box(target)[1] - edges()[0];
    return edges();
  };
  const example = (fk) => {
    const input = document.querySelector('[data-fk="' + fk + '"]');
    if (!input) { out.push(fk + ': no field'); return; }
    const ex = input.parentElement.querySelector('.fexample');
    if (!ex || !shown(ex) || !ex.textContent || ex.textContent !== input.placeholder) { out.push(fk + ': no example shown'); return; }
    if (ex.scrollWidth > ex.clientWidth + 1 || !inside(box(ex), box(input))) out.push(fk + ': the example is cut');
    const field = input.parentElement;
    const [top, bottom] = band(field);
    const fb = box(field);
    if (fb[1] < top - 0.5 || fb[3] > bottom + 0.5) out.push(fk + ': the field with its example (' + Math.round(fb[3] - fb[1])
      + ' px) cannot be seen whole in the ' + Math.round(bottom - top) + ' px between what stays above and below it');
    /* (A browser that gives no style of its own for the placeholder, as WebKit, answers the field's colour.) */
    const ph = getComputedStyle(input, '::placeholder').color;
    if (ph !== 'rgba(0, 0, 0, 0)' && ph !== getComputedStyle(input).color) out.push(fk + ': the field draws its example too');
  };
  openForm({ kind: 'reminder', idx: null }); example('fRemText');
  openForm({ kind: 'phrase', gi: null, target: 0 }); example('fPhrText');
  const cat = document.getElementById('fCatSel'); cat.value = 'new'; cat.dispatchEvent(new Event('change')); example('fNewCat');
  openForm({ kind: 'category', gi: null }); example('fCatName');
  closeForm();
  document.querySelector('.tab[data-pane="clock"]').click();

  /* The library: whole tab names, and on each tab with cards a card seen whole once it is
     scrolled to the top of what the sheet shows below its head (which stays where the
     whole sheet scrolls). */
  openThemeLibrary('mine');
  const lib = document.getElementById('themeLibrary');
  lib.scrollTop = 0;
  const tabs = [...lib.querySelectorAll('.theme-tab')].filter(shown);
  tabs.forEach((t, i) => {
    if (!inside(box(t), box(lib))) out.push('library tab ' + t.dataset.view + ' sticks out');
    if (t.scrollWidth > t.clientWidth + 1) out.push('library tab ' + t.dataset.view + ' text cut');
    for (const o of tabs.slice(i + 1)) if (overlaps(box(t), box(o))) out.push('library tab ' + t.dataset.view + ' over ' + o.dataset.view);
  });
  for (const view of ['mine', 'fav']) {
    setThemeLibraryView(view);
    const card = lib.querySelector('.theme-view:not([hidden]) .app-theme-card');
    if (!card) { out.push('library ' + view + ': no card'); continue; }
    const body = lib.querySelector('.theme-library-body');
    const scroller = getComputedStyle(body).overflowY === 'visible' ? lib : body;
    const head = lib.querySelector('.theme-library-head');
    const sr = box(scroller);
    const top = scroller === lib && getComputedStyle(head).position === 'sticky' ? box(head)[3] : sr[1];
    scroller.scrollTop += card.getBoundingClientRect().top - top;
    const seen = [sr[0], top, sr[2], Math.min(sr[3], innerHeight)];
    if (!inside(box(card), seen)) out.push('library ' + view + ': no whole card (' + Math.round(card.getBoundingClientRect().height) + ' px in ' + Math.round(seen[3] - seen[1]) + ')');
  }
  closeThemeLibrary();
  return out;
})()
