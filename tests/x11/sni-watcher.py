#!/usr/bin/python3
# A stand-in StatusNotifierWatcher for the display tests. It owns the
# watcher's name on the session bus the environment names, takes item
# registrations and, for each, prints what a tray reads of the item:
#   READY                       once it owns the name
#   REGISTERED <service> <path> for each registration
#   ITEM <json>                 the item's properties, its menu's properties and layout
import base64
import json
import sys

from gi.repository import Gio, GLib

WATCHER = 'org.kde.StatusNotifierWatcher'
XML = '''<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" name="service" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" name="service" direction="in"/></method>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>'''

items = []


def say(*words):
    print(*words, flush=True)


def plain(value):
    """A D-Bus value as JSON can carry it; byte arrays in base64."""
    if isinstance(value, GLib.Variant):
        if value.get_type_string() == 'ay':
            return base64.b64encode(bytes(value.unpack())).decode()
        if value.get_type_string() == 'v':
            return plain(value.get_variant())
        if value.is_container() and not value.get_type_string().startswith('a{'):
            return [plain(value.get_child_value(i)) for i in range(value.n_children())]
        return plain(value.unpack())
    if isinstance(value, dict):
        return {k: plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    return value


def call(bus, service, path, interface, method, args, reply):
    return bus.call_sync(service, path, interface, method, args, GLib.VariantType(reply),
                         Gio.DBusCallFlags.NONE, 10000, None)


def read_item(bus, service, path):
    props = call(bus, service, path, 'org.freedesktop.DBus.Properties', 'GetAll',
                 GLib.Variant('(s)', ('org.kde.StatusNotifierItem',)), '(a{sv})').get_child_value(0)
    item = {key: plain(props.lookup_value(key, None)) for key in props.keys()}
    menu = props.lookup_value('Menu', None).unpack()
    menu_props = call(bus, service, menu, 'org.freedesktop.DBus.Properties', 'GetAll',
                      GLib.Variant('(s)', ('com.canonical.dbusmenu',)), '(a{sv})').get_child_value(0)
    layout = call(bus, service, menu, 'com.canonical.dbusmenu', 'GetLayout',
                  GLib.Variant('(iias)', (0, -1, [])), '(u(ia{sv}av))')
    say('ITEM ' + json.dumps({'service': service, 'path': path, 'item': item,
                              'menu': {key: plain(menu_props.lookup_value(key, None)) for key in menu_props.keys()},
                              'revision': layout.get_child_value(0).unpack(),
                              'layout': plain(layout.get_child_value(1))}))
    return False


def on_method(bus, sender, path, interface, method, params, invocation):
    if method == 'RegisterStatusNotifierItem':
        service = params.unpack()[0]
        item_path = service if service.startswith('/') else '/StatusNotifierItem'
        owner = sender if service.startswith('/') else service
        items.append(owner + item_path)
        invocation.return_value(None)
        say('REGISTERED', owner, item_path)
        GLib.idle_add(read_item, bus, owner, item_path)
    else:
        invocation.return_value(None)


def on_property(bus, sender, path, interface, name):
    if name == 'RegisteredStatusNotifierItems':
        return GLib.Variant('as', items)
    if name == 'IsStatusNotifierHostRegistered':
        return GLib.Variant('b', True)
    return GLib.Variant('i', 0)


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    info = Gio.DBusNodeInfo.new_for_xml(XML)
    bus.register_object('/StatusNotifierWatcher', info.interfaces[0], on_method, on_property, None)
    loop = GLib.MainLoop()
    Gio.bus_own_name_on_connection(bus, WATCHER, Gio.BusNameOwnerFlags.NONE,
                                   lambda *_: say('READY'), lambda *_: (say('LOST'), loop.quit()))
    loop.run()
    return 1


if __name__ == '__main__':
    sys.exit(main())
