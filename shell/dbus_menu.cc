#include "shell/dbus_menu.h"

#include <gio/gio.h>

#include <string>

#include "desktop/window/dbus_menu_layout.h"

namespace velto {
namespace {

constexpr const char* kInterfaceXml = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
  </interface>
</node>)xml";

// The menu protocol version this export speaks.
constexpr guint32 kVersion = 3;

struct Menu {
  DbusMenuLayout layout;
  std::function<void(std::string_view id)> chosen;
};

std::vector<std::string> strings_of(GVariant* array) {
  std::vector<std::string> result;
  GVariantIter iter;
  const char* text = nullptr;
  g_variant_iter_init(&iter, array);
  while (g_variant_iter_next(&iter, "&s", &text)) result.emplace_back(text);
  return result;
}

std::vector<std::int32_t> ints_of(GVariant* array) {
  std::vector<std::int32_t> result;
  GVariantIter iter;
  gint32 id = 0;
  g_variant_iter_init(&iter, array);
  while (g_variant_iter_next(&iter, "i", &id)) result.push_back(id);
  return result;
}

GVariant* value_of(const MenuProperty& property) {
  if (const auto* text = std::get_if<std::string>(&property.value)) return g_variant_new_string(text->c_str());
  return g_variant_new_boolean(std::get<bool>(property.value));
}

GVariant* properties_of(const MenuNode& node) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  for (const auto& property : node.properties) g_variant_builder_add(&builder, "{sv}", property.name.c_str(), value_of(property));
  return g_variant_builder_end(&builder);
}

GVariant* layout_of(const MenuNode& node) {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  for (const auto& child : node.children) g_variant_builder_add(&children, "v", layout_of(child));
  return g_variant_new("(i@a{sv}av)", node.id, properties_of(node), &children);
}

GVariant* group_of(const std::vector<MenuNode>& nodes) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ia{sv})"));
  for (const auto& node : nodes) g_variant_builder_add(&builder, "(i@a{sv})", node.id, properties_of(node));
  return g_variant_builder_end(&builder);
}

GVariant* int_array(const std::vector<std::int32_t>& ids) {
  return g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, ids.data(), ids.size(), sizeof(std::int32_t));
}

void unknown_id(GDBusMethodInvocation* invocation, std::int32_t id) {
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no menu item %d", id);
}

void get_layout(Menu& menu, GVariant* parameters, GDBusMethodInvocation* invocation) {
  gint32 parent = 0, depth = 0;
  GVariant* names = nullptr;
  g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
  auto node = menu.layout.layout(parent, depth, strings_of(names));
  g_variant_unref(names);
  if (!node) return unknown_id(invocation, parent);
  g_dbus_method_invocation_return_value(invocation,
                                        g_variant_new("(u@(ia{sv}av))", DbusMenuLayout::kRevision, layout_of(*node)));
}

void get_group_properties(Menu& menu, GVariant* parameters, GDBusMethodInvocation* invocation) {
  GVariant *ids = nullptr, *names = nullptr;
  g_variant_get(parameters, "(@ai@as)", &ids, &names);
  auto nodes = menu.layout.properties(ints_of(ids), strings_of(names));
  g_variant_unref(ids);
  g_variant_unref(names);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(ia{sv}))", group_of(nodes)));
}

void get_property(Menu& menu, GVariant* parameters, GDBusMethodInvocation* invocation) {
  gint32 id = 0;
  const char* name = nullptr;
  g_variant_get(parameters, "(i&s)", &id, &name);
  auto nodes = menu.layout.properties({id}, {name});
  if (nodes.empty()) return unknown_id(invocation, id);
  if (nodes[0].properties.empty()) {
    return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                 "no property %s", name);
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value_of(nodes[0].properties[0])));
}

// The caller hears back before the item acts, as "Quit Velto" ends the
// process: the answer leaves before the item runs.
void answer_then_choose(Menu& menu, GDBusMethodInvocation* invocation, GVariant* answer,
                        const std::vector<std::string>& chosen) {
  GDBusConnection* bus = g_dbus_method_invocation_get_connection(invocation);
  g_dbus_method_invocation_return_value(invocation, answer);
  if (chosen.empty()) return;
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  for (const auto& item : chosen) menu.chosen(item);
}

void event(Menu& menu, GVariant* parameters, GDBusMethodInvocation* invocation) {
  gint32 id = 0;
  const char* name = nullptr;
  g_variant_get(parameters, "(i&svu)", &id, &name, nullptr, nullptr);
  if (!menu.layout.known(id)) return unknown_id(invocation, id);
  auto chosen = menu.layout.chosen(id, name);
  answer_then_choose(menu, invocation, nullptr, chosen ? std::vector<std::string>{*chosen} : std::vector<std::string>{});
}

void event_group(Menu& menu, GVariant* parameters, GDBusMethodInvocation* invocation) {
  GVariantIter* events = nullptr;
  g_variant_get(parameters, "(a(isvu))", &events);
  std::vector<std::int32_t> errors;
  std::vector<std::string> chosen;
  std::size_t count = 0;
  gint32 id = 0;
  const char* name = nullptr;
  while (g_variant_iter_next(events, "(i&svu)", &id, &name, nullptr, nullptr)) {
    ++count;
    if (!menu.layout.known(id)) errors.push_back(id);
    if (auto item = menu.layout.chosen(id, name)) chosen.push_back(*item);
  }
  g_variant_iter_free(events);
  if (count > 0 && errors.size() == count) return unknown_id(invocation, errors[0]);
  answer_then_choose(menu, invocation, g_variant_new("(@ai)", int_array(errors)), chosen);
}

void about_to_show_group(Menu& menu, GVariant* parameters, GDBusMethodInvocation* invocation) {
  GVariant* ids = nullptr;
  g_variant_get(parameters, "(@ai)", &ids);
  std::vector<std::int32_t> errors;
  for (std::int32_t id : ints_of(ids)) {
    if (!menu.layout.known(id)) errors.push_back(id);
  }
  g_variant_unref(ids);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai@ai)", int_array({}), int_array(errors)));
}

void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer data) {
  Menu& menu = *static_cast<Menu*>(data);
  const std::string name = method;
  if (name == "GetLayout") return get_layout(menu, parameters, invocation);
  if (name == "GetGroupProperties") return get_group_properties(menu, parameters, invocation);
  if (name == "GetProperty") return get_property(menu, parameters, invocation);
  if (name == "Event") return event(menu, parameters, invocation);
  if (name == "EventGroup") return event_group(menu, parameters, invocation);
  if (name == "AboutToShowGroup") return about_to_show_group(menu, parameters, invocation);
  // AboutToShow: the items never change, so nothing needs an update.
  gint32 id = 0;
  g_variant_get(parameters, "(i)", &id);
  if (!menu.layout.known(id)) return unknown_id(invocation, id);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
}

GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*, const char* property, GError**,
                          gpointer) {
  const std::string name = property;
  if (name == "Version") return g_variant_new_uint32(kVersion);
  if (name == "TextDirection") return g_variant_new_string("ltr");
  if (name == "Status") return g_variant_new_string("normal");
  return g_variant_new_strv(nullptr, 0);  // IconThemePath
}

}  // namespace

bool export_dbus_menu(GDBusConnection* bus, const std::vector<TrayItem>& items,
                      std::function<void(std::string_view id)> chosen) {
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterfaceXml, nullptr);
  if (!info) return false;
  static const GDBusInterfaceVTable vtable = {on_method, on_get_property, nullptr, {}};
  auto* menu = new Menu{DbusMenuLayout(items), std::move(chosen)};
  guint id = g_dbus_connection_register_object(bus, kDbusMenuPath, info->interfaces[0], &vtable, menu, nullptr, nullptr);
  g_dbus_node_info_unref(info);
  if (id == 0) delete menu;
  return id != 0;
}

}  // namespace velto
