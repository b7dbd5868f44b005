// What the update commands work with: the build's update settings and the
// platform services, gathered so tests can give their own.
#ifndef VELTO_DESKTOP_UPDATES_UPDATE_SERVICES_H_
#define VELTO_DESKTOP_UPDATES_UPDATE_SERVICES_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "config/app_config.h"
#include "config/updater_config.h"
#include "desktop/updates/http_client.h"

namespace velto {

class ProgramLauncher;

// The installer download: an installer of the capped size that arrives at
// the lowest accepted average rate still ends within the overall limit.
inline constexpr size_t kMaxDownload = size_t{512} << 20;
inline constexpr size_t kMinDownloadRate = size_t{64} << 10;  // 512 kbit/s
inline constexpr std::chrono::seconds kDownloadGrace{30};
inline constexpr std::chrono::seconds kDownloadTotal{9000};
static_assert(kDownloadTotal.count() >=
              kDownloadGrace.count() + static_cast<long long>(kMaxDownload / kMinDownloadRate));

struct UpdateServices {
  std::function<std::optional<UpdaterConfig>()> updater_config;
  config::UpdaterSettings settings;  // the application configuration's
  config::SemanticVersion current_version;
  std::string installer_kind;  // how this build was packaged; empty: not recorded
  HttpClient* http = nullptr;
  size_t max_manifest = size_t{1} << 20;
  size_t max_download = kMaxDownload;
  // A minute is plenty for a manifest of at most 1 MiB.
  TransferLimits check_limits{.total = std::chrono::seconds(60)};
  TransferLimits download_limits{.total = kDownloadTotal, .min_rate = kMinDownloadRate, .rate_grace = kDownloadGrace};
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
