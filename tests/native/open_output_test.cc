#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "core/app_handle.h"
#include "core/desktop_state.h"
#include "desktop/drawings/open_saved_output.h"
#include "desktop/drawings/read_output_dxf.h"
#include "tests/native/test_support.h"

namespace velto {
namespace {

using testing::TempDir;

struct RecordingOpener : SystemOpener {
  bool answer = true;
  std::vector<std::string> opened;
  bool open_path(const std::string& path) override {
    opened.push_back(path);
    return answer;
  }
  bool reveal_path(const std::string&) override { return false; }
};

struct RecordingLauncher : ProgramLauncher {
  bool answer = true;
  std::vector<std::vector<std::string>> launched;
  bool launch(const std::vector<std::string>& argv) override {
    launched.push_back(argv);
    return answer;
  }
};

class SavedDrawingTest : public ::testing::Test {
 protected:
  SavedDrawingTest() {
    std::filesystem::create_directories(dir_ / "2D");
    testing::write_file(path_, "0\r\nEOF\r\n");
    state_ = std::make_shared<DesktopState>(dir_ / "config", DesktopState::Settings{}, std::vector<ErrorRecord>{},
                                            DesktopState::History{{{"7-1", "chair.dxf", path_, 9}}, false});
    app_.manage(state_);
  }

  Result<nlohmann::ordered_json> open(std::string_view id) {
    auto counted = [this](std::function<void()> step) {
      ++blocking_steps_;
      step();
      return true;
    };
    return open_saved_output(app_, *state_, id, programs_, counted);
  }

  void expect_failure(const Result<nlohmann::ordered_json>& answer, const char* code, const char* message) {
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().code, code);
    EXPECT_EQ(answer.error().message, message);
    EXPECT_EQ(state_->issues.snapshot().back(), answer.error());
  }

  void poison_history() {
    try {
      auto held = state_->history.lock();
      throw std::runtime_error("failed holder");
    } catch (const std::runtime_error&) {
    }
  }

  TempDir dir_;
  const std::string path_ = dir_ / "2D/chair.dxf";
  std::shared_ptr<DesktopState> state_;
  AppHandle app_;
  RecordingOpener opener_;
  RecordingLauncher launcher_;
  OpenPrograms programs_{opener_, launcher_};
  int blocking_steps_ = 0;
};

TEST_F(SavedDrawingTest, ReadAnswersTheTextUnchanged) {
  auto text = read_output_dxf(app_, *state_, "7-1");
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text.value(), "0\r\nEOF\r\n");
}

TEST_F(SavedDrawingTest, ReadFailures) {
  expect_failure(read_output_dxf(app_, *state_, "7-2"), "OUTPUT_NOT_FOUND",
                 "This drawing is not in Velto's output history.");
  testing::write_file(path_, "caf\xE9\r\n");
  expect_failure(read_output_dxf(app_, *state_, "7-1"), "OUTPUT_READ",
                 "This drawing preview could not be read from disk.");
  std::filesystem::remove(path_);
  expect_failure(read_output_dxf(app_, *state_, "7-1"), "OUTPUT_MISSING", "This drawing was moved or deleted.");
  std::filesystem::create_directory(path_);
  expect_failure(read_output_dxf(app_, *state_, "7-1"), "OUTPUT_MISSING", "This drawing was moved or deleted.");
  poison_history();
  expect_failure(read_output_dxf(app_, *state_, "7-1"), "OUTPUT_NOT_FOUND",
                 "This drawing is not in Velto's output history.");
}

TEST_F(SavedDrawingTest, OpensWithTheSystemOpenerWhenNoLauncherIsInstalled) {
  auto answer = open("7-1");
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(answer.value().is_null());
  EXPECT_EQ(opener_.opened, std::vector<std::string>{path_});
  EXPECT_TRUE(launcher_.launched.empty());
  EXPECT_EQ(blocking_steps_, 1);
  EXPECT_TRUE(state_->issues.snapshot().empty());
}

TEST_F(SavedDrawingTest, InstalledLauncherIsStartedWithOpenAndThePath) {
  programs_.launcher_path = dir_ / "AcLauncher";
  testing::write_file(programs_.launcher_path, "");
  ASSERT_TRUE(open("7-1").ok());
  ASSERT_EQ(launcher_.launched.size(), 1u);
  EXPECT_EQ(launcher_.launched[0], (std::vector<std::string>{programs_.launcher_path, "/O", path_}));
  EXPECT_TRUE(opener_.opened.empty());

  launcher_.answer = false;
  ASSERT_TRUE(open("7-1").ok());
  EXPECT_EQ(opener_.opened, std::vector<std::string>{path_});
}

// The launcher's Windows path is relative here: a file of that name in the
// working folder must never be run.
TEST_F(SavedDrawingTest, LauncherNameInTheWorkingFolderIsNotStarted) {
  testing::write_file(dir_ / kAutoCadLauncherPath, "#!/bin/sh\n");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  auto answer = open("7-1");
  std::filesystem::current_path(previous);
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(launcher_.launched.empty());
  EXPECT_EQ(opener_.opened.size(), 1u);
}

TEST_F(SavedDrawingTest, OpenFailures) {
  opener_.answer = false;
  expect_failure(open("7-1"), "OUTPUT_OPEN",
                 "The drawing could not be opened. Install an application that supports DXF, or open it from the "
                 "output folder.");
  expect_failure(open("nope"), "OUTPUT_NOT_FOUND",
                 "This drawing is not in Velto's output history. Open its folder manually.");
  std::filesystem::remove(path_);
  std::filesystem::create_directory(path_);
  expect_failure(open("7-1"), "OUTPUT_MISSING",
                 "This drawing was moved or deleted. Open its original folder or convert the image again.");
  poison_history();
  expect_failure(open("7-1"), "OUTPUT_NOT_FOUND",
                 "This drawing is not in Velto's output history. Open its folder manually.");
  EXPECT_EQ(opener_.opened.size(), 1u);
  EXPECT_EQ(blocking_steps_, 1);
}

TEST_F(SavedDrawingTest, PreOpenStepOutcomeIsIgnored) {
  auto dropped = [](std::function<void()>) { return false; };
  ASSERT_TRUE(open_saved_output(app_, *state_, "7-1", programs_, dropped).ok());
  EXPECT_EQ(opener_.opened.size(), 1u);
}

TEST_F(SavedDrawingTest, ReadOnlyDrawingIsWritableAfterOpening) {
  ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);
  ASSERT_TRUE(open("7-1").ok());
  struct stat info;
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(SavedDrawingTest, PreOpenStepTriesTenTimesThenGivesUp) {
  std::vector<std::chrono::milliseconds> waits;
  auto record = [&](std::chrono::milliseconds delay) { waits.push_back(delay); };
  ensure_output_openable(path_, record);
  EXPECT_TRUE(waits.empty());
  {
    // An immutable file refuses to open for writing, like one held by
    // another program without sharing.
    testing::ChattrGuard held(path_, "i");
    VELTO_SKIP_UNLESS_HELD(held);
    ensure_output_openable(path_, record);
  }
  EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>(10, std::chrono::milliseconds(80)));
}

}  // namespace
}  // namespace velto
