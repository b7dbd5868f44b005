#include "shell/color_scheme_follower.h"

#include <cstring>
#include <optional>

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "desktop/window/color_scheme.h"

namespace velto {
namespace {

constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kSettingsInterface[] = "org.freedesktop.portal.Settings";
constexpr char kAppearance[] = "org.freedesktop.appearance";
constexpr char kSchemeKey[] = "color-scheme";
constexpr char kGnomeInterface[] = "org.gnome.desktop.interface";
// WebKitGTK reads prefers-color-scheme from these two and follows their changes.
constexpr char kPreferDark[] = "gtk-application-prefer-dark-theme";
constexpr char kThemeName[] = "gtk-theme-name";

// The number inside the portal's answer; Read wraps it in one more variant
// than ReadOne.
std::optional<uint32_t> portal_number(GVariant* value) {
  GVariant* inner = g_variant_ref(value);
  for (int depth = 0; depth < 3 && g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT); ++depth) {
    GVariant* next = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = next;
  }
  std::optional<uint32_t> number;
  if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) number = g_variant_get_uint32(inner);
  g_variant_unref(inner);
  return number;
}

bool cancelled(const GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

}  // namespace

struct ColorSchemeFollower::State {
  GCancellable* cancel = g_cancellable_new();
  GDBusConnection* bus = nullptr;
  guint subscription = 0;
  GSettings* gnome = nullptr;
  bool theme_replaced = false;  // we put a light theme in place of a dark one

  void apply(ColorScheme scheme);
  void apply_portal_value(GVariant* value) {
    std::optional<uint32_t> number = portal_number(value);
    apply(number ? color_scheme_from_portal(*number) : ColorScheme::kNone);
  }
  void apply_gnome_value();
  void follow_gnome_settings();
  void read_portal(const char* method, GAsyncReadyCallback done);
};

void ColorSchemeFollower::State::apply(ColorScheme scheme) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  if (theme_replaced) {
    gtk_settings_reset_property(settings, kThemeName);
    theme_replaced = false;
  }
  if (scheme == ColorScheme::kNone) {
    gtk_settings_reset_property(settings, kPreferDark);
    return;
  }
  g_object_set(settings, kPreferDark, scheme == ColorScheme::kDark, nullptr);
  if (scheme != ColorScheme::kLight) return;
  // A dark theme's name alone makes the web view dark.
  gchar* theme = nullptr;
  g_object_get(settings, kThemeName, &theme, nullptr);
  if (std::optional<std::string> light = light_theme_of(theme ? theme : "")) {
    g_object_set(settings, kThemeName, light->c_str(), nullptr);
    theme_replaced = true;
  }
  g_free(theme);
}

void ColorSchemeFollower::State::apply_gnome_value() {
  GVariant* value = g_settings_get_value(gnome, kSchemeKey);
  apply(g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? color_scheme_from_gnome(g_variant_get_string(value, nullptr))
                                                            : ColorScheme::kNone);
  g_variant_unref(value);
}

// Only when the schema is installed: GSettings aborts on a missing one.
void ColorSchemeFollower::State::follow_gnome_settings() {
  if (gnome) return;
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, kGnomeInterface, TRUE);
  if (!schema) return;
  if (g_settings_schema_has_key(schema, kSchemeKey)) {
    gnome = g_settings_new_full(schema, nullptr, nullptr);
    g_signal_connect(gnome, "changed::color-scheme",
                     G_CALLBACK(+[](GSettings*, const char*, gpointer data) { static_cast<State*>(data)->apply_gnome_value(); }),
                     this);
    apply_gnome_value();
  }
  g_settings_schema_unref(schema);
}

void ColorSchemeFollower::State::read_portal(const char* method, GAsyncReadyCallback done) {
  g_dbus_connection_call(bus, kPortalName, kPortalPath, kSettingsInterface, method,
                         g_variant_new("(ss)", kAppearance, kSchemeKey), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
                         -1, cancel, done, this);
}

namespace {

using State = ColorSchemeFollower::State;

// The answer of ReadOne or Read; no portal (or no such setting) falls back
// to GNOME's setting.
void on_read(GObject* source, GAsyncResult* result, gpointer data, bool older_method_left) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (cancelled(error)) {
    g_error_free(error);
    return;
  }
  auto* state = static_cast<State*>(data);
  if (reply) {
    GVariant* value = g_variant_get_child_value(reply, 0);
    state->apply_portal_value(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    return;
  }
  gchar* remote = g_dbus_error_get_remote_error(error);
  bool unknown_method = remote && std::strcmp(remote, "org.freedesktop.DBus.Error.UnknownMethod") == 0;
  g_free(remote);
  g_error_free(error);
  if (unknown_method && older_method_left) {
    // Portals before version 2 have Read only.
    state->read_portal("Read", [](GObject* s, GAsyncResult* r, gpointer d) { on_read(s, r, d, false); });
  } else {
    state->follow_gnome_settings();
  }
}

// The portal's own signal only: the subscription names its bus name, so the
// bus delivers nothing from any other sender.
void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                        gpointer data) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const gchar* space = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
  if (std::strcmp(space, kAppearance) == 0 && std::strcmp(key, kSchemeKey) == 0) {
    static_cast<State*>(data)->apply_portal_value(value);
  }
  g_variant_unref(value);
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (cancelled(error)) {
    g_error_free(error);
    return;
  }
  auto* state = static_cast<State*>(data);
  if (!bus) {
    g_error_free(error);
    state->follow_gnome_settings();
    return;
  }
  state->bus = bus;
  state->subscription = g_dbus_connection_signal_subscribe(bus, kPortalName, kSettingsInterface, "SettingChanged",
                                                           kPortalPath, kAppearance, G_DBUS_SIGNAL_FLAGS_NONE,
                                                           on_setting_changed, state, nullptr);
  state->read_portal("ReadOne", [](GObject* s, GAsyncResult* r, gpointer d) { on_read(s, r, d, true); });
}

}  // namespace

ColorSchemeFollower::ColorSchemeFollower() : state_(std::make_unique<State>()) {
  g_bus_get(G_BUS_TYPE_SESSION, state_->cancel, on_bus, state_.get());
}

ColorSchemeFollower::~ColorSchemeFollower() {
  g_cancellable_cancel(state_->cancel);
  if (state_->subscription) g_dbus_connection_signal_unsubscribe(state_->bus, state_->subscription);
  if (state_->gnome) g_signal_handlers_disconnect_by_data(state_->gnome, state_.get());
  g_clear_object(&state_->gnome);
  g_clear_object(&state_->bus);
  g_object_unref(state_->cancel);
}

}  // namespace velto
