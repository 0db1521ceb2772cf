'''Stand-in for the desktop portal's Inhibit interface, for the keep-awake tests.

Parameters (JSON): "mode" is one of
  "ok"       Inhibit returns the object path of a new request object that has Close;
  "error"    Inhibit fails with a D-Bus error;
  "no-path"  Inhibit answers with a number instead of a request path;
  "bad-path" Inhibit answers with a string that is not an object path;
  "hang"     Inhibit answers only after "delay" seconds (default 5); when "mark" names a file,
             that file is made as soon as the call arrives.
Request objects live at REQUEST_PREFIX + "t1", "t2", ... in the order they were made.
'''

import time

import dbus

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.Inhibit'
SYSTEM_BUS = False

REQUEST_IFACE = 'org.freedesktop.portal.Request'
REQUEST_PREFIX = '/org/freedesktop/portal/desktop/request/1_1/t'


def load(mock, parameters):
    mode = (parameters or {}).get('mode', 'ok')
    delay = float((parameters or {}).get('delay', 5))
    mark = (parameters or {}).get('mark')
    mock.request_count = 0

    def inhibit_ok(self, _window, _flags, _options):
        self.request_count += 1
        path = REQUEST_PREFIX + str(self.request_count)
        self.AddObject(path, REQUEST_IFACE, {}, [('Close', '', '', '')])
        return dbus.ObjectPath(path)

    def inhibit_error(_self, _window, _flags, _options):
        raise dbus.exceptions.DBusException('Inhibiting is not allowed',
                                            name='org.freedesktop.portal.Error.NotAllowed')

    def inhibit_hang(_self, _window, _flags, _options):
        if mark:
            with open(mark, 'w'):
                pass
        time.sleep(delay)
        return dbus.ObjectPath(REQUEST_PREFIX + 'late')

    if mode == 'ok':
        mock.AddMethod(MAIN_IFACE, 'Inhibit', 'sua{sv}', 'o', inhibit_ok)
    elif mode == 'error':
        mock.AddMethod(MAIN_IFACE, 'Inhibit', 'sua{sv}', 'o', inhibit_error)
    elif mode == 'no-path':
        mock.AddMethod(MAIN_IFACE, 'Inhibit', 'sua{sv}', 'u', 'ret = 7')
    elif mode == 'bad-path':
        mock.AddMethod(MAIN_IFACE, 'Inhibit', 'sua{sv}', 's', 'ret = "not a path"')
    elif mode == 'hang':
        mock.AddMethod(MAIN_IFACE, 'Inhibit', 'sua{sv}', 'o', inhibit_hang)
    else:
        raise ValueError('unknown portal mock mode ' + mode)
