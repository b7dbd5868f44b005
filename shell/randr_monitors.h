// Monitors as RandR 1.5 lists them (name, rectangle, primary), so that
// virtual monitors made with `xrandr --setmonitor` count too.
#ifndef VELTO_SHELL_RANDR_MONITORS_H_
#define VELTO_SHELL_RANDR_MONITORS_H_

#include <X11/Xlib.h>

#include <optional>
#include <vector>

#include "shell/shell_port.h"

namespace velto {

struct RandrMonitor {
  Monitor monitor;
  bool primary = false;
};

// Every monitor in the server's order; nothing when the query fails.
// `scale` is the window's scale factor, the same for every monitor here.
std::optional<std::vector<RandrMonitor>> read_randr_monitors(Display* display, double scale);

// The monitor holding the largest part of `area`; nothing when none does.
std::optional<Monitor> monitor_for_area(const std::vector<RandrMonitor>& monitors, const Rect& area);

}  // namespace velto

#endif  // VELTO_SHELL_RANDR_MONITORS_H_
