// desktop_status and set_desktop_option: the state of the desktop
// integration, and the switches for the shortcut and start at login.
#ifndef VELTO_CORE_DESKTOP_STATUS_H_
#define VELTO_CORE_DESKTOP_STATUS_H_

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace velto {

class AppHandle;

// What the status reports of the build itself.
struct BuildFacts {
  std::string version;
  std::function<bool()> updates_configured;  // re-read at every call
  std::function<void()> run_plugin_status;   // result discarded; may log
};

inline constexpr const char* kShortcutText = "Ctrl+Alt+R";

// The DesktopStatus map, keys in ascending order.
Result<nlohmann::ordered_json> desktop_status(const AppHandle& app, const BuildFacts& facts);

// Switches "shortcut" or "startup"; answers the new status.
Result<nlohmann::ordered_json> set_desktop_option(const AppHandle& app, const BuildFacts& facts,
                                                  std::string_view key, bool enabled);

// Start-up step: registers Ctrl+Alt+R when the settings want it, else
// records "SHORTCUT_UNAVAILABLE" and goes on.
void register_shortcut_at_start(const AppHandle& app);

// Ends the program with exit code 0.
void quit_app(const AppHandle& app);

}  // namespace velto

#endif  // VELTO_CORE_DESKTOP_STATUS_H_
