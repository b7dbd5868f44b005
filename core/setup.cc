#include "core/setup.h"

#include <chrono>
#include <system_error>
#include <thread>
#include <time.h>

#include "core/desktop_state.h"
#include "core/desktop_status.h"
#include "desktop/updates/pending_update.h"
#include "desktop/window/hit_regions.h"
#include "desktop/window/layout_watch.h"
#include "desktop/window/placement.h"
#include "desktop/window/tray_menu.h"

namespace velto {
namespace {

uint64_t boot_millis() {
  // Counts time spent suspended too, so a long sleep reads as a long pass.
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

// Both watcher threads run until the process ends; they catch everything.
std::optional<std::string> start_thread(const char* what, std::function<void()> body) {
  try {
    std::thread([body = std::move(body)] {
      try {
        body();
      } catch (...) {
      }
    }).detach();
  } catch (const std::system_error& error) {
    return std::string("the ") + what + " thread failed to start: " + error.what();
  }
  return std::nullopt;
}

void cursor_watch(const AppHandle& app) {
  cursor_watch_loop(app, [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
}

void layout_watch(const AppHandle& app) {
  LayoutWatchHooks hooks;
  hooks.sleep_two_seconds = [] { std::this_thread::sleep_for(std::chrono::seconds(2)); };
  hooks.boot_millis = boot_millis;
  hooks.read_monitors = [&app] { return app.shell()->watch_monitors(); };
  layout_watch_loop(app, hooks);
}

}  // namespace

std::optional<std::string> setup_app(AppHandle& app, ShellPort& shell, const KnownFolders& folders,
                                     bool sole_instance) {
  app.manage(std::make_shared<HitRegionState>());
  if (ShellWindow* window = shell.window("main")) {
    if (auto failure = place_on_current_monitor(*window)) return failure;
  }
  if (auto failure = start_thread("cursor-watch", [&app] { cursor_watch(app); })) return failure;
  app.manage(std::make_shared<Pending>());

  Result<std::shared_ptr<DesktopState>> state = load_desktop_state(folders, sole_instance);
  if (!state) return state.error().message;
  app.manage(state.value());

  restore_preferred_monitor(app);
  register_shortcut_at_start(app);
  TrayBuild tray = shell.create_tray(tray_items(), kTrayTooltip);
  if (tray.menu_error) return tray.menu_error;
  if (!tray.icon_available)
    state.value()->record_issue(new_error_record(
        "TRAY_UNAVAILABLE", "The tray icon could not be created. Ctrl+Alt+R can still recover Velto if registered."));
  return start_thread("display-layout", [&app] { layout_watch(app); });
}

}  // namespace velto
