#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/command_contract.h"
#include "core/desktop_status.h"
#include "desktop/plugins/acaddoc_hooks.h"
#include "desktop/plugins/embedded_plugin_files.h"
#include "desktop/plugins/plugin_commands.h"
#include "desktop/plugins/plugin_paths.h"
#include "tests/native/plugin_fixture.h"
#include "tests/native/shell_doubles.h"
#include "tests/native/test_support.h"

namespace velto::plugins {
namespace {

using Json = nlohmann::ordered_json;
using testing::FaultyFileOps;
using testing::PluginHome;

constexpr const char* kInstallAutocad =
    "Plugin installation or update did not finish. Close AutoCAD, check folder permissions, and retry. ";
constexpr const char* kRemoveAutocad =
    "Plugin removal did not finish. Close AutoCAD, check folder permissions, and retry. ";
constexpr const char* kInstallMax =
    "Plugin installation or update did not finish. Close 3ds Max, check folder permissions, and retry. ";
constexpr const char* kRemoveMax = "Plugin removal did not finish. Close 3ds Max, check folder permissions, and retry. ";

size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class PluginCommandsTest : public ::testing::Test {
 protected:
  PluginCommandsTest() {
    for (const char* product : {"AutoCAD 2025", "AutoCAD 2024", "AutoCAD LT 2025"})
      supports_.push_back(home_.add_support(product, "R1", "enu"));
    targets_ = {home_.add_max_language("2025 - 64bit", "ENU"), home_.add_max_language("2024 - 64bit", "DEU")};
  }
  Json status() { return plugin_status(home_.app(), home_.platform()).value(); }
  Result<Json> install(std::string_view id) { return install_plugin(home_.app(), home_.platform(), id); }
  Result<Json> remove(std::string_view id) { return remove_plugin(home_.app(), home_.platform(), id); }
  // The answer is the failure `code` with `message`, kept as the last issue.
  void expect_failure(const Result<Json>& answer, const std::string& code, const std::string& message) {
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().code, code);
    EXPECT_EQ(answer.error().message, message);
    EXPECT_EQ(home_.last_issue(), answer.error());
  }
  void expect_bundle(const std::string& bundle, PluginFileTable table) {
    for (const EmbeddedPluginFile& file : table)
      EXPECT_EQ(testing::read_file(bundle + "/" + std::string(file.relative_name)), file.bytes) << file.relative_name;
  }
  PluginHome home_;
  std::vector<std::string> supports_;
  std::vector<std::string> targets_;
};

TEST_F(PluginCommandsTest, InstallStatusRemoveStatusForBothPlugins) {
  Json nothing = status();
  testing::write_file(supports_[0] + "/acaddoc.lsp", "(princ)");

  Result<Json> answer = install("autocad");
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_EQ(answer.value(), status());
  Json autocad = answer.value()["autocad"];
  EXPECT_EQ(autocad["installed"], true);
  EXPECT_EQ(autocad["updateAvailable"], false);
  EXPECT_EQ(autocad["version"], std::string(available_autocad_version()));
  expect_bundle(home_.autocad_bundle(), autocad_plugin_files());
  for (const std::string& support : supports_)
    EXPECT_EQ(count_of(testing::read_file(support + "/acaddoc.lsp"), std::string(kHookBegin)), 1u) << support;

  answer = install("3dsmax");
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_EQ(answer.value()["3dsmax"]["installed"], true);
  EXPECT_EQ(answer.value()["3dsmax"]["updateAvailable"], false);
  expect_bundle(home_.max_bundle(), max_plugin_files());
  for (const std::string& target : targets_) EXPECT_EQ(testing::read_file(target), max_script_bytes());

  ASSERT_TRUE(remove("autocad").ok());
  answer = remove("3dsmax");
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_EQ(answer.value(), nothing);
  EXPECT_EQ(testing::read_file(supports_[0] + "/acaddoc.lsp"), "(princ)\n\n");
  EXPECT_EQ(testing::read_file(supports_[1] + "/acaddoc.lsp"), "\n\n");
  for (const std::string& target : targets_) EXPECT_FALSE(testing::exists(target));
  EXPECT_EQ(testing::list_folder(home_.plugins()), std::vector<std::string>{});
  EXPECT_TRUE(testing::leftovers_below(home_.root()).empty());
  EXPECT_EQ(home_.issue_count(), 0u);
}

TEST_F(PluginCommandsTest, OnlyTheExactIdsAreSupported) {
  size_t issues = 0;
  for (const char* id : {"AutoCAD", " autocad", "autocad ", "3DSMAX", "3ds Max", ""}) {
    expect_failure(install(id), "PLUGIN_UNSUPPORTED", "This plugin is not supported in this build.");
    expect_failure(remove(id), "PLUGIN_UNSUPPORTED", "This plugin is not supported in this build.");
    EXPECT_EQ(home_.issue_count(), issues += 2);
  }
  EXPECT_EQ(testing::list_folder(home_.plugins()), std::vector<std::string>{});
}

TEST_F(PluginCommandsTest, AnUnresolvablePluginsFolderAnswersItsRecord) {
  testing::ScopedEnv env;
  env.set("VELTO_AUTODESK_PLUGINS_DIR", nullptr);
  env.set("APPDATA", nullptr);
  home_.folders().roaming.reset();
  std::vector<Result<Json>> answers = {plugin_status(home_.app(), home_.platform()), install("autocad"),
                                       remove("nonsense")};
  for (const Result<Json>& answer : answers) ASSERT_FALSE(answer.ok());
  for (const Result<Json>& answer : answers) EXPECT_EQ(answer.error().code, "PLUGIN_PATH");
  EXPECT_EQ(home_.issue_count(), 3u);
}

TEST_F(PluginCommandsTest, ReinstallingKeepsTheUsersExtraFile) {
  ASSERT_TRUE(install("autocad").ok());
  testing::write_file(home_.autocad_bundle() + "/Contents/notes.txt", "mine");
  testing::write_file(home_.autocad_bundle() + "/Contents/SarnAutoCAD.lsp", "edited");
  EXPECT_EQ(status()["autocad"]["updateAvailable"], true);
  ASSERT_TRUE(install("autocad").ok());
  EXPECT_EQ(testing::read_file(home_.autocad_bundle() + "/Contents/notes.txt"), "mine");
  EXPECT_EQ(status()["autocad"]["updateAvailable"], false);
}

TEST_F(PluginCommandsTest, AFileNamedContentsStopsTheInstallWithTheSystemsText) {
  testing::make_folders(home_.autocad_bundle());
  testing::write_file(home_.autocad_bundle() + "/Contents", "in the way");
  expect_failure(install("autocad"), "PLUGIN_INSTALL", std::string(kInstallAutocad) + "File exists");
  EXPECT_EQ(testing::read_file(home_.autocad_bundle() + "/Contents"), "in the way");
}

TEST_F(PluginCommandsTest, AUtf16AcaddocRefusesInstallAndRemovalBeforeAnyChange) {
  ASSERT_TRUE(install("autocad").ok());
  testing::write_file(supports_[2] + "/acaddoc.lsp", "\xFE\xFF");
  auto before = testing::files_below(home_.root());
  const std::string refusal =
      "UTF-16 acaddoc.lsp is not supported for automatic hook edits. Preserve the file and configure plugin loading "
      "manually.";
  expect_failure(install("autocad"), "PLUGIN_INSTALL", kInstallAutocad + refusal);
  expect_failure(remove("autocad"), "PLUGIN_REMOVE", kRemoveAutocad + refusal);
  EXPECT_EQ(testing::files_below(home_.root()), before);
}

TEST_F(PluginCommandsTest, RemovingCutsHooksLeftWithoutABundle) {
  ASSERT_TRUE(remove("autocad").ok());  // nothing installed
  testing::write_file(supports_[1] + "/acaddoc.lsp", "(princ)" + hook_block("/old/ApplicationPlugins"));
  ASSERT_TRUE(remove("autocad").ok());
  EXPECT_EQ(testing::read_file(supports_[1] + "/acaddoc.lsp"), "(princ)\n\n");
}

TEST_F(PluginCommandsTest, AFailedCleanupLeavesThePluginDisabledAndSaysWhere) {
  ASSERT_TRUE(install("autocad").ok());
  FaultyFileOps ops;
  ops.fail_when = [](const std::string& change) { return change.starts_with("remove_tree "); };
  Result<Json> answer = remove_plugin(home_.app(), home_.platform(ops), "autocad");
  ASSERT_FALSE(answer.ok());
  std::vector<std::string> left = testing::leftovers_below(home_.plugins());
  ASSERT_EQ(left.size(), 1u);
  expect_failure(answer, "PLUGIN_REMOVE",
                 std::string(kRemoveAutocad) +
                     "The plugin was disabled and its startup hooks removed, but backup cleanup did not finish: "
                     "injected fault. Remaining files are in " +
                     left[0] + ".");
  EXPECT_EQ(status()["autocad"]["present"], false);
  EXPECT_EQ(testing::read_file(left[0] + "/PackageContents.xml"), autocad_plugin_files()[0].bytes);
}

TEST_F(PluginCommandsTest, AFileAtTheBundlePathIsNeverDeletedByRemoval) {
  testing::write_file(home_.max_bundle(), "a user's file");
  expect_failure(remove("3dsmax"), "PLUGIN_REMOVE", std::string(kRemoveMax) + "Not a directory");
  EXPECT_EQ(testing::read_file(home_.max_bundle()), "a user's file");

  testing::write_file(home_.autocad_bundle(), "another file");
  Result<Json> answer = remove("autocad");
  ASSERT_FALSE(answer.ok());
  std::vector<std::string> left = testing::leftovers_below(home_.plugins());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(testing::read_file(left[0]), "another file");
}

TEST_F(PluginCommandsTest, AFailedInstallKeepsALinkWhoseTargetIsGone) {
  // A bundle linked from a drive that is not mounted: no bundle, but the
  // user's link, which the rollback must not take for the install's own.
  testing::make_folders(home_.plugins());
  const std::string target = home_.root() + "/unmounted/SarnAutoCAD.bundle";
  ASSERT_EQ(::symlink(target.c_str(), home_.autocad_bundle().c_str()), 0);
  expect_failure(install("autocad"), "PLUGIN_INSTALL", std::string(kInstallAutocad) + "File exists");
  struct stat info {};
  ASSERT_EQ(::lstat(home_.autocad_bundle().c_str(), &info), 0) << "the link was removed";
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_TRUE(testing::leftovers_below(home_.plugins()).empty());
}

TEST_F(PluginCommandsTest, MaxInstallWithoutUserFoldersWritesTheBundleOnly) {
  home_.folders().local = home_.root() + "/no-local-data";
  Result<Json> answer = install("3dsmax");
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer.value()["3dsmax"]["installed"], true);
  for (const std::string& target : targets_) EXPECT_FALSE(testing::exists(target));
}

TEST_F(PluginCommandsTest, MaxStartupCopiesAreBestEffort) {
  testing::make_folders(targets_[0].substr(0, targets_[0].rfind('/')));
  testing::write_file(targets_[0], "a read-only copy");
  ::chmod(targets_[0].c_str(), 0444);
  std::string elsewhere = home_.root() + "/local/Velto3dsMax.ms";
  testing::write_file(elsewhere, "a copy the user placed");

  Result<Json> answer = install("3dsmax");
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer.value()["3dsmax"]["updateAvailable"], false);
  EXPECT_EQ(testing::read_file(targets_[0]), "a read-only copy");
  EXPECT_EQ(testing::read_file(targets_[1]), max_script_bytes());

  ASSERT_TRUE(remove("3dsmax").ok());
  EXPECT_FALSE(testing::exists(targets_[1]));
  EXPECT_EQ(testing::read_file(elsewhere), "a copy the user placed");
}

TEST_F(PluginCommandsTest, AReadOnlyMaxManifestStopsTheInstall) {
  testing::make_folders(home_.max_bundle());
  testing::write_file(home_.max_bundle() + "/PackageContents.xml", "old");
  ::chmod((home_.max_bundle() + "/PackageContents.xml").c_str(), 0444);
  expect_failure(install("3dsmax"), "PLUGIN_INSTALL", std::string(kInstallMax) + "The target file is read-only.");
  EXPECT_EQ(testing::read_file(home_.max_bundle() + "/PackageContents.xml"), "old");
}

TEST_F(PluginCommandsTest, AFailedMaxWriteLeavesNoTruncatedFile) {
  testing::make_folders(home_.max_bundle() + "/Contents");
  testing::write_file(home_.max_bundle() + "/Contents/Velto3dsMax.ms", "-- the previous script\n");
  FaultyFileOps ops;
  ops.fail_when = [](const std::string& change) { return change.starts_with("flush "); };
  Result<Json> answer = install_plugin(home_.app(), home_.platform(ops), "3dsmax");
  expect_failure(answer, "PLUGIN_INSTALL", std::string(kInstallMax) + "injected fault");
  EXPECT_FALSE(testing::exists(home_.max_bundle() + "/PackageContents.xml"));
  EXPECT_EQ(testing::read_file(home_.max_bundle() + "/Contents/Velto3dsMax.ms"), "-- the previous script\n");
  EXPECT_TRUE(testing::leftovers_below(home_.root()).empty());
}

TEST_F(PluginCommandsTest, AnImmutableSupportFolderFailsTheInstallAndPutsAllBack) {
  ASSERT_TRUE(install("autocad").ok());
  ASSERT_TRUE(remove("autocad").ok());
  testing::write_file(supports_[0] + "/acaddoc.lsp", "(princ)");
  FsResult<std::vector<std::string>> found = autocad_support_folders(system_file_ops(), home_.root() + "/Autodesk");
  ASSERT_TRUE(found.ok());
  std::string last = found.value().back();  // written last, so the others are put back
  auto before = testing::files_below(home_.root());
  Json status_before = status();
  Result<Json> answer(ErrorRecord{});
  {
    testing::ChattrGuard immutable(last, "i");
    VELTO_SKIP_UNLESS_HELD(immutable);
    answer = install("autocad");
  }
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().code, "PLUGIN_INSTALL");
  EXPECT_TRUE(answer.error().message.starts_with(std::string(kInstallAutocad) + "Could not update " + last +
                                                 "/acaddoc.lsp: Operation not permitted"))
      << answer.error().message;
  EXPECT_TRUE(answer.error().message.ends_with(". Previous startup files restored. Previous plugin state restored."))
      << answer.error().message;
  EXPECT_EQ(testing::files_below(home_.root()), before);
  EXPECT_EQ(status(), status_before);
  EXPECT_TRUE(testing::leftovers_below(home_.root()).empty());
}

TEST_F(PluginCommandsTest, TheDesktopStatusRunsThePluginStatusAndKeepsItsFailure) {
  testing::ScopedEnv env;
  env.set("VELTO_AUTODESK_PLUGINS_DIR", nullptr);
  env.set("APPDATA", nullptr);
  home_.folders().roaming.reset();
  BuildFacts facts;
  facts.version = "0.1.50";
  facts.run_plugin_status = [this] { plugin_status(home_.app(), home_.platform()); };
  for (size_t call = 1; call <= 2; ++call) {
    Result<Json> answer = desktop_status(home_.app(), facts);
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer.value()["issues"].size(), call);
    EXPECT_EQ(answer.value()["issues"].back()["code"], "PLUGIN_PATH");
  }
}

TEST_F(PluginCommandsTest, TheCommandsAnswerThroughTheDispatcher) {
  testing::ScopedEnv env;  // the commands use this system's folders
  env.set("LOCALAPPDATA", (home_.root() + "/local").c_str());
  testing::NoOpener opener;
  testing::NoLauncher launcher;
  testing::FakeShell shell;
  AppHandle app(&shell);
  Dispatcher dispatcher(program_commands(CommandServices{opener, launcher, nullptr}), app, shell);
  auto run = [&](const std::string& name, Json args) {
    Invocation invocation;
    auto responder = std::make_shared<testing::RecordingResponder>();
    invocation.name = name;
    invocation.args = std::make_shared<const Json>(std::move(args));
    invocation.responder = responder;
    invocation.window_label = "main";
    EXPECT_TRUE(dispatcher.dispatch(std::move(invocation))) << name;
    return responder->wait().value_or(std::make_pair(false, Json()));
  };
  auto [ok, value] = run("plugin_status", Json::object());
  EXPECT_TRUE(ok);
  EXPECT_EQ(value, status());
  std::tie(ok, value) = run("install_plugin", Json::object());
  EXPECT_FALSE(ok);
  EXPECT_TRUE(value.is_string());  // a missing id is refused before the body runs
  std::tie(ok, value) = run("remove_plugin", Json{{"id", nullptr}});
  EXPECT_TRUE(value.is_string());
  std::tie(ok, value) = run("install_plugin", Json{{"id", " autocad"}});
  EXPECT_EQ(value["code"], "PLUGIN_UNSUPPORTED");
  std::tie(ok, value) = run("install_plugin", Json{{"id", "3dsmax"}});
  EXPECT_TRUE(ok);
  EXPECT_EQ(value["3dsmax"]["installed"], true);
  std::tie(ok, value) = run("remove_plugin", Json{{"id", "3dsmax"}});
  EXPECT_EQ(value["3dsmax"]["present"], false);
}

}  // namespace
}  // namespace velto::plugins
