#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "core/app_handle.h"
#include "core/desktop_state.h"
#include "desktop/drawings/save_dxf.h"
#include "tests/native/test_support.h"

namespace velto {
namespace {

using testing::TempDir;

const std::string kHead = "0\r\nSECTION\r\n2\r\nHEADER\r\n0\r\nENDSEC\r\n0\r\nSECTION\r\n2\r\nENTITIES\r\n";
const std::string kTail = "0\r\nENDSEC\r\n0\r\nEOF\r\n";
const std::string kDrawing =
    kHead + "0\r\nLINE\r\n8\r\n0\r\n10\r\n0.0\r\n20\r\n0.0\r\n11\r\n1.5\r\n21\r\n2.5\r\n" + kTail;

bool run_here(std::function<void()> step) {
  step();
  return true;
}

class SaveDxfTest : public ::testing::Test {
 protected:
  SaveDxfTest() {
    std::filesystem::create_directories(dir_ / "config");
    app_.manage(state_);
  }

  std::shared_ptr<DesktopState> make_state(std::optional<std::string> folder) {
    DesktopState::Settings settings;
    settings.preferences.folder = std::move(folder);
    return std::make_shared<DesktopState>(dir_ / "config", settings, std::vector<ErrorRecord>{},
                                          DesktopState::History{});
  }

  Result<nlohmann::ordered_json> save(const std::string& name, const std::string& content = kDrawing) {
    return save_dxf(app_, *state_, name, content, run_here);
  }

  std::vector<SavedOutput> history() {
    auto held = state_->history.lock();
    return held->outputs;
  }

  void expect_logged(const ErrorRecord& error) {
    auto issues = state_->issues.snapshot();
    ASSERT_FALSE(issues.empty());
    EXPECT_EQ(issues.back(), error);
  }

  void poison_history() {
    try {
      auto held = state_->history.lock();
      throw std::runtime_error("failed holder");
    } catch (const std::runtime_error&) {
    }
  }

  TempDir dir_;
  const std::string out_ = dir_ / "out";
  const std::string drawings_ = out_ + "/2D";
  std::shared_ptr<DesktopState> state_ = make_state(out_);
  AppHandle app_;
};

uint64_t millis_of_id(const std::string& id) {
  uint64_t millis = 0;
  std::from_chars(id.data(), id.data() + id.find('-'), millis);
  return millis;
}

TEST_F(SaveDxfTest, SavesUnderUniqueNamesAndRecordsTheHistory) {
  auto first = save("/photos/chair.png");
  ASSERT_TRUE(first.ok()) << first.error().code;
  auto second = save("chair.jpg");
  ASSERT_TRUE(second.ok());

  const auto& value = second.value();
  std::vector<std::string> keys;
  for (const auto& item : value.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "path", "createdAt"}));
  EXPECT_EQ(first.value()["name"], "chair.dxf");
  EXPECT_EQ(first.value()["path"], drawings_ + "/chair.dxf");
  EXPECT_EQ(value["name"], "chair-1.dxf");
  EXPECT_EQ(value["path"], drawings_ + "/chair-1.dxf");
  EXPECT_EQ(testing::read_file(drawings_ + "/chair-1.dxf"), kDrawing);

  const std::string id = value["id"];
  EXPECT_EQ(id.substr(id.find('-')), "-" + std::to_string(::getpid()));
  EXPECT_NE(id, first.value()["id"]);
  EXPECT_GE(value["createdAt"].get<uint64_t>(), millis_of_id(id));

  auto listed = history();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].name, "chair-1.dxf");
  EXPECT_EQ(saved_output_value(listed[0]), value);
  auto on_disk = read_history_file(testing::read_file(state_->history_path()));
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(*on_disk, listed);
  EXPECT_TRUE(state_->issues.snapshot().empty());
}

TEST_F(SaveDxfTest, CreatedAtNeverFallsBehindTheIdWhenTheClockStands) {
  testing::FrozenClock frozen(1'700'000'000'000);
  for (int i = 0; i < 3; ++i) {
    auto saved = save("a.png");
    ASSERT_TRUE(saved.ok());
    EXPECT_GE(saved.value()["createdAt"].get<uint64_t>(), millis_of_id(saved.value()["id"]));
  }
}

TEST_F(SaveDxfTest, AllHundredNamesTakenWritesNothing) {
  std::filesystem::create_directories(drawings_);
  testing::write_file(drawings_ + "/chair.dxf", "x");
  for (int i = 1; i <= 99; ++i) testing::write_file(drawings_ + "/chair-" + std::to_string(i) + ".dxf", "x");
  const auto before = testing::list_folder(drawings_);

  auto saved = save("chair.png");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().code, "OUTPUT_NAMES");
  EXPECT_EQ(saved.error().message,
            "Too many drawings have this name. Rename the image or choose another output folder.");
  expect_logged(saved.error());
  EXPECT_EQ(testing::list_folder(drawings_), before);
  EXPECT_EQ(testing::read_file(drawings_ + "/chair.dxf"), "x");
  EXPECT_TRUE(history().empty());
  EXPECT_FALSE(testing::exists(state_->history_path()));
}

TEST_F(SaveDxfTest, InvalidDrawingCreatesNoFolder) {
  auto saved = save("chair.png", "0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nEOF\n");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().code, "DXF_INVALID");
  EXPECT_EQ(saved.error().message,
            "The generated drawing did not pass Velto's file check. Use Report problem so this can be "
            "investigated; repeatedly retrying the same image may not help.");
  expect_logged(saved.error());
  EXPECT_FALSE(testing::exists(out_));
}

TEST_F(SaveDxfTest, SettingsAndFolderFailuresArePassedOnUnlogged) {
  struct Case {
    std::optional<std::string> folder;
    const char* code;
  };
  testing::write_file(dir_ / "a-file", "");
  for (const Case& c : {Case{std::nullopt, "FOLDER_REQUIRED"}, Case{"relative/out", "FOLDER_REQUIRED"},
                        Case{dir_ / "a-file/out", "FOLDER_UNAVAILABLE"}}) {
    state_ = make_state(c.folder);
    app_.manage(state_);
    auto saved = save("chair.png");
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().code, c.code);
    EXPECT_TRUE(state_->issues.snapshot().empty()) << c.code;
  }
  EXPECT_EQ(testing::list_folder(dir_.path()), (std::vector<std::string>{"a-file", "config"}));
}

TEST_F(SaveDxfTest, BusySettingsArePassedOnUnlogged) {
  try {
    auto held = state_->settings.lock();
    throw std::runtime_error("failed holder");
  } catch (const std::runtime_error&) {
  }
  auto saved = save("chair.png");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().code, "SETTINGS_BUSY");
  EXPECT_TRUE(state_->issues.snapshot().empty());
}

TEST_F(SaveDxfTest, UnwritableFoldersFailTheFolderCheckUnlogged) {
  std::filesystem::create_directories(out_);
  {
    testing::ChattrGuard locked(out_, "i");
    VELTO_SKIP_UNLESS_HELD(locked);
    auto saved = save("chair.png");
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().code, "FOLDER_NOT_WRITABLE");
    EXPECT_TRUE(testing::list_folder(out_).empty());
  }
  std::filesystem::create_directories(drawings_);
  testing::ChattrGuard locked(drawings_, "i");
  VELTO_SKIP_UNLESS_HELD(locked);
  auto saved = save("chair.png");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().code, "FOLDER_NOT_WRITABLE");
  EXPECT_TRUE(testing::list_folder(drawings_).empty());
  EXPECT_TRUE(state_->issues.snapshot().empty());
}

TEST_F(SaveDxfTest, DrawingsFolderThatIsAFile) {
  std::filesystem::create_directories(out_);
  testing::write_file(drawings_, "");
  auto saved = save("chair.png");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().code, "OUTPUT_WRITE");
  EXPECT_EQ(saved.error().message, "Velto cannot create the 2D output folder. Choose a writable folder and try again.");
  expect_logged(saved.error());
}

// A file-size limit makes the write fail part way, as a full disk would.
TEST_F(SaveDxfTest, FailedWriteLeavesNoPartialFile) {
  const std::string big = kHead + "999\r\n" + std::string(64 * 1024, 'x') + "\r\n" + kTail;
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  auto previous_signal = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto saved = save("chair.png", big);
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, previous_signal);

  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().code, "OUTPUT_WRITE");
  EXPECT_EQ(saved.error().message, "The drawing could not be saved. Check free space or choose another folder.");
  expect_logged(saved.error());
  EXPECT_TRUE(testing::list_folder(drawings_).empty());
  EXPECT_TRUE(history().empty());

  auto again = save("chair.png", big);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value()["name"], "chair.dxf");
  EXPECT_EQ(testing::read_file(drawings_ + "/chair.dxf"), big);
}

TEST_F(SaveDxfTest, PoisonedHistoryAnswersBusyAndKeepsTheFile) {
  poison_history();
  auto saved = save("chair.png");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().code, "HISTORY_BUSY");
  EXPECT_EQ(saved.error().message,
            "The drawing was saved, but its history could not be updated. Open your output folder to find it.");
  expect_logged(saved.error());
  EXPECT_EQ(testing::read_file(drawings_ + "/chair.dxf"), kDrawing);
  EXPECT_FALSE(testing::exists(state_->history_path()));
}

TEST_F(SaveDxfTest, HistoryWriteFailureIsLoggedAndTheSaveSucceeds) {
  std::filesystem::create_directories(dir_ / "config");
  testing::ChattrGuard locked(dir_ / "config", "i");
  VELTO_SKIP_UNLESS_HELD(locked);
  auto saved = save("chair.png");
  ASSERT_TRUE(saved.ok());
  auto issues = state_->issues.snapshot();
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].code, "HISTORY_WRITE");
  EXPECT_EQ(issues[0].message,
            "The drawing was saved, but history could not be saved. Open the output folder to find it.");
  ASSERT_EQ(history().size(), 1u);
  EXPECT_EQ(history()[0].id, saved.value()["id"]);
}

TEST_F(SaveDxfTest, BlockingStepWithoutResultAnswersOutputTask) {
  auto dropped = [](std::function<void()>) { return false; };
  auto saved = save_dxf(app_, *state_, "chair.png", kDrawing, dropped);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().code, "OUTPUT_TASK");
  EXPECT_EQ(saved.error().message, "The save task stopped unexpectedly. Check your output folder before retrying.");
  expect_logged(saved.error());
}

TEST_F(SaveDxfTest, FourSavesAtOnceGetFourNamesAndIds) {
  // Each save on its own thread, as the blocking pool runs them.
  auto on_thread = [](std::function<void()> step) {
    std::thread worker(std::move(step));
    worker.join();
    return true;
  };
  std::vector<std::optional<Result<nlohmann::ordered_json>>> answers(4);
  std::vector<std::thread> tasks;
  for (auto& answer : answers)
    tasks.emplace_back([&] { answer.emplace(save_dxf(app_, *state_, "chair.png", kDrawing, on_thread)); });
  for (auto& task : tasks) task.join();

  std::set<std::string> names, ids;
  for (auto& answer : answers) {
    ASSERT_TRUE(answer && answer->ok());
    names.insert(answer->value()["name"]);
    ids.insert(answer->value()["id"]);
  }
  EXPECT_EQ(names, (std::set<std::string>{"chair.dxf", "chair-1.dxf", "chair-2.dxf", "chair-3.dxf"}));
  EXPECT_EQ(ids.size(), 4u);
  EXPECT_EQ(history().size(), 4u);
  EXPECT_EQ(read_history_file(testing::read_file(state_->history_path()))->size(), 4u);
  for (const std::string& name : names) EXPECT_EQ(testing::read_file(drawings_ + "/" + name), kDrawing);
}

}  // namespace
}  // namespace velto
