#include <unistd.h>

#include <gtest/gtest.h>

#include "desktop/settings/output_folder.h"
#include "tests/native/test_support.h"

namespace velto {
namespace {

using testing::TempDir;

TEST(SafeFileStem, Table) {
  const std::string hundred(100, 'a');
  const std::string controls = std::string(10, '\x01') + std::string(90, 'b');
  struct Case {
    std::string name;
    std::string stem;
  };
  const Case cases[] = {
      {"Café.png", "Caf"},
      {"naïve drawing.jpg", "na_ve drawing"},
      {"\xD0\x9F\xD0\xBB\xD0\xB0\xD0\xBD.png", "Drawing"},
      {"my_é.png", "my"},
      {"aéèb.png", "a_b"},
      {"a<b>c:d?.png", "abcd"},
      {"x\"y/z.png", "z"},
      {"p|q*r\\s.png", "pqrs"},
      {"site plan.rev.png", "site plan.rev"},
      {" .hidden.png", "hidden"},
      {".hidden", "hidden"},
      {"/home/u/photos/chair.v2.jpg", "chair.v2"},
      {"con.png", "Velto-con"},
      {"Com1.backup.png", "Velto-Com1.backup"},
      {"AUX.tar.png", "Velto-AUX.tar"},
      {"lpt9.png", "Velto-lpt9"},
      {"COM10.png", "COM10"},
      {"LPT.png", "LPT"},
      {"nul .png", "Velto-nul"},
      {"", "Drawing"},
      {"...png", "Drawing"},
      {"___.png", "Drawing"},
      {hundred + ".png", std::string(80, 'a')},
      {controls + ".png", std::string(70, 'b')},
      {"bad\xFFname.png", "bad_name"},
      {"tab\tand\x7F del.png", "taband del"},
  };
  for (const Case& c : cases) EXPECT_EQ(safe_file_stem(c.name), c.stem) << c.name;
}

TEST(SafeFileStem, DeviceNameWithLongStemCanReach86Characters) {
  std::string name = "con." + std::string(76, 'x') + ".png";
  EXPECT_EQ(safe_file_stem(name).size(), 86u);
}

TEST(CheckOutputFolder, CreatesMissingParentsAndLeavesNoProbe) {
  TempDir dir;
  const std::string folder = dir / "a/b/c";
  EXPECT_FALSE(check_output_folder(folder));
  EXPECT_TRUE(testing::list_folder(folder).empty());
}

TEST(CheckOutputFolder, Failures) {
  TempDir dir;
  testing::write_file(dir / "file", "x");
  auto on_file = check_output_folder(dir / "file");
  ASSERT_TRUE(on_file);
  EXPECT_EQ(on_file->code, "FOLDER_UNAVAILABLE");
  EXPECT_EQ(on_file->message, "This folder is unavailable. Reconnect it or choose another folder.");
  EXPECT_TRUE(check_output_folder(dir / "file/below"));

  ASSERT_EQ(testing::run_program({"mkdir", dir / "locked", dir / "append"}), 0);
  {
    testing::ChattrGuard locked(dir / "locked", "i");
    VELTO_SKIP_UNLESS_HELD(locked);
    auto failed = check_output_folder(dir / "locked");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code, "FOLDER_NOT_WRITABLE");
    EXPECT_EQ(failed->message, "Velto cannot write to this folder. Choose a writable folder.");
  }
  EXPECT_TRUE(testing::list_folder(dir / "locked").empty());
  {
    testing::ChattrGuard append_only(dir / "append", "a");
    VELTO_SKIP_UNLESS_HELD(append_only);
    auto failed = check_output_folder(dir / "append");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code, "FOLDER_NOT_WRITABLE");
    EXPECT_EQ(failed->message, "Velto could not complete its folder permission check. Choose another folder.");
  }
  auto left = testing::list_folder(dir / "append");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].rfind(".velto-write-check-", 0), 0u);
}

TEST(CheckOutputFolder, ProbeNamesNeverRepeatInOneProcess) {
  testing::FrozenClock frozen(-1);  // before 1970: the time part is 0
  std::string first = probe_file_name();
  EXPECT_EQ(first.rfind(".velto-write-check-" + std::to_string(::getpid()) + "-0-", 0), 0u);
  EXPECT_NE(first, probe_file_name());
}

}  // namespace
}  // namespace velto
