// The persisted desktop settings and the exact text of desktop-settings.json.
#ifndef VELTO_DESKTOP_SETTINGS_PREFERENCES_H_
#define VELTO_DESKTOP_SETTINGS_PREFERENCES_H_

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace velto {

inline constexpr const char* kSettingsFileName = "desktop-settings.json";

struct Preferences {
  std::optional<std::string> folder;
  bool shortcut = true;
  std::optional<std::string> preferred_monitor;

  bool operator==(const Preferences&) const = default;
};

// Object form, or an array of up to three values in key order. Repeated
// known keys, wrong types, a BOM and trailing data make it unparsable.
std::optional<Preferences> parse_preferences(std::string_view bytes);

// {"folder", "shortcut", "preferredMonitor"} in that order.
nlohmann::ordered_json preferences_value(const Preferences& preferences);

Status write_preferences_file(const std::string& path, const Preferences& preferences);

// A usable output folder: set, non-empty and absolute. Anything else
// counts as no folder.
bool is_usable_folder(const std::optional<std::string>& folder);

}  // namespace velto

#endif  // VELTO_DESKTOP_SETTINGS_PREFERENCES_H_
