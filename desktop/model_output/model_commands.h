// The rows of the dispatcher table for models and the output history.
#ifndef VELTO_DESKTOP_MODEL_OUTPUT_MODEL_COMMANDS_H_
#define VELTO_DESKTOP_MODEL_OUTPUT_MODEL_COMMANDS_H_

#include "core/command_services.h"
#include "core/dispatcher.h"

namespace velto {

// list_outputs, reveal_output_folder, save_glb, save_glb_thumb,
// read_output_glb, open_glb.
void add_model_commands(CommandTable& table, const CommandServices& services);

}  // namespace velto

#endif  // VELTO_DESKTOP_MODEL_OUTPUT_MODEL_COMMANDS_H_
