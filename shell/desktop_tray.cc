#include "shell/desktop_tray.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "shell/dbus_menu.h"
#include "shell/sni_item.h"

namespace velto {
namespace {

// Lives until the process ends, like the icon it stands for.
struct DesktopTray {
  std::vector<TrayItem> items;
  std::string tooltip;
  GdkPixbuf* image = nullptr;
  TrayHandlers handlers;
  SniItem* sni = nullptr;
  GtkStatusIcon* xembed = nullptr;
};

// The handlers are reached from C callbacks, which nothing may unwind.
TrayHandlers guarded(TrayHandlers handlers) {
  return {[menu = std::move(handlers.menu)](std::string_view id) {
            try {
              if (menu) menu(id);
            } catch (...) {
            }
          },
          [click = std::move(handlers.left_click)] {
            try {
              if (click) click();
            } catch (...) {
            }
          }};
}

// Two icons of the program in one tray would be one too many: the XEmbed
// icon stands back while the watcher holds the item.
void show_xembed(DesktopTray& tray, bool visible) {
  if (!tray.xembed && visible) tray.xembed = create_gtk_tray(tray.items, tray.tooltip, tray.image, tray.handlers).icon;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (tray.xembed) gtk_status_icon_set_visible(tray.xembed, visible);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void on_watcher_appeared(GDBusConnection*, const char*, const char*, gpointer data) {
  auto* tray = static_cast<DesktopTray*>(data);
  register_sni_item(tray->sni, [tray](bool registered) { show_xembed(*tray, !registered); });
}

void on_watcher_vanished(GDBusConnection*, const char*, gpointer data) {
  show_xembed(*static_cast<DesktopTray*>(data), true);
}

bool watcher_present(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", kSniWatcherName), G_VARIANT_TYPE("(b)"),
                                                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  gboolean present = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &present);
    g_variant_unref(reply);
  }
  return present;
}

// The item and its menu on the bus; false when either could not be exported.
bool export_item(DesktopTray& tray, GDBusConnection* bus, GList* icons) {
  if (!export_dbus_menu(bus, tray.items, tray.handlers.menu)) return false;
  tray.sni = export_sni_item(bus, tray.tooltip, icons, tray.handlers.left_click);
  return tray.sni != nullptr;
}

}  // namespace

TrayBuild create_desktop_tray(const std::vector<TrayItem>& items, const std::string& tooltip, GList* icons,
                              TrayHandlers handlers) {
  GdkPixbuf* image = icons ? GDK_PIXBUF(icons->data) : nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  auto* tray = new DesktopTray{items, tooltip, image ? GDK_PIXBUF(g_object_ref(image)) : nullptr,
                               guarded(std::move(handlers)), nullptr, nullptr};
  // The tray must not take the program down with a session bus that ends.
  if (bus) g_dbus_connection_set_exit_on_close(bus, FALSE);
  if (!bus || !export_item(*tray, bus, icons)) {
    GtkTray made = create_gtk_tray(tray->items, tray->tooltip, tray->image, tray->handlers);
    return made.build;
  }
  TrayBuild build;
  if (!watcher_present(bus)) {
    GtkTray made = create_gtk_tray(tray->items, tray->tooltip, tray->image, tray->handlers);
    if (made.build.menu_error) return made.build;
    tray->xembed = made.icon;
    build = made.build;
  }
  g_bus_watch_name_on_connection(bus, kSniWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared,
                                 on_watcher_vanished, tray, nullptr);
  return build;
}

}  // namespace velto
