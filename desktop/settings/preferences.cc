#include "desktop/settings/preferences.h"

#include "core/strict_json.h"
#include "desktop/settings/state_file.h"

namespace velto {
namespace {

using Json = nlohmann::ordered_json;

bool read_optional_text(const Json& value, std::optional<std::string>& out) {
  if (value.is_null()) {
    out.reset();
    return true;
  }
  if (!value.is_string()) return false;
  out = value.get<std::string>();
  return true;
}

// Field by position: 0 folder, 1 shortcut, 2 preferredMonitor.
bool read_field(int index, const Json& value, Preferences& out) {
  switch (index) {
    case 0: return read_optional_text(value, out.folder);
    case 1:
      if (!value.is_boolean()) return false;
      out.shortcut = value.get<bool>();
      return true;
    case 2: return read_optional_text(value, out.preferred_monitor);
  }
  return false;
}

int field_index(const std::string& key) {
  if (key == "folder") return 0;
  if (key == "shortcut") return 1;
  if (key == "preferredMonitor") return 2;
  return -1;
}

}  // namespace

std::optional<Preferences> parse_preferences(std::string_view bytes) {
  StrictJsonOptions options;
  // Only the three known keys of the top-level object must be unique.
  options.allow_repeat = [](std::size_t depth, const std::string& key) {
    return depth != 1 || field_index(key) < 0;
  };
  auto parsed = parse_strict_json(bytes, options);
  if (!parsed) return std::nullopt;

  Preferences preferences;
  if (parsed->is_object()) {
    for (const auto& [key, value] : parsed->items()) {
      int index = field_index(key);
      if (index >= 0 && !read_field(index, value, preferences)) return std::nullopt;
    }
    return preferences;
  }
  if (parsed->is_array()) {
    if (parsed->size() > 3) return std::nullopt;
    for (std::size_t i = 0; i < parsed->size(); ++i)
      if (!read_field(static_cast<int>(i), (*parsed)[i], preferences)) return std::nullopt;
    return preferences;
  }
  return std::nullopt;
}

Json preferences_value(const Preferences& preferences) {
  Json value = Json::object();
  value["folder"] = preferences.folder ? Json(*preferences.folder) : Json(nullptr);
  value["shortcut"] = preferences.shortcut;
  value["preferredMonitor"] = preferences.preferred_monitor ? Json(*preferences.preferred_monitor) : Json(nullptr);
  return value;
}

Status write_preferences_file(const std::string& path, const Preferences& preferences) {
  return write_json_file(path, preferences_value(preferences));
}

bool is_usable_folder(const std::optional<std::string>& folder) {
  return folder && !folder->empty() && (*folder)[0] == '/';
}

}  // namespace velto
