#include "core/shell_events.h"

namespace velto {
namespace {

nlohmann::ordered_json layout_changed(bool reset) {
  nlohmann::ordered_json payload;
  payload["reset"] = reset;
  return payload;
}

}  // namespace

void show_main_window(AppHandle& app, ShellPort& shell) {
  (void)app;
  ShellWindow* window = shell.window("main");
  if (!window) return;
  // Placing the window over its monitor comes with the overlay window code.
  shell.emit("velto-layout-changed", layout_changed(false));
  window->show();
  window->focus();
}

void handle_second_instance(AppHandle& app, ShellPort& shell) { show_main_window(app, shell); }

void handle_window_event(ShellPort& shell, const WindowEvent& event) {
  if (event.kind == WindowEvent::Kind::kScaleFactorChanged) shell.emit("velto-layout-changed", layout_changed(false));
}

}  // namespace velto
