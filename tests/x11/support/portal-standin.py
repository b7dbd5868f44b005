#!/usr/bin/python3
# A stand-in for the desktop portal's Settings interface on the test's own
# session bus. Answers org.freedesktop.appearance color-scheme with the
# value it was started with; each line "set N" on its input changes the
# value and emits SettingChanged, then prints "SET N". With --read-only it
# offers only Read (portals before version 2), so ReadOne is unknown.
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = 'org.freedesktop.portal.Desktop'
PATH = '/org/freedesktop/portal/desktop'
SETTINGS = 'org.freedesktop.portal.Settings'
APPEARANCE = 'org.freedesktop.appearance'
KEY = 'color-scheme'


class NotFound(dbus.DBusException):
    _dbus_error_name = 'org.freedesktop.portal.Error.NotFound'


class Settings(dbus.service.Object):
    def __init__(self, bus, value):
        super().__init__(bus, PATH)
        self.value = value

    def lookup(self, namespace, key):
        if namespace != APPEARANCE or key != KEY:
            raise NotFound('Requested setting not found')
        return dbus.UInt32(self.value)

    @dbus.service.method(SETTINGS, in_signature='ss', out_signature='v')
    def Read(self, namespace, key):
        # Read wraps the value in a second variant.
        return dbus.UInt32(self.lookup(namespace, key), variant_level=2)

    @dbus.service.signal(SETTINGS, signature='ssv')
    def SettingChanged(self, namespace, key, value):
        pass


class SettingsWithReadOne(Settings):
    @dbus.service.method(SETTINGS, in_signature='ss', out_signature='v')
    def ReadOne(self, namespace, key):
        return self.lookup(namespace, key)


def main():
    read_only = '--read-only' in sys.argv[1:]
    value = int([arg for arg in sys.argv[1:] if not arg.startswith('--')][0])
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    settings = (Settings if read_only else SettingsWithReadOne)(bus, value)
    owned = dbus.service.BusName(NAME, bus, do_not_queue=True)
    loop = GLib.MainLoop()

    def on_input(channel, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        words = line.split()
        if len(words) == 2 and words[0] == 'set':
            settings.value = int(words[1])
            settings.SettingChanged(APPEARANCE, KEY, dbus.UInt32(settings.value, variant_level=1))
            bus.flush()
            print('SET', settings.value, flush=True)
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    print('READY', owned.get_name(), flush=True)
    loop.run()


main()
