#include <gtest/gtest.h>

#include "core/app_handle.h"
#include "core/desktop_state.h"
#include "core/setup.h"
#include "desktop/updates/pending_update.h"
#include "desktop/window/hit_regions.h"
#include "desktop/window/tray_menu.h"
#include "tests/native/shell_doubles.h"
#include "tests/native/test_support.h"

namespace velto {
namespace {

class RecordingOpener : public SystemOpener {
 public:
  bool open_path(const std::string& path) override {
    opened.push_back(path);
    return true;
  }
  bool reveal_path(const std::string& path) override {
    opened.push_back(path);
    return true;
  }
  std::vector<std::string> opened;
};

class TrayTest : public ::testing::Test {
 protected:
  TrayTest() : app_(&shell_) {
    shell_.has_window = true;
    shell_.main.monitors = {testing::monitor("A", 0, 0, 100, 100), testing::monitor("B", 100, 0, 100, 100)};
    shell_.main.current_index = 0;
    state_ = std::make_shared<DesktopState>(dir_.path(), DesktopState::Settings{}, std::vector<ErrorRecord>{},
                                            DesktopState::History{});
    app_.manage(state_);
  }
  testing::TempDir dir_;
  testing::FakeShell shell_;
  AppHandle app_;
  std::shared_ptr<DesktopState> state_;
  RecordingOpener opener_;
};

TEST_F(TrayTest, ItemsInOrderWithTheirTexts) {
  std::vector<std::string> ids, texts;
  for (const TrayItem& item : tray_items()) {
    ids.push_back(item.id);
    texts.push_back(item.text);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"show", "hide", "settings", "folder", "display", "reset", "about", "quit"}));
  EXPECT_EQ(texts, (std::vector<std::string>{"Show Velto", "Hide Velto", "Settings", "Open output folder",
                                             "Move to next display", "Reset circle position", "About Velto",
                                             "Quit Velto"}));
  EXPECT_EQ(std::string(kTrayTooltip), "Velto \xE2\x80\xA2 Ctrl+Alt+R");
  EXPECT_EQ(std::string(kTrayTooltip).size(), 20u);
}

TEST_F(TrayTest, ItemsDoWhatTheySay) {
  handle_tray_menu_event(app_, opener_, "hide");
  EXPECT_FALSE(shell_.main.visible);
  handle_tray_menu_event(app_, opener_, "settings");
  EXPECT_TRUE(shell_.main.visible);
  EXPECT_EQ(shell_.events.back().first, "velto-open-settings");
  EXPECT_TRUE(shell_.events.back().second.is_null());
  handle_tray_menu_event(app_, opener_, "about");
  EXPECT_EQ(shell_.events.back().first, "velto-open-about");
  handle_tray_menu_event(app_, opener_, "reset");
  EXPECT_EQ(shell_.last_payload(), R"({"reset":true})");
  std::size_t events = shell_.events.size();
  handle_tray_menu_event(app_, opener_, "Quit");  // ids match exactly
  handle_tray_menu_event(app_, opener_, "");
  EXPECT_EQ(shell_.events.size(), events);
  EXPECT_FALSE(shell_.exit_code);
  handle_tray_menu_event(app_, opener_, "quit");
  EXPECT_EQ(shell_.exit_code, 0);
}

TEST_F(TrayTest, FailingItemsReachThePageAsNativeIssues) {
  // No output folder is set: the folder item's failure goes to the page.
  handle_tray_menu_event(app_, opener_, "folder");
  ASSERT_EQ(shell_.events.back().first, "velto-native-issue");
  EXPECT_EQ(shell_.events.back().second["code"], "FOLDER_REQUIRED");
  EXPECT_TRUE(opener_.opened.empty());

  testing::ChattrGuard locked(dir_.path(), "i");
  VELTO_SKIP_UNLESS_HELD(locked);
  handle_tray_menu_event(app_, opener_, "display");
  EXPECT_EQ(shell_.events.back().first, "velto-native-issue");
  EXPECT_EQ(shell_.events.back().second["code"], "SETTINGS_WRITE");
  EXPECT_EQ(shell_.main.geometry.x, 100);  // moved all the same
}

// The setup step starts threads that live until the process ends, so its
// handles and shells stay reachable from here until then.
std::vector<void*>* const g_kept_for_threads = new std::vector<void*>;  // never destroyed
template <typename T>
T* keep(T* object) {
  g_kept_for_threads->push_back(object);
  return object;
}
TEST(SetupApp, OrderIssuesAndFailures) {
  testing::TempDir home;
  testing::FakeKnownFolders folders;
  folders.roaming = home / "config";
  folders.docs = home / "Documents";
  auto* shell = keep(new testing::FakeShell);
  shell->has_window = true;
  shell->main.monitors = {testing::monitor("A", 0, 0, 800, 600)};
  shell->main.primary_index = 0;
  shell->shortcut_service.held_elsewhere = true;
  shell->tray_result.icon_available = false;
  auto* app = keep(new AppHandle(shell));
  ASSERT_FALSE(setup_app(*app, *shell, folders));
  EXPECT_EQ(shell->main.geometry, (Rect{0, 0, 800, 600}));
  ASSERT_TRUE(app->hit_regions());
  ASSERT_TRUE(app->pending());
  EXPECT_FALSE(app->pending()->slot.lock()->has_value());  // empty: no update found yet
  auto state = app->desktop_state();
  ASSERT_TRUE(state);
  std::vector<std::string> codes;
  for (const auto& issue : state->issues.snapshot()) codes.push_back(issue.code);
  EXPECT_EQ(codes, (std::vector<std::string>{"SHORTCUT_UNAVAILABLE", "TRAY_UNAVAILABLE"}));
  EXPECT_FALSE(state->shortcut_registered);
  EXPECT_EQ(shell->tray_items.size(), 8u);
  app->hit_regions()->stop = true;
  state->stop = true;

  auto* failing = keep(new testing::FakeShell);
  failing->tray_result.menu_error = "no menu";
  auto* other = keep(new AppHandle(failing));
  EXPECT_EQ(setup_app(*other, *failing, folders), "no menu");
  other->hit_regions()->stop = true;

  testing::FakeKnownFolders nowhere;
  auto* third_shell = keep(new testing::FakeShell);
  auto* third = keep(new AppHandle(third_shell));
  EXPECT_EQ(setup_app(*third, *third_shell, nowhere), "Velto could not locate its settings folder.");
  EXPECT_TRUE(third->pending());  // registered before the settings are loaded
  third->hit_regions()->stop = true;
}

}  // namespace
}  // namespace velto
