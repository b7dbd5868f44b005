#include "desktop/window/placement.h"

#include "core/app_handle.h"
#include "core/desktop_state.h"
#include "core/shell_port.h"
#include "desktop/settings/settings_store.h"

namespace velto {
namespace {

ShellWindow* main_window(const AppHandle& app) { return app.shell() ? app.shell()->window("main") : nullptr; }

void emit_layout_changed(const AppHandle& app, bool reset) {
  nlohmann::ordered_json payload = {{"reset", reset}};
  app.shell()->emit(kLayoutChangedEvent, payload);  // an undelivered event is dropped
}

std::optional<std::string> preferred_monitor(DesktopState& state) {
  auto settings = state.settings.lock();
  if (settings.poisoned()) return std::nullopt;
  return settings->preferences.preferred_monitor;
}

}  // namespace

std::optional<std::string> place_on_current_monitor(ShellWindow& window) {
  auto current = window.current_monitor();
  if (!current) return "The window's monitor could not be read.";
  auto primary = window.primary_monitor();
  if (!primary) return "The primary monitor could not be read.";
  const std::optional<Monitor>& chosen = *current ? *current : *primary;
  if (!chosen) return std::nullopt;
  if (!window.set_position(chosen->bounds.x, chosen->bounds.y)) return "The window could not be moved.";
  if (!window.set_size(chosen->bounds.width, chosen->bounds.height)) return "The window could not be resized.";
  return std::nullopt;
}

void reset_position(const AppHandle& app, bool reset) {
  ShellWindow* window = main_window(app);
  if (!window) return;
  place_on_current_monitor(*window);
  if (reset) {
    window->show();
    window->focus();
  }
  emit_layout_changed(app, reset);
}

void show_main_window(const AppHandle& app) {
  reset_position(app, false);
  if (ShellWindow* window = main_window(app)) {
    window->show();
    window->focus();
  }
}

void hide_app(const AppHandle& app) {
  if (ShellWindow* window = main_window(app)) window->hide();
}

Status next_display(const AppHandle& app) {
  ShellWindow* window = main_window(app);
  if (!window) return report_error(app, "WINDOW_MISSING", "Velto's window is unavailable. Restart the app.");
  auto monitors = window->available_monitors();
  if (!monitors) return report_error(app, "DISPLAY_QUERY", "Display information could not be read.");
  if (monitors->empty())
    return report_error(app, "DISPLAY_QUERY", "No display is available. Reconnect a display and try again.");

  std::size_t step = 1;
  if (auto current = window->current_monitor(); current && *current) {
    for (std::size_t i = 0; i < monitors->size(); ++i) {
      const Rect& b = (*monitors)[i].bounds;
      if (b.x == (*current)->bounds.x && b.y == (*current)->bounds.y) {
        step = i + 1;
        break;
      }
    }
  }
  const Monitor& target = (*monitors)[step % monitors->size()];
  if (!window->set_position(target.bounds.x, target.bounds.y))
    return report_error(app, "DISPLAY_MOVE", "Velto could not move to the next display.");
  if (!window->set_size(target.bounds.width, target.bounds.height))
    return report_error(app, "DISPLAY_MOVE", "Velto could not resize for that display.");
  if (auto state = app.desktop_state())
    if (Status failed = store_preferred_monitor(*state, target.name)) return failed;
  emit_layout_changed(app, true);
  window->show();
  return std::nullopt;
}

void restore_preferred_monitor(const AppHandle& app) {
  auto state = app.desktop_state();
  if (!state) return;
  auto name = preferred_monitor(*state);
  ShellWindow* window = main_window(app);
  if (!name || !window) return;
  auto monitors = window->available_monitors();
  if (!monitors) return;
  for (const Monitor& monitor : *monitors) {
    if (monitor.name != name) continue;
    window->set_position(monitor.bounds.x, monitor.bounds.y);
    window->set_size(monitor.bounds.width, monitor.bounds.height);
    return;
  }
}

void handle_scale_factor_changed(const AppHandle& app) {
  if (app.shell()) emit_layout_changed(app, false);
}

void handle_shortcut_press(const AppHandle& app) {
  ShellWindow* window = main_window(app);
  if (!window) return;
  if (window->is_visible()) hide_app(app);
  else show_main_window(app);
}

}  // namespace velto
