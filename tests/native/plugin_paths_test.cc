#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/plugins/plugin_paths.h"
#include "tests/native/plugin_fixture.h"
#include "tests/native/test_support.h"

namespace velto::plugins {
namespace {

using testing::PluginHome;

std::vector<std::string> sorted(std::vector<std::string> list) {
  std::sort(list.begin(), list.end());
  return list;
}

struct FolderCase {
  const char* velto;  // null: unset
  const char* sarn;
  const char* appdata;
  bool roaming_known;
  const char* expected;  // "<roaming>" stands for the application data folder's rule
};

TEST(PluginPaths, PluginsFolderFromOverridesAppdataThenApplicationData) {
  const std::string from_app_data = "/roaming/com.sarn.desktop/Autodesk/ApplicationPlugins";
  const FolderCase cases[] = {
      {" /d/Plugins ", "/sarn", "/appdata", true, "/d/Plugins"},
      {"/d/Plugins/", nullptr, nullptr, true, "/d/Plugins/"},
      {" \t ", "/sarn", "/appdata", true, "/appdata/Autodesk/ApplicationPlugins"},
      {nullptr, " /sarn ", "/appdata", true, "/sarn"},
      {nullptr, nullptr, " /appdata\n", true, "/appdata/Autodesk/ApplicationPlugins"},
      {nullptr, nullptr, "  ", true, "<roaming>"},
      {nullptr, nullptr, nullptr, true, "<roaming>"},
      {"\u00A0/wide\u3000", nullptr, nullptr, true, "/wide"},
      // Relative values would land the bundles below the working folder.
      {"relative/plugins", "/sarn", "/appdata", true, "/sarn"},
      {nullptr, "relative", "/appdata", true, "/appdata/Autodesk/ApplicationPlugins"},
      {nullptr, nullptr, "relative", true, "<roaming>"},
      {"/bad\xff", "/sarn", nullptr, true, "/sarn"},
  };
  for (const FolderCase& c : cases) {
    PluginHome home;
    testing::ScopedEnv env;
    env.set("VELTO_AUTODESK_PLUGINS_DIR", c.velto);
    env.set("SARN_AUTODESK_PLUGINS_DIR", c.sarn);
    env.set("APPDATA", c.appdata);
    home.folders().roaming = "/roaming";
    Result<std::string> folder = autodesk_plugins_dir(home.app(), home.folders());
    ASSERT_TRUE(folder.ok()) << (c.velto ? c.velto : "-");
    EXPECT_EQ(folder.value(), std::string(c.expected) == "<roaming>" ? from_app_data : c.expected)
        << (c.velto ? c.velto : "-");
    EXPECT_EQ(home.issue_count(), 0u);
  }
}

TEST(PluginPaths, AnUnresolvableFolderIsReportedOnEveryCall) {
  PluginHome home;
  testing::ScopedEnv env;
  env.set("VELTO_AUTODESK_PLUGINS_DIR", nullptr);
  env.set("APPDATA", nullptr);
  home.folders().roaming.reset();
  for (size_t call = 1; call <= 2; ++call) {
    Result<std::string> folder = autodesk_plugins_dir(home.app(), home.folders());
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error().code, "PLUGIN_PATH");
    EXPECT_EQ(folder.error().message, "The application data folder could not be resolved for Autodesk ApplicationPlugins.");
    EXPECT_EQ(home.issue_count(), call);
    EXPECT_EQ(home.last_issue(), folder.error());
  }
}

TEST(PluginPaths, TheAutodeskFolderIsTheParent) {
  EXPECT_EQ(autodesk_folder_of("/a/Autodesk/ApplicationPlugins"), "/a/Autodesk");
  EXPECT_EQ(autodesk_folder_of("/a/Autodesk/ApplicationPlugins/"), "/a/Autodesk");
  EXPECT_EQ(autodesk_folder_of("/Plugins"), "/");
  EXPECT_EQ(autodesk_folder_of("/"), std::nullopt);
}

TEST(PluginPaths, SupportFoldersOfEveryProductNamedAutocad) {
  PluginHome home;
  std::vector<std::string> expected = {
      home.add_support("AutoCAD 2025", "R25.0", "enu"),
      home.add_support("My AutoCAD Backup", "R24.0", "enu"),
      home.add_support("autocad lt 2024", "R24.0", "deu"),
      home.add_support("AutoCAD 2025", "R25.0", "fra"),
  };
  home.add_support("3ds Max 2025", "R1", "enu");
  testing::make_folders(home.root() + "/Autodesk/AutoCAD 2025/R25.0/jpn");  // a language without Support
  testing::make_folders(home.root() + "/Autodesk/AutoCAD 2025/R25.0/kor");
  testing::write_file(home.root() + "/Autodesk/AutoCAD 2025/R25.0/kor/Support", "a file");
  testing::write_file(home.root() + "/Autodesk/AutoCAD 2023", "a file named like a product");
  testing::write_file(home.root() + "/Autodesk/AutoCAD 2025/notes.txt", "not a release");

  FsResult<std::vector<std::string>> found = autocad_support_folders(system_file_ops(), home.root() + "/Autodesk");
  ASSERT_TRUE(found.ok()) << found.error().text;
  EXPECT_EQ(sorted(found.value()), sorted(expected));

  found = autocad_support_folders(system_file_ops(), home.root() + "/NoAutodesk");
  ASSERT_TRUE(found.ok());
  EXPECT_TRUE(found.value().empty());
}

TEST(PluginPaths, StartupTargetsOfEveryLanguageWithScripts) {
  PluginHome home;
  std::vector<std::string> expected = {
      home.add_max_language("2025 - 64bit", "ENU"),
      home.add_max_language("2024 - 64bit", "ENU"),
  };
  testing::make_folders(home.root() + "/local/Autodesk/3dsMax/2024 - 64bit/ENU/scripts/startup");
  testing::make_folders(home.root() + "/local/Autodesk/3dsMax/2025 - 64bit/FRA");  // no scripts
  testing::write_file(home.root() + "/local/Autodesk/3dsMax/notes.txt", "not a version");
  EXPECT_EQ(sorted(max_startup_script_targets(system_file_ops(), home.folders())), sorted(expected));
  EXPECT_EQ(expected[0], home.root() + "/local/Autodesk/3dsMax/2025 - 64bit/ENU/scripts/startup/Velto3dsMax.ms");

  home.folders().local.reset();
  EXPECT_TRUE(max_startup_script_targets(system_file_ops(), home.folders()).empty());
  home.folders().local = home.root() + "/elsewhere";
  EXPECT_TRUE(max_startup_script_targets(system_file_ops(), home.folders()).empty());
}

}  // namespace
}  // namespace velto::plugins
