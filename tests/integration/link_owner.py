'''A stand-in owner of the clock's link-service name for the single-instance tests.

Usage: link_owner.py refuse|silent
Owns app.tockwheel.clock.Link on the session bus and exports its Open method. "refuse"
answers every call with a D-Bus error; "silent" never answers at all, like a clock whose
main loop hangs. Prints "owned" once the name is held, then "open <arguments as JSON>" for
every call.
'''

import json
import sys

from gi.repository import Gio, GLib

NAME = 'app.tockwheel.clock.Link'
PATH = '/app/tockwheel/clock/Link'
XML = ("<node><interface name='app.tockwheel.clock.Link'><method name='Open'>"
       "<arg type='as' name='arguments' direction='in'/></method></interface></node>")


def main():
    mode = sys.argv[1]
    conn = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = conn.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'RequestName',
                           GLib.Variant('(su)', (NAME, 4)), GLib.VariantType('(u)'), Gio.DBusCallFlags.NONE, -1, None)
    if reply.unpack()[0] != 1:
        sys.exit('the name is taken')
    unanswered = []

    def on_call(_conn, _sender, _path, _iface, _method, params, invocation):
        print('open ' + json.dumps(params.unpack()[0]), flush=True)
        if mode == 'refuse':
            invocation.return_dbus_error('org.freedesktop.DBus.Error.Failed', 'not now')
        else:
            unanswered.append(invocation)  # kept, so no answer ever goes out

    node = Gio.DBusNodeInfo.new_for_xml(XML)
    conn.register_object(PATH, node.interfaces[0], on_call, None, None)
    print('owned', flush=True)
    GLib.MainLoop().run()


if __name__ == '__main__':
    main()
