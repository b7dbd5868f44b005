#include <climits>
#include <cmath>

#include <gtest/gtest.h>

#include "desktop/window/hit_regions.h"

namespace velto {
namespace {

class FakeTarget : public ClickThroughWindow {
 public:
  std::optional<bool> visible = true;
  std::optional<double> scale = 1.0;
  std::optional<std::pair<int32_t, int32_t>> origin = std::pair<int32_t, int32_t>{0, 0};
  std::optional<std::pair<int32_t, int32_t>> cursor = std::pair<int32_t, int32_t>{0, 0};
  bool refuse = false;
  std::vector<bool> requests;

  std::optional<bool> is_shown() override { return visible; }
  std::optional<double> scale_factor() override { return scale; }
  std::optional<std::pair<int32_t, int32_t>> outer_position() override { return origin; }
  std::optional<std::pair<int32_t, int32_t>> cursor_position() override { return cursor; }
  bool set_click_through(bool on) override {
    requests.push_back(on);
    return !refuse;
  }
};

HitRegion circle(double l, double t, double w, double h) { return {"circle", l, t, w, h, 18}; }
HitRegion rect(double l, double t, double w, double h, double r = 18) {
  return {"roundRect", l, t, w, h, r};
}

TEST(HitTestPoint, ShapesBoundariesAndNearness) {
  struct Case {
    HitRegion region;
    double x, y;
    bool inside, near;
  };
  const Case cases[] = {
      {circle(0, 0, 200, 100), 195, 50, true, false},   // 95 right of the centre
      {circle(0, 0, 200, 100), 100, -10, false, true},  // 60 above the centre
      {circle(0, 0, 200, 100), 200, 50, true, false},   // on the boundary
      {rect(0, 0, 30, 30, 40), 0.5, 0.5, false, true},  // radius 15 cuts the corner
      {rect(0, 0, 30, 30, 40), 15, 0, true, false},
      {rect(0, 0, 30, 30, -5), 0, 0, true, false},      // negative radius: sharp corner
      {rect(0, 0, 100, 100), 1, 1, false, true},         // default radius 18
      {rect(0, 0, 100, 100), 6, 6, true, false},
      {rect(200, 0, 50, 50), 100, 25, false, true},      // 100 px to the left: near
      {rect(200, 0, 50, 50), 70, 25, false, false},      // 130 px away
      {rect(0, 0, 0, 50), 0, 25, false, false},          // width 0 never counts
  };
  for (const Case& c : cases) {
    HitResult hit = hit_test_point({c.region}, c.x, c.y);
    EXPECT_EQ(hit.inside, c.inside) << c.region.kind << " " << c.x << "," << c.y;
    EXPECT_EQ(hit.near, c.near) << c.region.kind << " " << c.x << "," << c.y;
  }
}

TEST(HitTestCursor, DelaysAndRequestsOnlyOnChange) {
  HitRegionState state;
  FakeTarget window;
  EXPECT_EQ(hit_test_cursor(window, state), 80);  // empty list: click-through everywhere
  EXPECT_EQ(window.requests, std::vector<bool>{true});

  set_hit_regions(&window, state, {circle(100, 100, 100, 100)});
  EXPECT_EQ(window.requests.size(), 1u);  // unchanged state: no second request
  window.cursor = {{150, 150}};
  EXPECT_EQ(hit_test_cursor(window, state), 16);
  EXPECT_EQ(window.requests.back(), false);
  window.cursor = {{10, 150}};
  EXPECT_EQ(hit_test_cursor(window, state), 16);  // near
  window.cursor = {{-500, 150}};
  EXPECT_EQ(hit_test_cursor(window, state), 80);

  window.visible = false;
  EXPECT_EQ(hit_test_cursor(window, state), 150);
  window.visible = std::nullopt;
  EXPECT_EQ(hit_test_cursor(window, state), 150);
  window.visible = true;
  for (auto broken : {0.0, std::nan("")}) {
    window.scale = broken;
    EXPECT_EQ(hit_test_cursor(window, state), 64);
  }
  window.scale = 1.0;
  window.cursor = std::nullopt;
  EXPECT_EQ(hit_test_cursor(window, state), 64);
}

TEST(HitTestCursor, ScaleOriginAndRefusedRequests) {
  HitRegionState state;
  FakeTarget window;
  window.scale = 1.5;
  window.origin = {{1000, 0}};
  window.cursor = {{1150, 10}};  // 150 physical = 100 CSS pixels
  set_hit_regions(&window, state, {rect(100, 0, 10, 20, 0)});
  EXPECT_EQ(window.requests, std::vector<bool>{false});

  window.origin = {{INT32_MIN, 0}};
  window.cursor = {{INT32_MAX, 0}};
  EXPECT_EQ(hit_test_cursor(window, state), 80);  // far away, no overflow

  window.refuse = true;
  window.origin = {{1000, 0}};
  window.cursor = {{1150, 10}};
  hit_test_cursor(window, state);
  hit_test_cursor(window, state);
  EXPECT_EQ(window.requests, (std::vector<bool>{false, true, false, false}));  // retried until accepted
}

}  // namespace
}  // namespace velto
