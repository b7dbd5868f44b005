#!/usr/bin/python3
# A drag source of the display tests, as a file manager offers files: an
# undecorated GTK 3 window of SIZE x SIZE pixels at X,Y whose drags carry
# the given files as text/uri-list (file: URIs), copy only.
# Usage: drag-source.py X Y SIZE FILE...
# Prints "READY" once mapped, "BEGIN" when a drag starts, "GET" when the
# target asks for the files, and "END" when the drag is over.
import sys

import gi

gi.require_version('Gdk', '3.0')
gi.require_version('Gtk', '3.0')
from gi.repository import Gdk, Gio, Gtk  # noqa: E402


def say(text):
    print(text, flush=True)


def main():
    x, y, size = (int(value) for value in sys.argv[1:4])
    uris = [Gio.File.new_for_path(path).get_uri() for path in sys.argv[4:]]
    window = Gtk.Window(title='velto-drag-source')
    window.set_decorated(False)
    window.set_default_size(size, size)
    window.move(x, y)
    area = Gtk.EventBox()
    window.add(area)
    area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    area.drag_source_add_uri_targets()

    def give(_widget, _context, selection, _info, _time):
        say('GET')
        selection.set_uris(uris)

    area.connect('drag-begin', lambda *_: say('BEGIN'))
    area.connect('drag-data-get', give)
    area.connect('drag-end', lambda *_: say('END'))
    window.connect('map-event', lambda *_: say('READY'))
    window.connect('destroy', Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == '__main__':
    main()
