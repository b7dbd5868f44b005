#include "desktop/updates/update_services.h"

#include "config/build_settings.h"
#include "core/program_launcher.h"
#include "desktop/model_output/program_inputs.h"
#include "desktop/updates/version_order.h"

namespace velto {

UpdateServices system_update_services() {
  config::AppConfig app = config::build_app_config();
  UpdateServices services;
  services.updater_config = updater_config;
  services.settings = app.updater;
  services.current_version = app.package.version;
  services.installer_kind = config::build::kInstallerKind;
  services.http = &system_http_client();
  services.launcher = &system_program_launcher();
  services.temp_root = user_temp_folder();
  return services;
}

std::string update_user_agent(const UpdateServices& services) {
  return "velto-updater/" + version_text(services.current_version);
}

}  // namespace velto
