// Click-through outside the page's interactive regions: the page sends its
// regions, and a watcher thread tests the cursor against them and switches
// the window between taking and passing mouse input.
#ifndef VELTO_DESKTOP_WINDOW_HIT_REGIONS_H_
#define VELTO_DESKTOP_WINDOW_HIT_REGIONS_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/guarded.h"
#include "core/hit_region.h"
#include "core/shell_port.h"

namespace velto {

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

// One test; answers the delay before the next one (16, 64, 80 or 150 ms).
int hit_test_cursor(ClickThroughWindow& window, HitRegionState& state);

// The command body: stores the list, then tests once at once.
void set_hit_regions(ClickThroughWindow* window, HitRegionState& state, std::vector<HitRegion> regions);

class AppHandle;

// Thread body: tests, sleeps the answered delay (150 ms without the
// window), and ends when the state is gone or its stop flag is set.
void cursor_watch_loop(const AppHandle& app, const std::function<void(int milliseconds)>& sleep);

}  // namespace velto

#endif  // VELTO_DESKTOP_WINDOW_HIT_REGIONS_H_
