// The tray the desktop offers: a StatusNotifierItem while a watcher is on
// the session bus, the XEmbed icon otherwise.
#ifndef VELTO_SHELL_DESKTOP_TRAY_H_
#define VELTO_SHELL_DESKTOP_TRAY_H_

#include <string>
#include <vector>

#include "core/shell_port.h"
#include "shell/gtk_tray.h"

typedef struct _GList GList;

namespace velto {

// Main thread, once. `icons` are the window icon's sizes (may be empty).
// The icon is available when a watcher or an XEmbed tray takes it now;
// either kind is (re)made when its tray arrives later.
TrayBuild create_desktop_tray(const std::vector<TrayItem>& items, const std::string& tooltip, GList* icons,
                              TrayHandlers handlers);

}  // namespace velto

#endif  // VELTO_SHELL_DESKTOP_TRAY_H_
