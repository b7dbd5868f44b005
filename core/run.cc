#include "core/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include <unistd.h>

#include "core/app_handle.h"
#include "core/command_contract.h"
#include "core/dispatcher.h"
#include "core/platform.h"
#include "core/program_launcher.h"
#include "core/setup.h"
#include "core/shell_events.h"
#include "shell/desktop_shell.h"
#include "shell/instance_facility.h"
#include "shell/opener_gio.h"
#include "shell/page_bridge.h"
#include "shell/x11_screen_reader.h"
#include "desktop/window/placement.h"
#include "desktop/window/tray_menu.h"

namespace velto {
namespace {

struct ContextJob {
  const std::function<config::AppContext()>* build;
  std::optional<config::AppContext> context;
};

void* build_context(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->context = (*job->build)();
  } catch (...) {
    // Reported by the waiting main thread.
  }
  return nullptr;
}

// The guard's lock lives beside the state files it protects, in the
// application config folder. When that folder cannot be made, a per-user
// temporary one holds it: the setup step then ends the start (exit code
// 101) on the same folder, without a message box.
std::string instance_lock_folder() {
  std::error_code error;
  if (std::optional<std::string> roaming = system_known_folders().roaming_app_data()) {
    std::string config_folder = *roaming + "/" + kAppIdentifier;
    std::filesystem::create_directories(config_folder, error);
    if (std::filesystem::is_directory(config_folder, error)) return config_folder;
  }
  std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  if (error) temporary = "/tmp";
  return (temporary / (std::string(kAppIdentifier) + "-" + std::to_string(geteuid()))).string();
}

}  // namespace

config::AppContext build_context_on_thread(const std::function<config::AppContext()>& build) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int failed = pthread_attr_setstacksize(&attributes, kContextStackBytes);
  ContextJob job{&build, std::nullopt};
  pthread_t thread;
  if (failed == 0) failed = pthread_create(&thread, &attributes, build_context, &job);
  pthread_attr_destroy(&attributes);
  if (failed != 0) {
    std::fprintf(stderr, "Velto: a thread with an 8 MiB stack could not be created: %s\n", std::strerror(failed));
    end_process(101);
  }
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fprintf(stderr, "Velto: the generated application context failed while it was being created.\n");
    end_process(101);
  }
  return std::move(*job.context);
}

void run() {
  config::AppContext context =
      build_context_on_thread([] { return config::build_app_context(config::embedded_file_table()); });

  std::string error;
  bool display_missing = false;
  std::unique_ptr<DesktopShell> shell = DesktopShell::create(context, &error, &display_missing);
  if (!shell) {
    report_startup_failure(error, !display_missing);
    return;
  }

  // Everything below lives until the process ends inside the loop.
  DesktopShell* port = shell.release();
  auto* app = new AppHandle(port);
  auto* opener = new GioSystemOpener();
  auto* dispatcher = new Dispatcher(
      program_commands(CommandServices{*opener, system_program_launcher(), x11_screen_reader()}), *app, *port);
  auto* bridge = new PageBridge(*dispatcher, *port);

  // Facilities, in their order; the single-instance guard comes first so a
  // second start ends before anything else exists.
  auto* facilities = new std::vector<std::unique_ptr<ShellFacility>>();
  const std::string lock_folder = instance_lock_folder();
  facilities->push_back(std::make_unique<InstanceFacility>(lock_folder, instance_folder(lock_folder),
                                                           context.config.identifier,
                                                           [app] { handle_second_instance(*app); }));
  for (const auto& facility : *facilities) {
    if (std::optional<std::string> failure = facility->initialise()) {
      report_startup_failure(*failure, true);
      return;
    }
  }

  port->set_hooks({
      [app, port] { return setup_app(*app, *port, system_known_folders()); },
      [app](const WindowEvent& event) { handle_window_event(*app, event); },
      [bridge](std::string_view message, const Caller& caller, std::shared_ptr<Responder> responder) {
        bridge->handle(message, caller, std::move(responder));
      },
      [app] { handle_shortcut_press(*app); },
      [app, opener](std::string_view id) { handle_tray_menu_event(*app, *opener, id); },
      [app] { handle_tray_icon_click(*app); },
  });
  port->run();
}

}  // namespace velto
