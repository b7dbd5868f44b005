#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "desktop/plugins/embedded_plugin_files.h"
#include "desktop/plugins/rollback.h"
#include "desktop/plugins/safe_replace.h"
#include "tests/native/plugin_fixture.h"
#include "tests/native/test_support.h"

namespace velto::plugins {
namespace {

using testing::FaultyFileOps;
using testing::TempDir;

unsigned mode_of(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777u : 0u;
}

unsigned default_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666u & ~mask;
}

TEST(SafeReplace, CreatesAMissingTargetWithDefaultMode) {
  TempDir dir;
  ASSERT_FALSE(safe_replace(system_file_ops(), dir / "acaddoc.lsp", "(princ)"));
  EXPECT_EQ(testing::read_file(dir / "acaddoc.lsp"), "(princ)");
  EXPECT_EQ(mode_of(dir / "acaddoc.lsp"), default_mode());
  EXPECT_EQ(testing::list_folder(dir.path()), std::vector<std::string>{"acaddoc.lsp"});
}

TEST(SafeReplace, KeepsTheTargetsMode) {
  TempDir dir;
  testing::write_file(dir / "a.lsp", "old");
  ::chmod((dir / "a.lsp").c_str(), 0640);
  ASSERT_FALSE(safe_replace(system_file_ops(), dir / "a.lsp", "new"));
  EXPECT_EQ(testing::read_file(dir / "a.lsp"), "new");
  EXPECT_EQ(mode_of(dir / "a.lsp"), 0640u);
}

TEST(SafeReplace, RefusedTargetsStayAsTheyWere) {
  TempDir dir;
  testing::write_file(dir / "read-only.lsp", "kept");
  ::chmod((dir / "read-only.lsp").c_str(), 0444);
  testing::make_folders(dir / "folder.lsp");
  testing::write_file(dir / "real.lsp", "linked");
  ASSERT_EQ(::symlink((dir / "real.lsp").c_str(), (dir / "link.lsp").c_str()), 0);
  struct Case {
    const char* name;
    FsErrorKind kind;
    const char* text;
  };
  const Case cases[] = {
      {"read-only.lsp", FsErrorKind::kPermissionDenied, "The target file is read-only."},
      {"folder.lsp", FsErrorKind::kInvalidInput, "The target is not a regular file."},
      {"link.lsp", FsErrorKind::kInvalidInput, "The target is not a regular file."},
  };
  auto before = testing::files_below(dir.path());
  for (const Case& c : cases) {
    FsStatus failed = safe_replace(system_file_ops(), dir / c.name, "new");
    ASSERT_TRUE(failed) << c.name;
    EXPECT_EQ(failed->kind, c.kind) << c.name;
    EXPECT_EQ(failed->text, c.text) << c.name;
  }
  EXPECT_EQ(testing::files_below(dir.path()), before);
  EXPECT_TRUE(testing::leftovers_below(dir.path()).empty());
}

TEST(SafeReplace, AFailureAtAnyStepLeavesTheTargetAndNoTemporaryFile) {
  for (bool existing : {false, true}) {
    for (size_t step = 1;; ++step) {
      TempDir dir;
      if (existing) testing::write_file(dir / "PackageContents.xml", "old");
      auto before = testing::files_below(dir.path());
      FaultyFileOps ops;
      ops.fail_at = {step};
      FsStatus failed = safe_replace(ops, dir / "PackageContents.xml", "new");
      if (!failed) {
        EXPECT_EQ(testing::read_file(dir / "PackageContents.xml"), "new");
        EXPECT_GT(step, 5u);  // create, write, flush, close, (mode), rename
        break;
      }
      EXPECT_EQ(failed->text, "injected fault") << ops.changes[step - 1];
      EXPECT_EQ(testing::files_below(dir.path()), before) << ops.changes[step - 1];
      EXPECT_TRUE(testing::leftovers_below(dir.path()).empty()) << ops.changes[step - 1];
    }
  }
}

TEST(SafeReplace, NeverOverwritesAnExistingTemporaryName) {
  TempDir dir;
  testing::FrozenClock clock(1700000000123);
  std::string temporary = dir / ("acaddoc.velto-" + std::to_string(::getpid()) + "-1700000000123000000.tmp");
  EXPECT_EQ(temporary_path_for(dir / "acaddoc.lsp", process_time_stamp()), temporary);
  testing::write_file(temporary, "someone else's");
  testing::write_file(dir / "acaddoc.lsp", "old");
  FsStatus failed = safe_replace(system_file_ops(), dir / "acaddoc.lsp", "new");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->kind, FsErrorKind::kAlreadyExists);
  EXPECT_EQ(testing::read_file(temporary), "someone else's");
  EXPECT_EQ(testing::read_file(dir / "acaddoc.lsp"), "old");
}

TEST(SafeReplace, TemporaryNamesReplaceTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/acaddoc.lsp", "/a/acaddoc.velto-S.tmp"},
      {"/a/PackageContents.xml", "/a/PackageContents.velto-S.tmp"},
      {"/a/x.tar.gz", "/a/x.tar.velto-S.tmp"},
      {"/a/noext", "/a/noext.velto-S.tmp"},
      {"/a/.hidden", "/a/.hidden.velto-S.tmp"},
      {"/a.b/file", "/a.b/file.velto-S.tmp"},
  };
  for (const auto& [target, temporary] : cases) EXPECT_EQ(temporary_path_for(target, "S"), temporary);
}

TEST(BundleSnapshot, AMissingFileIsAbsentAndRestoringDeletesItAgain) {
  TempDir dir;
  std::string bundle = dir / "SarnAutoCAD.bundle";
  PluginFileTable table = autocad_plugin_files();
  testing::make_folders(bundle + "/Contents");
  for (const EmbeddedPluginFile& file : table) {
    if (file.relative_name != "Contents/SarnPalette.dcl")
      testing::write_file(bundle + "/" + std::string(file.relative_name), "old " + std::string(file.relative_name));
  }
  FsResult<Snapshot> snapshot = snapshot_bundle_files(system_file_ops(), bundle, table);
  ASSERT_TRUE(snapshot.ok());
  ASSERT_EQ(snapshot.value().size(), table.size());
  for (const auto& [name, previous] : snapshot.value())
    EXPECT_EQ(previous.has_value(), name != "Contents/SarnPalette.dcl") << name;
  auto before = testing::files_below(dir.path());

  FaultyFileOps unchanged;
  EXPECT_FALSE(restore_file_set(unchanged, bundle, true, snapshot.value()));
  // Nothing differed, so nothing was written: only the absent file's
  // deletion was tried.
  EXPECT_EQ(unchanged.changes, std::vector<std::string>{"remove_file " + bundle + "/Contents/SarnPalette.dcl"});
  EXPECT_EQ(testing::files_below(dir.path()), before);

  for (const EmbeddedPluginFile& file : table)
    testing::write_file(bundle + "/" + std::string(file.relative_name), std::string(file.bytes));
  testing::write_file(bundle + "/Contents/user.txt", "the user's");
  EXPECT_FALSE(restore_file_set(system_file_ops(), bundle, true, snapshot.value()));
  auto expected = before;
  expected[bundle + "/Contents/user.txt"] = testing::FileFacts{"the user's", mode_of(bundle + "/Contents/user.txt")};
  EXPECT_EQ(testing::files_below(dir.path()), expected);
}

TEST(BundleSnapshot, ABundleThatDidNotExistIsRemovedWithEverythingInIt) {
  TempDir dir;
  std::string bundle = dir / "SarnAutoCAD.bundle";
  testing::make_folders(bundle + "/Contents/deeper");
  testing::write_file(bundle + "/Contents/deeper/extra", "x");
  EXPECT_FALSE(restore_file_set(system_file_ops(), bundle, false, Snapshot{}));
  EXPECT_FALSE(testing::exists(bundle));
  EXPECT_FALSE(restore_file_set(system_file_ops(), bundle, false, Snapshot{}));  // already gone
}

TEST(BundleSnapshot, EveryFailedFileIsListedInOneError) {
  TempDir dir;
  std::string bundle = dir / "b";
  testing::make_folders(bundle + "/Contents");
  Snapshot snapshot = {{"one.txt", "1"}, {"Contents/two.txt", "2"}, {"three.txt", std::nullopt}};
  FaultyFileOps ops;
  ops.fail_when = [](const std::string& change) { return change.starts_with("create_new "); };
  FsStatus failed = restore_file_set(ops, bundle, true, snapshot);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->text, bundle + "/one.txt: injected fault; " + bundle + "/Contents/two.txt: injected fault");
  EXPECT_TRUE(testing::leftovers_below(dir.path()).empty());
}

TEST(RollbackReport, SaysWhetherThePreviousStateIsBack) {
  FsError error{FsErrorKind::kPermissionDenied, "Could not write x: denied"};
  FsError restored = rollback_report(error, "Previous plugin state", std::nullopt);
  EXPECT_EQ(restored.text, "Could not write x: denied. Previous plugin state restored.");
  EXPECT_EQ(restored.kind, FsErrorKind::kPermissionDenied);
  FsError failed = rollback_report(error, "Previous plugin state", FsError{FsErrorKind::kOther, "y: busy; z: gone"});
  EXPECT_EQ(failed.text,
            "Could not write x: denied. Previous plugin state could not be fully restored: y: busy; z: gone. Do not "
            "assume the previous state was recovered.");
  // A text that already ends a sentence gets no second period.
  FsError sentence{FsErrorKind::kOther, "The target file is read-only."};
  EXPECT_EQ(rollback_report(sentence, "Previous startup files", std::nullopt).text,
            "The target file is read-only. Previous startup files restored.");
  EXPECT_EQ(rollback_report(error, "L", sentence).text,
            "Could not write x: denied. L could not be fully restored: The target file is read-only. Do not assume "
            "the previous state was recovered.");
}

}  // namespace
}  // namespace velto::plugins
