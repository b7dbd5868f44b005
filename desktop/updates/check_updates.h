// The check_updates command: asks the update service, with the user's
// access code, whether a newer release exists and keeps it for the install.
#ifndef VELTO_DESKTOP_UPDATES_CHECK_UPDATES_H_
#define VELTO_DESKTOP_UPDATES_CHECK_UPDATES_H_

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "desktop/updates/pending_update.h"
#include "desktop/updates/update_services.h"

namespace velto {

class AppHandle;

// {"status":"notConfigured"}, {"status":"upToDate"} or
// {"status":"available","version":...}; failures are reported.
Result<nlohmann::ordered_json> check_updates(const AppHandle& app, Pending& pending, const UpdateServices& services,
                                             const std::optional<std::string>& code);

// The trimmed code when it is 64 characters of 0-9 and a-f.
std::optional<std::string> valid_access_code(const std::optional<std::string>& code);

// What the update service is asked for on this system ("linux", the CPU).
inline constexpr const char* kUpdateTarget = "linux";
const char* update_arch();

}  // namespace velto

#endif  // VELTO_DESKTOP_UPDATES_CHECK_UPDATES_H_
