#include "desktop/window/tray_menu.h"

#include "core/app_handle.h"
#include "core/desktop_state.h"
#include "core/desktop_status.h"
#include "desktop/model_output/output_readback.h"
#include "desktop/window/placement.h"

namespace velto {
namespace {

void send_issue(const AppHandle& app, const ErrorRecord& record) {
  app.shell()->emit("velto-native-issue", to_value(record));
}

void open_output_folder(const AppHandle& app, SystemOpener& opener) {
  auto state = app.desktop_state();
  if (!state) return;
  if (Status failed = reveal_output_folder(app, *state, opener, std::nullopt)) send_issue(app, *failed);
}

}  // namespace

const std::vector<TrayItem>& tray_items() {
  static const std::vector<TrayItem> items = {
      {"show", "Show Velto"},           {"hide", "Hide Velto"},
      {"settings", "Settings"},         {"folder", "Open output folder"},
      {"display", "Move to next display"}, {"reset", "Reset circle position"},
      {"about", "About Velto"},         {"quit", "Quit Velto"},
  };
  return items;
}

void handle_tray_menu_event(const AppHandle& app, SystemOpener& opener, std::string_view id) {
  if (!app.shell()) return;
  if (id == "show") {
    show_main_window(app);
  } else if (id == "hide") {
    hide_app(app);
  } else if (id == "settings") {
    show_main_window(app);
    app.shell()->emit("velto-open-settings", nullptr);
  } else if (id == "folder") {
    open_output_folder(app, opener);
  } else if (id == "display") {
    if (Status failed = next_display(app)) send_issue(app, *failed);
  } else if (id == "reset") {
    reset_position(app, true);
  } else if (id == "about") {
    show_main_window(app);
    app.shell()->emit("velto-open-about", nullptr);
  } else if (id == "quit") {
    quit_app(app);
  }
}

void handle_tray_icon_click(const AppHandle& app) { show_main_window(app); }

}  // namespace velto
