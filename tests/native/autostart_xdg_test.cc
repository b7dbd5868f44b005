#include <gtest/gtest.h>

#include "core/autostart_xdg.h"
#include "tests/native/test_support.h"

namespace velto {
namespace {

TEST(XdgAutostart, EnableWritesTheEntryAndDisableRemovesIt) {
  testing::TempDir home;
  XdgAutostart autostart(home.path(), "/opt/velto/bin/velto");
  EXPECT_EQ(autostart.is_enabled(), false);
  EXPECT_TRUE(autostart.disable());  // nothing to remove is fine
  ASSERT_TRUE(autostart.enable());
  EXPECT_EQ(autostart.is_enabled(), true);
  EXPECT_EQ(testing::read_file(home / "autostart/Velto.desktop"),
            "[Desktop Entry]\nType=Application\nName=Velto\nExec=\"/opt/velto/bin/velto\"\n");
  ASSERT_TRUE(autostart.disable());
  EXPECT_EQ(autostart.is_enabled(), false);
}

TEST(XdgAutostart, ExecQuotesReservedCharacters) {
  EXPECT_EQ(desktop_exec_quote("/a b/$x`y\"z\\w%v"), R"("/a b/\\$x\\`y\\"z\\\\w%%v")");
  XdgAutostart broken("/tmp", "/a\nb");
  EXPECT_FALSE(broken.enable());
}

TEST(XdgAutostart, FailuresAreReported) {
  testing::TempDir home;
  testing::write_file(home / "autostart", "a file where the folder should be");
  XdgAutostart autostart(home.path(), "/bin/velto");
  EXPECT_FALSE(autostart.enable());
  EXPECT_EQ(autostart.is_enabled(), false);
}

}  // namespace
}  // namespace velto
