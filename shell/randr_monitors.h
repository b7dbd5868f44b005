// Monitors as RandR 1.5 lists them (name, rectangle, primary), so that
// virtual monitors made with `xrandr --setmonitor` count too.
#ifndef VELTO_SHELL_RANDR_MONITORS_H_
#define VELTO_SHELL_RANDR_MONITORS_H_

#include <X11/Xlib.h>

#include <optional>
#include <vector>

#include "desktop/window/monitor_choice.h"

namespace velto {

// Every monitor in the server's order; nothing when the query fails.
// `scale` is the window's scale factor, the same for every monitor here.
std::optional<std::vector<ListedMonitor>> read_randr_monitors(Display* display, double scale);

}  // namespace velto

#endif  // VELTO_SHELL_RANDR_MONITORS_H_
