#include <gtest/gtest.h>

#include "desktop/settings/migrate_dxf_names.h"
#include "tests/native/test_support.h"

namespace velto {
namespace {

using testing::TempDir;
using Names = std::vector<std::string>;

TEST(MigrateDxfNames, RenamesRootDrawingsWithNonAsciiNames) {
  TempDir dir;
  ASSERT_EQ(testing::run_program({"mkdir", dir / "2D"}), 0);
  for (const char* name : {"Café.dxf", "Cafè.dxf", "Plan é.DXF", "plain.dxf", "Photo é.png", "2D/Über.dxf"})
    testing::write_file(dir / name, name);
  migrate_dxf_names(dir.path());
  EXPECT_EQ(testing::list_folder(dir.path()),
            (Names{"2D", "Caf-1.dxf", "Caf.dxf", "Photo é.png", "Plan.dxf", "plain.dxf"}));
  EXPECT_EQ(testing::read_file(dir / "Plan.dxf"), "Plan é.DXF");
  EXPECT_EQ(testing::list_folder(dir / "2D"), Names{"Über.dxf"});
}

TEST(MigrateDxfNames, NeverReplacesAnExistingEntry) {
  TempDir dir;
  testing::write_file(dir / "Caf.dxf", "keep");
  ASSERT_EQ(testing::run_program({"mkdir", dir / "Caf-1.dxf"}), 0);
  testing::write_file(dir / "Café.dxf", "moved");
  migrate_dxf_names(dir.path());
  EXPECT_EQ(testing::read_file(dir / "Caf.dxf"), "keep");
  EXPECT_EQ(testing::read_file(dir / "Caf-2.dxf"), "moved");
}

TEST(MigrateDxfNames, KeepsTheNameWhenAll100AreTaken) {
  TempDir dir;
  testing::write_file(dir / "Caf.dxf", "");
  for (int n = 1; n < 100; ++n) testing::write_file(dir / ("Caf-" + std::to_string(n) + ".dxf"), "");
  testing::write_file(dir / "Café.dxf", "");
  migrate_dxf_names(dir.path());
  EXPECT_TRUE(testing::exists(dir / "Café.dxf"));
  EXPECT_EQ(testing::list_folder(dir.path()).size(), 101u);
}

TEST(MigrateDxfNames, InvalidUtf8NamesAndMissingFoldersAreLeftAlone) {
  TempDir dir;
  testing::write_file(dir / "bad\xFF\xC3\xA9.dxf", "");
  migrate_dxf_names(dir.path());
  EXPECT_TRUE(testing::exists(dir / "bad\xFF\xC3\xA9.dxf"));
  migrate_dxf_names(dir / "missing");  // no crash, nothing reported
}

}  // namespace
}  // namespace velto
