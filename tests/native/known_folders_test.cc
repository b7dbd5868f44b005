#include <string>

#include <gtest/gtest.h>

#include "core/desktop_state.h"
#include "core/platform.h"
#include "tests/native/test_support.h"

namespace velto {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

TEST(KnownFolders, RoamingDataFollowsAppdataThenXdgThenHome) {
  TempDir home;
  ScopedEnv env;
  env.set("HOME", home.path().c_str());
  env.set("APPDATA", nullptr);
  env.set("XDG_CONFIG_HOME", nullptr);
  const KnownFolders& folders = system_known_folders();
  EXPECT_EQ(folders.roaming_app_data(), home / ".config");
  env.set("XDG_CONFIG_HOME", "relative/ignored");
  EXPECT_EQ(folders.roaming_app_data(), home / ".config");
  env.set("XDG_CONFIG_HOME", "/xdg/config");
  EXPECT_EQ(folders.roaming_app_data(), "/xdg/config");
  env.set("APPDATA", "/roaming");
  EXPECT_EQ(folders.roaming_app_data(), "/roaming");
}

TEST(KnownFolders, LocalDataFollowsAbsoluteLocalappdataThenXdgThenHome) {
  TempDir home;
  ScopedEnv env;
  env.set("HOME", home.path().c_str());
  env.set("LOCALAPPDATA", nullptr);
  env.set("XDG_DATA_HOME", nullptr);
  const KnownFolders& folders = system_known_folders();
  EXPECT_EQ(folders.local_app_data(), home / ".local/share");
  env.set("XDG_DATA_HOME", "/xdg/data");
  EXPECT_EQ(folders.local_app_data(), "/xdg/data");
  for (const char* ignored : {"", "relative/local"}) {
    env.set("LOCALAPPDATA", ignored);
    EXPECT_EQ(folders.local_app_data(), "/xdg/data") << ignored;
  }
  env.set("LOCALAPPDATA", "/local");
  EXPECT_EQ(folders.local_app_data(), "/local");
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
