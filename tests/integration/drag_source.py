'''Another program that offers files for dragging, as a file manager does: a window titled
"drag source" whose whole area starts a drag of the files named on the command line, offered as
text/uri-list for copying or moving. It says on standard output what happens to the drag:
"ready" once shown, "sent" each time a target asks for the addresses, "deleted" if a target
asked it to delete the files after a move, and, when the drag is over, "action=<what>" (the
action the target chose: copy, move, link, or none) and then "end". A file manager acts on that
action: after a move it may delete the user's file.'''

import sys
from pathlib import Path

import gi

gi.require_version('Gdk', '3.0')
gi.require_version('Gtk', '3.0')
from gi.repository import Gdk, Gtk  # noqa: E402


def say(*words):
    print(*words, flush=True)


def action_name(action):
    for flag, name in ((Gdk.DragAction.MOVE, 'move'), (Gdk.DragAction.COPY, 'copy'), (Gdk.DragAction.LINK, 'link')):
        if action & flag:
            return name
    return 'none'


def main(paths):
    uris = [Path(p).absolute().as_uri() for p in paths]
    window = Gtk.Window(title='drag source')
    window.set_default_size(160, 160)
    area = Gtk.EventBox()
    area.add(Gtk.Label(label='\n'.join(Path(p).name for p in paths)))
    window.add(area)
    area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY | Gdk.DragAction.MOVE)
    area.drag_source_add_uri_targets()
    area.connect('drag-data-get', lambda _w, _c, data, _i, _t: (data.set_uris(uris), say('sent')))
    area.connect('drag-data-delete', lambda *_: say('deleted'))
    area.connect('drag-end', lambda _w, context: (say('action=' + action_name(context.get_selected_action())),
                                                   say('end')))
    window.connect('map-event', lambda *_: say('ready'))
    window.connect('destroy', Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == '__main__':
    main(sys.argv[1:])
