#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/plugins/acaddoc_hooks.h"
#include "tests/native/plugin_fixture.h"
#include "tests/native/test_support.h"

namespace velto::plugins {
namespace {

using testing::FaultyFileOps;
using testing::PluginHome;

constexpr const char* kUtf16 =
    "UTF-16 acaddoc.lsp is not supported for automatic hook edits. Preserve the file and configure plugin loading "
    "manually.";
constexpr const char* kIncomplete = "An incomplete Velto startup hook was found. Restore acaddoc.lsp before retrying.";

// The load path P as the block writes it, for plugins folders holding
// what an AutoLISP string must escape. ";" is escaped too, so no marker
// line can ever appear inside the load line.
TEST(AcaddocHooks, TheLoadPathIsAnAutolispStringForAnyFolder) {
  struct Case {
    std::string folder;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"/p/Autodesk/ApplicationPlugins", "/p/Autodesk/ApplicationPlugins"},
      {R"(/p/we\ird)", R"(/p/we\\ird)"},
      {"/p/a \"quoted\" name", R"(/p/a \"quoted\" name)"},
      {"/p/line\nfeed", R"(/p/line\012feed)"},
      {"/p/carriage\rreturn", R"(/p/carriage\015return)"},
      {"/p/tab\there", R"(/p/tab\011here)"},
      {"/p/\x01" "control\x7f", R"(/p/\001control\177)"},
      {"/p/semi;colon", R"(/p/semi\073colon)"},
      {"/p/x;;; END SARN AUTOCAD PLUGIN", R"(/p/x\073\073\073 END SARN AUTOCAD PLUGIN)"},
      {"/p/caf\xC3\xA9", "/p/caf\xC3\xA9"},
  };
  const std::string tail = R"(\\SarnAutoCAD.bundle\\Contents\\SarnAutoCAD.lsp)";
  for (const Case& c : cases) {
    const std::string path = c.written + tail;
    EXPECT_EQ(hook_block(c.folder), "\n;;; BEGIN SARN AUTOCAD PLUGIN\n(if (findfile \"" + path + "\") (load \"" + path +
                                        "\"))\n;;; END SARN AUTOCAD PLUGIN\n")
        << c.folder;
  }
}

// A path that is not UTF-8 text has no block: its bytes, raw or as octal
// escapes, would read as other characters in the UTF-8 load line.
TEST(AcaddocHooks, NoBlockNamesAFolderThatIsNotUtf8) {
  for (const char* folder : {"/home/caf\xE9/.config", "/p/\x80", "/p/\xC0\xAF", "/p/\xED\xA0\x80",
                             "/p/\xF4\x90\x80\x80", "/p/end\xC3"})
    EXPECT_EQ(hook_block(folder), std::nullopt) << ::testing::PrintToString(folder);
}

// Adding refuses such a folder before reading any acaddoc.lsp; removing
// needs no path and still cuts the blocks.
TEST(AcaddocHooks, APluginsFolderThatIsNotUtf8RefusesAddingButNotRemoving) {
  testing::TempDir temp;
  PluginHome home(temp.path() + "/caf\xE9");
  const std::string file = home.add_support("AutoCAD 2025", "R25.0", "enu") + "/acaddoc.lsp";
  const std::string earlier = "(princ)" + hook_block("/an/earlier/ApplicationPlugins").value();
  testing::write_file(file, earlier);
  FsResult<std::vector<StartupHookEdit>> adding = plan_startup_hook_edits(system_file_ops(), home.plugins(), false);
  ASSERT_FALSE(adding.ok());
  EXPECT_EQ(adding.error().kind, FsErrorKind::kInvalidInput);
  EXPECT_EQ(adding.error().text, kHookPathNotText);
  FsResult<std::vector<StartupHookEdit>> removing = plan_startup_hook_edits(system_file_ops(), home.plugins(), true);
  ASSERT_TRUE(removing.ok());
  ASSERT_EQ(removing.value().size(), 1u);
  EXPECT_EQ(removing.value()[0].content, "(princ)\n\n");
}

// One initial acaddoc.lsp (or none), added to or removed from.
struct HookCase {
  const char* label;
  std::optional<std::string> initial;
  bool removing;
  // The file afterwards (unchanged when it equals the initial content), or
  // the refusal's text when `refused`.
  std::string expected;
  bool refused = false;
};

TEST(AcaddocHooks, PlanAndApplyForEachKindOfFile) {
  PluginHome home;
  const std::string block = hook_block(home.plugins()).value();
  const std::string other = hook_block("/an/earlier/ApplicationPlugins").value();
  const std::string crlf = "(princ)\r\n(setq a 1)\r\n";
  const std::string end_first = std::string(kHookEnd) + "\n" + std::string(kHookBegin) + "\n";
  const std::vector<HookCase> cases = {
      {"no file, add", std::nullopt, false, block},
      {"no file, remove", std::nullopt, true, ""},
      {"(princ), add", "(princ)", false, "(princ)" + block},
      {"(princ), remove", "(princ)", true, "(princ)"},
      {"block only, add", block, false, block},
      {"block only, remove", block, true, "\n\n"},
      {"(princ) and block, remove", "(princ)" + block, true, "(princ)\n\n"},
      {"earlier block, add", other, false, other},
      {"earlier block, remove", other, true, "\n\n"},
      {"two blocks, add", other + block, false, other + block},
      {"two blocks, remove", other + block, true, "\n\n" + block},
      {"end before begin, add", end_first, false, kIncomplete, true},
      {"end before begin, remove", end_first, true, kIncomplete, true},
      {"begin only, add", "\n" + std::string(kHookBegin) + "\n", false, kIncomplete, true},
      {"end only, remove", std::string(kHookEnd), true, kIncomplete, true},
      {"UTF-16 LE, add", std::string("\xFF\xFE(\0p\0", 6), false, kUtf16, true},
      {"UTF-16 BE, remove", std::string("\xFE\xFF\0(\0p", 6), true, kUtf16, true},
      {"UTF-8 BOM, add", "\xEF\xBB\xBF(princ)", false, "\xEF\xBB\xBF(princ)" + block},
      {"CR LF, add", crlf, false, crlf + block},
      {"CR LF with block, remove", crlf + block, true, crlf + "\n\n"},
  };
  std::string support = home.add_support("AutoCAD 2025", "R25.0", "enu");
  std::string file = support + "/acaddoc.lsp";
  for (const HookCase& c : cases) {
    std::filesystem::remove(file);
    if (c.initial) testing::write_file(file, *c.initial);
    FsResult<std::vector<StartupHookEdit>> plan = plan_startup_hook_edits(system_file_ops(), home.plugins(), c.removing);
    if (c.refused) {
      ASSERT_FALSE(plan.ok()) << c.label;
      EXPECT_EQ(plan.error().kind, FsErrorKind::kInvalidData) << c.label;
      EXPECT_EQ(plan.error().text, c.expected) << c.label;
      continue;
    }
    ASSERT_TRUE(plan.ok()) << c.label;
    bool changes = c.expected != c.initial.value_or("");
    ASSERT_EQ(plan.value().size(), changes ? 1u : 0u) << c.label;
    if (changes) {
      EXPECT_EQ(plan.value()[0].path, file);
      EXPECT_EQ(plan.value()[0].original, c.initial) << c.label;
    }
    ASSERT_FALSE(apply_startup_hook_edits(system_file_ops(), plan.value())) << c.label;
    EXPECT_EQ(testing::exists(file), c.initial.has_value() || changes) << c.label;
    if (testing::exists(file)) {
      EXPECT_EQ(testing::read_file(file), c.expected) << c.label;
    }
  }
}

TEST(AcaddocHooks, AddingTwiceOrWithoutAutocadPlansNothing) {
  PluginHome home;
  EXPECT_TRUE(plan_startup_hook_edits(system_file_ops(), home.plugins(), false).value().empty());
  home.add_support("AutoCAD 2025", "R25.0", "enu");
  auto first = plan_startup_hook_edits(system_file_ops(), home.plugins(), false);
  ASSERT_EQ(first.value().size(), 1u);
  ASSERT_FALSE(apply_startup_hook_edits(system_file_ops(), first.value()));
  EXPECT_TRUE(plan_startup_hook_edits(system_file_ops(), home.plugins(), false).value().empty());
}

TEST(AcaddocHooks, OneRefusingFileStopsThePlanForAll) {
  PluginHome home;
  home.add_support("AutoCAD 2025", "R25.0", "enu");
  std::string utf16 = home.add_support("AutoCAD 2024", "R24.0", "enu");
  testing::write_file(utf16 + "/acaddoc.lsp", "\xFF\xFE");
  for (bool removing : {false, true}) {
    auto plan = plan_startup_hook_edits(system_file_ops(), home.plugins(), removing);
    ASSERT_FALSE(plan.ok());
    EXPECT_EQ(plan.error().text, kUtf16);
  }
}

class HookApplyTest : public ::testing::Test {
 protected:
  HookApplyTest() {
    for (const char* release : {"R23.0", "R24.0", "R25.0"}) {
      std::string path = home_.add_support("AutoCAD", release, "enu") + "/acaddoc.lsp";
      edits_.push_back({path, std::nullopt, "new " + std::string(release)});
    }
    edits_[1].original = "old R24.0";  // the others did not exist
    testing::write_file(edits_[1].path, "old R24.0");
  }
  PluginHome home_;
  std::vector<StartupHookEdit> edits_;
};

TEST_F(HookApplyTest, AFailedThirdWritePutsBackTheSecondThenTheFirst) {
  auto before = testing::files_below(home_.root());
  FaultyFileOps ops;
  ops.fail_when = [](const std::string& change) { return change.find("/R25.0/") != std::string::npos; };
  FsStatus failed = apply_startup_hook_edits(ops, edits_);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->text, "Could not update " + edits_[2].path + ": injected fault. Previous startup files restored.");
  EXPECT_EQ(testing::files_below(home_.root()), before);
  EXPECT_TRUE(testing::leftovers_below(home_.root()).empty());
  // The second file is put back before the first.
  size_t failure = 0;
  while (failure < ops.changes.size() && ops.changes[failure].find("/R25.0/") == std::string::npos) ++failure;
  size_t second_back = 0, first_back = 0;
  for (size_t i = failure; i < ops.changes.size(); ++i) {
    if (!second_back && ops.changes[i].find("/R24.0/") != std::string::npos) second_back = i;
    if (!first_back && ops.changes[i].find("/R23.0/") != std::string::npos) first_back = i;
  }
  EXPECT_GT(second_back, failure);
  EXPECT_LT(second_back, first_back);
}

TEST_F(HookApplyTest, APutBackThatFailsToIsListed) {
  FaultyFileOps ops;
  // The first file did not exist: putting it back deletes it.
  ops.fail_when = [](const std::string& change) { return change.starts_with("remove_file "); };
  edits_[2].content.clear();
  testing::make_folders(edits_[2].path);  // a folder where the third file goes
  FsStatus failed = apply_startup_hook_edits(ops, edits_);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->text, "Could not update " + edits_[2].path +
                              ": The target is not a regular file. Previous startup files could not be fully "
                              "restored: " +
                              edits_[0].path + ": injected fault. Do not assume the previous state was recovered.");
  EXPECT_EQ(testing::read_file(edits_[1].path), "old R24.0");
}

}  // namespace
}  // namespace velto::plugins
