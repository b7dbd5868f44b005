#include "config/permissions.h"

#include "config/app_config.h"

namespace velto::config {
namespace {

constexpr std::string_view kApp[] = {
    "name", "identifier", "version", "bundle_type", "shell_version", "supports_multiple_windows",
    "register_listener", "remove_listener",
};
constexpr std::string_view kEvent[] = {"listen", "unlisten", "emit", "emit_to"};
constexpr std::string_view kImage[] = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::string_view kMenu[] = {
    "new", "create_default", "append", "prepend", "insert", "remove", "remove_at", "items",
    "get", "popup", "set_as_app_menu", "set_as_window_menu", "set_as_help_menu",
    "set_as_windows_menu", "text", "set_text", "is_enabled", "set_enabled", "set_accelerator",
    "is_checked", "set_checked", "set_icon",
};
constexpr std::string_view kPath[] = {
    "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory",
};
constexpr std::string_view kResources[] = {"close"};
constexpr std::string_view kTray[] = {
    "new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
    "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click",
    "set_icon_with_template",
};
constexpr std::string_view kWebview[] = {
    "get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools",
};
constexpr std::string_view kWindow[] = {
    "title", "theme", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
    "current_monitor", "primary_monitor", "available_monitors", "monitor_from_point",
    "cursor_position", "get_all_windows", "is_always_on_top", "is_closable", "is_decorated",
    "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
    "is_minimized", "is_resizable", "is_visible", "activity_name", "scene_identifier",
    "internal_toggle_maximize",
};

constexpr AdmittedArea kAreas[] = {
    {"app", kApp},         {"event", kEvent},         {"image", kImage},
    {"menu", kMenu},       {"path", kPath},           {"resources", kResources},
    {"tray", kTray},       {"webview", kWebview},     {"window", kWindow},
};

}  // namespace

std::span<const AdmittedArea> admitted_areas() { return kAreas; }

bool admits(std::string_view operation, std::string_view window_label, std::string_view page_origin) {
  if (window_label != kGrantWindow || page_origin != kPageOrigin) return false;
  size_t bar = operation.find('|');
  if (bar == std::string_view::npos) return false;
  std::string_view area = operation.substr(0, bar);
  std::string_view name = operation.substr(bar + 1);
  for (const AdmittedArea& admitted : kAreas) {
    if (admitted.area != area) continue;
    for (std::string_view op : admitted.operations) {
      if (op == name) return true;
    }
  }
  return false;
}

}  // namespace velto::config
