#include "desktop/window/monitor_choice.h"

#include <algorithm>
#include <cstdint>

namespace velto {
namespace {

int64_t overlap(int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
  return std::max<int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
}

// Distance between two spans on one axis; 0 when they meet.
int64_t gap(int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
  return std::max<int64_t>({0, b0 - a1, a0 - b1});
}

int64_t right(const Rect& r) { return int64_t{r.x} + r.width; }
int64_t bottom(const Rect& r) { return int64_t{r.y} + r.height; }

}  // namespace

std::optional<Monitor> monitor_for_area(const std::vector<ListedMonitor>& monitors, const Rect& area) {
  const ListedMonitor* best = nullptr;
  int64_t best_overlap = 0;
  for (const ListedMonitor& m : monitors) {
    const Rect& b = m.monitor.bounds;
    int64_t shared = overlap(area.x, right(area), b.x, right(b)) * overlap(area.y, bottom(area), b.y, bottom(b));
    if (shared > best_overlap) {
      best_overlap = shared;
      best = &m;
    }
  }
  if (best) return best->monitor;
  // Squared gaps as doubles: a gap can reach 2^33, its square overflows 64 bits.
  double best_distance = 0;
  for (const ListedMonitor& m : monitors) {
    const Rect& b = m.monitor.bounds;
    double dx = static_cast<double>(gap(area.x, right(area), b.x, right(b)));
    double dy = static_cast<double>(gap(area.y, bottom(area), b.y, bottom(b)));
    double distance = dx * dx + dy * dy;
    if (!best || distance < best_distance) {
      best_distance = distance;
      best = &m;
    }
  }
  if (best) return best->monitor;
  return std::nullopt;
}

Rect monitor_work_area(const Rect& bounds, const std::optional<Rect>& desktop_work_area) {
  if (!desktop_work_area) return bounds;
  const Rect& w = *desktop_work_area;
  int64_t x0 = std::max<int64_t>(bounds.x, w.x), y0 = std::max<int64_t>(bounds.y, w.y);
  int64_t x1 = std::min(right(bounds), right(w)), y1 = std::min(bottom(bounds), bottom(w));
  if (x1 <= x0 || y1 <= y0) return bounds;
  return Rect{static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<uint32_t>(x1 - x0),
              static_cast<uint32_t>(y1 - y0)};
}

std::optional<Monitor> primary_monitor(const std::vector<ListedMonitor>& monitors) {
  for (const ListedMonitor& m : monitors)
    if (m.primary) return m.monitor;
  if (monitors.empty()) return std::nullopt;
  return monitors.front().monitor;
}

}  // namespace velto
