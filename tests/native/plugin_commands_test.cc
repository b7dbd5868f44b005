#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/command_contract.h"
#include "core/desktop_state.h"
#include "core/desktop_status.h"
#include "desktop/plugins/acaddoc_hooks.h"
#include "desktop/plugins/embedded_plugin_files.h"
#include "desktop/plugins/plugin_commands.h"
#include "desktop/plugins/plugin_paths.h"
#include "desktop/settings/utf8.h"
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

// The string literal that starts with the double quote at `at`, read as
// AutoLISP reads it (\\ \" \e \n \r \t and octal \nnn); `at` ends after
// its closing quote. Nothing when it is not one.
std::optional<std::string> read_lisp_string(std::string_view text, size_t& at) {
  if (at >= text.size() || text[at] != '"') return std::nullopt;
  std::string value;
  for (++at; at < text.size(); ++at) {
    char c = text[at];
    if (c == '"') {
      ++at;
      return value;
    }
    if (c != '\\') {
      value += c;
      continue;
    }
    if (++at == text.size()) return std::nullopt;
    c = text[at];
    if (c >= '0' && c <= '7') {
      int code = 0;
      for (int digits = 0; digits < 3 && at < text.size() && text[at] >= '0' && text[at] <= '7'; ++digits, ++at)
        code = code * 8 + (text[at] - '0');
      value += static_cast<char>(code);
      --at;
      continue;
    }
    switch (c) {
      case 'e': value += '\x1B'; break;
      case 'n': value += '\n'; break;
      case 'r': value += '\r'; break;
      case 't': value += '\t'; break;
      default: value += c;  // \\ and \"
    }
  }
  return std::nullopt;
}

// Whether `text` is exactly `prefix`, a string literal, `middle`, a string
// literal and `suffix`, both literals reading as `value`.
bool loads(std::string_view text, std::string_view prefix, std::string_view middle, std::string_view suffix,
           const std::string& value) {
  if (!text.starts_with(prefix)) return false;
  size_t at = prefix.size();
  if (read_lisp_string(text, at) != value || text.substr(at, middle.size()) != middle) return false;
  at += middle.size();
  return read_lisp_string(text, at) == value && text.substr(at) == suffix;
}

// Runs `call` (true when its answer is the expected one); true when it
// answered so within a second by the steady clock. Says what went wrong on
// the error stream, as it runs in a child process.
template <typename Call>
bool answers_within_a_second(const char* what, Call call) {
  auto start = std::chrono::steady_clock::now();
  bool expected = call();
  auto took = std::chrono::steady_clock::now() - start;
  if (!expected) std::fprintf(stderr, "%s: unexpected answer\n", what);
  if (took >= std::chrono::seconds(1))
    std::fprintf(stderr, "%s: took %lld ms\n", what,
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  return expected && took < std::chrono::seconds(1);
}

// A command through the dispatcher, as the page sends it: {ok, value}.
std::pair<bool, Json> dispatch(Dispatcher& dispatcher, const std::string& name, Json args) {
  Invocation invocation;
  auto responder = std::make_shared<testing::RecordingResponder>();
  invocation.name = name;
  invocation.args = std::make_shared<const Json>(std::move(args));
  invocation.responder = responder;
  invocation.window_label = "main";
  EXPECT_TRUE(dispatcher.dispatch(std::move(invocation))) << name;
  return responder->wait().value_or(std::make_pair(false, Json()));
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
  testing::write_file(supports_[1] + "/acaddoc.lsp", "(princ)" + hook_block("/old/ApplicationPlugins").value());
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

TEST_F(PluginCommandsTest, AFileAtABundlePathFailsTheRemovalBeforeAnyChange) {
  testing::write_file(supports_[0] + "/acaddoc.lsp", "(princ)" + hook_block(home_.plugins()).value());
  struct Case {
    const char* id;
    std::string bundle;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"3dsmax", home_.max_bundle(), std::string(kRemoveMax) + "Not a directory"},
      {"autocad", home_.autocad_bundle(),
       std::string(kRemoveAutocad) + "Something other than a folder is at " + home_.autocad_bundle() + "."},
  };
  for (const Case& c : cases) {
    testing::write_file(c.bundle, "a user's file");
    auto before = testing::files_below(home_.root());
    expect_failure(remove(c.id), "PLUGIN_REMOVE", c.message);
    EXPECT_EQ(testing::files_below(home_.root()), before) << c.id;
    EXPECT_TRUE(testing::leftovers_below(home_.root()).empty()) << c.id;
  }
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

TEST_F(PluginCommandsTest, MaxRemovalDeletesEveryCopyItCanThenNamesThoseLeft) {
  targets_.push_back(home_.add_max_language("2023 - 64bit", "ENU"));
  ASSERT_TRUE(install("3dsmax").ok());
  FaultyFileOps ops;
  ops.fail_when = [this](const std::string& change) {
    return change == "remove_file " + targets_[0] || change == "remove_file " + targets_[2];
  };
  expect_failure(remove_plugin(home_.app(), home_.platform(ops), "3dsmax"), "PLUGIN_REMOVE",
                 std::string(kRemoveMax) + "Startup script copies could not be deleted: " + targets_[0] +
                     ": injected fault; " + targets_[2] + ": injected fault.");
  EXPECT_FALSE(testing::exists(home_.max_bundle()));
  EXPECT_EQ(testing::read_file(targets_[0]), max_script_bytes());
  EXPECT_FALSE(testing::exists(targets_[1]));
  EXPECT_EQ(testing::read_file(targets_[2]), max_script_bytes());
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
  auto run = [&](const std::string& name, Json args) { return dispatch(dispatcher, name, std::move(args)); };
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

// Folder names that would break the load line or forge a marker: each
// gives exactly one block of three lines whose strings read as the path,
// and removal leaves the user's own lines as they were.
TEST_F(PluginCommandsTest, AnyPluginsFolderGivesOneHookBlockThatRemovalTakesOut) {
  const std::vector<std::string> names = {
      "a \"quoted\" name",
      "line\nfeed",
      "carriage\rreturn",
      "tab\there",
      "x\n" + std::string(kHookEnd) + "\n(princ \"injected\")\n" + std::string(kHookBegin) + "\ny",
      "x" + std::string(kHookEnd),
      "back\\slash;semicolon",
  };
  const std::string lisp_file = "\\SarnAutoCAD.bundle\\Contents\\SarnAutoCAD.lsp";
  const std::vector<std::optional<std::string>> originals = {"(princ)\r\n;; the user's own\r\n",
                                                             "(setq a \"b\")", std::nullopt};
  for (const std::string& name : names) {
    const std::string plugins = home_.root() + "/Autodesk/" + name;
    testing::ScopedEnv env;
    env.set("VELTO_AUTODESK_PLUGINS_DIR", plugins.c_str());
    for (size_t i = 0; i < supports_.size(); ++i) {
      std::filesystem::remove(supports_[i] + "/acaddoc.lsp");
      if (originals[i]) testing::write_file(supports_[i] + "/acaddoc.lsp", *originals[i]);
    }
    Result<Json> answer = install("autocad");
    ASSERT_TRUE(answer.ok()) << name << ": " << answer.error().message;
    EXPECT_EQ(answer.value()["autocad"]["updateAvailable"], false) << name;
    for (size_t i = 0; i < supports_.size(); ++i) {
      const std::string original = originals[i].value_or("");
      const std::string content = testing::read_file(supports_[i] + "/acaddoc.lsp");
      ASSERT_TRUE(content.starts_with(original)) << name;
      std::string_view block = std::string_view(content).substr(original.size());
      const std::string head = "\n" + std::string(kHookBegin) + "\n";
      const std::string foot = "\n" + std::string(kHookEnd) + "\n";
      ASSERT_TRUE(block.starts_with(head) && block.ends_with(foot)) << name;
      std::string_view load = block.substr(head.size(), block.size() - head.size() - foot.size());
      EXPECT_EQ(load.find_first_of("\r\n"), std::string_view::npos) << name;
      EXPECT_EQ(count_of(content, std::string(kHookBegin)), 1u) << name;
      EXPECT_EQ(count_of(content, std::string(kHookEnd)), 1u) << name;
      EXPECT_TRUE(loads(load, "(if (findfile ", ") (load ", "))", plugins + lisp_file)) << name << ": " << load;
    }
    answer = remove("autocad");
    ASSERT_TRUE(answer.ok()) << name << ": " << answer.error().message;
    for (size_t i = 0; i < supports_.size(); ++i)
      EXPECT_EQ(testing::read_file(supports_[i] + "/acaddoc.lsp"), originals[i].value_or("") + "\n\n") << name;
  }
  EXPECT_EQ(home_.issue_count(), 0u);
}

// A configuration folder named in Latin-1, as an old home folder is (byte
// E9 for "e" with an acute accent): no string in the UTF-8 hook line reads
// as that path, so the AutoCAD install is refused before anything is
// written, never answered with a hook naming another file. The 3ds Max
// files name no path and install there; the status and the removal work.
TEST_F(PluginCommandsTest, AFolderPathThatIsNotUtf8RefusesTheAutocadInstallBeforeAnyChange) {
  const std::string latin1 = home_.root() + "/caf\xE9";
  const std::string autodesk = latin1 + "/config/com.sarn.desktop/Autodesk";
  const std::string plugins = autodesk + "/ApplicationPlugins";
  const std::string support = autodesk + "/AutoCAD 2025/R25.0/enu/Support";
  const std::string scripts = latin1 + "/local/Autodesk/3dsMax/2025 - 64bit/ENU/scripts";
  testing::make_folders(support);
  testing::make_folders(scripts);
  testing::write_file(support + "/acaddoc.lsp", "(princ)");
  testing::ScopedEnv env;  // this system's folders, found through APPDATA and LOCALAPPDATA
  env.set("VELTO_AUTODESK_PLUGINS_DIR", nullptr);
  env.set("APPDATA", (latin1 + "/config").c_str());
  env.set("LOCALAPPDATA", (latin1 + "/local").c_str());
  const PluginPlatform platform{system_known_folders(), system_file_ops()};
  const auto before = testing::files_below(latin1);

  expect_failure(install_plugin(home_.app(), platform, "autocad"), "PLUGIN_PATH",
                 "The Autodesk ApplicationPlugins path is not valid Unicode text, so AutoCAD could not be set to load "
                 "the plugin from it. Nothing was changed.");
  EXPECT_EQ(testing::files_below(latin1), before);
  EXPECT_FALSE(testing::exists(plugins));
  Result<Json> answer = plugin_status(home_.app(), platform);
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer.value()["autocad"]["bundlePath"], utf8_lossy(plugins) + "/SarnAutoCAD.bundle");
  EXPECT_EQ(answer.value()["autocad"]["present"], false);

  answer = install_plugin(home_.app(), platform, "3dsmax");
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_EQ(answer.value()["3dsmax"]["updateAvailable"], false);
  expect_bundle(plugins + "/Velto3dsMax.bundle", max_plugin_files());
  EXPECT_EQ(testing::read_file(scripts + "/startup/Velto3dsMax.ms"), max_script_bytes());

  // A block an earlier install left is still cut.
  testing::write_file(support + "/acaddoc.lsp", "(princ)" + hook_block("/old/ApplicationPlugins").value());
  answer = remove_plugin(home_.app(), platform, "autocad");
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_EQ(testing::read_file(support + "/acaddoc.lsp"), "(princ)\n\n");
}

TEST_F(PluginCommandsTest, AnythingButARegularFileIsUnreadableAndNeverBlocks) {
  struct Case {
    const char* label;
    std::string path;
    bool fifo;       // else a link to /dev/zero
    bool hook_file;  // the removal's plan reads it too
  };
  const std::vector<Case> cases = {
      {"FIFO acaddoc.lsp", supports_[1] + "/acaddoc.lsp", true, true},
      {"acaddoc.lsp linked to /dev/zero", supports_[1] + "/acaddoc.lsp", false, true},
      {"FIFO program file", home_.autocad_bundle() + "/Contents/SarnAutoCAD.lsp", true, false},
      {"manifest linked to /dev/zero", home_.autocad_bundle() + "/PackageContents.xml", false, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(install("autocad").ok()) << c.label;
    std::filesystem::remove(c.path);
    if (c.fifo) ASSERT_EQ(::mkfifo(c.path.c_str(), 0644), 0) << c.label;
    else std::filesystem::create_symlink("/dev/zero", c.path);
    const std::string unreadable = c.path + " is not a regular file.";
    // In a child, so a call that blocks fails its case instead of hanging.
    int child = testing::run_in_child(
        [&] {
          bool answered = answers_within_a_second("status", [&] {
            Result<Json> answer = plugin_status(home_.app(), home_.platform());
            return answer.ok() && answer.value()["autocad"]["updateAvailable"] == true;
          });
          answered &= answers_within_a_second("install", [&] {
            Result<Json> answer = install("autocad");
            return !answer.ok() && answer.error().message == kInstallAutocad + unreadable;
          });
          answered &= answers_within_a_second("remove", [&] {
            Result<Json> answer = remove("autocad");
            if (!c.hook_file) return answer.ok();
            return !answer.ok() && answer.error().message == kRemoveAutocad + unreadable;
          });
          return answered;
        },
        std::chrono::seconds(30));
    EXPECT_EQ(child, 0) << c.label;
    std::filesystem::remove(c.path);
    ASSERT_TRUE(remove("autocad").ok()) << c.label;
  }
}

// The desktop status drops the plugin status it runs, and on this system
// the plugins folder always resolves, so what shows that the real command
// runs it is that the installed manifest was opened.
TEST_F(PluginCommandsTest, TheDesktopStatusCommandReadsThePluginsOfThisSystem) {
  ASSERT_TRUE(install("autocad").ok());
  testing::NoOpener opener;
  testing::NoLauncher launcher;
  testing::FakeShell shell;
  AppHandle app(&shell);
  app.manage(std::make_shared<DesktopState>(home_.root() + "/config", DesktopState::Settings{},
                                            std::vector<ErrorRecord>{}, DesktopState::History{}));
  Dispatcher dispatcher(program_commands(CommandServices{opener, launcher, nullptr}), app, shell);
  int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(events, 0);
  ASSERT_GE(::inotify_add_watch(events, home_.autocad_bundle().c_str(), IN_OPEN), 0);

  auto [ok, value] = dispatch(dispatcher, "desktop_status", Json::object());
  EXPECT_TRUE(ok) << value.dump();
  std::vector<std::string> opened;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = ::read(events, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->len > 0) opened.emplace_back(event->name);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(events);
  EXPECT_TRUE(std::count(opened.begin(), opened.end(), "PackageContents.xml") > 0)
      << "the desktop status did not read the installed plugin";
}

}  // namespace
}  // namespace velto::plugins
