#include "desktop/window/hit_regions.h"

#include <algorithm>
#include <cmath>

#include "core/app_handle.h"

namespace velto {
namespace {

constexpr double kNearDistance = 120;

bool inside(const HitRegion& r, double x, double y) {
  double hx = r.width / 2, hy = r.height / 2;
  double cx = r.left + hx, cy = r.top + hy;
  if (r.kind == "circle") {
    double dx = (x - cx) / hx, dy = (y - cy) / hy;
    return dx * dx + dy * dy <= 1;
  }
  double radius = std::max(std::min({r.radius, hx, hy}), 0.0);
  double qx = std::abs(x - cx) - hx + radius, qy = std::abs(y - cy) - hy + radius;
  if (qx <= 0 && qy <= 0) return true;
  double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
  return ox * ox + oy * oy <= radius * radius;
}

bool near(const HitRegion& r, double x, double y) {
  return r.left - kNearDistance <= x && x <= r.left + r.width + kNearDistance && r.top - kNearDistance <= y &&
         y <= r.top + r.height + kNearDistance;
}

}  // namespace

HitResult hit_test_point(const std::vector<HitRegion>& regions, double x, double y) {
  HitResult result;
  for (const HitRegion& region : regions) {
    if (!(region.width > 0 && region.height > 0)) continue;
    if (inside(region, x, y)) {
      result.inside = true;
      return result;
    }
    result.near = result.near || near(region, x, y);
  }
  return result;
}

int hit_test_cursor(ClickThroughWindow& window, HitRegionState& state) {
  auto visible = window.is_shown();
  if (!visible || !*visible) return 150;
  auto scale = window.scale_factor();
  auto origin = window.outer_position();
  auto cursor = window.cursor_position();
  if (!scale || !(*scale > 0) || !std::isfinite(*scale) || !origin || !cursor) return 64;

  bool click_through;
  int delay;
  {
    auto regions = state.regions.lock();
    if (regions.poisoned()) return 64;
    // The difference of two 32-bit coordinates can overflow 32 bits.
    double x = static_cast<double>(int64_t{cursor->first} - origin->first) / *scale;
    double y = static_cast<double>(int64_t{cursor->second} - origin->second) / *scale;
    if (regions->empty()) {
      click_through = true;
      delay = 80;
    } else {
      HitResult hit = hit_test_point(*regions, x, y);
      click_through = !hit.inside;
      delay = hit.inside || hit.near ? 16 : 80;
    }
  }
  auto applied = state.applied_click_through.lock();
  if (applied.poisoned()) return delay;
  if (*applied != click_through && window.set_click_through(click_through)) *applied = click_through;
  return delay;
}

void set_hit_regions(ClickThroughWindow* window, HitRegionState& state, std::vector<HitRegion> regions) {
  {
    auto stored = state.regions.lock();
    if (!stored.poisoned()) *stored = std::move(regions);
  }
  if (window) hit_test_cursor(*window, state);
}

void cursor_watch_loop(const AppHandle& app, const std::function<void(int)>& sleep) {
  for (;;) {
    auto state = app.hit_regions();
    if (!state || state->stop) return;
    ClickThroughWindow* window = app.shell() ? app.shell()->click_through_window() : nullptr;
    sleep(window ? hit_test_cursor(*window, *state) : 150);
  }
}

}  // namespace velto
