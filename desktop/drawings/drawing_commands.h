// The 2D drawing commands' rows of the dispatcher table.
#ifndef VELTO_DESKTOP_DRAWINGS_DRAWING_COMMANDS_H_
#define VELTO_DESKTOP_DRAWINGS_DRAWING_COMMANDS_H_

#include "core/command_services.h"
#include "core/dispatcher.h"

namespace velto {

// save_dxf, read_output_dxf, open_saved_output.
void add_drawing_commands(CommandTable& table, const CommandServices& services);

}  // namespace velto

#endif  // VELTO_DESKTOP_DRAWINGS_DRAWING_COMMANDS_H_
