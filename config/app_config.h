// The fixed description of the program that the shell is built from: its
// identity, window "main", the page's policy and the updater settings.
// Compiled in; nothing of it is read from disk.
#ifndef VELTO_CONFIG_APP_CONFIG_H_
#define VELTO_CONFIG_APP_CONFIG_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto::config {

struct SemanticVersion {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::string pre_release;  // after "-", empty when none
  std::string build;        // after "+", empty when none

  bool operator==(const SemanticVersion&) const = default;
};

// major.minor.patch[-pre][+build]; numbers without leading zeros.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string short_name;
};

// Window "main" as created when the loop first reports ready. Sizes are
// logical pixels; the setup step later moves it over a whole monitor.
struct WindowConfig {
  std::string label = "main";
  std::string page = "index.html";
  std::string title = "Velto";
  int width = 560;
  int height = 640;
  bool centered = true;
  bool resizable = false;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool focused = true;
  bool visible = true;
  bool decorations = false;
  bool transparent = true;
  bool shadow = false;
  bool always_on_top = true;
  bool always_on_bottom = false;
  bool skip_taskbar = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool shell_takes_file_drops = false;  // drops stay with the page
  bool incognito = false;               // local storage persists
  bool zoom_hotkeys = false;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
  bool require_signed_version = true;
};

struct AppConfig {
  std::string identifier;
  std::string product_name;
  std::string version_text;
  PackageInfo package;
  WindowConfig window;
  std::string cloud_origin;
  // The page's own origin; commands are served only to it.
  std::string page_origin;
  std::string page_url;
  UpdaterSettings updater;
};

// The origin our page is served from, and the page address.
inline constexpr const char* kPageScheme = "velto";
inline constexpr const char* kPageHost = "localhost";
inline constexpr const char* kPageOrigin = "velto://localhost";

// Builds the configuration from the build settings. Throws
// std::runtime_error when the version is not a semantic version.
AppConfig make_app_config(std::string_view version, std::string_view cloud_origin,
                          std::string_view update_public_key);

// The configuration of this build.
AppConfig build_app_config();

// The update endpoint for a cloud origin: origin + "/updates/latest.json".
std::string update_endpoint(std::string_view cloud_origin);

// The separate update configuration that the updates code reads: a
// pretty-printed object {"endpoint", "publicKey"} equal to the updater
// settings' one endpoint and key.
std::string embedded_update_config(const AppConfig& config);

}  // namespace velto::config

#endif  // VELTO_CONFIG_APP_CONFIG_H_
