// The rows of the desktop commands: status, options, resources, quit and
// the output-folder choice.
#ifndef VELTO_CORE_DESKTOP_COMMANDS_H_
#define VELTO_CORE_DESKTOP_COMMANDS_H_

#include "core/dispatcher.h"

namespace velto {

void add_desktop_commands(CommandTable& table);

}  // namespace velto

#endif  // VELTO_CORE_DESKTOP_COMMANDS_H_
