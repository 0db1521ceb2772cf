'''The reminder form's time fields in the real web view: a real mouse click on the hour field
selects its text, so typing two digits gives that hour (a click must not leave the caret inside
a full two-character field).'''

import unittest

import harness
from test_page_in_host import PageTestCase


class ReminderTimeInWindowTest(PageTestCase):
    def test_a_click_on_the_hour_field_then_23_gives_23(self):
        h = self.host
        h.eval("S.h24 = true; S.h24Chosen = true; S.custom = ''; commit(); 1")
        # A focused gear keeps the resting chrome up; the panel opens on the Phrases tab.
        h.eval("document.getElementById('gear').click(), 1")
        harness.wait_until(lambda: h.eval("document.body.classList.contains('panel-open')"),
                           harness.STEP_TIMEOUT, what='the panel to open')
        h.eval("document.querySelector('.tab[data-pane=\"list\"]').click(), 1")
        h.eval("document.getElementById('bNewReminder').click(), 1")
        # The focus goes elsewhere first, so that the click is the one that focuses the field.
        h.eval("document.querySelector('[data-fk=\"fRemText\"]').focus(), 1")
        x, y = h.eval("(() => { const r = document.querySelector('[data-fk=\"fHour\"]').getBoundingClientRect();"
                      " return [Math.round(r.right - 3), Math.round(r.top + r.height / 2)]; })()")
        self.desktop.focus(self.wid)
        self.desktop.run(['xdotool', 'mousemove', '--window', str(self.wid), str(x), str(y)], check=True)
        self.desktop.run(['xdotool', 'click', '1'], check=True)
        harness.wait_until(lambda: h.eval("document.activeElement.dataset.fk") == 'fHour',
                           harness.STEP_TIMEOUT, what='the hour field to take the focus')
        self.assertEqual(h.eval("[document.activeElement.selectionStart, document.activeElement.selectionEnd]"), [0, 2])
        self.desktop.run(['xdotool', 'type', '--delay', '80', '23'], check=True)
        harness.wait_until(lambda: h.eval("document.querySelector('[data-fk=\"fHour\"]').value") == '23',
                           harness.STEP_TIMEOUT, what='the hour to read 23')
        self.shot('list-reminder-hour-23.png')
        self.assertEqual(h.eval('twErrors'), [])


if __name__ == '__main__':
    unittest.main()
