// What the update commands work with: the build's update settings and the
// platform services, gathered so tests can give their own.
#ifndef VELTO_DESKTOP_UPDATES_UPDATE_SERVICES_H_
#define VELTO_DESKTOP_UPDATES_UPDATE_SERVICES_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "config/app_config.h"
#include "config/updater_config.h"
#include "desktop/updates/http_client.h"

namespace velto {

class ProgramLauncher;

struct UpdateServices {
  std::function<std::optional<UpdaterConfig>()> updater_config;
  config::UpdaterSettings settings;  // the application configuration's
  config::SemanticVersion current_version;
  std::string installer_kind;  // how this build was packaged; empty: not recorded
  HttpClient* http = nullptr;
  TransferLimits limits;
  size_t max_manifest = size_t{1} << 20;
  size_t max_download = size_t{512} << 20;
  ProgramLauncher* launcher = nullptr;
  std::string temp_root;
  // Ends the program once the installer runs.
  std::function<void()> end_program;
};

// This build's settings, libcurl, the system launcher and the user's
// temporary folder; `end_program` is left to the caller.
UpdateServices system_update_services();

// The user-agent of the check and the download: the updater and its version.
std::string update_user_agent(const UpdateServices& services);

}  // namespace velto

#endif  // VELTO_DESKTOP_UPDATES_UPDATE_SERVICES_H_
