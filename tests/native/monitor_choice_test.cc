#include <gtest/gtest.h>

#include "desktop/window/monitor_choice.h"

namespace velto {
namespace {

ListedMonitor listed(const char* name, int32_t x, int32_t y, uint32_t w, uint32_t h, bool primary = false) {
  Monitor m;
  m.name = name;
  m.bounds = m.work_area = Rect{x, y, w, h};
  return {m, primary};
}

std::string name_of(const std::optional<Monitor>& m) { return m ? m->name.value_or("?") : "none"; }

TEST(MonitorChoice, TheWindowsMonitorIsTheLargestOverlapElseTheNearest) {
  const std::vector<ListedMonitor> two = {listed("LEFT", 0, 0, 960, 1080), listed("RIGHT", 960, 0, 960, 1080)};
  struct Case {
    Rect area;
    std::vector<ListedMonitor> monitors;
    const char* expected;
  };
  const Case cases[] = {
      {{0, 0, 960, 1080}, two, "LEFT"},
      {{900, 0, 960, 1080}, two, "RIGHT"},  // mostly on the right
      {{480, 0, 960, 1080}, two, "LEFT"},   // equal parts: the first listed
      // The right monitor was unplugged under the window: the nearest remains.
      {{960, 0, 960, 1080}, {two[0]}, "LEFT"},
      {{5000, 3000, 10, 10}, two, "RIGHT"},
      {{-4000, 0, 100, 100}, two, "LEFT"},
      {{INT32_MIN, INT32_MIN, 1, 1}, {listed("FAR", INT32_MAX - 1, INT32_MAX - 1, 1, 1)}, "FAR"},
      {{0, 0, 100, 100}, {}, "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(name_of(monitor_for_area(c.monitors, c.area)), c.expected)
        << c.area.x << "," << c.area.y << " " << c.area.width << "x" << c.area.height;
  }
}

TEST(MonitorChoice, ThePrimaryIsTheFlaggedMonitorElseTheFirstListed) {
  EXPECT_EQ(name_of(primary_monitor({listed("A", 0, 0, 10, 10), listed("B", 10, 0, 10, 10, true)})), "B");
  EXPECT_EQ(name_of(primary_monitor({listed("A", 0, 0, 10, 10), listed("B", 10, 0, 10, 10)})), "A");
  EXPECT_EQ(name_of(primary_monitor({})), "none");
}

TEST(MonitorChoice, TheWorkAreaIsTheMonitorsPartOfTheDesktopsWorkArea) {
  const Rect left{0, 0, 960, 1080}, right{960, 0, 960, 1080};
  const Rect panel_below{0, 0, 1920, 1040};  // a 40-pixel panel along the bottom
  EXPECT_EQ(monitor_work_area(left, panel_below), (Rect{0, 0, 960, 1040}));
  EXPECT_EQ(monitor_work_area(right, panel_below), (Rect{960, 0, 960, 1040}));
  EXPECT_EQ(monitor_work_area(right, Rect{0, 0, 960, 1080}), right);  // they do not meet
  EXPECT_EQ(monitor_work_area(left, std::nullopt), left);
}

}  // namespace
}  // namespace velto
