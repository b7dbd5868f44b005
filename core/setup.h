// The setup step: runs once on the main thread when the loop is first
// ready, after window "main" exists and before the page is served.
#ifndef VELTO_CORE_SETUP_H_
#define VELTO_CORE_SETUP_H_

#include <optional>
#include <string>

#include "core/app_handle.h"
#include "core/platform.h"
#include "core/shell_port.h"

namespace velto {

// Registers the managed state. An error text ends start-up (exit code 101).
// `sole_instance`: this process holds the single-instance lock in the
// config folder (load_desktop_state).
std::optional<std::string> setup_app(AppHandle& app, ShellPort& shell, const KnownFolders& folders,
                                     bool sole_instance = false);

}  // namespace velto

#endif  // VELTO_CORE_SETUP_H_
