// Which monitor the window is on, and which one is primary, from the
// monitor list alone: a window may sit where no monitor is any more, and
// many X servers flag no monitor as primary.
#ifndef VELTO_DESKTOP_WINDOW_MONITOR_CHOICE_H_
#define VELTO_DESKTOP_WINDOW_MONITOR_CHOICE_H_

#include <optional>
#include <vector>

#include "core/shell_port.h"

namespace velto {

struct ListedMonitor {
  Monitor monitor;
  bool primary = false;
};

// The monitor holding the largest part of `area`; when none holds any, the
// one nearest to it (the first listed of equals). Nothing without monitors.
std::optional<Monitor> monitor_for_area(const std::vector<ListedMonitor>& monitors, const Rect& area);

// A monitor's work area: the part of its bounds inside the desktop's work
// area (the window manager's _NET_WORKAREA, which leaves out panels); the
// whole bounds without one, or when the two do not meet.
Rect monitor_work_area(const Rect& bounds, const std::optional<Rect>& desktop_work_area);

// The monitor flagged primary, else the first listed.
std::optional<Monitor> primary_monitor(const std::vector<ListedMonitor>& monitors);

}  // namespace velto

#endif  // VELTO_DESKTOP_WINDOW_MONITOR_CHOICE_H_
