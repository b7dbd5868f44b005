#include <gtest/gtest.h>

#include "core/app_handle.h"
#include "core/desktop_state.h"
#include "desktop/settings/choose_output_folder.h"
#include "desktop/settings/preferences.h"
#include "tests/native/shell_doubles.h"
#include "tests/native/test_support.h"

namespace velto {
namespace {

using Json = nlohmann::ordered_json;

TEST(FileUri, LocalPaths) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"file:///home/u/Out", "/home/u/Out"},
      {"FILE://localhost/home/u/My%20Out/", "/home/u/My Out"},
      {"file:///home/u/Caf%C3%A9", "/home/u/Café"},
      {"file:///", "/"},
      {"file://server/share/x", std::nullopt},
      {"file:///a%2Fb", std::nullopt},
      {"file:///a%00b", std::nullopt},
      {"file:///a%FFb", std::nullopt},
      {"file:///a%2", std::nullopt},
      {"file:///a?x=1", std::nullopt},
      {"smb://server/share", std::nullopt},
      {"file:", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(local_path_from_file_uri(c.uri), c.path) << c.uri;
}

class ChooseFolderTest : public ::testing::Test {
 protected:
  ChooseFolderTest() : app_(&shell_) {
    state_ = std::make_shared<DesktopState>(dir_.path(), DesktopState::Settings{Preferences{"/old", true, {}}, false},
                                            std::vector<ErrorRecord>{}, DesktopState::History{});
    app_.manage(state_);
  }
  Result<Json> choose(FolderChoice answer) {
    shell_.picker.answers.push_back(answer);
    return choose_output_folder(app_, [](auto step) { return std::optional<Result<Json>>(step()); });
  }
  std::optional<std::string> stored() { return state_->settings.lock()->preferences.folder; }

  testing::TempDir dir_;
  testing::FakeShell shell_;
  AppHandle app_;
  std::shared_ptr<DesktopState> state_;
};

TEST_F(ChooseFolderTest, ChosenFolderIsCheckedStoredAndAnswered) {
  const std::string chosen = dir_ / "new/out";
  auto answer = choose({FolderChoice::Kind::kPath, chosen});
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer.value(), chosen);
  EXPECT_EQ(stored(), chosen);
  EXPECT_EQ(parse_preferences(testing::read_file(state_->settings_path()))->folder, chosen);
  EXPECT_EQ(shell_.picker.titles.back(), "Choose Velto output folder");
  EXPECT_EQ(shell_.picker.starts.back(), "/old");

  auto by_uri = choose({FolderChoice::Kind::kUri, "file://" + dir_.path() + "/by%20uri"});
  ASSERT_TRUE(by_uri.ok());
  EXPECT_EQ(stored(), dir_ / "by uri");
}

TEST_F(ChooseFolderTest, CancelChangesNothing) {
  auto answer = choose({FolderChoice::Kind::kCancelled, ""});
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(answer.value().is_null());
  EXPECT_EQ(stored(), "/old");
  EXPECT_FALSE(testing::exists(state_->settings_path()));
  EXPECT_TRUE(state_->issues.snapshot().empty());
}

TEST_F(ChooseFolderTest, FailuresKeepThePreviousFolder) {
  testing::write_file(dir_ / "file", "");
  auto unavailable = choose({FolderChoice::Kind::kPath, dir_ / "file/below"});
  ASSERT_FALSE(unavailable.ok());
  EXPECT_EQ(unavailable.error().code, "FOLDER_UNAVAILABLE");
  EXPECT_TRUE(state_->issues.snapshot().empty());

  auto remote = choose({FolderChoice::Kind::kUri, "file://server/share"});
  ASSERT_FALSE(remote.ok());
  EXPECT_EQ(remote.error().code, "FOLDER_PATH");
  EXPECT_EQ(remote.error().message, "This location cannot be used as an output folder.");
  EXPECT_EQ(state_->issues.snapshot().back(), remote.error());

  shell_.picker.answers.push_back({FolderChoice::Kind::kPath, "/x"});
  auto crashed = choose_output_folder(app_, [](auto) { return std::optional<Result<Json>>(); });
  ASSERT_FALSE(crashed.ok());
  EXPECT_EQ(crashed.error().code, "FOLDER_PICKER");
  EXPECT_EQ(crashed.error().message, "The folder picker stopped unexpectedly. Try again.");
  EXPECT_EQ(stored(), "/old");
}

}  // namespace
}  // namespace velto
