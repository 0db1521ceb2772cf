'''The clock's font in the real window: the Font list's default entry names the family the clock
is drawn in, on a desktop without the first family of the clock's stack (the carried Archivo
draws it) and on one where fontconfig has a face of that name (a stand-in: a copy of Noto Sans
Bold of fonts-noto-core, renamed when fontconfig scans it from the user's font folder). A
screenshot of each clock goes to test-output/faces/.'''

from pathlib import Path

import unittest

import harness
from harness import Desktop, Host, write_state
from test_page_in_host import INSTALL_ERRORS

STAND_IN = Path('/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf')
SHOTS = harness.OUTPUT / 'faces'

# The Font list's first entry, and whether a canvas measures the clock's figures in the
# clock's own family list exactly as in the family that entry names alone.
DEFAULT_FACE = ' '.join('''(() => {
  panelOpen(true);
  const first = document.getElementById('oFace').options[0].textContent;
  const named = first.split(' \u00b7 ')[1] || '';
  const ctx = document.createElement('canvas').getContext('2d');
  const width = (family) => { ctx.font = '700 100px ' + family; return ctx.measureText('0123456789').width; };
  const clock = getComputedStyle(D.h[0].topEl).fontFamily;
  panelOpen(false);
  return {first, drawnInIt: named !== '' && width(clock) === width(JSON.stringify(named))};
})()'''.split())

# fontconfig gives the stand-in in the user's font folder the family name "Bahnschrift".
RENAME = '''<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <match target="scan">
    <test name="file"><string>%s</string></test>
    <edit name="family" mode="assign_replace"><string>Bahnschrift</string></edit>
  </match>
</fontconfig>
'''


def stand_in_font(home):
    '''Puts the stand-in face in the user's font folder, named "Bahnschrift" by fontconfig.'''
    fonts = home / 'data' / 'fonts'
    fonts.mkdir(parents=True)
    font = fonts / 'stand-in.ttf'
    font.write_bytes(STAND_IN.read_bytes())
    (home / '.config' / 'fontconfig').mkdir(parents=True)
    (home / '.config' / 'fontconfig' / 'fonts.conf').write_text(RENAME % font)


class FacesInWindowTest(unittest.TestCase):
    def default_face(self, name, prepare):
        '''The Font list's default entry on a desktop of its own (a second host on the same
        session bus would hand over to the first), the home made by `prepare`.'''
        with Desktop() as desktop:
            home = desktop.new_home()
            write_state(home, '1280,720,0')
            prepare(home)
            host = Host(desktop, home=home)
            wid = host.window()
            host.wait_ready()
            host.eval(INSTALL_ERRORS)
            host.eval('document.fonts.ready.then(() => { window.fontsReady = true; }), 1')
            harness.wait_until(lambda: host.eval('window.fontsReady === true'), harness.STEP_TIMEOUT, what='the fonts')
            got = host.eval(DEFAULT_FACE)
            SHOTS.mkdir(parents=True, exist_ok=True)
            desktop.grab(wid).save_png(SHOTS / ('clock-%s.png' % name))
            self.assertEqual(host.eval('twErrors'), [])
            return got

    def test_the_default_entry_names_the_family_the_clock_is_drawn_in(self):
        for name, prepare, want in (('first-family-absent', lambda home: None, 'Default \u00b7 Archivo'),
                                    ('first-family-present', stand_in_font, 'Default \u00b7 Bahnschrift')):
            with self.subTest(case=name):
                self.assertEqual(self.default_face(name, prepare), {'first': want, 'drawnInIt': True})


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)


if __name__ == '__main__':
    unittest.main()
