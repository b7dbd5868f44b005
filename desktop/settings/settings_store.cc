#include "desktop/settings/settings_store.h"

#include <cerrno>
#include <functional>

#include "core/desktop_state.h"
#include "desktop/settings/state_file.h"

namespace velto {
namespace {

Status change_preferences(DesktopState& state, const std::function<void(Preferences&)>& change) {
  auto settings = state.settings.lock();
  if (settings.poisoned())
    return new_error_record("SETTINGS_BUSY", "Desktop settings are temporarily unavailable. Restart Velto.");
  const std::string path = state.settings_path();
  if (settings->file_unread) {
    int error = set_aside_invalid(path, "desktop-settings");
    if (error != 0 && error != ENOENT)
      return new_error_record("SETTINGS_WRITE",
                              "Velto cannot save its settings. Check available space and folder permissions.");
    settings->file_unread = false;
  }
  Preferences copy = settings->preferences;
  change(copy);
  if (Status failed = write_preferences_file(path, copy)) return failed;
  settings->preferences = std::move(copy);
  return std::nullopt;
}

}  // namespace

Status store_output_folder(DesktopState& state, const std::string& folder) {
  return change_preferences(state, [&](Preferences& p) { p.folder = folder; });
}

Status store_preferred_monitor(DesktopState& state, const std::optional<std::string>& name) {
  return change_preferences(state, [&](Preferences& p) { p.preferred_monitor = name; });
}

Status store_shortcut_enabled(DesktopState& state, bool enabled) {
  return change_preferences(state, [&](Preferences& p) { p.shortcut = enabled; });
}

Result<std::string> current_output_folder(DesktopState& state) {
  auto settings = state.settings.lock();
  if (settings.poisoned()) return new_error_record("SETTINGS_BUSY", "Restart Velto and try again.");
  if (!is_usable_folder(settings->preferences.folder))
    return new_error_record("FOLDER_REQUIRED", "Choose an output folder in Settings before saving a drawing.");
  return *settings->preferences.folder;
}

}  // namespace velto
