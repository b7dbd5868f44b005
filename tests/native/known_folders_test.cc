#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/desktop_state.h"
#include "core/platform.h"
#include "tests/native/test_support.h"

namespace velto {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// A data folder: the Windows-named variable when absolute, else the XDG
// variable when absolute, else a folder below the home folder.
struct DataFolderRule {
  std::optional<std::string> (KnownFolders::*folder)() const;
  const char* variable;
  const char* xdg;
  const char* below_home;
};

TEST(KnownFolders, DataFoldersFollowTheirVariableThenXdgThenHome) {
  const DataFolderRule rules[] = {
      {&KnownFolders::roaming_app_data, "APPDATA", "XDG_CONFIG_HOME", ".config"},
      {&KnownFolders::local_app_data, "LOCALAPPDATA", "XDG_DATA_HOME", ".local/share"},
  };
  const KnownFolders& folders = system_known_folders();
  for (const DataFolderRule& rule : rules) {
    TempDir home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    env.set(rule.variable, nullptr);
    env.set(rule.xdg, nullptr);
    auto folder = [&] { return (folders.*rule.folder)(); };
    EXPECT_EQ(folder(), home / rule.below_home) << rule.variable;
    env.set(rule.xdg, "relative/ignored");
    EXPECT_EQ(folder(), home / rule.below_home) << rule.variable;
    env.set(rule.xdg, "/xdg");
    EXPECT_EQ(folder(), "/xdg") << rule.variable;
    for (const char* ignored : {"", "relative/ignored"}) {
      env.set(rule.variable, ignored);
      EXPECT_EQ(folder(), "/xdg") << rule.variable << " " << ignored;
    }
    env.set(rule.variable, "/windows-named");
    EXPECT_EQ(folder(), "/windows-named") << rule.variable;
  }
}

TEST(KnownFolders, DocumentsFromUserDirsElseHomeDocuments) {
  TempDir home;
  ScopedEnv env;
  env.set("HOME", home.path().c_str());
  env.set("XDG_CONFIG_HOME", nullptr);
  const KnownFolders& folders = system_known_folders();
  EXPECT_EQ(folders.documents(), home / "Documents");
  ASSERT_EQ(testing::run_program({"mkdir", home / ".config"}), 0);
  testing::write_file(home / ".config/user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(folders.documents(), home / "Dokumente");
}

TEST(KnownFolders, FirstStartInAnEmptyHome) {
  TempDir home;
  ScopedEnv env;
  env.set("HOME", home.path().c_str());
  env.set("APPDATA", nullptr);
  env.set("XDG_CONFIG_HOME", nullptr);
  auto loaded = load_desktop_state(system_known_folders());
  ASSERT_TRUE(loaded.ok());
  EXPECT_TRUE(loaded.value()->issues.snapshot().empty());
  EXPECT_TRUE(testing::exists(home / ".config/com.sarn.desktop/desktop-settings.json"));
  EXPECT_TRUE(testing::exists(home / "Documents/Velto/Outputs"));
  EXPECT_FALSE(testing::exists(home / ".config/com.sarn.desktop/outputs.json"));
}

}  // namespace
}  // namespace velto
