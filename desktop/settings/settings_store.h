// The three setters of the stored preferences and the output-folder lookup.
#ifndef VELTO_DESKTOP_SETTINGS_SETTINGS_STORE_H_
#define VELTO_DESKTOP_SETTINGS_SETTINGS_STORE_H_

#include <optional>
#include <string>

#include "core/result.h"

namespace velto {

struct DesktopState;

// Each writes desktop-settings.json first and changes memory only after
// the write succeeded, so file and memory keep agreeing.
Status store_output_folder(DesktopState& state, const std::string& folder);
Status store_preferred_monitor(DesktopState& state, const std::optional<std::string>& name);
Status store_shortcut_enabled(DesktopState& state, bool enabled);

// A copy of the stored folder: "SETTINGS_BUSY" or "FOLDER_REQUIRED".
Result<std::string> current_output_folder(DesktopState& state);

}  // namespace velto

#endif  // VELTO_DESKTOP_SETTINGS_SETTINGS_STORE_H_
