#include "core/command_contract.h"

#include "core/desktop_commands.h"
#include "desktop/drawings/drawing_commands.h"
#include "desktop/model_output/model_commands.h"
#include "desktop/plugins/plugin_commands.h"
#include "desktop/updates/update_commands.h"
#include "desktop/window/window_commands.h"

namespace velto {
namespace {

constexpr ContractCommand kContract[] = {
    {"quit_app", Runs::kMain},
    {"hide_app", Runs::kMain},
    {"next_display", Runs::kMain},
    {"reset_position", Runs::kMain},
    {"set_hit_regions", Runs::kMain},
    {"capture_region", Runs::kTask},
    {"desktop_status", Runs::kMain},
    {"set_desktop_option", Runs::kMain},
    {"system_resources", Runs::kMain},
    {"choose_output_folder", Runs::kTask},
    {"reveal_output_folder", Runs::kMain},
    {"list_outputs", Runs::kMain},
    {"save_dxf", Runs::kTask},
    {"read_output_dxf", Runs::kMain},
    {"open_saved_output", Runs::kTask},
    {"save_glb", Runs::kTask},
    {"save_glb_thumb", Runs::kMain},
    {"read_output_glb", Runs::kMain},
    {"open_glb", Runs::kTask},
    {"plugin_status", Runs::kMain},
    {"install_plugin", Runs::kMain},
    {"remove_plugin", Runs::kMain},
    {"check_updates", Runs::kTask},
    {"install_update", Runs::kTask},
};

}  // namespace

std::span<const ContractCommand> command_contract() { return kContract; }

CommandTable program_commands(const CommandServices& services) {
  CommandTable table;
  // Each area adds its own rows; the contract check below covers the rest.
  add_desktop_commands(table);
  add_drawing_commands(table, services);
  add_model_commands(table, services);
  plugins::add_plugin_commands(table);
  add_window_commands(table, services.read_screen);
  add_update_commands(table, system_update_services);
  return table;
}

}  // namespace velto
