/*
 * Registers six commands in the dispatcher table. Each is a lambda that fetches the shared
 * DesktopState, reads its arguments and hands them to one model or output-history function. The
 * two answer overloads turn a Result into its value or a failure, and a Status into a failure when
 * it holds an error or an empty answer otherwise. Runs::kMain or Runs::kTask picks where each
 * handler runs; save_glb and open_glb use kTask. services is copied into the lambdas that need its
 * opener or launcher.
 */
#include "desktop/model_output/model_commands.h"

#include "core/desktop_state.h"
#include "desktop/drawings/blocking_step.h"
#include "desktop/model_output/model_thumb.h"
#include "desktop/model_output/open_glb.h"
#include "desktop/model_output/output_readback.h"
#include "desktop/model_output/save_glb.h"
#include "desktop/output_history.h"

namespace velto {
namespace {

// Every handler calls this before reading any argument.
std::shared_ptr<DesktopState> desktop_state(CommandCall& call) {
  return required_state(call.name(), "DesktopState", call.app().desktop_state());
}

template <typename T>
void answer(CommandCall& call, const Result<T>& result) {
  if (result) {
    call.answer(result.value());
  } else {
    call.fail(result.error());
  }
}

// Status reads the opposite way from Result: a set Status holds the error, so true means failure.
void answer(CommandCall& call, const Status& status) {
  if (status) {
    call.fail(*status);
  } else {
    call.answer();
  }
}

}  // namespace

void add_model_commands(CommandTable& table, const CommandServices& services) {
  table.add({"list_outputs", Runs::kMain, [](CommandCall& call) {
               auto state = desktop_state(call);
               answer(call, list_outputs(call.app(), *state));
             }});
  table.add({"reveal_output_folder", Runs::kMain, [services](CommandCall& call) {
               auto state = desktop_state(call);
               std::optional<std::string> id = call.args().optional_text("id");
               answer(call, reveal_output_folder(call.app(), *state, services.opener, id));
             }});
  table.add({"save_glb", Runs::kTask, [](CommandCall& call) {
               auto state = desktop_state(call);
               std::string name = call.args().text("name");
               std::string encoded = call.args().text("encoded");
               // The blocking steps of save_glb go through this command's own call.run_blocking.
               RunBlocking blocking = [&call](std::function<void()> step) { return call.run_blocking(step); };
               answer(call, save_glb(call.app(), *state, name, encoded, blocking));
             }});
  table.add({"save_glb_thumb", Runs::kMain, [](CommandCall& call) {
               auto state = desktop_state(call);
               std::string filename = call.args().text("filename");
               std::string encoded = call.args().text("encoded");
               // save_glb_thumb reports nothing, so this command answers with no value even when
               // nothing was written.
               save_glb_thumb(*state, filename, encoded);
               call.answer();
             }});
  table.add({"read_output_glb", Runs::kMain, [](CommandCall& call) {
               auto state = desktop_state(call);
               std::string id = call.args().text("id");
               answer(call, read_output_glb(call.app(), *state, id));
             }});
  table.add({"open_glb", Runs::kTask, [services](CommandCall& call) {
               auto state = desktop_state(call);
               std::string filename = call.args().text("filename");
               // The PATH and /opt search settings are built afresh on each call.
               answer(call, open_glb(call.app(), *state, system_model_programs(), services.launcher, services.opener,
                                     filename));
             }});
}

}  // namespace velto
