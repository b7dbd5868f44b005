#include <gtest/gtest.h>

#include "core/desktop_state.h"
#include "desktop/settings/preferences.h"
#include "desktop/settings/settings_store.h"
#include "desktop/settings/state_file.h"
#include "tests/native/test_support.h"

namespace velto {
namespace {

using testing::TempDir;

TEST(Preferences, DefaultFileIsByteExact) {
  TempDir dir;
  ASSERT_FALSE(write_preferences_file(dir / "desktop-settings.json", Preferences{}));
  EXPECT_EQ(testing::read_file(dir / "desktop-settings.json"),
            "{\n  \"folder\": null,\n  \"shortcut\": true,\n  \"preferredMonitor\": null\n}");
  EXPECT_EQ(testing::list_folder(dir.path()), std::vector<std::string>{"desktop-settings.json"});
}

TEST(Preferences, FileEscapesOnlyWhatJsonRequires) {
  TempDir dir;
  Preferences p{"/home/u/Mes \"plans\"\\é\t\x01", false, "DP-1"};
  ASSERT_FALSE(write_preferences_file(dir / "s.json", p));
  EXPECT_EQ(testing::read_file(dir / "s.json"),
            "{\n  \"folder\": \"/home/u/Mes \\\"plans\\\"\\\\\xC3\xA9\\t\\u0001\",\n  \"shortcut\": false,\n"
            "  \"preferredMonitor\": \"DP-1\"\n}");
  EXPECT_EQ(parse_preferences(testing::read_file(dir / "s.json")), p);
}

TEST(Preferences, ReaderAcceptsAndRejects) {
  const Preferences defaults;
  struct Case {
    const char* text;
    std::optional<Preferences> expected;
  };
  const Case cases[] = {
      {"{}", defaults},
      {"[]", defaults},
      {" \r\n\t{}\n ", defaults},
      {R"({"folder":"/d","shortcut":false,"preferredMonitor":"HDMI-1"})", Preferences{"/d", false, "HDMI-1"}},
      {R"({"folder":null,"preferredMonitor":null})", defaults},
      {R"(["/d", false])", Preferences{"/d", false, std::nullopt}},
      {R"(["/d", true, "M"])", Preferences{"/d", true, "M"}},
      {R"({"Folder":"/x"})", defaults},
      {R"({"other":1,"other":2,"folder":"/d"})", Preferences{"/d", true, std::nullopt}},
      {R"({"x":{"a":[1,{"b":null}]},"shortcut":false,"y":[]})", Preferences{std::nullopt, false, std::nullopt}},
      {R"({"fold\u0065r":"/d"})", Preferences{"/d", true, std::nullopt}},
      // Refused:
      {R"(["/d", true, "M", 4])", std::nullopt},
      {R"({"shortcut":null})", std::nullopt},
      {R"({"shortcut":"true"})", std::nullopt},
      {R"({"shortcut":1})", std::nullopt},
      {R"({"folder":"/d","folder":"/d"})", std::nullopt},
      {R"({"folder":3})", std::nullopt},
      {R"({"preferredMonitor":false})", std::nullopt},
      {"\xEF\xBB\xBF{}", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"{} x", std::nullopt},
      {"{}{}", std::nullopt},
      {"null", std::nullopt},
      {"\"/d\"", std::nullopt},
      {"{\"folder\":\"/d\"", std::nullopt},
      {"[null, null, null, ]", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_preferences(c.text), c.expected) << c.text;
  // A NUL byte anywhere, even after a complete value.
  EXPECT_EQ(parse_preferences(std::string_view("{}\0junk", 7)), std::nullopt);
}

TEST(StateFile, InvalidUtf8PathFailsToEncodeAndWritesNothing) {
  TempDir dir;
  Preferences p{std::string("/bad\xFF"), true, std::nullopt};
  auto failed = write_preferences_file(dir / "desktop-settings.json", p);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->code, "SETTINGS_ENCODE");
  EXPECT_EQ(failed->message, "Settings could not be prepared. Try again.");
  EXPECT_TRUE(testing::list_folder(dir.path()).empty());
}

TEST(StateFile, RenameFailureKeepsTheTargetAndRemovesTheTemporaryFile) {
  TempDir dir;
  const std::string target = dir / "outputs.json";
  testing::write_file(target, "old");
  testing::ChattrGuard locked(target, "i");
  VELTO_SKIP_UNLESS_HELD(locked);
  auto failed = write_json_file(target, nlohmann::ordered_json::array());
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->code, "SETTINGS_WRITE");
  EXPECT_EQ(failed->message, "Velto could not update its settings. Your previous settings were retained.");
  EXPECT_EQ(testing::read_file(target), "old");
  EXPECT_EQ(testing::list_folder(dir.path()), std::vector<std::string>{"outputs.json"});
}

TEST(StateFile, TemporaryFileIsNamedFromTheClock) {
  TempDir dir;
  testing::FrozenClock frozen(1234);
  // A folder under the temporary name makes the create fail.
  ASSERT_EQ(testing::run_program({"mkdir", dir / "outputs.1234.tmp"}), 0);
  auto failed = write_json_file(dir / "outputs.json", nlohmann::ordered_json::array());
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message, "Velto cannot save its settings. Check available space and folder permissions.");
  EXPECT_FALSE(testing::exists(dir / "outputs.json"));
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  std::shared_ptr<DesktopState> make_state(Preferences p = {}) {
    return std::make_shared<DesktopState>(dir_.path(), DesktopState::Settings{p, false},
                                          std::vector<ErrorRecord>{}, DesktopState::History{});
  }
  void poison(DesktopState& state) {
    try {
      auto held = state.settings.lock();
      throw std::runtime_error("failed holder");
    } catch (const std::runtime_error&) {
    }
  }
  TempDir dir_;
};

TEST_F(SettingsStoreTest, SettersWriteTheFileThenMemory) {
  auto state = make_state();
  ASSERT_FALSE(store_output_folder(*state, "/data/out"));
  ASSERT_FALSE(store_shortcut_enabled(*state, false));
  ASSERT_FALSE(store_preferred_monitor(*state, std::string("DP-2")));
  ASSERT_FALSE(store_preferred_monitor(*state, std::nullopt));
  EXPECT_EQ(parse_preferences(testing::read_file(state->settings_path())),
            (Preferences{"/data/out", false, std::nullopt}));
  EXPECT_EQ(current_output_folder(*state).value(), "/data/out");
}

TEST_F(SettingsStoreTest, FailedWriteKeepsMemoryAndFile) {
  auto state = make_state(Preferences{"/old", true, std::nullopt});
  ASSERT_FALSE(store_output_folder(*state, "/old"));
  testing::ChattrGuard locked(dir_.path(), "i");
  VELTO_SKIP_UNLESS_HELD(locked);
  auto failed = store_output_folder(*state, "/new");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->code, "SETTINGS_WRITE");
  EXPECT_EQ(failed->message, "Velto cannot save its settings. Check available space and folder permissions.");
  EXPECT_EQ(current_output_folder(*state).value(), "/old");
}

TEST_F(SettingsStoreTest, PoisonedLockAnswersBusy) {
  auto state = make_state(Preferences{"/old", true, std::nullopt});
  poison(*state);
  auto failed = store_output_folder(*state, "/new");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->code, "SETTINGS_BUSY");
  EXPECT_EQ(failed->message, "Desktop settings are temporarily unavailable. Restart Velto.");
  auto lookup = current_output_folder(*state);
  ASSERT_FALSE(lookup.ok());
  EXPECT_EQ(lookup.error().code, "SETTINGS_BUSY");
  EXPECT_EQ(lookup.error().message, "Restart Velto and try again.");
  EXPECT_FALSE(testing::exists(state->settings_path()));
}

TEST_F(SettingsStoreTest, MissingEmptyOrRelativeFolderIsRequired) {
  for (std::optional<std::string> folder : {std::optional<std::string>(), std::optional<std::string>(""),
                                            std::optional<std::string>("relative/out")}) {
    auto state = make_state(Preferences{folder, true, std::nullopt});
    auto lookup = current_output_folder(*state);
    ASSERT_FALSE(lookup.ok());
    EXPECT_EQ(lookup.error().code, "FOLDER_REQUIRED");
    EXPECT_EQ(lookup.error().message, "Choose an output folder in Settings before saving a drawing.");
  }
}

}  // namespace
}  // namespace velto
