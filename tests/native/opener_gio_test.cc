// The real GIO opener, against a test handler registered in temporary XDG
// folders. Its own program: GIO reads the XDG variables once per process,
// so they are set in main() before any GIO call and leak nowhere else.
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "core/app_handle.h"
#include "core/desktop_state.h"
#include "core/program_launcher.h"
#include "desktop/drawings/open_saved_output.h"
#include "shell/opener_gio.h"
#include "tests/native/test_support.h"

namespace velto {
namespace {

std::string g_root;

std::string opened_log() { return g_root + "/opened"; }

// Registers a handler for DXF drawings and folders that writes each path
// it is given to the log, and hides every handler of the system.
void register_test_handler() {
  namespace fs = std::filesystem;
  fs::create_directories(g_root + "/data/applications");
  fs::create_directories(g_root + "/config");
  fs::create_directories(g_root + "/system");
  fs::create_directories(g_root + "/system-config");
  fs::create_symlink("/usr/share/mime", g_root + "/system/mime");
  const std::string script = g_root + "/record-open";
  testing::write_file(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + opened_log() + "'\n");
  ::chmod(script.c_str(), 0755);
  testing::write_file(g_root + "/data/applications/velto-test-open.desktop",
                      "[Desktop Entry]\nType=Application\nName=Velto test opener\nExec=" + script +
                          " %f\nMimeType=image/vnd.dxf;inode/directory;\nNoDisplay=true\n");
  // A type whose only handler is named by its desktop file: no default, no
  // mimeinfo.cache (as after installing a program without its triggers).
  testing::write_file(g_root + "/data/applications/velto-test-listed.desktop",
                      "[Desktop Entry]\nType=Application\nName=Velto listed opener\nExec=" + script +
                          " %f\nMimeType=text/csv;\nNoDisplay=true\n");
  testing::write_file(g_root + "/config/mimeapps.list",
                      "[Default Applications]\nimage/vnd.dxf=velto-test-open.desktop\n"
                      "inode/directory=velto-test-open.desktop\n");
  ::setenv("XDG_DATA_HOME", (g_root + "/data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (g_root + "/config").c_str(), 1);
  ::setenv("XDG_DATA_DIRS", (g_root + "/system").c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", (g_root + "/system-config").c_str(), 1);
  ::unsetenv("XDG_CURRENT_DESKTOP");
  // No file manager to ask: reveal falls back to opening the folder.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

// True once the handler logged `path` (it runs detached; wait up to 10 s).
bool handler_got(const std::string& path) {
  for (int i = 0; i < 1000; ++i) {
    std::string log = testing::read_file(opened_log());
    if (log.find(path + "\n") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(GioOpener, OpensADrawingWithTheDefaultHandler) {
  const std::string path = g_root + "/drawings/chair 'a'; $(x) \"b\".dxf";
  std::filesystem::create_directories(g_root + "/drawings");
  testing::write_file(path, "0\nEOF\n");
  GioSystemOpener opener;
  ASSERT_TRUE(opener.open_path(path));
  EXPECT_TRUE(handler_got(path));
}

TEST(GioOpener, RevealWithoutAFileManagerOpensTheFolder) {
  const std::string folder = g_root + "/reveal me";
  std::filesystem::create_directories(folder);
  testing::write_file(folder + "/chair.dxf", "");
  GioSystemOpener opener;
  ASSERT_TRUE(opener.reveal_path(folder + "/chair.dxf"));
  EXPECT_TRUE(handler_got(folder));
}

TEST(GioOpener, WithoutADefaultTheFirstListedHandlerOpens) {
  ASSERT_FALSE(testing::exists(g_root + "/data/applications/mimeinfo.cache"));
  const std::string path = g_root + "/table data.csv";
  testing::write_file(path, "a,b\n1,2\n");
  GioSystemOpener opener;
  ASSERT_TRUE(opener.open_path(path));
  EXPECT_TRUE(handler_got(path));
}

TEST(GioOpener, NoHandlerForTheTypeFails) {
  const std::string path = g_root + "/notes.velto-unknown";
  testing::write_file(path, std::string("\x01\x02\x03", 3));
  GioSystemOpener opener;
  EXPECT_FALSE(opener.open_path(path));
  EXPECT_FALSE(opener.open_path(g_root + "/absent.dxf"));
}

TEST(GioOpener, OpenSavedOutputFallsBackToTheSystemOpener) {
  const std::string path = g_root + "/2D/table.dxf";
  std::filesystem::create_directories(g_root + "/2D");
  testing::write_file(path, "0\nEOF\n");
  auto state = std::make_shared<DesktopState>(g_root + "/state", DesktopState::Settings{}, std::vector<ErrorRecord>{},
                                              DesktopState::History{{{"1-2", "table.dxf", path, 3}}, false});
  AppHandle app;
  app.manage(state);
  GioSystemOpener opener;
  OpenPrograms programs{opener, system_program_launcher()};
  auto on_thread = [](std::function<void()> step) {
    std::thread(std::move(step)).join();
    return true;
  };
  auto answer = open_saved_output(app, *state, "1-2", programs, on_thread);
  ASSERT_TRUE(answer.ok()) << answer.error().code;
  EXPECT_TRUE(handler_got(path));
}

}  // namespace
}  // namespace velto

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  velto::testing::TempDir root;
  velto::g_root = root.path();
  velto::register_test_handler();
  return RUN_ALL_TESTS();
}
