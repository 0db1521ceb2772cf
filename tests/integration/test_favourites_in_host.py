'''Favourite themes in the real window: hearts on the theme library's cards marked with real
mouse clicks, the favourites tab listing them, and the HUD's arrows (shown once there are two)
changing the theme under a real click. Screenshots go to test-output/.'''

import json
import unittest

import harness
from test_page_in_host import PageTestCase


def centre(host, selector):
    return host.eval('(() => { const r = document.querySelector(%s).getBoundingClientRect();'
                     ' return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]; })()'
                     % json.dumps(selector))


class FavouritesInWindowTest(PageTestCase):
    def click(self, selector):
        x, y = centre(self.host, selector)
        self.desktop.focus(self.wid)
        self.desktop.run(['xdotool', 'mousemove', '--window', str(self.wid), str(x), str(y)], check=True)
        self.desktop.run(['xdotool', 'click', '1'], check=True)

    def test_hearts_and_hud_arrows_under_real_clicks(self):
        h = self.host
        self.assertEqual(h.eval("S.theme"), 'classic')
        self.assertTrue(h.eval("document.getElementById('hudFav').hidden"), 'no arrows without favourites')

        h.eval("openThemeLibrary('mine'), 1")
        for value, want in (('paper', ['paper']), ('amber', ['paper', 'amber'])):
            self.click('#themeBuiltinGrid .fav-heart[data-fav="%s"]' % value)
            harness.wait_until(lambda: h.eval("S.favs") == want, harness.STEP_TIMEOUT,
                               what='the heart of %s to mark it' % value)
        self.assertEqual(h.eval("S.theme"), 'classic', 'a heart does not pick its card')
        self.assertEqual(h.eval("JSON.parse(localStorage.getItem('slatedeck.v32')).favs"), ['paper', 'amber'])

        h.eval("setThemeLibraryView('fav'), 1")
        self.assertEqual(h.eval("[...document.querySelectorAll('#themeFavGrid .app-theme-card')].map((c) => c.dataset.value)"),
                         ['paper', 'amber'])
        self.assertEqual(h.eval("[document.getElementById('bFavShuffle').disabled, document.getElementById('favHint').hidden]"),
                         [False, True])
        self.shot('favourites-tab.png')

        h.eval("closeThemeLibrary(), 1")
        harness.wait_until(lambda: not h.eval("document.getElementById('hudFav').hidden"), harness.STEP_TIMEOUT,
                           what='the HUD arrows')
        self.assertEqual(h.eval("document.getElementById('bHudFavNext').title"), 'Next favorite \u00b7 Paper')
        # The chrome rests while the page is idle; a focused control keeps it up for the real click.
        for want in ('paper', 'amber', 'paper'):
            h.eval("document.getElementById('bHudFavNext').focus(), 1")
            self.click('#bHudFavNext')
            harness.wait_until(lambda: h.eval("document.body.dataset.theme") == want, harness.STEP_TIMEOUT,
                               what='the next favourite, %s' % want)
        self.assertEqual(h.eval("JSON.parse(localStorage.getItem('slatedeck.v32')).theme"), 'paper')
        # The pointer leaves the arrow, so that no tooltip lies over the picture of the chosen theme.
        self.desktop.run(['xdotool', 'mousemove', '--window', str(self.wid), '640', '600'], check=True)
        self.shot('favourites-chosen.png')
        self.assertEqual(h.eval("twErrors"), [])


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)


if __name__ == '__main__':
    unittest.main()
