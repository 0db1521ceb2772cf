'''The list editor in the real web view: a real mouse click on the hour field of the reminder
form selects its text, so typing two digits gives that hour (a click must not leave the caret
inside a full two-character field); in a right-to-left language a row's text and its schedule
line start at the row's start, the user's words and the time read as typed, and the "the end
will be cut" pill reads whole.'''

import json
import unittest

import harness
from test_page_in_host import PageTestCase

# A page function giving an element's text, its characters in the order they stand on screen
# from left to right, and where the text ends on the right (one line, as the host takes scripts).
SEEN = ' '.join(line.strip() for line in '''((e) => {
  const chars = [];
  const walk = document.createTreeWalker(e, NodeFilter.SHOW_TEXT);
  for (let n = walk.nextNode(); n; n = walk.nextNode()) {
    for (let i = 0; i < n.data.length; i++) {
      const r = document.createRange();
      r.setStart(n, i);
      r.setEnd(n, i + 1);
      const b = r.getBoundingClientRect();
      chars.push({ c: n.data[i], x: b.left, w: b.width });
    }
  }
  const all = document.createRange();
  all.selectNodeContents(e);
  return { text: e.textContent, seen: chars.sort((a, b) => a.x - b.x).map((x) => x.c).join(''),
    right: all.getBoundingClientRect().right };
})'''.splitlines())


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

    def test_right_to_left_rows_read_as_typed_and_the_pill_whole(self):
        h = self.host
        custom = '\n'.join(['07:30 WAKE UP', '08:30 BUY MILK!', '09:30 \u05e7\u05d5\u05dd MILK', 'W' * 40])
        h.eval("S.lang = 'he'; S.h24 = false; S.h24Chosen = true; S.custom = %s; S.hidden = []; S.phraseOff = [];"
               " commit(); 1" % json.dumps(custom))
        if not h.eval("document.body.classList.contains('panel-open')"):
            h.eval("document.getElementById('gear').click(), 1")
        harness.wait_until(lambda: h.eval("document.body.classList.contains('panel-open')"),
                           harness.STEP_TIMEOUT, what='the panel to open')
        h.eval("document.querySelector('.tab[data-pane=\"list\"]').click(), 1")
        harness.wait_until(lambda: h.eval("document.querySelectorAll('#listEditor .lrow.rem').length") == 3,
                           harness.STEP_TIMEOUT, what='the reminder rows')
        rows = h.eval("[...document.querySelectorAll('#listEditor .lrow.rem')].map((r) => [%s(r.querySelector('.ltext')),"
                      " %s(r.querySelector('.lsub')), %s(r.querySelector('.ltime'))])" % (SEEN, SEEN, SEEN))
        for text, sub, tm in rows:
            self.assertLessEqual(abs(text['right'] - sub['right']), 1, '%s starts where its schedule line does' % text['text'])
        self.assertEqual([r[0]['seen'] for r in rows], ['WAKE UP', 'BUY MILK!', 'MILK \u05dd\u05d5\u05e7'])
        self.assertEqual([r[2]['seen'] for r in rows], ['7:30 AM', '8:30 AM', '9:30 AM'])
        pill = h.eval("(() => { const p = document.querySelector('#listEditor .lrow .lpill.warn');"
                      " return [p.scrollWidth, p.clientWidth, p.scrollHeight, p.clientHeight, p.textContent]; })()")
        self.assertLessEqual(pill[0], pill[1], 'the pill %r is cut' % pill[4])
        self.assertLessEqual(pill[2], pill[3], 'the pill %r is cut' % pill[4])
        h.eval("document.getElementById('bNewReminder').click(), 1")
        h.eval("(() => { const f = document.querySelector('[data-fk=\"fRemText\"]'); f.value = 'BUY MILK!';"
               " f.dispatchEvent(new Event('input')); })(), 1")
        parts = h.eval("[...document.querySelectorAll('.remForm .fsum b')].map(%s)" % SEEN)
        # Both the time ("11:00 AM") and the words run left to right: on screen as typed.
        self.assertEqual(len(parts), 2)
        self.assertIn('BUY MILK!', [p['text'] for p in parts])
        for p in parts:
            self.assertEqual(p['seen'], p['text'])
        self.shot('list-rtl-rows-he.png')
        h.eval("closeForm(); S.lang = 'en'; commit(); 1")
        self.assertEqual(h.eval('twErrors'), [])


if __name__ == '__main__':
    unittest.main()
