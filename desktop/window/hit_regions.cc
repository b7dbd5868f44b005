#include "desktop/window/hit_regions.h"

#include <algorithm>
#include <cmath>

namespace velto {
namespace {

using Json = nlohmann::ordered_json;

constexpr double kNearDistance = 120;

bool inside(const HitRegion& r, double x, double y) {
  double hx = r.width / 2, hy = r.height / 2;
  double cx = r.left + hx, cy = r.top + hy;
  if (r.kind == "circle") {
    double dx = (x - cx) / hx, dy = (y - cy) / hy;
    return dx * dx + dy * dy <= 1;
  }
  double radius = std::max(std::min({r.radius.value_or(18.0), hx, hy}), 0.0);
  double qx = std::abs(x - cx) - hx + radius, qy = std::abs(y - cy) - hy + radius;
  if (qx <= 0 && qy <= 0) return true;
  double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
  return ox * ox + oy * oy <= radius * radius;
}

bool near(const HitRegion& r, double x, double y) {
  return r.left - kNearDistance <= x && x <= r.left + r.width + kNearDistance && r.top - kNearDistance <= y &&
         y <= r.top + r.height + kNearDistance;
}

std::optional<HitRegion> read_region(const Json& value, std::string& error) {
  if (!value.is_object()) {
    error = "invalid type: expected struct HitRegion";
    return std::nullopt;
  }
  HitRegion region;
  for (const char* key : {"kind", "left", "top", "width", "height"})
    if (!value.contains(key)) {
      error = std::string("missing field `") + key + "` in struct HitRegion";
      return std::nullopt;
    }
  if (!value["kind"].is_string()) {
    error = "invalid type for `kind` in struct HitRegion: expected a string";
    return std::nullopt;
  }
  region.kind = value["kind"].get<std::string>();
  double* numbers[] = {&region.left, &region.top, &region.width, &region.height};
  const char* names[] = {"left", "top", "width", "height"};
  for (int i = 0; i < 4; ++i) {
    if (!value[names[i]].is_number()) {
      error = std::string("invalid type for `") + names[i] + "` in struct HitRegion: expected a number";
      return std::nullopt;
    }
    *numbers[i] = value[names[i]].get<double>();
  }
  if (value.contains("radius") && !value["radius"].is_null()) {
    if (!value["radius"].is_number()) {
      error = "invalid type for `radius` in struct HitRegion: expected a number";
      return std::nullopt;
    }
    region.radius = value["radius"].get<double>();
  }
  return region;
}

}  // namespace

HitRegionsRead read_hit_regions(const Json& value) {
  HitRegionsRead read;
  if (!value.is_array()) {
    read.error = "invalid type: expected a sequence of struct HitRegion";
    return read;
  }
  std::vector<HitRegion> regions;
  for (const Json& element : value) {
    auto region = read_region(element, read.error);
    if (!region) return read;
    regions.push_back(std::move(*region));
  }
  read.regions = std::move(regions);
  return read;
}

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
  auto visible = window.is_visible();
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

}  // namespace velto
