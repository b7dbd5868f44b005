#include "shell/randr_monitors.h"

#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace velto {
namespace {

int64_t overlap(int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
  return std::max<int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
}

}  // namespace

std::optional<std::vector<RandrMonitor>> read_randr_monitors(Display* display, double scale) {
  if (display == nullptr) return std::nullopt;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(display, &event_base, &error_base) || !XRRQueryVersion(display, &major, &minor) ||
      (major == 1 && minor < 5))
    return std::nullopt;
  int count = 0;
  XRRMonitorInfo* infos = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
  if (count < 0 || (infos == nullptr && count != 0)) return std::nullopt;
  std::vector<RandrMonitor> monitors;
  for (int i = 0; i < count; ++i) {
    const XRRMonitorInfo& info = infos[i];
    RandrMonitor m;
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

std::optional<Monitor> monitor_for_area(const std::vector<RandrMonitor>& monitors, const Rect& area) {
  std::optional<Monitor> best;
  int64_t best_overlap = 0;
  for (const RandrMonitor& m : monitors) {
    const Rect& b = m.monitor.bounds;
    int64_t shared = overlap(area.x, int64_t{area.x} + area.width, b.x, int64_t{b.x} + b.width) *
                     overlap(area.y, int64_t{area.y} + area.height, b.y, int64_t{b.y} + b.height);
    if (shared > best_overlap) {
      best_overlap = shared;
      best = m.monitor;
    }
  }
  return best;
}

}  // namespace velto
