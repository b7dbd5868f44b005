#include "shell/randr_monitors.h"

#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace velto {

std::optional<std::vector<ListedMonitor>> read_randr_monitors(Display* display, double scale) {
  if (display == nullptr) return std::nullopt;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(display, &event_base, &error_base) || !XRRQueryVersion(display, &major, &minor) ||
      (major == 1 && minor < 5))
    return std::nullopt;
  int count = 0;
  XRRMonitorInfo* infos = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
  if (count < 0 || (infos == nullptr && count != 0)) return std::nullopt;
  std::vector<ListedMonitor> monitors;
  for (int i = 0; i < count; ++i) {
    const XRRMonitorInfo& info = infos[i];
    ListedMonitor m;
    if (info.name != None) {
      if (char* name = XGetAtomName(display, info.name)) {
        m.monitor.name = std::string(name);
        XFree(name);
      }
    }
    m.monitor.bounds = Rect{info.x, info.y, static_cast<uint32_t>(std::max(0, info.width)),
                            static_cast<uint32_t>(std::max(0, info.height))};
    m.monitor.work_area = m.monitor.bounds;
    m.monitor.scale = scale;
    m.primary = info.primary;
    monitors.push_back(std::move(m));
  }
  if (infos) XRRFreeMonitors(infos);
  return monitors;
}

}  // namespace velto
