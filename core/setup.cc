#include "core/setup.h"

#include "core/desktop_state.h"

namespace velto {

std::optional<std::string> setup_app(AppHandle& app, ShellPort& shell, const KnownFolders& folders) {
  (void)shell;  // placement, threads, shortcut and tray join here with their areas
  Result<std::shared_ptr<DesktopState>> state = load_desktop_state(folders);
  if (!state) return state.error().message;
  app.manage(state.value());
  return std::nullopt;
}

}  // namespace velto
