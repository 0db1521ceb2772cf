'''The memory of the real window's web process when a pack carries a picture too large to draw:
a PNG of about 1.5 MB that declares 20000 x 20000 pixels as the scene of an otherwise plain pack
(decoded, 1.6 GB). Handed to the page as the host hands a dropped pack file, it is refused
before anything decodes it; stored earlier (written into the page's storage directly) and the
current theme, it is not drawn at the next start, the clock shows its plain look, and the
note over the window and the theme library say why. In both cases the web process holds about
what the plain clock holds. The same holds for an AVIF grid of a few kilobytes that puts
16384 x 16384 pixels together from 64 tiles while its own extent says 1024 x 1024: the web view
sizes a grid by the grid's own description, not by its extent. Honest AVIF stills, grids and
sequences still install and are decoded at the size read. Screenshots go to test-output/.'''

import base64
import json
import struct
import time
import unittest
import zlib

from pathlib import Path

import harness
from harness import Desktop, Host, wait_until, web_processes, write_state
from test_page_in_host import INSTALL_ERRORS

BAD = 'This theme pack could not be installed: '
TOO_LARGE = 'a picture is too large: scene is 20000 \u00d7 20000 pixels, at most 4301 \u00d7 2420 pixels'
PICTURES = Path(__file__).resolve().parents[1] / 'fixtures' / 'pictures'
# Far below the gigabytes a decoded 20000 x 20000 picture takes, far above the noise of a page
# that reads a pack, applies its settings and paints.
MARGIN_KB = 200 * 1024
STATUS = "document.getElementById('themePackStatus').textContent"
# The note over the window: its text stays after it has faded, its language is set when it shows.
NOTE = "(() => { const n = document.getElementById('packNote'); return { text: n.textContent, shown: n.lang !== '' }; })()"
STILL = "Object.assign(S, { theme: 'classic', seen: true, flipAll: 'off', ticker: false, pages: 'clock' }), commit(), 1"
# Two frames: what the page has changed has been painted (and any picture it shows decoded).
PAINTED = ("window.__painted = false, requestAnimationFrame(() => requestAnimationFrame(() => "
           "{ window.__painted = true; })), 1")


def vast_png(width=20000, height=20000):
    '''A PNG of width x height transparent RGBA pixels: IHDR, the zero rows in one IDAT, IEND.'''
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    z = zlib.compressobj(6)
    rows = bytes(width * 4 + 1) * 100  # each row: filter type 0, then its pixels
    data = b''.join(z.compress(rows) for _ in range(height // 100)) + z.flush()
    header = struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', data) + chunk(b'IEND', b'')


def lying_grid():
    '''16384 x 16384 pixels in 64 tiles of 2048 x 2048 (made by avifenc --grid 8x8), whose grid
    item's own extent is rewritten to say 1024 x 1024; the tiles' extents and the grid's
    description in the media data still say what they hold.'''
    data = (PICTURES / 'grid_16384x16384_8x8.avif').read_bytes()
    honest = b'ispe' + bytes(4) + struct.pack('>II', 16384, 16384)
    assert data.count(honest) == 1
    return data.replace(honest, b'ispe' + bytes(4) + struct.pack('>II', 1024, 1024))


def plain_pack(picture):
    return {
        'format': 'slatedeck-themepack/1', 'id': 'vast', 'name': 'Vast sky',
        'layers': [{'src': 'scene', 'role': 'scene', 'z': 0, 'drift': {'amp': 10, 'period': 61}}],
        'palette': {
            'page': '#ece4d2', 'card': ['#223344', '#1a2a3a'], 'cardBottom': ['#1c2c3c', '#142434'],
            'ink': '#f0e0c0', 'inkAlt': '#c0b090', 'hinge': ['#445566', '#334455'], 'gloss': 'rgba(255,255,255,.1)',
            'shadow': 'rgba(0,0,0,.5)', 'strip': '#0a0a0a', 'stripCell': '#202020',
            'stripCellInset': 'rgba(255,255,255,.05)', 'stripInk': '#eeeeee',
        },
        'assets': {'scene': picture},
    }


def web_rss_kb(host):
    '''The resident memory of the host's web processes together, in kB.'''
    total = 0
    for pid in web_processes(host.proc.pid):
        try:
            with open('/proc/%d/status' % pid) as f:
                status = f.read()
        except OSError:
            continue
        total += int(status.split('VmRSS:')[1].split()[0])
    return total


def peak_after_paint(host, seconds=4.0):
    '''The highest resident memory of the web processes once the page has painted what it now
    shows, over a few seconds (a picture decoded for drawing stays as long as it is drawn).'''
    host.eval(PAINTED)
    wait_until(lambda: host.eval('window.__painted'), harness.STEP_TIMEOUT, what='two frames')
    peak = web_rss_kb(host)
    end = time.monotonic() + seconds * harness.SLOW
    while time.monotonic() < end:
        time.sleep(0.2)
        peak = max(peak, web_rss_kb(host))
    return peak


def send_text(host, name, text, piece=200000):
    '''Puts a long text on window[name], a piece per script (a script is one line of input).'''
    host.eval('window.%s = "", 1' % name)
    for at in range(0, len(text), piece):
        host.eval('window.%s += %s, 1' % (name, json.dumps(text[at:at + piece])))


class PackPictureMemoryTest(unittest.TestCase):
    def start(self, d, home):
        h = Host(d, home=home)
        wid = h.window()
        h.wait_ready()
        h.eval(INSTALL_ERRORS)
        return h, wid

    def drop_on_plain_clock(self, d, home, text):
        '''Starts a host, reads the plain clock's memory, hands it the pack text as a dropped
        file and waits for the drop to end: (host, window, plain peak, peak after the drop).'''
        h, wid = self.start(d, home)
        h.eval(STILL)
        plain = peak_after_paint(h)
        send_text(h, '__pack', text)
        h.eval("tockWheelDroppedPack('vast.sdpack', window.__pack), 1")
        wait_until(lambda: h.eval(STATUS).startswith((BAD, 'Theme installed')), harness.STEP_TIMEOUT,
                   what='the drop to end')
        return h, wid, plain, peak_after_paint(h)

    def test_a_picture_too_large_to_draw_costs_the_web_process_nothing_after_the_drop_and_the_restart(self):
        d = Desktop()
        self.addCleanup(d.close)
        home = d.new_home()
        write_state(home, '1280,720,0')
        picture = vast_png()
        text = json.dumps(plain_pack('data:image/png;base64,' + base64.b64encode(picture).decode()))

        # The plain clock, then the pack handed over as the host hands a dropped file:
        # refused, nothing stored.
        h, wid, plain, dropped = self.drop_on_plain_clock(d, home, text)
        shown = h.eval(STATUS)
        d.screenshot('pack-memory-drop.png', wid)

        # Stored earlier (before pictures were measured) and made the current theme: written
        # into the page's storage as an install would have written it, pictures as Blobs.
        send_text(h, '__png', base64.b64encode(picture).decode())
        h.eval("(async () => { const bin = atob(window.__png); const u = new Uint8Array(bin.length);"
               " for (let i = 0; i < bin.length; i++) u[i] = bin.charCodeAt(i);"
               " const rec = Object.assign(JSON.parse(window.__pack), { sprites: [], decals: [] });"
               " rec.assets.scene = new Blob([u], { type: 'image/png' });"
               " const db = await new Promise((ok, no) => { const r = indexedDB.open('slatedeck-theme-packs-v1', 1);"
               " r.onupgradeneeded = () => r.result.createObjectStore('packs', { keyPath: 'id' });"
               " r.onsuccess = () => ok(r.result); r.onerror = () => no(r.error); });"
               " const tx = db.transaction('packs', 'readwrite'); tx.objectStore('packs').put(rec);"
               " await new Promise((ok, no) => { tx.oncomplete = ok; tx.onerror = () => no(tx.error); }); db.close();"
               " S.theme = 'pack:vast'; commit(); window.__stored = true; })(), 1")
        wait_until(lambda: h.eval('window.__stored === true'), harness.STEP_TIMEOUT, what='the record stored')
        d.send_delete_request(wid)
        h.wait_exit()

        # The next start: the record is read back, and the pack is not drawn.
        h, wid = self.start(d, home)
        h.eval("restoreThemePacks().then(() => { window.__restored = true; }), 1")
        wait_until(lambda: h.eval('window.__restored === true'), harness.STEP_TIMEOUT, what='the stored packs read')
        note = h.eval(NOTE)
        h.eval(PAINTED)
        wait_until(lambda: h.eval('window.__painted'), harness.STEP_TIMEOUT, what='two frames')
        d.screenshot('pack-memory-start-note.png', wid)
        restarted = peak_after_paint(h)
        state = h.eval("({ theme: S.theme, drawn: appliedPackId, layers: document.querySelectorAll('.theme-pack-layer').length,"
                       " bg: getComputedStyle(document.body).getPropertyValue('--bg-1').trim(),"
                       " classic: getComputedStyle(document.documentElement).getPropertyValue('--bg-1').trim() })")
        h.eval("openThemeLibrary('installed'), 1")
        card = wait_until(lambda: h.eval(
            "(() => { const c = document.querySelector('#themeInstalledGrid .app-theme-card[data-value=\"pack:vast\"]');"
            " return c && c.getBoundingClientRect().width > 0 ? { name: c.querySelector('.app-theme-name').textContent,"
            " why: c.querySelector('.app-theme-desc').textContent } : null; })()"), harness.STEP_TIMEOUT,
            what="the pack's card in the library")
        d.screenshot('pack-memory-library.png', wid)

        figures = 'plain %d MB, after the drop %d MB, after the restart %d MB' % (
            plain // 1024, dropped // 1024, restarted // 1024)
        print('\nweb process: ' + figures)
        self.assertEqual(shown, BAD + TOO_LARGE)
        self.assertLess(dropped, plain + MARGIN_KB, figures)
        self.assertLess(restarted, plain + MARGIN_KB, figures)
        self.assertEqual(state['theme'], 'pack:vast')
        self.assertEqual((state['drawn'], state['layers']), ('', 0))
        self.assertEqual(state['bg'], state['classic'], 'the clock shows its plain look')
        self.assertEqual(card, {'name': 'Vast sky', 'why': BAD + TOO_LARGE})
        self.assertEqual(note, {'text': card['why'], 'shown': True}, 'the note at start says what the library says')
        self.assertEqual(h.eval('twErrors'), [])

    def test_an_avif_grid_whose_extent_lies_costs_the_web_process_nothing_after_the_drop(self):
        d = Desktop()
        self.addCleanup(d.close)
        home = d.new_home()
        write_state(home, '1280,720,0')
        text = json.dumps(plain_pack('data:image/avif;base64,' + base64.b64encode(lying_grid()).decode()))

        h, wid, plain, dropped = self.drop_on_plain_clock(d, home, text)
        shown = h.eval("({ status: %s, note: document.getElementById('packNote').textContent,"
                       " layers: document.querySelectorAll('.theme-pack-layer').length, theme: S.theme })" % STATUS)
        d.screenshot('pack-memory-avif-grid-drop.png', wid)

        figures = 'plain %d MB, after the drop %d MB' % (plain // 1024, dropped // 1024)
        print('\nweb process, AVIF grid: ' + figures)
        refusal = BAD + 'a picture is too large: scene is 16384 \u00d7 16384 pixels, at most 4301 \u00d7 2420 pixels'
        self.assertEqual(shown, {'status': refusal, 'note': refusal, 'layers': 0, 'theme': 'classic'}, figures)
        self.assertLess(dropped, plain + MARGIN_KB, figures)

        # Honest ones install, are drawn, and the web view decodes them at the size read.
        for name, size in (('still_320x180.avif', [320, 180]), ('grid_3840x2160_2x2.avif', [3840, 2160]),
                           ('sequence_320x180_3_frames.avif', [320, 180])):
            picture = (PICTURES / name).read_bytes()
            send_text(h, '__pack', json.dumps(plain_pack('data:image/avif;base64,' + base64.b64encode(picture).decode())))
            h.eval("window.__decoded = null, installThemePackText(window.__pack, '', false).then((p) => {"
                   " const img = new Image(); img.src = p.assets.scene;"
                   " return img.decode().then(() => { window.__decoded = [img.naturalWidth, img.naturalHeight]; }); },"
                   " (e) => { window.__decoded = e.message; }), 1")
            decoded = wait_until(lambda: h.eval('window.__decoded'), harness.STEP_TIMEOUT, what=name + ' decoded')
            self.assertEqual(decoded, size, name)
            self.assertEqual(h.eval("[%s, document.querySelectorAll('.theme-pack-layer').length, S.theme]" % STATUS),
                             ['Theme installed: Vast sky', 1, 'pack:vast'], name)
        d.screenshot('pack-memory-avif-grid-honest.png', wid)
        self.assertEqual(h.eval('twErrors'), [])


def load_tests(loader, tests, pattern):
    return harness.concurrent(tests)


if __name__ == '__main__':
    unittest.main()
