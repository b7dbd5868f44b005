#include "core/desktop_status.h"

#include <unistd.h>

#include <sys/utsname.h>

#include "core/app_handle.h"
#include "core/desktop_state.h"
#include "core/platform_wording.h"
#include "core/shell_port.h"
#include "desktop/settings/settings_store.h"

namespace velto {
namespace {

using Json = nlohmann::ordered_json;

std::string machine_architecture() {
  utsname name;
  if (::uname(&name) != 0) return "unknown";
  return name.machine;
}

Json display_count(const AppHandle& app) {
  ShellWindow* window = app.shell() ? app.shell()->window("main") : nullptr;
  if (!window) return nullptr;
  auto monitors = window->available_monitors();
  if (!monitors) return nullptr;
  return monitors->size();
}

Json issues_value(DesktopState& state) {
  Json issues = Json::array();
  for (const ErrorRecord& record : state.issues.snapshot()) issues.push_back(to_value(record));
  return issues;
}

bool startup_enabled(const AppHandle& app) {
  if (!app.shell()) return false;
  return app.shell()->startup().is_enabled().value_or(false);
}

Result<nlohmann::ordered_json> switch_shortcut(const AppHandle& app, const BuildFacts& facts, DesktopState& state,
                                               bool enabled) {
  GlobalShortcutService& shortcut = app.shell()->shortcut();
  bool changed = enabled ? shortcut.register_shortcut() : shortcut.unregister_shortcut();
  if (!changed)
    return report_error(app, "SHORTCUT_CHANGE",
                        "Ctrl+Alt+R is unavailable or used by another app. You can still show Velto from the tray.");
  if (Status failed = store_shortcut_enabled(state, enabled)) {
    if (enabled) shortcut.unregister_shortcut();
    else shortcut.register_shortcut();
    return *failed;
  }
  state.shortcut_registered = enabled;
  return desktop_status(app, facts);
}

Result<nlohmann::ordered_json> switch_startup(const AppHandle& app, const BuildFacts& facts, bool enabled) {
  StartupService& startup = app.shell()->startup();
  if (!(enabled ? startup.enable() : startup.disable()))
    return report_error(app, "STARTUP_CHANGE", platform_wording().startup_change);
  return desktop_status(app, facts);
}

}  // namespace

Result<nlohmann::ordered_json> desktop_status(const AppHandle& app, const BuildFacts& facts) {
  if (facts.run_plugin_status) facts.run_plugin_status();
  auto state = app.desktop_state();
  if (!state) return report_error(app, "SETTINGS_BUSY", "Restart Velto and try again.");
  Preferences preferences;
  {
    auto settings = state->settings.lock();
    if (settings.poisoned()) return report_error(app, "SETTINGS_BUSY", "Restart Velto and try again.");
    preferences = settings->preferences;
  }
  Json status = Json::object();
  status["architecture"] = machine_architecture();
  status["displayCount"] = display_count(app);
  status["folder"] = preferences.folder ? Json(*preferences.folder) : Json(nullptr);
  status["issues"] = issues_value(*state);
  status["platform"] = platform_wording().platform;
  status["shortcut"] = kShortcutText;
  status["shortcutEnabled"] = preferences.shortcut;
  status["shortcutRegistered"] = state->shortcut_registered.load();
  status["startup"] = startup_enabled(app);
  status["updatesConfigured"] = facts.updates_configured ? facts.updates_configured() : false;
  status["version"] = facts.version;
  return status;
}

Result<nlohmann::ordered_json> set_desktop_option(const AppHandle& app, const BuildFacts& facts,
                                                  std::string_view key, bool enabled) {
  auto state = app.desktop_state();
  if (state && app.shell()) {
    if (key == "shortcut") return switch_shortcut(app, facts, *state, enabled);
    if (key == "startup") return switch_startup(app, facts, enabled);
  }
  return report_error(app, "INVALID_OPTION", "This desktop option is not supported.");
}

void register_shortcut_at_start(const AppHandle& app) {
  auto state = app.desktop_state();
  if (!state || !app.shell()) return;
  bool wanted;
  {
    auto settings = state->settings.lock();
    wanted = !settings.poisoned() && settings->preferences.shortcut;
  }
  if (!wanted) return;
  if (app.shell()->shortcut().register_shortcut()) {
    state->shortcut_registered = true;
    return;
  }
  state->record_issue(new_error_record(
      "SHORTCUT_UNAVAILABLE", "Ctrl+Alt+R is already used by another app. Use Velto's tray menu instead."));
}

void quit_app(const AppHandle& app) {
  if (app.shell()) app.shell()->request_exit(0);
  else ::_exit(0);
}

}  // namespace velto
