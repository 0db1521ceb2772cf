'''The settings panel in the real window: the gear opens it under a real mouse click, every
tab and the list editor with a form open are drawn without clipped or overlapping rows in
English, Arabic (mirrored) and Japanese, and Escape closes it with the focus back on the gear.
Screenshots go to test-output/.'''

import unittest

import harness
from test_page_in_host import INSTALL_ERRORS, PageTestCase

TABS = ('clock', 'board', 'list', 'flip', 'screen')

# Every shown row of the open panel: its title and control boxes, and the panel's box.
ROWS = ("(() => { const p = document.getElementById('panel').getBoundingClientRect();"
        " const box = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };"
        " const rows = [...document.querySelectorAll('#panel .pane:not([hidden]) .row')].filter((r) => r.offsetParent !== null);"
        " return {dir: document.getElementById('panel').getAttribute('dir'), panel: [p.left, p.top, p.right, p.bottom],"
        " rows: rows.map((r) => ({k: r.dataset.k, title: box(r.querySelector('.rt')), ctl: r.querySelector('.ctl') ? box(r.querySelector('.ctl')) : null,"
        " wide: r.classList.contains('wide')})),"
        " tabs: [...document.querySelectorAll('#panel .tab')].map((t) => [box(t), t.scrollWidth <= t.clientWidth + 1])}; })()")

# The list editor's rows and form: each inside the panel, none overlapping the next.
LIST = ("(() => { const p = document.getElementById('panel').getBoundingClientRect();"
        " const els = [...document.querySelectorAll('#listEditor .lrow, #listEditor .lform, #listEditor .ghead')]"
        ".filter((e) => e.getClientRects().length > 0);"
        " return {panel: [p.left, p.right], items: els.map((e) => { const r = e.getBoundingClientRect();"
        " return [r.left, r.top, r.right, r.bottom]; })}; })()")


def overlap(a, b):
    return a[0] < b[2] - 1 and b[0] < a[2] - 1 and a[1] < b[3] - 1 and b[1] < a[3] - 1


class PanelInWindowTest(PageTestCase):
    def open_with_mouse(self):
        # The chrome rests (and ignores the pointer) while the page is idle; waking it on
        # pointer movement is the HUD's. A focused gear keeps it up for the real click.
        self.host.eval("document.getElementById('gear').focus(), 1")
        x, y = self.host.eval("(() => { const r = document.getElementById('gear').getBoundingClientRect();"
                              " return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]; })()")
        self.desktop.focus(self.wid)
        self.desktop.run(['xdotool', 'mousemove', '--window', str(self.wid), str(x), str(y)], check=True)
        self.desktop.run(['xdotool', 'click', '1'], check=True)
        harness.wait_until(lambda: self.host.eval("document.body.classList.contains('panel-open')"),
                           harness.STEP_TIMEOUT, what='the panel to open')

    def check_rows(self, where):
        state = self.host.eval(ROWS)
        left, top, right, bottom = state['panel']
        self.assertTrue(state['rows'], where + ': no rows shown')
        for row in state['rows']:
            for part in ('title', 'ctl'):
                box = row[part]
                if box is None:
                    continue
                self.assertGreaterEqual(box[0], left - 1, '%s: %s %s is cut on the left' % (where, row['k'], part))
                self.assertLessEqual(box[2], right + 1, '%s: %s %s is cut on the right' % (where, row['k'], part))
            if row['ctl'] is not None and not row['wide']:
                self.assertFalse(overlap(row['title'], row['ctl']), '%s: %s title and control overlap' % (where, row['k']))
                # Title first in the reading direction: right of the control in right-to-left.
                if state['dir'] == 'rtl':
                    self.assertGreater(row['title'][0], row['ctl'][0], where + ': ' + row['k'] + ' is not mirrored')
                else:
                    self.assertLess(row['title'][0], row['ctl'][0], where + ': ' + row['k'])
        for box, fits in state['tabs']:
            self.assertTrue(fits, where + ': a tab name is clipped')

    def check_list(self, where):
        state = self.host.eval(LIST)
        left, right = state['panel']
        items = state['items']
        for a, b in zip(items, items[1:]):
            self.assertFalse(overlap(a, b), where + ': list rows overlap')
        for box in items:
            self.assertGreaterEqual(box[0], left - 1, where)
            self.assertLessEqual(box[2], right + 1, where)

    def test_every_tab_and_the_list_editor_in_three_languages(self):
        h = self.host
        # The ticker and the board hold still, so that each picture can settle.
        h.eval("S.custom = '08:00 PILLS\\nCALL MOM\\n## Family\\nHUG'; S.phraseOff = []; S.stripEvery = 300;"
               " S.boardEvery = 1800; commit(); 1")
        self.open_with_mouse()
        for lang in ('en', 'ar', 'ja'):
            h.eval("S.lang = '%s'; commit(); 1" % lang)
            for tab in TABS:
                h.eval("document.querySelector('.tab[data-pane=\"%s\"]').click(), 1" % tab)
                if tab != 'list':
                    self.check_rows('%s %s' % (lang, tab))
                self.shot('panel-%s-%s.png' % (lang, tab))
            h.eval("document.querySelector('.tab[data-pane=\"list\"]').click(), 1")
            h.eval("document.getElementById('bNewReminder').click(), 1")
            self.assertEqual(h.eval("formOpen()"), 'reminder')
            self.check_list(lang + ' reminder form')
            self.shot('panel-%s-list-form.png' % lang)
            h.eval("document.querySelector('[data-fk=\"fCancel\"]').click(), 1")
        self.assertEqual(h.eval('twErrors'), [])

    def test_escape_closes_the_panel_and_the_focus_returns_to_the_gear(self):
        h = self.host
        self.open_with_mouse()
        h.eval("document.getElementById('oFind').focus(), 1")
        self.desktop.key('Escape', wid=self.wid)
        harness.wait_until(lambda: not h.eval("document.body.classList.contains('panel-open')"),
                           harness.STEP_TIMEOUT, what='Escape to close the panel')
        self.assertEqual(h.eval('document.activeElement.id'), 'gear')
        self.assertEqual(h.eval('twErrors'), [])


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)


if __name__ == '__main__':
    unittest.main()
