#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "core/desktop_state.h"
#include "desktop/settings/no_replace_rename.h"
#include "desktop/settings/preferences.h"
#include "desktop/settings/settings_store.h"
#include "desktop/settings/state_file.h"
#include "tests/native/test_support.h"

namespace velto {
namespace {

using testing::TempDir;

std::vector<std::string> codes(DesktopState& state) {
  std::vector<std::string> out;
  for (const auto& record : state.issues.snapshot()) out.push_back(record.code);
  return out;
}

std::vector<std::string> matching(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& name : testing::list_folder(folder))
    if (name.rfind(prefix, 0) == 0) out.push_back(name);
  return out;
}

// Sets the file's (or link's own) modification time.
void set_modified(const std::string& path, std::int64_t millis) {
  const timespec at{millis / 1000, (millis % 1000) * 1000000};
  const timespec times[2] = {at, at};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

class DesktopStateTest : public ::testing::Test {
 protected:
  DesktopStateTest() {
    folders_.roaming = home_ / ".config";
    folders_.docs = home_ / "Documents";
  }
  std::string config() const { return home_ / ".config/com.sarn.desktop"; }
  std::string settings_file() const { return config() + "/desktop-settings.json"; }
  std::string history_file() const { return config() + "/outputs.json"; }
  void prepare_config() { ASSERT_EQ(testing::run_program({"mkdir", "-p", config()}), 0); }
  std::shared_ptr<DesktopState> load() {
    auto loaded = load_desktop_state(folders_);
    EXPECT_TRUE(loaded.ok());
    return loaded.ok() ? loaded.value() : nullptr;
  }
  Preferences preferences(DesktopState& state) { return state.settings.lock()->preferences; }

  TempDir home_;
  testing::FakeKnownFolders folders_;
};

TEST_F(DesktopStateTest, FirstStartOnAnEmptyHome) {
  auto state = load();
  const std::string out = home_ / "Documents/Velto/Outputs";
  EXPECT_TRUE(codes(*state).empty());
  EXPECT_EQ(state->config_folder, config());
  EXPECT_EQ(preferences(*state), (Preferences{out, true, std::nullopt}));
  EXPECT_TRUE(testing::list_folder(out).empty());
  EXPECT_EQ(testing::read_file(settings_file()),
            "{\n  \"folder\": \"" + out + "\",\n  \"shortcut\": true,\n  \"preferredMonitor\": null\n}");
  EXPECT_TRUE(state->history.lock()->outputs.empty());
  EXPECT_FALSE(state->shortcut_registered);
}

TEST_F(DesktopStateTest, DefaultFolderPrefersAnExistingSarnFolderButNeverOverridesAStoredOne) {
  const std::string sarn = home_ / "Documents/Sarn/Outputs";
  ASSERT_EQ(testing::run_program({"mkdir", "-p", sarn}), 0);
  EXPECT_EQ(preferences(*load()).folder, sarn);
  EXPECT_NE(testing::read_file(settings_file()).find(sarn), std::string::npos);

  testing::write_file(settings_file(), R"({"folder":")" + home_.path() + R"(/mine"})");
  EXPECT_EQ(preferences(*load()).folder, home_ / "mine");
}

TEST_F(DesktopStateTest, RelativeOrEmptyFolderCountsAsNone) {
  prepare_config();
  for (const char* stored : {R"({"folder":""})", R"({"folder":"rel/out"})"}) {
    testing::write_file(settings_file(), stored);
    EXPECT_EQ(preferences(*load()).folder, home_ / "Documents/Velto/Outputs");
  }
}

TEST_F(DesktopStateTest, UnparsableSettingsAreSetAsideAndDefaultsWritten) {
  prepare_config();
  testing::write_file(settings_file(), "{not json");
  auto state = load();
  EXPECT_EQ(codes(*state), std::vector<std::string>{"SETTINGS_RECOVERED"});
  EXPECT_EQ(state->issues.snapshot()[0].message,
            "Saved desktop settings could not be read. Defaults were restored and the old file was preserved.");
  auto aside = matching(config(), "desktop-settings-invalid-");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(testing::read_file(config() + "/" + aside[0]), "{not json");
  EXPECT_EQ(aside[0].substr(aside[0].size() - 5), ".json");
  EXPECT_EQ(preferences(*state).folder, home_ / "Documents/Velto/Outputs");
  EXPECT_TRUE(parse_preferences(testing::read_file(settings_file())));
}

TEST_F(DesktopStateTest, UnreadableSettingsStayUntouchedUntilTheFirstChange) {
  prepare_config();
  // A folder under the file's name cannot be read as a file.
  ASSERT_EQ(testing::run_program({"mkdir", settings_file()}), 0);
  testing::write_file(settings_file() + "/user-data", "keep me");
  auto state = load();
  EXPECT_EQ(codes(*state), std::vector<std::string>{"SETTINGS_READ"});
  EXPECT_EQ(testing::read_file(settings_file() + "/user-data"), "keep me");
  EXPECT_TRUE(matching(config(), "desktop-settings-invalid-").empty());
}

TEST_F(DesktopStateTest, UnavailableFolderIsKeptAndWrittenBackWithoutRepair) {
  prepare_config();
  testing::write_file(home_ / "blocker", "file");
  const std::string stored = home_ / "blocker/out";
  testing::write_file(settings_file(), R"({"folder":")" + stored + R"(","shortcut":false})");
  auto state = load();
  EXPECT_EQ(codes(*state), std::vector<std::string>{"FOLDER_UNAVAILABLE"});
  EXPECT_EQ(preferences(*state), (Preferences{stored, false, std::nullopt}));
  EXPECT_EQ(parse_preferences(testing::read_file(settings_file())), preferences(*state));
}

TEST_F(DesktopStateTest, StartRepairsDrawingNamesInTheOutputFolder) {
  const std::string out = home_ / "Documents/Velto/Outputs";
  ASSERT_EQ(testing::run_program({"mkdir", "-p", out}), 0);
  testing::write_file(out + "/Café.dxf", "x");
  load();
  EXPECT_EQ(testing::list_folder(out), std::vector<std::string>{"Caf.dxf"});
}

TEST_F(DesktopStateTest, HistoryIsCappedAt100AndTheFileLeftAsIs) {
  prepare_config();
  std::string text = "[";
  for (int i = 0; i < 150; ++i)
    text += std::string(i ? "," : "") + R"({"id":")" + std::to_string(i) + R"(","name":"a.dxf","path":"/p","createdAt":1})";
  text += "]";
  testing::write_file(history_file(), text);
  auto state = load();
  auto history = state->history.lock();
  ASSERT_EQ(history->outputs.size(), 100u);
  EXPECT_EQ(history->outputs.front().id, "0");
  EXPECT_EQ(history->outputs.back().id, "99");
  EXPECT_EQ(testing::read_file(history_file()), text);
}

TEST_F(DesktopStateTest, UnparsableHistoryIsSetAside) {
  prepare_config();
  testing::write_file(history_file(), "{}");
  auto state = load();
  EXPECT_EQ(codes(*state), std::vector<std::string>{"HISTORY_RECOVERED"});
  EXPECT_EQ(matching(config(), "outputs-invalid-").size(), 1u);
  EXPECT_FALSE(testing::exists(history_file()));
  EXPECT_TRUE(state->history.lock()->outputs.empty());
}

TEST_F(DesktopStateTest, UnreadableHistoryIsMovedAsideBeforeTheFirstWrite) {
  prepare_config();
  ASSERT_EQ(testing::run_program({"mkdir", history_file()}), 0);
  auto state = load();
  EXPECT_EQ(codes(*state), std::vector<std::string>{"HISTORY_READ"});
  EXPECT_EQ(state->issues.snapshot()[0].message,
            "Recent history could not be read. Open your output folder to find saved drawings.");
  ASSERT_TRUE(insert_saved_output(*state, {"1-1", "a.dxf", "/p", 1}, "m"));
  EXPECT_EQ(matching(config(), "outputs-invalid-").size(), 1u);
  EXPECT_EQ(read_history_file(testing::read_file(history_file()))->size(), 1u);
  EXPECT_EQ(codes(*state), std::vector<std::string>{"HISTORY_READ"});
}

TEST_F(DesktopStateTest, NoticesKeepTheOrderOfTheSteps) {
  prepare_config();
  testing::FrozenClock frozen(777);
  testing::write_file(settings_file(), "{");
  testing::write_file(home_ / "blocker", "file");
  folders_.docs = home_ / "blocker";  // the default folder cannot be made
  ASSERT_EQ(testing::run_program({"mkdir", config() + "/desktop-settings.777.tmp"}), 0);  // re-save fails
  testing::write_file(history_file(), "[1]");
  auto state = load();
  EXPECT_EQ(codes(*state),
            (std::vector<std::string>{"SETTINGS_RECOVERED", "FOLDER_UNAVAILABLE", "SETTINGS_WRITE", "HISTORY_RECOVERED"}));
  EXPECT_TRUE(testing::exists(config() + "/desktop-settings-invalid-777.json"));
  EXPECT_TRUE(testing::exists(config() + "/outputs-invalid-777.json"));
}

// A kill between writing and renaming leaves "<stem>.<ms>.tmp" behind. Only
// the instance that holds the config folder's lock, so that no other one is
// writing there, removes them, and only old files of exactly those names.
TEST_F(DesktopStateTest, TheSoleInstanceRemovesStaleTemporariesOfTheStateFilesAndNothingElse) {
  prepare_config();
  const std::vector<std::string> stale = {"desktop-settings.1700000000123.tmp", "outputs.1700000000123.tmp",
                                          "outputs.0.tmp", "desktop-settings.18446744073709551615.tmp"};
  std::vector<std::string> kept = {
      "outputs.tmp",           "outputs..tmp",          "outputs.01.tmp",
      "outputs.12a.tmp",       "outputs.-1.tmp",        "outputs.+5.tmp",
      "outputs.123.TMP",       "outputs.123.tmp.bak",   "Outputs.123.tmp",
      "my-outputs.123.tmp",    "outputs.json.123.tmp",  "outputs-invalid-123.json",
      "desktop-settings.18446744073709551616.tmp",      "history.123.tmp"};
  for (const auto& name : stale) testing::write_file(config() + "/" + name, "{");
  for (const auto& name : kept) testing::write_file(config() + "/" + name, "{");
  ASSERT_EQ(testing::run_program({"mkdir", config() + "/outputs.5.tmp"}), 0);
  ASSERT_EQ(testing::run_program({"ln", "-s", "outputs.123.TMP", config() + "/outputs.6.tmp"}), 0);
  for (const auto& name : testing::list_folder(config())) set_modified(config() + "/" + name, 0);
  kept.insert(kept.end(), {"outputs.5.tmp", "outputs.6.tmp", "desktop-settings.json"});
  std::sort(kept.begin(), kept.end());

  ASSERT_TRUE(load_desktop_state(folders_, false).ok());
  for (const auto& name : stale) EXPECT_TRUE(testing::exists(config() + "/" + name)) << name;

  ASSERT_TRUE(load_desktop_state(folders_, true).ok());
  EXPECT_EQ(testing::list_folder(config()), kept);
}

// Another instance may be writing a temporary file this very moment (one
// that started without the config folder's lock): only a file unchanged for
// longer than any write takes is a leftover.
TEST_F(DesktopStateTest, OnlyTemporariesUnchangedForLongerThanAWriteAreStale) {
  prepare_config();
  constexpr std::int64_t kNow = 1'700'000'000'000;
  constexpr auto kBound = static_cast<std::int64_t>(kStaleTemporaryMillis);
  const struct {
    const char* name;
    std::int64_t modified;
    bool removed;
  } cases[] = {
      {"desktop-settings.1.tmp", kNow, false},               // written just now
      {"outputs.2.tmp", kNow - kBound, false},                // at the bound
      {"desktop-settings.3.tmp", kNow - kBound - 1, true},   // just past it
      {"outputs.4.tmp", kNow - 24 * kBound, true},            // left by a crash a day ago
      {"outputs.5.tmp", 0, true},                             // 1970
      {"desktop-settings.6.tmp", kNow + 60'000, false},      // ahead of the clock
  };
  for (const auto& c : cases) {
    testing::write_file(config() + "/" + c.name, "{");
    set_modified(config() + "/" + c.name, c.modified);
  }
  testing::FrozenClock frozen(kNow);
  ASSERT_TRUE(load_desktop_state(folders_, true).ok());
  for (const auto& c : cases) EXPECT_EQ(!testing::exists(config() + "/" + c.name), c.removed) << c.name;
}

// The other instance's write goes on after this start's clean-up and ends
// in its rename.
TEST_F(DesktopStateTest, AWriteInProgressSurvivesTheStartOfAnotherInstance) {
  prepare_config();
  const std::string temporary = config() + "/desktop-settings.1700000000123.tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "{\n", 2), 2);
  ASSERT_TRUE(load_desktop_state(folders_, true).ok());
  ASSERT_EQ(::write(fd, "}", 1), 1);
  ASSERT_EQ(::close(fd), 0);
  EXPECT_EQ(::rename(temporary.c_str(), settings_file().c_str()), 0) << std::strerror(errno);
  EXPECT_EQ(testing::read_file(settings_file()), "{\n}");
}

TEST_F(DesktopStateTest, ConfigLocationFailures) {
  folders_.roaming.reset();
  auto unknown = load_desktop_state(folders_);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().code, "CONFIG_LOCATION");
  EXPECT_EQ(unknown.error().message, "Velto could not locate its settings folder.");

  folders_.roaming = home_ / ".config";
  ASSERT_EQ(testing::run_program({"mkdir", "-p", home_ / ".config"}), 0);
  testing::write_file(config(), "a file");
  auto blocked = load_desktop_state(folders_);
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().code, "CONFIG_LOCATION");
  EXPECT_EQ(blocked.error().message,
            "Velto cannot access its settings folder. Check permissions and available space.");
}

TEST_F(DesktopStateTest, NoDocumentsFolderMeansNoOutputFolderAndNoNotice) {
  folders_.docs.reset();
  auto state = load();
  EXPECT_TRUE(codes(*state).empty());
  EXPECT_EQ(preferences(*state).folder, std::nullopt);
}

// NFS and eCryptfs homes refuse RENAME_NOREPLACE (EINVAL; old kernels
// ENOSYS): unparsable files are still set aside, and the state files are
// written again afterwards.
TEST_F(DesktopStateTest, StateFilesAreSetAsideWhereTheFileSystemRefusesNoReplaceRenames) {
  for (int refusal : {EINVAL, ENOSYS}) {
    TempDir home;
    folders_.roaming = home / ".config";
    folders_.docs = home / "Documents";
    const std::string folder = home / ".config/com.sarn.desktop";
    ASSERT_EQ(testing::run_program({"mkdir", "-p", folder}), 0);
    testing::write_file(folder + "/desktop-settings.json", "{not json");
    testing::write_file(folder + "/outputs.json", "{}");
    int status = testing::with_renameat2_refused(refusal, [&] {
      auto loaded = load_desktop_state(folders_);
      if (!loaded.ok()) return false;
      DesktopState& state = *loaded.value();
      return !store_shortcut_enabled(state, false) && insert_saved_output(state, {"1-1", "a.dxf", "/p", 1}, "m") &&
             codes(state) == std::vector<std::string>{"SETTINGS_RECOVERED", "HISTORY_RECOVERED"};
    });
    if (status == testing::kCannotFilter) GTEST_SKIP() << "system calls cannot be filtered here (seccomp)";
    EXPECT_EQ(status, 0) << "renameat2 refused with " << refusal;
    auto settings_aside = matching(folder, "desktop-settings-invalid-");
    ASSERT_EQ(settings_aside.size(), 1u);
    EXPECT_EQ(testing::read_file(folder + "/" + settings_aside[0]), "{not json");
    EXPECT_EQ(matching(folder, "outputs-invalid-").size(), 1u);
    EXPECT_EQ(parse_preferences(testing::read_file(folder + "/desktop-settings.json"))->shortcut, false);
    EXPECT_EQ(read_history_file(testing::read_file(folder + "/outputs.json"))->size(), 1u);
  }
}

TEST(NoReplaceRename, TheLinkFallbackNeverReplacesTheTarget) {
  TempDir dir;
  testing::write_file(dir / "from", "new");
  testing::write_file(dir / "to", "old");
  testing::write_file(dir / "free-from", "moved");
  int status = testing::with_renameat2_refused(EINVAL, [&] {
    return rename_no_replace(dir / "from", dir / "to") == EEXIST &&
           rename_no_replace(dir / "free-from", dir / "free-to") == 0 &&
           rename_no_replace(dir / "absent", dir / "other") == ENOENT;
  });
  if (status == testing::kCannotFilter) GTEST_SKIP() << "system calls cannot be filtered here (seccomp)";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(testing::list_folder(dir.path()), (std::vector<std::string>{"free-to", "from", "to"}));
  EXPECT_EQ(testing::read_file(dir / "to"), "old");
  EXPECT_EQ(testing::read_file(dir / "free-to"), "moved");
}

}  // namespace
}  // namespace velto
