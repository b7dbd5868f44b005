// Click-through outside the page's interactive regions: the page sends its
// regions, and a watcher thread tests the cursor against them and switches
// the window between taking and passing mouse input.
#ifndef VELTO_DESKTOP_WINDOW_HIT_REGIONS_H_
#define VELTO_DESKTOP_WINDOW_HIT_REGIONS_H_

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/guarded.h"

namespace velto {

struct HitRegion {
  std::string kind;  // "circle", or anything else for a rounded rectangle
  double left = 0, top = 0, width = 0, height = 0;
  std::optional<double> radius;  // 18 when absent
};

// A `regions` argument: an array of region objects. Nothing (with the
// reason) when any element breaks the rules.
struct HitRegionsRead {
  std::optional<std::vector<HitRegion>> regions;
  std::string error;
};
HitRegionsRead read_hit_regions(const nlohmann::ordered_json& value);

struct HitRegionState {
  Guarded<std::vector<HitRegion>> regions;
  Guarded<std::optional<bool>> applied_click_through;  // none until first applied
  std::atomic<bool> stop{false};
};

struct HitResult {
  bool inside = false;
  bool near = false;
};

// Tests a point in the window's CSS pixels against the regions in order.
HitResult hit_test_point(const std::vector<HitRegion>& regions, double x, double y);

// What the hit test needs of window "main"; safe to call from the watcher thread.
class ClickThroughWindow {
 public:
  virtual ~ClickThroughWindow() = default;
  virtual std::optional<bool> is_visible() = 0;
  virtual std::optional<double> scale_factor() = 0;
  virtual std::optional<std::pair<int32_t, int32_t>> outer_position() = 0;   // physical pixels
  virtual std::optional<std::pair<int32_t, int32_t>> cursor_position() = 0;  // physical pixels
  // On: mouse input passes through the window. False when refused.
  virtual bool set_click_through(bool on) = 0;
};

// One test; answers the delay before the next one (16, 64, 80 or 150 ms).
int hit_test_cursor(ClickThroughWindow& window, HitRegionState& state);

// The command body: stores the list, then tests once at once.
void set_hit_regions(ClickThroughWindow* window, HitRegionState& state, std::vector<HitRegion> regions);

}  // namespace velto

#endif  // VELTO_DESKTOP_WINDOW_HIT_REGIONS_H_
