#include <gtest/gtest.h>

#include "core/app_handle.h"
#include "core/desktop_state.h"
#include "desktop/window/layout_watch.h"
#include "tests/native/shell_doubles.h"

namespace velto {
namespace {

using testing::monitor;
using MonitorRead = std::optional<std::optional<std::vector<Monitor>>>;

TEST(LayoutSignature, ChangesWithEveryProperty) {
  std::vector<Monitor> base = {monitor("A", 0, 0, 100, 100), monitor("B", 100, 0, 100, 100)};
  const std::string signature = layout_signature(base);
  EXPECT_EQ(layout_signature(std::nullopt), "");
  std::vector<std::function<void(std::vector<Monitor>&)>> changes = {
      [](auto& m) { m[0].name = "a"; },          [](auto& m) { m[0].name.reset(); },
      [](auto& m) { m[1].bounds.x = 101; },      [](auto& m) { m[1].bounds.height = 99; },
      [](auto& m) { m[0].work_area.y = 30; },    [](auto& m) { m[0].scale = 2.0; },
      [](auto& m) { std::swap(m[0], m[1]); },    [](auto& m) { m.pop_back(); },
  };
  for (auto& change : changes) {
    auto changed = base;
    change(changed);
    EXPECT_NE(layout_signature(changed), signature);
  }
  EXPECT_EQ(layout_signature(base), signature);
}

TEST(LayoutWatch, ReplacesOnChangeOrAfterSixteenWholeSeconds) {
  LayoutWatch watch(0);
  EXPECT_FALSE(watch.pass("A", 2000));      // the first pass never re-places
  EXPECT_FALSE(watch.pass("A", 4000));      // unchanged
  EXPECT_TRUE(watch.pass("B", 6000));       // changed
  EXPECT_FALSE(watch.pass("B", 21999));     // 15.999 s: fifteen whole seconds
  EXPECT_TRUE(watch.pass("B", 37999));      // 16 whole seconds (a sleep)
  EXPECT_TRUE(watch.pass("", 40000));       // a failed query after a good one
  EXPECT_FALSE(watch.pass("B", 42000));     // after an empty signature: never
}

TEST(LayoutWatch, LoopPostsReplacementsAndEndsWithTheWindow) {
  testing::FakeShell shell;
  shell.has_window = true;
  shell.main.monitors = {monitor("A", 0, 0, 10, 10)};
  AppHandle app(&shell);
  std::vector<std::optional<std::optional<std::vector<Monitor>>>> passes = {
      std::vector<Monitor>{monitor("A", 0, 0, 10, 10)},
      std::vector<Monitor>{monitor("A", 0, 0, 10, 10)},
      std::vector<Monitor>{},  // a monitor removed
      std::nullopt,            // window gone
  };
  std::size_t at = 0;
  uint64_t now = 0;
  LayoutWatchHooks hooks{[&] { now += 2000; }, [&] { return now; }, [&] { return passes[at++]; }};
  layout_watch_loop(app, hooks);
  EXPECT_EQ(at, 4u);
  ASSERT_EQ(shell.events.size(), 1u);  // one re-placement, for the removed monitor
  EXPECT_EQ(shell.last_payload(), R"({"reset":false})");
}

}  // namespace
}  // namespace velto
