#!/usr/bin/python3
"""Opens a URL in a WebKitGTK 4.1 web view (the desktop program's web view)
and prints the one JSON text the page posts to its `report` message handler.
Usage: webview-run.py URL [SECONDS]"""
import json
import sys

import gi

gi.require_version('Gtk', '3.0')
gi.require_version('WebKit2', '4.1')
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402


def main():
    url = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 120.0
    window = Gtk.Window()
    view = WebKit2.WebView()
    window.add(view)
    window.set_default_size(400, 300)
    window.show_all()
    result = {'report': None}

    def on_report(_manager, message):
        result['report'] = message.get_js_value().to_string()
        Gtk.main_quit()

    def on_timeout():
        Gtk.main_quit()
        return False

    manager = view.get_user_content_manager()
    manager.register_script_message_handler('report')
    manager.connect('script-message-received::report', on_report)
    GLib.timeout_add(int(seconds * 1000), on_timeout)
    view.load_uri(url)
    Gtk.main()
    print(result['report'] or json.dumps({'error': 'no report from the page'}))


if __name__ == '__main__':
    main()
