#!/usr/bin/python3
"""Mounts the 3D preview in a WebKitGTK 4.1 web view and prints one JSON line:
the WebGL renderer (or null), the message the host shows (or null) and the
thumbnails received. It reports once a thumbnail shows colour at its centre
(the texture has been drawn), or after LIMIT seconds.
Usage: webkit-model-preview.py SCRIPT GLB [LIMIT]"""
import base64
import json
import sys

import gi

gi.require_version('Gtk', '3.0')
gi.require_version('WebKit2', '4.1')
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

PAGE = """<!doctype html><html><body style="margin:0">
<div id="host" style="width:400px"></div>
<script>%(script)s</script>
<script>
const thumbs = [];
function webglRenderer() {
  const gl = document.createElement('canvas').getContext('webgl');
  return gl ? String(gl.getParameter(gl.RENDERER)) : null;
}
async function facts(url) {
  const image = new Image();
  image.src = url;
  await image.decode();
  const canvas = document.createElement('canvas');
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  const ctx = canvas.getContext('2d');
  ctx.drawImage(image, 0, 0);
  return { width: image.naturalWidth, height: image.naturalHeight,
           centre: Array.from(ctx.getImageData(64, 48, 1, 1).data) };
}
async function report() {
  const note = document.querySelector('#host .output-no-preview');
  const out = { renderer: webglRenderer(), message: note ? note.textContent : null,
                thumbnails: [], lastThumbnail: thumbs[thumbs.length - 1] || null };
  for (const url of thumbs) out.thumbnails.push(await facts(url));
  window.webkit.messageHandlers.report.postMessage(JSON.stringify(out));
}
const bytes = Uint8Array.from(atob('%(glb)s'), (c) => c.charCodeAt(0));
// A textured model sends a thumbnail at once and another when its texture is
// decoded, which on a busy machine can take long: wait for the coloured one.
let reported = false;
function reportOnce() { if (!reported) { reported = true; report(); } }
function onThumbnail(url) {
  thumbs.push(url);
  facts(url).then((f) => {
    const [r, g, b] = f.centre;
    if (Math.max(r, g, b) - Math.min(r, g, b) > 60) reportOnce();
  });
}
VeltoModelPreview.mount(document.getElementById('host'), bytes, { onThumbnail })
  .then(() => setTimeout(reportOnce, %(limit_ms)d));
</script></body></html>"""


def main():
    script_path, glb_path = sys.argv[1], sys.argv[2]
    limit = float(sys.argv[3]) if len(sys.argv) > 3 else 60.0
    with open(script_path, encoding='utf-8') as f:
        script = f.read().replace('</script', '<\\/script')
    with open(glb_path, 'rb') as f:
        glb = base64.b64encode(f.read()).decode('ascii')

    window = Gtk.Window()
    view = WebKit2.WebView()
    view.get_settings().set_enable_webgl(True)
    window.add(view)
    window.set_default_size(440, 300)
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
    GLib.timeout_add(int((limit + 30) * 1000), on_timeout)
    page = PAGE % {'script': script, 'glb': glb, 'limit_ms': int(limit * 1000)}
    view.load_html(page, 'http://velto.test/')
    Gtk.main()
    print(result['report'] or json.dumps({'error': 'no report from the page'}))


if __name__ == '__main__':
    main()
