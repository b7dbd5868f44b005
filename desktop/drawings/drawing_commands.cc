#include "desktop/drawings/drawing_commands.h"

#include "core/desktop_state.h"
#include "desktop/drawings/open_saved_output.h"
#include "desktop/drawings/read_output_dxf.h"
#include "desktop/drawings/save_dxf.h"

namespace velto {
namespace {

std::shared_ptr<DesktopState> desktop_state(CommandCall& call) {
  return required_state(call.name(), "DesktopState", call.app().desktop_state());
}

RunBlocking blocking(CommandCall& call) {
  return [&call](std::function<void()> step) { return call.run_blocking(step); };
}

void answer(CommandCall& call, const Result<nlohmann::ordered_json>& result) {
  if (result) {
    call.answer(result.value());
  } else {
    call.fail(result.error());
  }
}

}  // namespace

void add_drawing_commands(CommandTable& table, const CommandServices& services) {
  table.add({"save_dxf", Runs::kTask, [](CommandCall& call) {
               auto state = desktop_state(call);
               std::string name = call.args().text("name");
               std::string content = call.args().text("content");
               answer(call, save_dxf(call.app(), *state, name, content, blocking(call)));
             }});
  table.add({"read_output_dxf", Runs::kMain, [](CommandCall& call) {
               auto state = desktop_state(call);
               std::string id = call.args().text("id");
               answer(call, read_output_dxf(call.app(), *state, id));
             }});
  table.add({"open_saved_output", Runs::kTask, [services](CommandCall& call) {
               auto state = desktop_state(call);
               std::string id = call.args().text("id");
               OpenPrograms programs{services.opener, services.launcher};
               answer(call, open_saved_output(call.app(), *state, id, programs, blocking(call)));
             }});
}

}  // namespace velto
