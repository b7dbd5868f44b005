#include "shell/guard_folders.h"

#include <filesystem>
#include <functional>
#include <ostream>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace velto {
namespace {

// What stands at the fallback folder's place before a start.
struct FolderState {
  const char* name;
  std::function<void(const std::string& folder, const std::string& dir)> make;
  bool used;
  bool needs_root = false;  // to hand a folder to another user
};

void PrintTo(const FolderState& state, std::ostream* out) { *out << state.name; }

constexpr uid_t kStranger = 65534;

auto folder_at(mode_t mode) {
  return [mode](const std::string& folder, const std::string&) {
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
  };
}

auto strangers_folder_at(mode_t mode) {
  return [mode](const std::string& folder, const std::string&) {
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(folder.c_str(), kStranger, kStranger), 0);
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
  };
}

// The modes of the path itself and of what it leads to.
std::pair<mode_t, mode_t> modes_of(const std::string& path) {
  struct stat own {}, target {};
  ::lstat(path.c_str(), &own);
  ::stat(path.c_str(), &target);
  return {own.st_mode, target.st_mode};
}

class FallbackFolder : public ::testing::TestWithParam<FolderState> {};

// A start without XDG_RUNTIME_DIR keeps its guard in a folder of the
// temporary folder; it uses it only as a folder of its own that no one
// else can write, and otherwise guards with the config folder alone.
TEST_P(FallbackFolder, IsUsedOnlyAsOurOwnPrivateFolder) {
  const FolderState& state = GetParam();
  if (state.needs_root && geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  testing::TempDir dir;
  testing::ScopedEnv env;
  env.set("TMPDIR", dir.path().c_str());
  env.set("XDG_RUNTIME_DIR", nullptr);
  const std::string folder = dir / ("com.sarn.desktop-" + std::to_string(geteuid()));
  state.make(folder, dir.path());
  if (HasFatalFailure()) return;
  const auto before = modes_of(folder);

  mode_t saved_mask = ::umask(0);  // a permissive umask must not widen a folder made here
  GuardFolders folders = guard_folders(dir / "config");
  ::umask(saved_mask);

  if (state.used) {
    EXPECT_EQ(folders.locks, (std::vector<std::string>{dir / "config", folder}));
    EXPECT_EQ(folders.socket, folder);
    EXPECT_EQ(folders.stand_in, folder);
    struct stat info {};
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_EQ(info.st_mode & 07777, 0700u) << "mode " << std::oct << (info.st_mode & 07777);
  } else {
    EXPECT_EQ(folders.locks, (std::vector<std::string>{dir / "config"}));
    EXPECT_EQ(folders.socket, dir / "config");
    EXPECT_EQ(folders.stand_in, "");
    EXPECT_EQ(modes_of(folder), before);  // left as it was, a link's target too
  }
}

INSTANTIATE_TEST_SUITE_P(
    States, FallbackFolder,
    ::testing::Values(
        FolderState{"Missing", [](const std::string&, const std::string&) {}, true},
        FolderState{"Ours0700", folder_at(0700), true},
        FolderState{"Ours0755", folder_at(0755), true},
        FolderState{"Ours0775", folder_at(0775), true},
        FolderState{"Ours0757", folder_at(0757), true},
        FolderState{"Ours0777", folder_at(0777), true},
        FolderState{"Ours1777", folder_at(01777), true},
        FolderState{"AnotherUsers0700", strangers_folder_at(0700), false, true},
        FolderState{"AnotherUsers0777", strangers_folder_at(0777), false, true},
        FolderState{"LinkToAFolderOfOurs",
                    [](const std::string& folder, const std::string& dir) {
                      ASSERT_EQ(::mkdir((dir + "/elsewhere").c_str(), 0777), 0);
                      ASSERT_EQ(::chmod((dir + "/elsewhere").c_str(), 0777), 0);
                      ASSERT_EQ(::symlink((dir + "/elsewhere").c_str(), folder.c_str()), 0);
                    },
                    false},
        FolderState{"AFile",
                    [](const std::string& folder, const std::string&) { testing::write_file(folder, ""); },
                    false}),
    [](const ::testing::TestParamInfo<FolderState>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace velto
