#include "core/desktop_commands.h"

#include "config/build_settings.h"
#include "config/updater_config.h"
#include "core/desktop_status.h"
#include "core/system_resources.h"
#include "desktop/plugins/plugin_commands.h"
#include "desktop/settings/choose_output_folder.h"

namespace velto {
namespace {

BuildFacts build_facts(const AppHandle& app) {
  BuildFacts facts;
  facts.version = config::build::kVersion;
  facts.updates_configured = [] { return updater_config().has_value(); };
  facts.run_plugin_status = [&app] { plugins::run_plugin_status(app); };
  return facts;
}

void answer(CommandCall& call, const Result<nlohmann::ordered_json>& result) {
  if (result) call.answer(result.value());
  else call.fail(result.error());
}

}  // namespace

void add_desktop_commands(CommandTable& table) {
  table.add({"desktop_status", Runs::kMain, [](CommandCall& call) {
               required_state(call.name(), "DesktopState", call.app().desktop_state());
               answer(call, desktop_status(call.app(), build_facts(call.app())));
             }});
  table.add({"set_desktop_option", Runs::kMain, [](CommandCall& call) {
               required_state(call.name(), "DesktopState", call.app().desktop_state());
               std::string key = call.args().text("key");
               bool enabled = call.args().boolean("enabled");
               answer(call, set_desktop_option(call.app(), build_facts(call.app()), key, enabled));
             }});
  table.add({"system_resources", Runs::kMain, [](CommandCall& call) { call.answer(system_resources()); }});
  table.add({"quit_app", Runs::kMain, [](CommandCall& call) {
               quit_app(call.app());
               call.answer();
             }});
  table.add({"choose_output_folder", Runs::kTask, [](CommandCall& call) {
               required_state(call.name(), "DesktopState", call.app().desktop_state());
               answer(call, choose_output_folder(call.app(), [&call](std::function<Result<nlohmann::ordered_json>()> step) {
                        return call.block_on(std::move(step));
                      }));
             }});
}

}  // namespace velto
