// The install_update command: takes the pending update, downloads it,
// verifies its signature and signed version, starts its installer and ends
// the program.
#ifndef VELTO_DESKTOP_UPDATES_INSTALL_UPDATE_H_
#define VELTO_DESKTOP_UPDATES_INSTALL_UPDATE_H_

#include <optional>
#include <string>

#include "core/result.h"
#include "desktop/updates/pending_update.h"
#include "desktop/updates/update_services.h"

namespace velto {

class AppHandle;

// Succeeds (after services.end_program ran) only when the installer was
// started; failures are reported and leave the installed program as it is.
Status install_update(const AppHandle& app, Pending& pending, const UpdateServices& services);

// True when the download verifies against the update's key, its
// signature and its signed version.
bool verify_update(const AvailableUpdate& update, std::string_view download);

}  // namespace velto

#endif  // VELTO_DESKTOP_UPDATES_INSTALL_UPDATE_H_
