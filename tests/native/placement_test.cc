#include <gtest/gtest.h>

#include "core/app_handle.h"
#include "core/desktop_state.h"
#include "desktop/settings/preferences.h"
#include "desktop/window/placement.h"
#include "tests/native/shell_doubles.h"
#include "tests/native/test_support.h"

namespace velto {
namespace {

using testing::monitor;

class PlacementTest : public ::testing::Test {
 protected:
  PlacementTest() : app_(&shell_) {
    shell_.has_window = true;
    shell_.main.monitors = {monitor("LEFT-A", 0, 0, 960, 1080), monitor("RIGHT-B", 960, 0, 960, 1080)};
    shell_.main.current_index = 0;
    shell_.main.primary_index = 0;
    state_ = std::make_shared<DesktopState>(dir_.path(), DesktopState::Settings{}, std::vector<ErrorRecord>{},
                                            DesktopState::History{});
    app_.manage(state_);
  }
  std::optional<std::string> stored_monitor() {
    return parse_preferences(testing::read_file(state_->settings_path()))->preferred_monitor;
  }
  testing::TempDir dir_;
  testing::FakeShell shell_;
  AppHandle app_;
  std::shared_ptr<DesktopState> state_;
};

TEST_F(PlacementTest, PlacesOnTheCurrentElseThePrimaryMonitor) {
  shell_.main.current_index = 1;
  EXPECT_FALSE(place_on_current_monitor(shell_.main));
  EXPECT_EQ(shell_.main.geometry, (Rect{960, 0, 960, 1080}));

  shell_.main.current_index.reset();
  shell_.main.primary_index = 0;
  EXPECT_FALSE(place_on_current_monitor(shell_.main));
  EXPECT_EQ(shell_.main.geometry, (Rect{0, 0, 960, 1080}));

  shell_.main.primary_index.reset();
  shell_.main.current_index.reset();
  shell_.main.calls.clear();
  EXPECT_FALSE(place_on_current_monitor(shell_.main));
  EXPECT_TRUE(shell_.main.calls.empty());

  shell_.main.current_index = 0;
  shell_.main.refuse_position = true;
  EXPECT_TRUE(place_on_current_monitor(shell_.main));
  EXPECT_EQ(shell_.main.calls.back(), "position");  // no size after a refused position
}

TEST_F(PlacementTest, NextDisplayCyclesStoresAndTellsThePage) {
  ASSERT_FALSE(next_display(app_));
  EXPECT_EQ(shell_.main.geometry, (Rect{960, 0, 960, 1080}));
  EXPECT_EQ(stored_monitor(), "RIGHT-B");
  ASSERT_EQ(shell_.events.size(), 1u);
  EXPECT_EQ(shell_.events[0].first, "velto-layout-changed");
  EXPECT_EQ(shell_.last_payload(), R"({"reset":true})");
  EXPECT_EQ(shell_.main.calls.back(), "show");

  ASSERT_FALSE(next_display(app_));
  EXPECT_EQ(shell_.main.geometry.x, 0);
  EXPECT_EQ(stored_monitor(), "LEFT-A");
}

TEST_F(PlacementTest, NextDisplayWithOneUnnamedMonitorOrUnknownCurrent) {
  shell_.main.monitors = {monitor(std::nullopt, 0, 0, 800, 600)};
  ASSERT_FALSE(next_display(app_));
  EXPECT_EQ(stored_monitor(), std::nullopt);
  EXPECT_EQ(shell_.main.geometry, (Rect{0, 0, 800, 600}));

  shell_.main.monitors = {monitor("A", 0, 0, 800, 600), monitor("B", 800, 0, 800, 600), monitor("C", 1600, 0, 8, 6)};
  shell_.main.current_index.reset();
  ASSERT_FALSE(next_display(app_));
  EXPECT_EQ(stored_monitor(), "B");
}

TEST_F(PlacementTest, NextDisplayFailuresAreLogged) {
  struct Case {
    std::function<void()> arrange;
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {[&] { shell_.has_window = false; }, "WINDOW_MISSING", "Velto's window is unavailable. Restart the app."},
      {[&] { shell_.main.monitors_fail = true; }, "DISPLAY_QUERY", "Display information could not be read."},
      {[&] { shell_.main.monitors.clear(); }, "DISPLAY_QUERY",
       "No display is available. Reconnect a display and try again."},
      {[&] { shell_.main.refuse_position = true; }, "DISPLAY_MOVE", "Velto could not move to the next display."},
      {[&] { shell_.main.refuse_size = true; }, "DISPLAY_MOVE", "Velto could not resize for that display."},
  };
  for (const Case& c : cases) {
    shell_.main.monitors = {monitor("A", 0, 0, 10, 10)};
    shell_.has_window = true;
    shell_.main.monitors_fail = shell_.main.refuse_position = shell_.main.refuse_size = false;
    shell_.events.clear();
    c.arrange();
    Status failed = next_display(app_);
    ASSERT_TRUE(failed) << c.code;
    EXPECT_EQ(failed->code, c.code);
    EXPECT_EQ(failed->message, c.message);
    EXPECT_EQ(state_->issues.snapshot().back(), *failed);
    EXPECT_TRUE(shell_.events.empty());
  }
}

TEST_F(PlacementTest, FailedStoreKeepsTheMoveButSendsNothing) {
  testing::ChattrGuard locked(dir_.path(), "i");
  VELTO_SKIP_UNLESS_HELD(locked);
  Status failed = next_display(app_);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->code, "SETTINGS_WRITE");
  EXPECT_TRUE(state_->issues.snapshot().empty());
  EXPECT_EQ(shell_.main.geometry.x, 960);
  EXPECT_TRUE(shell_.events.empty());
  EXPECT_NE(shell_.main.calls.back(), "show");
}

TEST_F(PlacementTest, RestoresThePreferredMonitorByExactName) {
  struct Case {
    std::optional<std::string> stored;
    int32_t expected_x;
  };
  const Case cases[] = {{"RIGHT-B", 960}, {"right-b", 0}, {"GONE", 0}, {std::nullopt, 0}};
  for (const Case& c : cases) {
    state_->settings.lock()->preferences.preferred_monitor = c.stored;
    shell_.main.geometry = {};
    restore_preferred_monitor(app_);
    EXPECT_EQ(shell_.main.geometry.x, c.expected_x) << c.stored.value_or("none");
    EXPECT_TRUE(shell_.events.empty());
  }
  // Two monitors of one name: the first in the platform's order wins.
  shell_.main.monitors.push_back(monitor("RIGHT-B", 1920, 0, 100, 100));
  state_->settings.lock()->preferences.preferred_monitor = "RIGHT-B";
  restore_preferred_monitor(app_);
  EXPECT_EQ(shell_.main.geometry.x, 960);
}

TEST_F(PlacementTest, ShowResetHideAndTheShortcut) {
  shell_.main.visible = false;
  reset_position(app_, true);
  EXPECT_EQ(shell_.main.calls, (std::vector<std::string>{"position", "size", "show", "focus"}));
  EXPECT_EQ(shell_.last_payload(), R"({"reset":true})");

  shell_.main.calls.clear();
  handle_shortcut_press(app_);  // visible: hides
  EXPECT_EQ(shell_.main.calls, std::vector<std::string>{"hide"});
  shell_.main.calls.clear();
  handle_shortcut_press(app_);  // hidden: re-placed first, then shown
  EXPECT_EQ(shell_.main.calls, (std::vector<std::string>{"position", "size", "show", "focus"}));
  EXPECT_EQ(shell_.last_payload(), R"({"reset":false})");

  handle_scale_factor_changed(app_);
  EXPECT_EQ(shell_.events.back().first, "velto-layout-changed");
  EXPECT_EQ(shell_.last_payload(), R"({"reset":false})");

  shell_.has_window = false;
  std::size_t events = shell_.events.size();
  reset_position(app_, true);
  show_main_window(app_);
  hide_app(app_);
  handle_shortcut_press(app_);
  EXPECT_EQ(shell_.events.size(), events);
}

}  // namespace
}  // namespace velto
