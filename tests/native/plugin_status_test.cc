#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "desktop/plugins/acaddoc_hooks.h"
#include "desktop/plugins/embedded_plugin_files.h"
#include "desktop/plugins/plugin_status.h"
#include "tests/native/plugin_fixture.h"
#include "tests/native/test_support.h"

namespace velto::plugins {
namespace {

using Json = nlohmann::ordered_json;
using testing::PluginHome;

void write_table(const std::string& bundle, PluginFileTable table) {
  for (const EmbeddedPluginFile& file : table) {
    std::string path = bundle + "/" + std::string(file.relative_name);
    testing::make_folders(path.substr(0, path.rfind('/')));
    testing::write_file(path, std::string(file.bytes));
  }
}

std::string embedded_manifest_version() {
  return manifest_version(autocad_plugin_files()[0].bytes).value_or("(none)");
}

class PluginStatusTest : public ::testing::Test {
 protected:
  Json autocad() { return plugins_status(system_file_ops(), home_.plugins())["autocad"]; }
  Json max() { return plugins_status(system_file_ops(), home_.plugins())["3dsmax"]; }
  PluginHome home_;
};

TEST_F(PluginStatusTest, NothingInstalled) {
  std::string fields = R"("availableVersion":")" + std::string(available_autocad_version()) +
                       R"(","bundlePath":")" + home_.autocad_bundle() +
                       R"(","id":"autocad","installed":false,"present":false,"updateAvailable":false,"version":null)";
  std::string expected = R"({"3dsmax":{"installed":false,"path":")" + home_.max_bundle() +
                         R"(","present":false,"updateAvailable":false},"autocad":{"autocad":{)" + fields + "}," +
                         fields + "}}";
  EXPECT_EQ(plugins_status(system_file_ops(), home_.plugins()).dump(), expected);
}

TEST_F(PluginStatusTest, TheEmbeddedManifestCarriesTheProgramsVersion) {
  EXPECT_EQ(embedded_manifest_version(), available_autocad_version());
  EXPECT_EQ(std::string(autocad_plugin_files()[0].relative_name), "PackageContents.xml");
}

TEST_F(PluginStatusTest, SomethingAtTheBundlePathIsPresentButNotInstalled) {
  testing::make_folders(home_.autocad_bundle());
  testing::make_folders(home_.max_bundle());
  for (const Json& entry : {autocad(), max()}) {
    EXPECT_EQ(entry["installed"], false);
    EXPECT_EQ(entry["present"], true);
    EXPECT_EQ(entry["updateAvailable"], true);
  }
  EXPECT_TRUE(autocad()["version"].is_null());

  PluginHome other;
  testing::write_file(other.autocad_bundle(), "a file named like the bundle");
  Json entry = plugins_status(system_file_ops(), other.plugins())["autocad"];
  EXPECT_EQ(entry["present"], true);
  EXPECT_EQ(entry["installed"], false);
  EXPECT_EQ(entry["updateAvailable"], true);
}

TEST_F(PluginStatusTest, AnInstalledBundleIsCurrentOnlyWithEveryHookInPlace) {
  std::string with_hook = home_.add_support("AutoCAD 2025", "R25.0", "enu");
  std::string without = home_.add_support("AutoCAD 2024", "R24.0", "enu");
  write_table(home_.autocad_bundle(), autocad_plugin_files());
  testing::write_file(with_hook + "/acaddoc.lsp", "(princ)" + hook_block(home_.plugins()).value());

  Json entry = autocad();
  EXPECT_EQ(entry["installed"], true);
  EXPECT_EQ(entry["updateAvailable"], true);  // no acaddoc.lsp in one Support folder
  EXPECT_EQ(entry["version"], embedded_manifest_version());
  EXPECT_EQ(entry["autocad"]["updateAvailable"], true);

  // Markers in the wrong order still count: the installer refuses such a file.
  testing::write_file(without + "/acaddoc.lsp", std::string(kHookEnd) + "\n" + std::string(kHookBegin) + "\n");
  EXPECT_EQ(autocad()["updateAvailable"], false);

  std::string program = home_.autocad_bundle() + "/Contents/SarnAutoCAD.lsp";
  testing::write_file(program, testing::read_file(program) + ";; edited\r\n");
  entry = autocad();
  EXPECT_EQ(entry["updateAvailable"], true);
  EXPECT_EQ(entry["installed"], true);
  EXPECT_EQ(entry["version"], embedded_manifest_version());
}

TEST_F(PluginStatusTest, ManifestVersions) {
  struct Case {
    std::string manifest;
    std::optional<std::string> version;
  };
  const Case cases[] = {
      {R"(<ApplicationPackage AppVersion="1.2.3" Name="x">)", "1.2.3"},
      {R"(<ApplicationPackage Name="x">)", std::nullopt},
      {"<A AppVersion=\"1.2.3\" N=\"\xff\">", std::nullopt},  // not UTF-8
      {R"(<A AppVersion="">)", ""},
      {R"(<A AppVersion="1.0 <B AppVersion="2.0">)", "1.0 <B "},
      {R"(<A AppVersion=1.2.3>)", std::nullopt},
      {"<A AppVersion=\"7.7", "7.7"},
  };
  testing::make_folders(home_.autocad_bundle());
  for (const Case& c : cases) {
    testing::write_file(home_.autocad_bundle() + "/PackageContents.xml", c.manifest);
    Json version = autocad()["version"];
    EXPECT_EQ(version, c.version ? Json(*c.version) : Json(nullptr)) << c.manifest;
  }
}

TEST_F(PluginStatusTest, MaxLooksOnlyAtItsBundle) {
  std::string target = home_.add_max_language("2025 - 64bit", "ENU");
  write_table(home_.max_bundle(), max_plugin_files());
  Json entry = max();
  EXPECT_EQ(entry["installed"], true);
  EXPECT_EQ(entry["present"], true);
  EXPECT_FALSE(testing::exists(target));
  EXPECT_EQ(entry["updateAvailable"], false);  // the start-up copy is not looked at
  EXPECT_EQ(entry["path"], home_.max_bundle());

  std::string script = home_.max_bundle() + "/Contents/Velto3dsMax.ms";
  testing::write_file(script, testing::read_file(script) + "-- edited\n");
  EXPECT_EQ(max()["updateAvailable"], true);

  std::filesystem::remove(script);
  entry = max();
  EXPECT_EQ(entry["installed"], false);
  EXPECT_EQ(entry["present"], true);
  EXPECT_EQ(entry["updateAvailable"], true);
}

}  // namespace
}  // namespace velto::plugins
