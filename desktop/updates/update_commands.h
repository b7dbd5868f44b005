// The rows of the update commands: check_updates and install_update.
#ifndef VELTO_DESKTOP_UPDATES_UPDATE_COMMANDS_H_
#define VELTO_DESKTOP_UPDATES_UPDATE_COMMANDS_H_

#include <functional>

#include "core/dispatcher.h"
#include "desktop/updates/update_services.h"

namespace velto {

// `services` is made afresh for each call (the build's settings are read
// again every time); its end_program is set to the program's quit path.
void add_update_commands(CommandTable& table, std::function<UpdateServices()> services);

}  // namespace velto

#endif  // VELTO_DESKTOP_UPDATES_UPDATE_COMMANDS_H_
