// Every change an AutoCAD install or removal makes is failed in turn (and,
// in a second pass, one step of the way back as well): the user's files
// must come back as they were, and the answer must say truthfully how far
// that worked.
#include <sys/stat.h>

#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/plugins/acaddoc_hooks.h"
#include "desktop/plugins/embedded_plugin_files.h"
#include "desktop/plugins/plugin_commands.h"
#include "desktop/plugins/safe_replace.h"
#include "tests/native/plugin_fixture.h"
#include "tests/native/test_support.h"

namespace velto::plugins {
namespace {

using Json = nlohmann::ordered_json;
using testing::FaultyFileOps;
using testing::PluginHome;

enum class Fixture { kNothing, kOlderBundle, kManifestOnly };
enum class Operation { kInstall, kRemove };

// Three Support folders; what else depends on the fixture.
class SweepHome : public PluginHome {
 public:
  SweepHome(Fixture fixture, const std::string& root) : PluginHome(root) {
    supports = {add_support("AutoCAD 2025", "R25.0", "enu"), add_support("AutoCAD 2024", "R24.0", "enu"),
                add_support("AutoCAD LT 2025", "R25.0", "deu")};
    testing::write_file(supports[0] + "/acaddoc.lsp", "(princ)\r\n");
    if (fixture == Fixture::kOlderBundle) older_bundle();
    if (fixture == Fixture::kManifestOnly) {
      testing::make_folders(autocad_bundle());
      testing::write_file(autocad_bundle() + "/PackageContents.xml", "<ApplicationPackage AppVersion=\"0.1.1\"/>");
    }
  }
  std::vector<std::string> supports;

 private:
  // Every file older than the embedded one, a user's file beside them, and
  // hooks in two of the three Support folders.
  void older_bundle() {
    testing::make_folders(autocad_bundle() + "/Contents");
    for (const EmbeddedPluginFile& file : autocad_plugin_files())
      testing::write_file(autocad_bundle() + "/" + std::string(file.relative_name), "old " + std::string(file.bytes));
    ::chmod((autocad_bundle() + "/PackageContents.xml").c_str(), 0640);
    testing::write_file(autocad_bundle() + "/Contents/user-notes.txt", "mine");
    ::chmod((autocad_bundle() + "/Contents/user-notes.txt").c_str(), 0600);
    for (size_t i = 0; i < 2; ++i)
      testing::write_file(supports[i] + "/acaddoc.lsp", "(princ)\r\n" + hook_block(plugins()).value());
    testing::write_file(supports[2] + "/acaddoc.lsp", "(setq keep 1)\r\n");
  }
};

// The path a change is about (a rename's source).
std::string path_of(const std::string& change) {
  std::string path = change.substr(change.find(' ') + 1);
  return path.substr(0, path.find(" -> "));
}

// The file a change is about: for a temporary file, the target it stands in
// for (same folder and stem).
std::string target_of(const std::string& change, const SweepHome& home) {
  std::string path = path_of(change);
  size_t mark = path.find(".velto-");
  if (mark == std::string::npos) return path;
  std::vector<std::string> targets;
  for (const EmbeddedPluginFile& file : autocad_plugin_files())
    targets.push_back(home.autocad_bundle() + "/" + std::string(file.relative_name));
  for (const std::string& support : home.supports) targets.push_back(support + "/acaddoc.lsp");
  const std::string tail = ".velto-.tmp";
  for (const std::string& target : targets) {
    std::string stem = temporary_path_for(target, "");
    stem.resize(stem.size() - tail.size());
    if (stem == path.substr(0, mark)) return target;
  }
  return path;
}

// A change that finishes the failed write itself (closing or deleting its
// temporary file) rather than putting anything back.
bool ends_the_failed_write(const std::string& change, const std::string& failed) {
  bool cleanup = change.starts_with("remove_file ") && change.find(".velto-") != std::string::npos;
  return cleanup || path_of(change) == path_of(failed);
}

bool is_acaddoc(const std::string& path) { return path.ends_with("/acaddoc.lsp"); }

class FaultSweep : public ::testing::TestWithParam<std::tuple<Fixture, Operation>> {
 protected:
  Fixture fixture() const { return std::get<0>(GetParam()); }
  // A fresh folder for each run, all removed with the test's folder.
  std::string next_root() { return runs_ / std::to_string(++run_count_); }
  bool installing() const { return std::get<1>(GetParam()) == Operation::kInstall; }

  Result<Json> run(SweepHome& home, FaultyFileOps& ops) {
    ops.flush_to_disk = false;
    return installing() ? install_plugin(home.app(), home.platform(ops), "autocad")
                        : remove_plugin(home.app(), home.platform(ops), "autocad");
  }

  std::string prefix() const {
    return installing() ? "Plugin installation or update did not finish. Close AutoCAD, check folder permissions, "
                          "and retry. "
                        : "Plugin removal did not finish. Close AutoCAD, check folder permissions, and retry. ";
  }

  testing::TempDir runs_;
  size_t run_count_ = 0;

  // The changes of a clean run.
  std::vector<std::string> clean_changes() {
    SweepHome home(fixture(), next_root());
    FaultyFileOps ops;
    Result<Json> answer = run(home, ops);
    EXPECT_TRUE(answer.ok()) << answer.error().message;
    return ops.changes;
  }

  // The message when `change` alone failed and everything was put back.
  std::string restored_message(const std::string& change, const SweepHome& home, bool bundle_existed) {
    std::string target = target_of(change, home);
    std::string label = installing() ? "Previous plugin state" : "Previous plugin folder";
    if (is_acaddoc(target))
      return prefix() + "Could not update " + target + ": injected fault. Previous startup files restored. " + label +
             " restored.";
    if (installing() && change.starts_with("create_folders "))
      return prefix() + "injected fault" + (bundle_existed ? "" : ". Previous plugin state restored.");
    if (installing()) return prefix() + "Could not write " + target + ": injected fault. " + label + " restored.";
    return prefix() + "injected fault";  // the bundle could not be renamed aside
  }
};

TEST_P(FaultSweep, EachFailedChangeLeavesTheUsersFilesAsTheyWere) {
  std::vector<std::string> clean = clean_changes();
  if (fixture() == Fixture::kNothing && !installing()) {
    EXPECT_TRUE(clean.empty());
  }
  for (size_t n = 1; n <= clean.size(); ++n) {
    SCOPED_TRACE(clean[n - 1]);
    SweepHome home(fixture(), next_root());
    auto files = testing::files_below(home.root());
    Json status = plugin_status(home.app(), home.platform()).value();
    bool bundle_existed = testing::exists(home.autocad_bundle());
    FaultyFileOps ops;
    ops.fail_at = {n};
    Result<Json> answer = run(home, ops);
    ASSERT_FALSE(answer.ok());
    const std::string& failed = ops.changes[n - 1];  // as clean[n - 1], in this home
    EXPECT_EQ(answer.error().code, installing() ? "PLUGIN_INSTALL" : "PLUGIN_REMOVE");
    EXPECT_EQ(home.issue_count(), 1u);
    EXPECT_EQ(home.last_issue(), answer.error());
    if (failed.starts_with("remove_tree ") && !installing()) {
      // Only the recovery folder's deletion failed: the plugin is disabled.
      EXPECT_EQ(answer.error().message,
                prefix() + "The plugin was disabled and its startup hooks removed, but backup cleanup did not finish: "
                           "injected fault. Remaining files are in " + path_of(failed) + ".");
      EXPECT_EQ(plugin_status(home.app(), home.platform()).value()["autocad"]["present"], false);
      continue;
    }
    EXPECT_EQ(answer.error().message, restored_message(failed, home, bundle_existed));
    EXPECT_EQ(testing::files_below(home.root()), files);
    EXPECT_EQ(testing::leftovers_below(home.root()), std::vector<std::string>{});
    EXPECT_EQ(plugin_status(home.app(), home.platform()).value(), status);
  }
}

TEST_P(FaultSweep, AFailedWayBackIsSaidAndLeavesNoTemporaryFile) {
  std::vector<std::string> clean = clean_changes();
  size_t runs = 0;
  for (size_t n = 1; n <= clean.size(); ++n) {
    std::vector<std::string> failed_run;
    {
      SweepHome home(fixture(), next_root());
      FaultyFileOps ops;
      ops.fail_at = {n};
      run(home, ops);
      failed_run = ops.changes;
    }
    for (size_t m = n + 1; m <= failed_run.size(); ++m) {
      if (ends_the_failed_write(failed_run[m - 1], failed_run[n - 1])) continue;
      SCOPED_TRACE(clean[n - 1] + ", then " + failed_run[m - 1]);
      ++runs;
      SweepHome home(fixture(), next_root());
      FaultyFileOps ops;
      ops.fail_at = {n, m};
      Result<Json> answer = run(home, ops);
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(answer.error().code, installing() ? "PLUGIN_INSTALL" : "PLUGIN_REMOVE");
      EXPECT_TRUE(answer.error().message.starts_with(prefix()));
      EXPECT_NE(answer.error().message.find(" could not be fully restored: "), std::string::npos)
          << answer.error().message;
      EXPECT_NE(answer.error().message.find("Do not assume the previous state was recovered."), std::string::npos);
      EXPECT_EQ(home.issue_count(), 1u);
      for (const std::string& left : testing::leftovers_below(home.root()))
        EXPECT_FALSE(left.ends_with(".tmp")) << left;
    }
  }
  // Removal has a way back only where it cut hooks.
  if (installing() || fixture() == Fixture::kOlderBundle) {
    EXPECT_GT(runs, 0u);
  }
}

std::string sweep_name(const ::testing::TestParamInfo<FaultSweep::ParamType>& info) {
  const char* fixtures[] = {"NothingInstalled", "OlderBundle", "ManifestOnly"};
  return std::string(fixtures[static_cast<int>(std::get<0>(info.param))]) +
         (std::get<1>(info.param) == Operation::kInstall ? "Install" : "Remove");
}

INSTANTIATE_TEST_SUITE_P(Plugins, FaultSweep,
                         ::testing::Combine(::testing::Values(Fixture::kNothing, Fixture::kOlderBundle,
                                                              Fixture::kManifestOnly),
                                            ::testing::Values(Operation::kInstall, Operation::kRemove)),
                         sweep_name);

}  // namespace
}  // namespace velto::plugins
