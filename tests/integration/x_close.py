'''Sends WM_DELETE_WINDOW to a window, as a window manager does when the user closes it.
Usage: x_close.py WINDOW-ID [COUNT] (the display comes from DISPLAY and XAUTHORITY). COUNT
requests (default 1) go out back to back on one connection, so they arrive together.'''

import ctypes
import sys

CLIENT_MESSAGE = 33


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                ('format', ctypes.c_int), ('l', ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [('xclient', XClientMessageEvent), ('pad', ctypes.c_long * 24)]


def main():
    wid = int(sys.argv[1], 0)
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    x = ctypes.CDLL('libX11.so.6')
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x.XOpenDisplay(None)
    if not dpy:
        sys.exit('cannot open the display')
    event = XEvent()
    event.xclient.type = CLIENT_MESSAGE
    event.xclient.window = wid
    event.xclient.message_type = x.XInternAtom(dpy, b'WM_PROTOCOLS', 0)
    event.xclient.format = 32
    event.xclient.l[0] = x.XInternAtom(dpy, b'WM_DELETE_WINDOW', 0)
    event.xclient.l[1] = 0  # CurrentTime
    for _ in range(count):
        x.XSendEvent(dpy, wid, 0, 0, ctypes.byref(event))
    x.XSync(dpy, 0)
    x.XCloseDisplay(dpy)


if __name__ == '__main__':
    main()
