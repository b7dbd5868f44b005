#include <algorithm>
#include <stdexcept>

#include <gtest/gtest.h>

#include "core/app_handle.h"
#include "core/desktop_state.h"
#include "core/desktop_status.h"
#include "core/system_resources.h"
#include "desktop/settings/preferences.h"
#include "tests/native/shell_doubles.h"
#include "tests/native/test_support.h"

namespace velto {
namespace {

using Json = nlohmann::ordered_json;

class DesktopStatusTest : public ::testing::Test {
 protected:
  DesktopStatusTest() : app_(&shell_) {
    shell_.has_window = true;
    shell_.main.monitors = {testing::monitor("A", 0, 0, 10, 10), testing::monitor("B", 10, 0, 10, 10)};
    state_ = std::make_shared<DesktopState>(dir_.path(), DesktopState::Settings{Preferences{"/out", true, {}}, false},
                                            std::vector<ErrorRecord>{}, DesktopState::History{});
    app_.manage(state_);
    facts_.version = "0.1.50";
    facts_.updates_configured = [] { return false; };
  }
  Json status() {
    auto answer = desktop_status(app_, facts_);
    EXPECT_TRUE(answer.ok());
    return answer.ok() ? answer.value() : Json();
  }
  testing::TempDir dir_;
  testing::FakeShell shell_;
  AppHandle app_;
  std::shared_ptr<DesktopState> state_;
  BuildFacts facts_;
};

TEST_F(DesktopStatusTest, AnswersEveryKeyInAscendingOrder) {
  state_->record_issue(ErrorRecord{"X", "y", 5});
  Json answer = status();
  std::vector<std::string> keys;
  for (auto it = answer.begin(); it != answer.end(); ++it) keys.push_back(it.key());
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(keys.size(), 11u);
  EXPECT_EQ(answer["displayCount"], 2);
  EXPECT_EQ(answer["folder"], "/out");
  EXPECT_EQ(answer["issues"].dump(), R"([{"code":"X","message":"y","time":5}])");
  EXPECT_EQ(answer["platform"], "linux");
  EXPECT_EQ(answer["shortcut"], "Ctrl+Alt+R");
  EXPECT_EQ(answer["shortcutEnabled"], true);
  EXPECT_EQ(answer["shortcutRegistered"], false);
  EXPECT_EQ(answer["startup"], false);
  EXPECT_EQ(answer["updatesConfigured"], false);
  EXPECT_EQ(answer["version"], "0.1.50");

  shell_.has_window = false;
  EXPECT_TRUE(status()["displayCount"].is_null());
  shell_.has_window = true;
  shell_.main.monitors_fail = true;
  EXPECT_TRUE(status()["displayCount"].is_null());
  shell_.startup_service.fail = true;
  EXPECT_EQ(status()["startup"], false);
}

TEST_F(DesktopStatusTest, PoisonedSettingsAnswerBusyAndLogIt) {
  try {
    auto held = state_->settings.lock();
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  auto answer = desktop_status(app_, facts_);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().code, "SETTINGS_BUSY");
  EXPECT_EQ(answer.error().message, "Restart Velto and try again.");
  EXPECT_EQ(state_->issues.snapshot().back(), answer.error());
}

TEST_F(DesktopStatusTest, ShortcutSwitch) {
  ASSERT_TRUE(set_desktop_option(app_, facts_, "shortcut", true).ok());
  EXPECT_TRUE(shell_.shortcut_service.registered);
  auto off = set_desktop_option(app_, facts_, "shortcut", false);
  ASSERT_TRUE(off.ok());
  EXPECT_EQ(off.value()["shortcutEnabled"], false);
  EXPECT_EQ(off.value()["shortcutRegistered"], false);
  EXPECT_FALSE(parse_preferences(testing::read_file(state_->settings_path()))->shortcut);

  shell_.shortcut_service.held_elsewhere = true;
  const std::string before = testing::read_file(state_->settings_path());
  auto taken = set_desktop_option(app_, facts_, "shortcut", true);
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.error().code, "SHORTCUT_CHANGE");
  EXPECT_EQ(state_->issues.snapshot().back(), taken.error());
  EXPECT_EQ(testing::read_file(state_->settings_path()), before);
}

TEST_F(DesktopStatusTest, FailedSaveUndoesTheShortcutSwitch) {
  testing::ChattrGuard locked(dir_.path(), "i");
  VELTO_SKIP_UNLESS_HELD(locked);
  auto answer = set_desktop_option(app_, facts_, "shortcut", true);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().code, "SETTINGS_WRITE");
  EXPECT_FALSE(shell_.shortcut_service.registered);
  EXPECT_FALSE(state_->shortcut_registered);
  EXPECT_TRUE(state_->issues.snapshot().empty());
}

TEST_F(DesktopStatusTest, StartupSwitchAndUnknownKeys) {
  auto on = set_desktop_option(app_, facts_, "startup", true);
  ASSERT_TRUE(on.ok());
  EXPECT_EQ(on.value()["startup"], true);
  EXPECT_FALSE(testing::exists(state_->settings_path()));
  shell_.startup_service.fail = true;
  auto failed = set_desktop_option(app_, facts_, "startup", false);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().code, "STARTUP_CHANGE");
  EXPECT_EQ(failed.error().message, "Startup preference could not be changed. Your other settings are unchanged.");

  for (const char* key : {"Shortcut", "startup ", "", "other"}) {
    auto answer = set_desktop_option(app_, facts_, key, true);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().code, "INVALID_OPTION");
    EXPECT_EQ(answer.error().message, "This desktop option is not supported.");
    EXPECT_EQ(status()["issues"].back()["code"], "INVALID_OPTION");
  }
}

TEST_F(DesktopStatusTest, ShortcutAtStart) {
  register_shortcut_at_start(app_);
  EXPECT_TRUE(state_->shortcut_registered);

  auto second = std::make_shared<DesktopState>(dir_.path(), DesktopState::Settings{}, std::vector<ErrorRecord>{},
                                               DesktopState::History{});
  testing::FakeShell other;
  other.has_window = true;
  other.shortcut_service.held_elsewhere = true;
  AppHandle taken(&other);
  taken.manage(second);
  register_shortcut_at_start(taken);
  EXPECT_FALSE(second->shortcut_registered);
  ASSERT_EQ(second->issues.snapshot().size(), 1u);
  EXPECT_EQ(second->issues.snapshot()[0].code, "SHORTCUT_UNAVAILABLE");

  second->settings.lock()->preferences.shortcut = false;
  register_shortcut_at_start(taken);
  EXPECT_EQ(second->issues.snapshot().size(), 1u);
}

TEST_F(DesktopStatusTest, QuitAsksForExitZero) {
  quit_app(app_);
  EXPECT_EQ(shell_.exit_code, 0);
}

TEST(SystemResources, MeminfoAndFallbacks) {
  auto memory = parse_meminfo("MemTotal:        8388608 kB\nMemFree: 1 kB\nMemAvailable:       1023 kB\n");
  ASSERT_TRUE(memory);
  EXPECT_EQ(system_resources_value(memory, 8).dump(), R"({"availableMb":0,"cores":8,"totalMb":8192})");
  EXPECT_FALSE(parse_meminfo("MemTotal: 100 kB\n"));
  EXPECT_FALSE(parse_meminfo("MemTotal: x kB\nMemAvailable: 1 kB\n"));
  EXPECT_EQ(system_resources_value(std::nullopt, 0).dump(), R"({"availableMb":null,"cores":2,"totalMb":null})");
  Json real = system_resources();
  EXPECT_GT(real["totalMb"].get<uint64_t>(), 0u);
  EXPECT_GE(real["cores"].get<int>(), 1);
}

}  // namespace
}  // namespace velto
