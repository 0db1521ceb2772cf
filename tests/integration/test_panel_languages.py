'''The open settings panel in the real window in languages whose words run long, wrap in
other scripts or read right to left: on every tab no row, title, hint, button or chosen option
is cut or runs into the next, tab names fit, right-to-left panels are mirrored, and headings
are spaced capitals only in scripts that have capitals.
The screenshots (one per language and tab) go to a folder the test prints.'''

import unittest

import harness
import test_panel_in_host as in_host
from test_page_in_host import PageTestCase

# Long words (de, fi, ta, te, ru), other scripts and line heights (ja, zh-Hant, hi), accents on
# capitals (el) and right to left (ar, he, ur).
LANGS = ('ar', 'he', 'ur', 'ja', 'zh-Hant', 'hi', 'ta', 'te', 'ru', 'el', 'de', 'fi')

# What the shown pane draws that could be cut: texts wider than their box, chosen options
# wider than their select (less its padding), and rows that run into the next row.
CUT = ("(() => { const p = document.querySelector('#panel .pane:not([hidden])');"
       " const shown = (e) => e.getClientRects().length > 0;"
       " const ctx = document.createElement('canvas').getContext('2d');"
       " const width = (e, t) => { const cs = getComputedStyle(e); ctx.font = cs.fontStyle + ' ' + cs.fontWeight + ' ' + cs.fontSize + ' ' + cs.fontFamily;"
       " return ctx.measureText(t).width; };"
       " const out = [];"
       " for (const e of p.querySelectorAll('.rtitle, .rhint, .btn, h4, .unit, .readout')) {"
       "  if (shown(e) && e.scrollWidth > e.clientWidth + 1) out.push(e.className + ' ' + JSON.stringify(e.textContent) + ' is cut'); }"
       " for (const s of p.querySelectorAll('select')) { if (!shown(s)) continue; const cs = getComputedStyle(s);"
       "  const room = s.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);"
       "  const t = s.selectedOptions[0] ? s.selectedOptions[0].textContent : '';"
       "  if (width(s, t) > room + 1) out.push(s.id + ' shows ' + JSON.stringify(t) + ' cut'); }"
       " const rows = [...p.querySelectorAll('.row')].filter(shown).map((r) => [r.dataset.k, r.getBoundingClientRect()]);"
       " for (let i = 1; i < rows.length; i++) if (rows[i][1].top < rows[i - 1][1].bottom - 1)"
       "  out.push(rows[i][0] + ' runs into ' + rows[i - 1][0]);"
       " return out; })()")

# Of those, the languages whose script has no capitals: their headings are not spaced capitals
# (spaced out, Arabic letters come apart and the Indic scripts' head strokes break).
CASELESS = {'ar', 'he', 'ur', 'ja', 'zh-Hant', 'hi', 'ta', 'te'}
# Whether the panel's headings are drawn spaced or upper-cased: one answer for all of them.
SPACED = ("[...new Set([...document.querySelectorAll('#panel .pane h4')].map((e) => {"
          " const cs = getComputedStyle(e); return cs.letterSpacing !== 'normal' || cs.textTransform !== 'none'; }))]")


class PanelLanguagesTest(PageTestCase):
    # The panel test's own steps, borrowed without importing its class (which would run its tests here too).
    open_with_mouse = in_host.PanelInWindowTest.open_with_mouse
    check_rows = in_host.PanelInWindowTest.check_rows

    def test_every_tab_in_long_other_script_and_right_to_left_languages(self):
        h = self.host
        out = harness.OUTPUT / 'panel-languages'
        out.mkdir(parents=True, exist_ok=True)
        print('\npanel screenshots in %s' % out, flush=True)
        # The ticker and the board hold still, so that each picture can settle.
        h.eval("S.custom = '08:00 PILLS\\nCALL MOM'; S.stripEvery = 300; S.boardEvery = 1800; commit(); 1")
        self.open_with_mouse()
        for lang in LANGS:
            h.eval("S.lang = '%s'; commit(); 1" % lang)
            with self.subTest(lang=lang, check='spaced capitals'):
                self.assertEqual(h.eval(SPACED), [lang not in CASELESS], lang)
            for tab in in_host.TABS:
                h.eval("document.querySelector('.tab[data-pane=\"%s\"]').click(), 1" % tab)
                where = '%s %s' % (lang, tab)
                with self.subTest(lang=lang, tab=tab):
                    if tab != 'list':
                        self.check_rows(where)
                        self.assertEqual(h.eval(CUT), [], where)
                self.picture(out / ('%s-%s.png' % (lang, tab)))
        self.assertEqual(h.eval('twErrors'), [])


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)


if __name__ == '__main__':
    unittest.main()
