'''Stand-in for the ScreenSaver service, for the keep-awake tests.

Parameters (JSON): "mode" is "ok" (Inhibit returns the u32 "cookie", default 4242) or
"no-cookie" (Inhibit answers with a string instead of a cookie). UnInhibit takes a u32.
'''

BUS_NAME = 'org.freedesktop.ScreenSaver'
MAIN_OBJ = '/org/freedesktop/ScreenSaver'
MAIN_IFACE = 'org.freedesktop.ScreenSaver'
SYSTEM_BUS = False


def load(mock, parameters):
    mode = (parameters or {}).get('mode', 'ok')
    cookie = int((parameters or {}).get('cookie', 4242))
    if mode == 'ok':
        mock.AddMethod(MAIN_IFACE, 'Inhibit', 'ss', 'u', lambda _self, _app, _reason: cookie)
    elif mode == 'no-cookie':
        mock.AddMethod(MAIN_IFACE, 'Inhibit', 'ss', 's', 'ret = "busy"')
    else:
        raise ValueError('unknown screensaver mock mode ' + mode)
    mock.AddMethod(MAIN_IFACE, 'UnInhibit', 'u', '', '')
