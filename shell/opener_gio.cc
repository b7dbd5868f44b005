#include "shell/opener_gio.h"

#include <gio/gio.h>

#include <memory>

#include "desktop/settings/state_file.h"

namespace velto {
namespace {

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

bool names_type(GAppInfo* app, const char* type) {
  const char* const* supported = g_app_info_get_supported_types(app);
  for (; supported && *supported; ++supported)
    if (g_content_type_is_a(type, *supported)) return true;
  return false;
}

// Without a mimeinfo.cache GIO knows no application for a type, not even
// one that xdg-mime made the default; the desktop files still name it.
GAppInfo* first_listed_handler(const char* type) {
  GList* listed = g_app_info_get_all_for_type(type);
  if (!listed) {
    GList* all = g_app_info_get_all();
    for (GList* app = all; app; app = app->next) {
      if (names_type(G_APP_INFO(app->data), type)) {
        listed = g_list_prepend(nullptr, g_object_ref(app->data));
        break;
      }
    }
    g_list_free_full(all, g_object_unref);
  }
  GAppInfo* first = listed ? G_APP_INFO(g_object_ref(listed->data)) : nullptr;
  g_list_free_full(listed, g_object_unref);
  return first;
}

bool open_with_first_listed(GFile* file, const gchar* uri) {
  GRef<GFileInfo> info(g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE,
                                         nullptr, nullptr));
  const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
  if (!type) return false;
  GAppInfo* app = first_listed_handler(type);
  if (!app) return false;
  GList uris = {const_cast<gchar*>(uri), nullptr, nullptr};
  gboolean opened = g_app_info_launch_uris(app, &uris, nullptr, nullptr);
  g_object_unref(app);
  return opened;
}

bool open_file(GFile* file) {
  GText uri(g_file_get_uri(file));
  if (g_app_info_launch_default_for_uri(uri.get(), nullptr, nullptr)) return true;
  return open_with_first_listed(file, uri.get());
}

bool open_folder(const std::string& folder) {
  GRef<GFile> file(g_file_new_for_path(folder.empty() ? "." : folder.c_str()));
  return open_file(file.get());
}

void on_items_shown(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::string> folder(static_cast<std::string*>(data));
  GError* error = nullptr;
  if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error)) {
    g_variant_unref(reply);
    return;
  }
  // A file manager that is slow to start may still show the file: opening
  // the folder as well would give a second window.
  bool late = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
  g_clear_error(&error);
  if (!late) open_folder(*folder);
}

// Asks the file manager to select the file without waiting for it (it may
// have to start first); when it refuses, the folder opens instead, once.
// False when there is no session bus to ask.
bool show_item(const gchar* uri, const std::string& folder) {
  GRef<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return false;
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri);
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_items_shown, new std::string(folder));
  return true;
}

}  // namespace

bool GioSystemOpener::open_path(const std::string& path) {
  if (path.empty()) return false;
  GRef<GFile> file(g_file_new_for_path(path.c_str()));
  return open_file(file.get());
}

bool GioSystemOpener::reveal_path(const std::string& path) {
  if (path.empty()) return false;
  std::string folder = parent_folder(path);
  if (show_item(uri_of(path).get(), folder)) return true;
  return open_folder(folder);
}

}  // namespace velto
