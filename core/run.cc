#include "core/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/app_handle.h"
#include "core/command_contract.h"
#include "core/desktop_state.h"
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
  const std::optional<std::string> config_folder = config_folder_of(system_known_folders());
  auto instance = std::make_unique<InstanceFacility>(guard_folders(config_folder), context.config.identifier,
                                                     [app] { handle_second_instance(*app); });
  InstanceFacility* instances = instance.get();
  facilities->push_back(std::move(instance));
  for (const auto& facility : *facilities) {
    if (std::optional<std::string> failure = facility->initialise()) {
      report_startup_failure(*failure, true);
      return;
    }
  }

  port->set_hooks({
      [app, port, instances, config_folder] {
        bool sole_instance = config_folder && instances->holds_lock_in(*config_folder);
        return setup_app(*app, *port, system_known_folders(), sole_instance);
      },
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
