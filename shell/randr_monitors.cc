#include "shell/randr_monitors.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace velto {
namespace {

// The root window's CARDINAL property as numbers; empty when it is absent.
std::vector<long> root_cardinals(Display* display, const char* name) {
  Atom property = XInternAtom(display, name, True);
  if (property == None) return {};
  Atom type = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  std::vector<long> values;
  if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1024, False, XA_CARDINAL, &type, &format,
                         &count, &left, &data) == Success &&
      type == XA_CARDINAL && format == 32 && data) {
    const long* numbers = reinterpret_cast<const long*>(data);  // format 32 arrives as longs
    values.assign(numbers, numbers + count);
  }
  if (data) XFree(data);
  return values;
}

// The window manager's work area of the current desktop, if it sets one.
std::optional<Rect> desktop_work_area(Display* display) {
  std::vector<long> areas = root_cardinals(display, "_NET_WORKAREA");
  std::vector<long> current = root_cardinals(display, "_NET_CURRENT_DESKTOP");
  if (areas.size() < 4) return std::nullopt;
  std::size_t desktop = current.empty() || current[0] < 0 ? 0 : static_cast<std::size_t>(current[0]);
  if (desktop >= areas.size() / 4) desktop = 0;
  const long* a = &areas[4 * desktop];
  return Rect{static_cast<int32_t>(a[0]), static_cast<int32_t>(a[1]), static_cast<uint32_t>(std::max(0L, a[2])),
              static_cast<uint32_t>(std::max(0L, a[3]))};
}

}  // namespace

std::optional<std::vector<ListedMonitor>> read_randr_monitors(Display* display, double scale) {
  if (display == nullptr) return std::nullopt;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(display, &event_base, &error_base) || !XRRQueryVersion(display, &major, &minor) ||
      (major == 1 && minor < 5))
    return std::nullopt;
  int count = 0;
  XRRMonitorInfo* infos = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
  if (count < 0 || (infos == nullptr && count != 0)) return std::nullopt;
  const std::optional<Rect> work_area = desktop_work_area(display);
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
    m.monitor.work_area = monitor_work_area(m.monitor.bounds, work_area);
    m.monitor.scale = scale;
    m.primary = info.primary;
    monitors.push_back(std::move(m));
  }
  if (infos) XRRFreeMonitors(infos);
  return monitors;
}

}  // namespace velto
