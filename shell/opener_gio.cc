#include "shell/opener_gio.h"

#include <gio/gio.h>

#include <memory>

#include "desktop/settings/state_file.h"

namespace velto {
namespace {

constexpr int kShowItemsTimeoutMs = 3000;

template <typename T>
struct GFree {
  void operator()(T* p) const { g_free(p); }
};
struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
using GText = std::unique_ptr<gchar, GFree<gchar>>;
template <typename T>
using GRef = std::unique_ptr<T, GObjectUnref>;

// A file:// URI; the path's bytes are escaped, never read as a shell text.
GText uri_of(const std::string& path) {
  GRef<GFile> file(g_file_new_for_path(path.c_str()));
  return GText(g_file_get_uri(file.get()));
}

bool open_uri(const gchar* uri) {
  GError* error = nullptr;
  gboolean opened = g_app_info_launch_default_for_uri(uri, nullptr, &error);
  g_clear_error(&error);
  return opened;
}

bool show_item(const gchar* uri) {
  GError* error = nullptr;
  GRef<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri);
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs,
      nullptr, &error);
  g_clear_error(&error);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace

bool GioSystemOpener::open_path(const std::string& path) {
  if (path.empty()) return false;
  return open_uri(uri_of(path).get());
}

bool GioSystemOpener::reveal_path(const std::string& path) {
  if (path.empty()) return false;
  if (show_item(uri_of(path).get())) return true;
  std::string folder = parent_folder(path);
  return open_path(folder.empty() ? "." : folder);
}

}  // namespace velto
