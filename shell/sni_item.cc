#include "shell/sni_item.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <unistd.h>

#include "desktop/window/tray_pixmap.h"
#include "shell/dbus_menu.h"

namespace velto {

struct SniItem {
  GDBusConnection* bus = nullptr;
  std::string service;  // the name the watcher is told
  std::string tooltip;
  GVariant* pixmaps = nullptr;
  std::function<void()> activate;
};

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";

constexpr const char* kInterfaceXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <method name="ContextMenu"><arg type="i" name="x" direction="in"/><arg type="i" name="y" direction="in"/></method>
    <method name="Activate"><arg type="i" name="x" direction="in"/><arg type="i" name="y" direction="in"/></method>
    <method name="SecondaryActivate"><arg type="i" name="x" direction="in"/><arg type="i" name="y" direction="in"/></method>
    <method name="Scroll"><arg type="i" name="delta" direction="in"/><arg type="s" name="orientation" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg type="s" name="status"/></signal>
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
  </interface>
</node>)xml";

GVariant* pixmap_of(GdkPixbuf* icon) {
  if (gdk_pixbuf_get_bits_per_sample(icon) != 8) return nullptr;
  RgbImage image{gdk_pixbuf_get_width(icon), gdk_pixbuf_get_height(icon), gdk_pixbuf_get_rowstride(icon),
                 gdk_pixbuf_get_has_alpha(icon) != FALSE, gdk_pixbuf_read_pixels(icon)};
  if (gdk_pixbuf_get_n_channels(icon) != (image.has_alpha ? 4 : 3)) return nullptr;
  std::vector<std::uint8_t> argb = argb32_network_order(image);
  if (argb.empty()) return nullptr;
  return g_variant_new("(ii@ay)", image.width, image.height,
                       g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
}

// Every size of the window icon, so the tray picks the one that fits.
GVariant* pixmaps_of(GList* icons) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  for (GList* entry = icons; entry; entry = entry->next) {
    if (GVariant* pixmap = pixmap_of(GDK_PIXBUF(entry->data))) g_variant_builder_add_value(&builder, pixmap);
  }
  return g_variant_ref_sink(g_variant_builder_end(&builder));
}

GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*, const char* property, GError**,
                          gpointer data) {
  const SniItem& item = *static_cast<SniItem*>(data);
  const std::string name = property;
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string("velto-tray");
  if (name == "Title") return g_variant_new_string("Velto");
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconName") return g_variant_new_string("");
  if (name == "IconPixmap") return g_variant_ref(item.pixmaps);
  if (name == "ToolTip") {
    return g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                         item.tooltip.c_str(), "");
  }
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  return g_variant_new_object_path(kDbusMenuPath);  // Menu
}

// Only Activate, the left click, does something; the tray opens the menu
// itself, and the other buttons and the wheel do nothing. The caller hears
// back before the window is shown.
void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
               GDBusMethodInvocation* invocation, gpointer data) {
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (std::string(method) == "Activate") static_cast<SniItem*>(data)->activate();
}

// The conventional name of an item, or the connection's own name when
// another process holds it.
std::string own_service_name(GDBusConnection* bus) {
  std::string name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", name.c_str(), 4u /* do not queue */),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  guint32 result = 0;
  if (reply) {
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
  }
  return result == 1 /* primary owner */ ? name : g_dbus_connection_get_unique_name(bus);
}

void on_registered(GObject* bus, GAsyncResult* result, gpointer data) {
  auto* done = static_cast<std::function<void(bool)>*>(data);
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
  if (reply) g_variant_unref(reply);
  (*done)(reply != nullptr);
  delete done;
}

}  // namespace

SniItem* export_sni_item(GDBusConnection* bus, const std::string& tooltip, GList* icons,
                         std::function<void()> activate) {
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterfaceXml, nullptr);
  if (!info) return nullptr;
  static const GDBusInterfaceVTable vtable = {on_method, on_get_property, nullptr, {}};
  auto* item = new SniItem{bus, "", tooltip, pixmaps_of(icons), std::move(activate)};
  guint id = g_dbus_connection_register_object(bus, kItemPath, info->interfaces[0], &vtable, item, nullptr, nullptr);
  g_dbus_node_info_unref(info);
  if (id == 0) {
    g_variant_unref(item->pixmaps);
    delete item;
    return nullptr;
  }
  item->service = own_service_name(bus);
  return item;
}

void register_sni_item(SniItem* item, std::function<void(bool registered)> done) {
  g_dbus_connection_call(item->bus, kSniWatcherName, "/StatusNotifierWatcher", kSniWatcherName,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", item->service.c_str()), nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, on_registered,
                         new std::function<void(bool)>(std::move(done)));
}

}  // namespace velto
