#include "desktop/updates/update_commands.h"

#include "core/desktop_status.h"
#include "desktop/updates/check_updates.h"
#include "desktop/updates/install_update.h"

namespace velto {
namespace {

std::shared_ptr<Pending> pending(CommandCall& call) {
  return required_state(call.name(), "Pending", call.app().pending());
}

UpdateServices services_for(CommandCall& call, const std::function<UpdateServices()>& make) {
  UpdateServices services = make();
  AppHandle& app = call.app();
  services.end_program = [&app] { quit_app(app); };
  return services;
}

}  // namespace

void add_update_commands(CommandTable& table, std::function<UpdateServices()> services) {
  table.add({"check_updates", Runs::kTask, [services](CommandCall& call) {
               auto slot = pending(call);
               std::optional<std::string> code = call.args().optional_text("code");
               auto result = check_updates(call.app(), *slot, services_for(call, services), code);
               if (result) call.answer(sorted_map(result.value()));
               else call.fail(result.error());
             }});
  table.add({"install_update", Runs::kTask, [services](CommandCall& call) {
               auto slot = pending(call);
               Status failure = install_update(call.app(), *slot, services_for(call, services));
               if (failure) call.fail(*failure);
               else call.answer();
             }});
}

}  // namespace velto
